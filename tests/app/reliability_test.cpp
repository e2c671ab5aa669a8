// What a new player or a hostile file meets at start: no display, no sound card, a
// prefs store the game cannot open, a broken or foreign settings file, bad flags.
// Each gets one clear line, and nothing stored is lost.

#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::Outcome;

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mazewing-startup-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Standard output and error together; `env` goes before the command.
    Outcome run(const std::string& args, const std::string& env = "") {
        const fs::path err = dir / "stderr.txt";
        Outcome r = testsupport::runMazewing("--data-dir " + dir.string() + " " + args, err);
        r.out = r.all;
        if (!env.empty()) {
            // runMazewing starts the binary itself: run it again under `env`.
            const std::string cmd = "env " + env + " " + std::string(MAZEWING_BINARY) +
                                    " --data-dir " + dir.string() + " " + args + " > " +
                                    (dir / "all.txt").string() + " 2>&1";
            const int status = std::system(cmd.c_str());
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::ifstream in(dir / "all.txt");
            std::ostringstream ss;
            ss << in.rdbuf();
            r.out = ss.str();
        }
        return r;
    }

    // Only what the command printed to standard output.
    std::string stdoutOf(const std::string& args) {
        return testsupport::runMazewing("--data-dir " + dir.string() + " " + args,
                                        dir / "stderr.txt")
            .out;
    }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            out.push_back(l);
        }
        return out;
    }

    fs::path dir;
};

TEST_F(StartUp, WithoutADisplayTheGameRefusesWithOneLineUnlessDrawingOffscreenWasAsked) {
    const std::string noDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";
    const Outcome windowed = run("--scene 3 --frames 5", noDisplay);
    EXPECT_EQ(windowed.code, 1) << windowed.out;
    const auto said = lines(windowed.out);
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) {
                                return l.find("no display to open a window on") !=
                                       std::string::npos;
                            }),
              1)
        << windowed.out;

    const Outcome shot =
        run("--scene 3 --frames 2 --screenshot " + (dir / "s.png").string(), noDisplay);
    EXPECT_EQ(shot.code, 0) << shot.out;
    EXPECT_TRUE(fs::exists(dir / "s.png"));
}

TEST_F(StartUp, WithoutASoundCardAtMostOneLineIsAboutSound) {
    // Offscreen drawing, but the sound goes to the device, as in a windowed game.
    const Outcome r = run("--scene 3 --frames 2 --screenshot " + (dir / "s.png").string(),
                          "-u DISPLAY -u WAYLAND_DISPLAY ALSA_CONFIG_PATH=/dev/null");
    EXPECT_EQ(r.code, 0) << r.out;
    for (const std::string& l : lines(r.out)) {
        EXPECT_NE(l.rfind("ALSA lib", 0), 0u) << r.out;
        EXPECT_NE(l.rfind("AL lib", 0), 0u) << r.out;
    }
    const auto said = lines(r.out);
    EXPECT_LE(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) {
                                return l.find("audio") != std::string::npos ||
                                       l.find("sound") != std::string::npos;
                            }),
              1)
        << r.out;
}

TEST_F(StartUp, FlagsThatCouldNeverWorkAreRefused) {
    fs::create_directories(dir / "script");
    const Outcome input =
        run("--headless --scene 3 --frames 2 --input " + (dir / "script").string());
    EXPECT_EQ(input.code, 2) << input.out;
    EXPECT_NE(input.out.find((dir / "script").string() + ": is a folder, not an input script"),
              std::string::npos)
        << input.out;

    const Outcome dt = run("--headless --scene 3 --dt 0.00001");
    EXPECT_EQ(dt.code, 2) << dt.out;
    EXPECT_NE(dt.out.find("--dt needs a frame time in seconds from 0.001 to 1"), std::string::npos)
        << dt.out;
}

TEST_F(StartUp, AStoreThatCannotBeOpenedIsLeftAloneAndThePrefsToolSaysSo) {
    fs::create_directories(dir / "prefs.db");
    std::ofstream(dir / "prefs.db" / "mine.txt") << "kept";

    const Outcome list = run("prefs list");
    EXPECT_EQ(list.code, 1) << list.out;
    EXPECT_NE(list.out.find((dir / "prefs.db").string()), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("cannot be opened"), std::string::npos) << list.out;

    const Outcome set = run("prefs set Coin 5 --int");
    EXPECT_EQ(set.code, 1) << set.out;
    EXPECT_NE(set.out.find("cannot be opened"), std::string::npos) << set.out;

    // The game itself plays on without saving.
    const Outcome game = run("--headless --scene 3 --frames 2");
    EXPECT_EQ(game.code, 0) << game.out;
    EXPECT_TRUE(fs::is_directory(dir / "prefs.db"));
    for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
    }
}

TEST_F(StartUp, ABrokenSettingsFileInTheDataFolderWarnsAndTheGameRuns) {
    const std::string cases[] = {std::string(100000, '[') + std::string(100000, ']'),
                                 R"({"privateKey": 12, "keys": [1e999]})",
                                 R"({"privateKey": "abc)"};
    ASSERT_EQ(run("prefs set Coin 70 --int").code, 0);
    for (const std::string& text : cases) {
        std::ofstream(dir / "settings.json", std::ios::binary | std::ios::trunc) << text;
        const Outcome r = run("--headless --scene 3 --frames 2");
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find((dir / "settings.json").string()), std::string::npos) << r.out;
        EXPECT_EQ(stdoutOf("prefs get Coin"), "70\n");
    }
}

TEST_F(StartUp, ValuesWrittenWithOtherDigestKeysWarnOnceAndStayUntouched) {
    ASSERT_EQ(run("prefs set Coin 120 --int").code, 0);
    ASSERT_EQ(run("prefs set StoreBird Owl --string").code, 0);
    const Outcome same = run("--headless --scene 3 --frames 2");
    EXPECT_EQ(same.out.find("written with another"), std::string::npos) << same.out;

    std::ofstream(dir / "settings.json")
        << R"({"privateKey": "Zz9Yy8Xx7Ww6Vv5Uu4Tt", "keys": ["11", "22", "33", "44"]})";
    const Outcome other = run("--headless --scene 3 --frames 2");
    EXPECT_EQ(other.code, 0);
    const auto said = lines(other.out);
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) {
                                return l.find("written with another") != std::string::npos;
                            }),
              1)
        << other.out;

    fs::remove(dir / "settings.json");
    EXPECT_EQ(stdoutOf("prefs get Coin"), "120\n");
    EXPECT_EQ(stdoutOf("prefs get StoreBird"), "Owl\n");
}

} // namespace
