// The shared JSON reader, and every loader that goes through it, facing files a
// hostile or careless hand wrote: each gives one line naming the file and the place,
// and none aborts or runs the stack out.

#include "engine/anim/animation_data.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/config.hpp"
#include "engine/core/json_read.hpp"
#include "engine/core/log.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/scene_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace {

// `nested(2)` is "[[]]": the bracket that opens level n stands at column n, which the expected
// positions below rely on.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A scene whose objects sit inside each other `depth` times: valid JSON that a
// recursive reader would follow down to the bottom.
std::string deepScene(std::size_t depth) {
    // Built in a loop, so the helper itself does not recurse. Each object adds two levels of JSON,
    // the object and its "children" array.
    std::string objects;
    for (std::size_t i = 0; i < depth; ++i) {
        objects += R"({"name": "o", "children": [)";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        objects += "]}";
    }
    return R"({"format": "mazewing-scene", "version": 1, "objects": [)" + objects + "]}";
}

TEST(JsonRead, SyntaxErrorsNameTheLineAndColumn) {
    std::string error;
    // The third line has ten characters up to the end of "tru", so the parser gives up at column
    // 11. `rfind` with position 0 tests for a prefix, leaving the rest of the parser's wording
    // free.
    EXPECT_FALSE(engine::parseJsonText("{\n  \"a\": 1,\n  \"b\": tru\n}", "x.json", error));
    EXPECT_EQ(error.rfind("x.json:3:11: syntax error", 0), 0u) << error;
    // The text is eleven characters long; the error is placed just past its end.
    EXPECT_FALSE(engine::parseJsonText("{\"a\": [1, 2", "cut.json", error));
    EXPECT_EQ(error.rfind("cut.json:1:12: ", 0), 0u) << error;
}

TEST(JsonRead, DepthAndSizeHaveLimits) {
    std::string error;
    // 96 levels pass; the 97th bracket, at column 97, is the first one refused. The string case
    // further down also holds an escaped quote, which must not be taken for the end of the string.
    EXPECT_TRUE(engine::parseJsonText(nested(96), "ok.json", error)) << error;
    EXPECT_FALSE(engine::parseJsonText(nested(97), "deep.json", error));
    EXPECT_EQ(error, "deep.json:1:97: nested more than 96 levels deep");
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(engine::parseJsonText("[\"" + std::string(500, '[') + "\\\"\"]", "s.json", error))
        << error;

    // Limits are given per call. The text is 15 bytes long and would be valid under the default
    // ones.
    engine::JsonLimits small;
    small.maxBytes = 10;
    EXPECT_FALSE(engine::parseJsonText("[1, 2, 3, 4, 5]", "big.json", error, small));
    EXPECT_NE(error.find("big.json: larger than 10 bytes"), std::string::npos) << error;
}

TEST(JsonRead, NumbersAreReadOnlyWhenTheyFit) {
    using nlohmann::json;
    // The two ends of the 32-bit range are accepted and one past the top is not. 4.0 passes
    // because nothing is lost in making it whole, unlike 0.5.
    EXPECT_EQ(engine::jsonInt(json::parse("2147483647")), 2147483647);
    EXPECT_EQ(engine::jsonInt(json::parse("-2147483648")), -2147483648LL);
    EXPECT_EQ(engine::jsonInt(json::parse("4.0")), 4);
    EXPECT_FALSE(engine::jsonInt(json::parse("2147483648")));
    // The largest unsigned 64-bit value; converted carelessly to a signed type it would become -1.
    EXPECT_FALSE(engine::jsonInt(json::parse("18446744073709551615")));
    EXPECT_FALSE(engine::jsonInt(json::parse("1e300")));
    EXPECT_FALSE(engine::jsonInt(json::parse("0.5")));
    EXPECT_FALSE(engine::jsonInt(json::parse("\"3\"")));
    EXPECT_EQ(engine::jsonFloat(json::parse("1.5")), 1.5f);
    // Finite as a double but far beyond the largest float, about 3.4e38. Nor is the boolean below
    // read as 1.
    EXPECT_FALSE(engine::jsonFloat(json::parse("1e300")));
    EXPECT_FALSE(engine::jsonFloat(json::parse("true")));
}

