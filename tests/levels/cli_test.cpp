// The level builder and the game from the command line: a broken level stops the
// build with one message, the picture tool draws a map, and the game's scene dump
// shows the layout of a generated level scene.

#include "levelbuild/scene_builder.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the level builder and the game as child processes and judges them by exit code, printed
// text and the files they write. Commands go through one helper that merges both output streams,
// so a test can compare everything printed with one exact string. Tests that need files work in a
// temporary folder of their own and remove it at the end. Some results are checked again in
// process: level files and drafts through the builder's own library, and the scene dump as parsed
// JSON.
struct Result {
    int code = -1;
    std::string out; // stdout and stderr
};

// Runs the command through the shell and waits for it to end. The redirection is appended to the
// text, so in a chain joined by && it covers the last command only. The code stays -1 if the
// process could not be started.
Result run(const std::string& command) {
    Result r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        return r;
    }
    std::array<char, 4096> buf{};
    // Reads blocks by length, so zero bytes in the output are kept. Reading to the end before
    // pclose matters: a child with much to print would otherwise block on a full pipe.
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) {
        r.out.append(buf.data(), n);
    }
    const int status = pclose(p);
    // The exit status is only meaningful after a normal exit; a shell ended by a signal counts as
    // -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Gives an empty folder that the caller must remove. The process id keeps test programs running at