TEST(JsonRead, HeadersAreCheckedWhateverTheirType) {
    using nlohmann::json;
    // An empty string means the header is accepted. A member of the wrong type must give a message
    // and not an exception from the JSON library.
    EXPECT_EQ(engine::checkJsonHeader(json::parse(R"({"format": "f", "version": 1})"), "f", 1), "");
    EXPECT_EQ(engine::checkJsonHeader(json::parse(R"({"format": 3, "version": 1})"), "f", 1),
              "format: expected \"f\"");
    EXPECT_EQ(engine::checkJsonHeader(json::parse(R"({"format": "f", "version": "1"})"), "f", 1),
              "version: missing or not a whole number");
    EXPECT_EQ(engine::checkJsonHeader(json::parse(R"({"format": "f", "version": 1.5})"), "f", 1),
              "version: missing or not a whole number");
    // An array has no members to look up, so the top level has to be judged before the two fields.
    EXPECT_NE(engine::checkJsonHeader(json::parse("[]"), "f", 1).find("top level"),
              std::string::npos);
}

TEST(JsonRead, LibraryExceptionsBecomeTheFilesError) {
    std::string error;
    const auto doc = engine::parseJsonText(R"({"a": "text"})", "t.json", error);
    ASSERT_TRUE(doc);
    // `get<int>` on a string and `at` with an unknown key both throw. The wrapper returns false
    // and puts the file's name in front of the library's text, without the bracketed exception id
    // that text begins with.
    EXPECT_FALSE(engine::readJsonChecked("t.json", error, [&] { (void)doc->at("a").get<int>(); }));
    EXPECT_EQ(error.rfind("t.json: type must be number", 0), 0u) << error;
    EXPECT_FALSE(engine::readJsonChecked("t.json", error, [&] { (void)doc->at("b"); }));
    EXPECT_NE(error.find("'b' not found"), std::string::npos) << error;
}

TEST(JsonRead, AFolderOrAMissingFileIsNamed) {
    std::string error;
    // A folder exists and may even open as a stream, so it gets a message of its own instead of
    // "cannot be read".
    EXPECT_FALSE(engine::readJsonFile(::testing::TempDir(), error));
    EXPECT_NE(error.find("is a folder, not a file"), std::string::npos) << error;
    EXPECT_FALSE(engine::readJsonFile("/no/such/file.json", error));
    EXPECT_EQ(error, "/no/such/file.json: cannot be read");
}

// Each loader, each hostile text: the error names the file and says what is wrong.
struct Loader {
    const char* name;
    // Some loaders return the error in a result and others fill an argument; the adapters bring
    // both to one string.
    std::function<std::string(const std::string& text)> load; // the error, empty when loaded
    std::string header;                                       // format and version
};

std::vector<Loader> loaders() {
    // Static because the physics adapter uses them after this function has returned. The world
    // comes first since the physics world is built on it, and statics are destroyed in reverse
    // order.
    static engine::World world;
    static engine::PhysicsWorld physics(world);
    return {
        {"scene",
         [](const std::string& text) { return engine::parseSceneText(text, "f.json").error; },
         R"("format": "mazewing-scene", "version": 1, "objects": [])"},
        {"animation",
         [](const std::string& text) {
             return engine::parseAnimationSet(text, "f", "f.json").error;
         },
         R"("format": "mazewing-animation", "version": 1)"},
        {"sounds",
         [](const std::string& text) {
             return engine::synth::renderBankText(text, "f.json").error;
         },
         R"("format": "mazewing-sounds", "version": 1, "sounds": {})"},
        {"materials",
         [](const std::string& text) {
             // Starts empty and is returned as it is, so the test relies on a successful load
             // leaving it empty.
             std::string error;
             engine::MaterialLibrary::get().loadText(text, "f.json", error);
             return error;
         },
         R"("format": "mazewing-materials", "version": 1, "materials": {})"},
        {"physics",
         [](const std::string& text) {
             std::string error;
             physics.loadSettingsText(text, "f.json", error);
             return error;
         },
         R"("format": "mazewing-physics", "version": 1)"},
    };
}

TEST(JsonRead, EveryLoaderRefusesHostileFilesWithOneLine) {
    struct Case {
        const char* what;
        // Makes the hostile text from the loader's own header, which comes without outer braces so
        // that a case can alter it before wrapping it.
        std::function<std::string(const std::string& header)> text;
        // The error must begin with this; what follows may differ between loaders.
        std::string says;
    };
    const Case cases[] = {
        {"deep nesting", [](const std::string&) { return nested(200000); },
         "f.json:1:97: nested more than 96 levels deep"},
        {"version as text",
         [](const std::string& header) {
             std::string h = header;
             // 12 is the length of the searched text, "version": 1 with its quotes. The quoted "1"
             // must not be converted to a number.
             h.replace(h.find("\"version\": 1"), 12, "\"version\": \"1\"");
             return "{" + h + "}";
         },
         "f.json: version: missing or not a whole number"},
        {"format as a number",
         [](const std::string& header) {
             std::string h = header;
             const auto at = h.find("\"mazewing-");
             // Replaces the whole quoted value, closing quote included, leaving "format": 7.
             h.replace(at, h.find('"', at + 1) - at + 1, "7");
             return "{" + h + "}";
         },
         "f.json: format: expected \"mazewing-"},
        {"version beyond every integer",
         [](const std::string& header) {
             std::string h = header;
             // This is 2^64 + 1. Cut to 64 bits it would become 1, the very version that is
             // expected, and the file would be let in.
             h.replace(h.find("\"version\": 1"), 12, "\"version\": 18446744073709551617");
             return "{" + h + "}";
         },
         "f.json: version: "},
        {"cut off", [](const std::string& header) { return "{" + header; }, "f.json:1:"},
        {"not UTF-8", [](const std::string& header) { return "{" + header + ", \"\xff\": 1}"; },
         "f.json:1:"},
    };
    // Five loaders and six cases. The last two cases lack the closing brace or hold the byte FF,
    // which never occurs in UTF-8, so they fail in the parser before a loader sees any field.
    for (const Loader& loader : loaders()) {
        for (const Case& c : cases) {
            const std::string error = loader.load(c.text(loader.header));
            EXPECT_EQ(error.rfind(c.says, 0), 0u) << loader.name << ", " << c.what << ": " << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << loader.name << ", " << c.what;
        }
        // The untouched header must load; otherwise the refusals above could come from something
        // missing in the header and not from the damage.
        EXPECT_EQ(loader.load("{" + loader.header + "}"), "") << loader.name;
    }
}