// the same time apart, and clearing first drops leftovers from an earlier process with the same
// id.
fs::path tempDir(const std::string& name) {
    const fs::path d =
        fs::temp_directory_path() / ("mazewing-levels-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Reads in binary so PNG bytes arrive unchanged. A file that cannot be opened gives an empty
// string, so callers notice it through their checks on the content.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const std::string kLevelbuild = MAZEWING_LEVELBUILD;
const fs::path kSource = MAZEWING_SOURCE_DIR;

TEST(LevelbuildCommand, ABrokenLevelFailsTheBuildWithOneMessage) {
    // A copy of the assets whose level 5 has a key walled in.
    const fs::path assets = tempDir("broken");
    // Without the recursive option this copies the files directly in the folder and creates the
    // last part of the target path only, which is why the templates folder is made before its copy
    // below.
    fs::copy(kSource / "assets" / "levels", assets / "levels");
    fs::create_directories(assets / "templates");
    fs::copy(kSource / "assets" / "templates" / "level", assets / "templates" / "level");
    fs::create_directories(assets / "scenes");
    fs::copy_file(kSource / "assets" / "scenes" / "level-frame.json",
                  assets / "scenes" / "level-frame.json");
    {
        // The inner scope closes the stream, so the level is fully written before the builder
        // reads it.
        std::ofstream f(assets / "levels" / "level-05.txt");
        f << "time: 60\nmap:\n#########\n#S.c.#K.#\n#.##.####\n#......D#\n#########\n";
    }
    // Running inside the folder with "--assets ." makes the message start with "./levels", so the
    // expected text does not depend on the temporary path.
    const Result r = run("cd " + assets.string() + " && " + kLevelbuild +
                         " build --assets . --out " + (assets / "out").string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "./levels/level-05.txt:4:7: error: unreachable key: no way leads here from "
                     "the start (walls, spikes and the door cannot be passed)\n");
    // The failed build must not leave a level scene behind.
    EXPECT_FALSE(fs::exists(assets / "out" / "levels-1.json"));
    fs::remove_all(assets);
}

TEST(LevelbuildCommand, CheckNamesTheFaultOfEachFile) {
    const std::string fixture = std::string(MAZEWING_TEST_FIXTURES) + "/levels/unknown-symbol.txt";
    // The message repeats the path as it was given, so the expected text is built from the same
    // string.
    const Result r = run(kLevelbuild + " check " + fixture);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, fixture + ":5:4: error: unknown symbol 'X' (see the legend in "
                               "assets/levels/README.md)\n");
}

TEST(LevelbuildCommand, CheckOnAFolderSaysItIsAFolder) {
    const fs::path dir = tempDir("check-folder");
    const Result r = run(kLevelbuild + " check " + dir.string());
    EXPECT_EQ(r.code, 1);
    // There is no line or column here, as the fault concerns the path and not a place in a file.
    EXPECT_EQ(r.out, dir.string() + ": error: is a folder, not a level file\n");
    fs::remove_all(dir);
}

TEST(LevelbuildCommand, PictureDrawsTheMapAsAPng) {
    const fs::path dir = tempDir("picture");
    const fs::path png = dir / "level-07.png";
    const Result r = run(kLevelbuild + " --picture level-07 " + png.string() + " --assets " +
                         (kSource / "assets").string());
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string bytes = readFile(png);
    // The PNG signature takes 8 bytes and the header chunk 25, so past this check the reads below,
    // up to byte 23, are in range.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // PNG stores numbers with the highest byte first. The casts stop bytes from 128 up from
    // turning negative where char is signed. Bytes 0, 0, 1, 48 give 304.
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    const auto level = levelbuild::loadLevel((kSource / "assets/levels/level-07.txt").string());
    // Width is stored at byte 16 and height at byte 20. Each map cell is 16 pixels, so a map 19
    // cells wide gives 304.
    EXPECT_EQ(be32(16), static_cast<unsigned>(level.file.width() * 16));
    EXPECT_EQ(be32(20), static_cast<unsigned>(level.file.height() * 16));

    const fs::path txt = dir / "level-07.txt";
    // The same command with a .txt target writes the map as text instead of an image.
    ASSERT_EQ(run(kLevelbuild + " --picture level-07 " + txt.string() + " --assets " +
                  (kSource / "assets").string())
                  .code,
              0);
    const std::string text = readFile(txt);
    EXPECT_NE(text.find("level-07"), std::string::npos);
    EXPECT_NE(text.find('*'), std::string::npos); // the route
    fs::remove_all(dir);
}

TEST(LevelbuildCommand, GenerateDraftsALevelThatPassesTheValidator) {
    const Result r = run(kLevelbuild + " generate 6 --seed 3");
    ASSERT_EQ(r.code, 0) << r.out;
    // The printed output is itself the level file, so it goes straight to the parser under a
    // made-up file name.
    const auto level = levelbuild::checkLevel(levelbuild::parseLevelText(r.out, "draft.txt"));
    EXPECT_EQ(level.maze.keys.size(), 1u);
    EXPECT_EQ(run(kLevelbuild + " generate 6 --seed 3").out, r.out); // seeded: the same draft
}

// Finds a direct child by name.
const json* child(const json& o, const std::string& name) {
    // The object must have a "children" array, because operator[] on a const value does not add a
    // missing key. The result points into the parsed document and is valid only as long as that
    // lives; it is null if no child has the name.
    for (const auto& c : o["children"]) {
        if (c["name"] == name) {
            return &c;
        }
    }
    return nullptr;
}

TEST(GameCommand, DumpOfTheFirstLevelSceneShowsTheLayout) {
    const fs::path dir = tempDir("dump");
    const fs::path out = dir / "scene.json";
    // The data folder is newly made and empty, so the game starts without saved progress.
    const Result r =
        run(std::string(MAZEWING_BINARY) + " --headless --scene 3 --frames 2 --data-dir " +
            dir.string() + " --dump-scene " + out.string());
    ASSERT_EQ(r.code, 0) << r.out;
    const json dump = json::parse(readFile(out));
    const json& roots = dump["objects"];
    auto root = [&](const std::string& name) -> const json& {
        for (const auto& o : roots) {
            if (o["name"] == name) {
                return o;
            }
        }
        ADD_FAILURE() << "no root " << name;
        // Stands in for a missing root so that callers can still read "children" after the failure
        // is recorded. It is static because a reference to it is returned.
        static const json none = json::object({{"children", json::array()}});
        return none;
    };

    const json& holder = root("Level Holder");
    // Stops here on a wrong count, since the loop indexes all nine. Names count from 1, so index 0
    // is level "1".
    ASSERT_EQ(holder["children"].size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const json& lvl = holder["children"][static_cast<std::size_t>(i)];
        EXPECT_EQ(lvl["name"], std::to_string(i + 1));
        EXPECT_EQ(lvl["children"][0]["name"], "Content");
        EXPECT_EQ(lvl["children"][0]["children"][0]["name"], "Labirent");
    }
    EXPECT_TRUE(holder["children"][0]["active"]); // a fresh install plays level 1
    EXPECT_FALSE(holder["children"][1]["active"]);

    EXPECT_NE(root("Player Camera")["name"].get<std::string>().find("Player"), std::string::npos);
    EXPECT_EQ(root("Bird Camera")["name"].get<std::string>().find("Player"), std::string::npos);

    const json& ui = root("UI");
    const json* inGame = child(ui, "InGameCanvas");
    ASSERT_NE(inGame, nullptr);
    const json& panels = (*inGame)["children"];
    // More panels may follow, but the first eleven must be these in this order; the fixed indices
    // further down rely on it, such as 5 for Controls and 10 for KeyCounter.
    ASSERT_GE(panels.size(), 11u);
    const char* names[] = {"HealthBars", "FadeController", "LevelIntro",  "TutorialTip",
                           "SkillsMenu", "Controls",       "PauseButton", "CoinCounter",
                           "Countdown",  "Notices",        "KeyCounter"};
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(panels[i]["name"], names[i]) << "in-game child " << i;
    }
    EXPECT_EQ(panels[5]["children"][0]["name"], "SwitchCamButton");
    EXPECT_EQ(panels[5]["children"][3]["name"], "DashButton");
    EXPECT_EQ(panels[5]["children"][3]["children"][0]["name"], "CooldownRing");
    EXPECT_EQ(panels[10]["children"][1]["name"], "KeyText");
    // Index 3 is TutorialTip, which must start hidden.
    EXPECT_EQ(panels[3]["active"], false);
    const json& bars = panels[0]["children"];
    EXPECT_EQ(bars[0]["children"][2]["name"], "WhiteFill");
    EXPECT_EQ(bars[0]["children"][3]["name"], "HealthFill");

    const json* lose = child(ui, "LoseMenu");
    ASSERT_NE(lose, nullptr);
    EXPECT_EQ((*lose)["children"][5]["name"], "WatchAdButton");
    EXPECT_EQ((*lose)["children"][5]["children"][0]["name"], "Label");

    const json* touch = child(ui, "TouchControls");
    ASSERT_NE(touch, nullptr);
    const json* stick = child(*touch, "Joystick");
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ((*stick)["children"][0]["children"][0]["name"], "Background");
    EXPECT_EQ((*stick)["children"][0]["children"][0]["children"][0]["name"], "Handle");
    EXPECT_NE(child(*touch, "TouchField"), nullptr);
    const json* bird = child(ui, "BirdController");
    ASSERT_NE(bird, nullptr);
    EXPECT_EQ((*bird)["children"][0]["name"], "FlyButton");
    // For these screens only their presence under the interface root is checked, not their order.
    for (const char* screen :
         {"PauseMenu", "InGameSkillMenu", "YOUWINMenu", "AreUSureMenu", "LoadingScreen"}) {
        EXPECT_NE(child(ui, screen), nullptr) << screen;
    }
    EXPECT_GE(root("CoinSounds")["children"].size(), 9u);
    fs::remove_all(dir);
}

} // namespace