TEST(JsonRead, SceneObjectsNestedDeeperThanTheLimitAreRefusedNotFollowed) {
    // The outer object and its array take two levels and each scene object two more, so the 48th
    // object would open level 97. The load has to stop there instead of following the other
    // objects down.
    const auto r = engine::parseSceneText(deepScene(50000), "deep.json");
    EXPECT_FALSE(r.scene);
    EXPECT_NE(r.error.find("deep.json:1:"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("nested more than 96 levels deep"), std::string::npos) << r.error;
}

TEST(JsonRead, NumbersOutOfRangeInLoadersAreErrorsNotWrappedValues) {
    std::string error;
    // 1e300 is valid JSON and a finite double, so the parser accepts it; the refusal has to come
    // from the loader as it reads the field. The same holds for the clip length, the position and
    // the partial below.
    EXPECT_FALSE(engine::MaterialLibrary::get().loadText(
        R"({"format": "mazewing-materials", "version": 1,
            "materials": {"M": {"floats": {"BirdRim": 1e300}}}})",
        "m.json", error));
    EXPECT_NE(error.find("m.json: material 'M': float 'BirdRim' must be a number"),
              std::string::npos)
        << error;

    const auto anim = engine::parseAnimationSet(
        R"({"format": "mazewing-animation", "version": 1, "clips": {"A": {"length": 1e300}}})", "a",
        "a.json");
    EXPECT_NE(anim.error.find("a.json: clips.A.length: expected a finite number"),
              std::string::npos)
        << anim.error;

    const auto scene = engine::parseSceneText(
        R"({"format": "mazewing-scene", "version": 1,
            "objects": [{"name": "Far", "position": [1e300, 0, 0]}]})",
        "s.json");
    EXPECT_FALSE(scene.scene);
    EXPECT_EQ(scene.error.rfind("s.json:", 0), 0u) << scene.error;
    EXPECT_NE(scene.error.find("position"), std::string::npos) << scene.error;
    // An integer this time, 2^64 - 1, which would wrap to layer -1 if it were narrowed without a
    // check.
    const auto layered = engine::parseSceneText(
        R"({"format": "mazewing-scene", "version": 1,
            "objects": [{"name": "Wall", "layer": 18446744073709551615}]})",
        "s.json");
    EXPECT_FALSE(layered.scene);
    EXPECT_NE(layered.error.find("layer"), std::string::npos) << layered.error;

    // The message must give the index of the bad entry, as a bank can hold long lists of partials.
    const auto sounds = engine::synth::renderBankText(
        R"({"format": "mazewing-sounds", "version": 1, "sounds": {},
            "instruments": {"i": {"partials": [[1e300, 1]]}}})",
        "b.json");
    EXPECT_EQ(sounds.error.rfind("b.json: ", 0), 0u) << sounds.error;
    EXPECT_NE(sounds.error.find("partials[0]"), std::string::npos) << sounds.error;

    engine::World world;
    engine::PhysicsWorld physics(world);
    EXPECT_FALSE(physics.loadSettingsText(
        R"({"format": "mazewing-physics", "version": 1,
            "ignoreLayerCollisions": [[18446744073709551615, 0]]})",
        "p.json", error));
    // The message must show the number as the file has it, not a wrapped value.
    EXPECT_NE(error.find("p.json: ignoreLayerCollisions[0]: layer 18446744073709551615 is not"),
              std::string::npos)
        << error;
}

TEST(JsonRead, ABrokenSettingsFileInTheDataFolderLeavesTheShippedValues) {
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     ("mazewing-json-read-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "shipped.json") << R"({"privateKey": "abc", "keys": ["1"]})";
    // Three kinds of damage: nesting far too deep, text that ends early, and bytes that are not
    // UTF-8. Each fails on the first line, hence the ":1:" expected below.
    for (const std::string& broken :
         {nested(100000), std::string(R"({"privateKey": [)"), std::string("\xff\xfe")}) {
        // Opening for output empties the file, so each round replaces the last one's text, and the
        // temporary stream closes it before the load.
        std::ofstream(dir / "overlay.json", std::ios::binary) << broken;
        // Restarted in each round, so the count below covers a single load.
        engine::log::startCapture();
        const engine::Config config =
            engine::Config::fromFiles(dir / "shipped.json", dir / "overlay.json");
        const auto lines = engine::log::stopCapture();
        // The overlay cut off after "privateKey" must not blank or replace the shipped value.
        EXPECT_EQ(config.string("privateKey"), "abc");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, engine::log::Level::Warning);
        EXPECT_NE(lines[0].text.find((dir / "overlay.json").string() + ":1:"), std::string::npos)
            << lines[0].text;
        // The warning also has to say which values are in force, not just that the file is broken.
        EXPECT_NE(lines[0].text.find("using built-in values"), std::string::npos) << lines[0].text;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
