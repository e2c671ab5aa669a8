// PNG files and the game's --screenshot, --size and --quality flags.

#include "engine/render/screenshot.hpp"
#include "support/case_name.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

using engine::Bitmap;

TEST(Png, WhatIsWrittenReadsBackTheSame) {
    Bitmap img(7, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            auto* p = img.pixel(x, y);
            // Each channel follows its own rule, so swapped channels, rows or columns would show.
            // The products fit in a byte (6 * 30 = 180, 4 * 50 = 200), and alpha runs from 255
            // down to 249, so a picture stored without alpha would differ too.
            p[0] = static_cast<std::uint8_t>(x * 30);
            p[1] = static_cast<std::uint8_t>(y * 50);
            p[2] = static_cast<std::uint8_t>((x * y) & 0xFF);
            p[3] = static_cast<std::uint8_t>(255 - x);
        }
    }
    const std::string bytes = engine::encodePng(img);
    // A PNG starts with the byte 0x89; the letters follow at positions 1 to 3.
    ASSERT_EQ(bytes.substr(1, 3), "PNG");
    Bitmap back;
    std::string error;
    ASSERT_TRUE(engine::decodePng(bytes, back, error)) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.rgba, img.rgba);
}

TEST(Png, BrokenFilesAreRefusedWithAReason) {
    Bitmap out;
    std::string error;
    EXPECT_FALSE(engine::decodePng("not a picture", out, error));
    EXPECT_NE(error.find("signature"), std::string::npos);
    std::string bytes = engine::encodePng(Bitmap(4, 4));
    // A PNG ends with a 12-byte IEND chunk, so losing 20 bytes also cuts 8 bytes off the chunk
    // before it. The signature stays whole, so this gets past the check that refused the text
    // above.
    bytes.resize(bytes.size() - 20);
    EXPECT_FALSE(engine::decodePng(bytes, out, error));
    EXPECT_FALSE(error.empty());
}

struct RunResult {
    int code;
    std::string output;
};

RunResult run(const std::string& args) {
    // Error output is merged in, because the tests search one string for messages. The shell
    // splits args at spaces, so a path in it must contain none.
    const std::string cmd = std::string(MAZEWING_BINARY) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    // Reads until the program closes its output, before pclose waits for it. A line longer than
    // 511 characters arrives in pieces that join up again in out.
    while (p && fgets(buf, sizeof buf, p)) {
        out += buf;
    }
    const int status = p ? pclose(p) : -1;
    // Turns the wait status into the exit code. A failed popen leaves status at -1, which
    // WIFEXITED does not take for a normal exit, so code becomes -1 and matches none of the codes
    // the tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class ScreenshotFlag : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per test: CTest runs the tests of this file side by side.
        dir = std::filesystem::path(testing::TempDir()) /
              ("mazewing-shot-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    std::string base() const { return "--headless --data-dir " + (dir / "data").string() + " "; }
    void TearDown() override {
        // With an error_code, a folder that cannot be deleted does not throw out of the clean-up.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

TEST_F(ScreenshotFlag, WritesTheAskedForFrameAtTheAskedForSize) {
    const auto file = dir / "shot.png";
    const RunResult r = run(base() + "--frames 4 --screenshot " + file.string() +
                            " --screenshot-frame 2 --size 96x64 --quality 0");
    // A failed run that mentions "offscreen" counts as a machine without OpenGL and is skipped;
    // any other failure goes on to the assert, which prints the output.
    if (r.code != 0 && r.output.find("offscreen") != std::string::npos) {
        GTEST_SKIP() << "no OpenGL for offscreen drawing: " << r.output;
    }
    ASSERT_EQ(r.code, 0) << r.output;
    Bitmap img;
    std::string error;
    ASSERT_TRUE(engine::readPng(file, img, error)) << error;
    EXPECT_EQ(img.width, 96);
    EXPECT_EQ(img.height, 64);
}

TEST_F(ScreenshotFlag, WithoutAFrameNumberTheLastFrameIsWritten) {
    const auto file = dir / "last.png";
    const RunResult r = run(base() + "--frames 3 --screenshot " + file.string() + " --size 40x30");
    if (r.code != 0 && r.output.find("offscreen") != std::string::npos) {
        GTEST_SKIP() << "no OpenGL for offscreen drawing: " << r.output;
    }
    ASSERT_EQ(r.code, 0) << r.output;
    Bitmap img;
    std::string error;
    ASSERT_TRUE(engine::readPng(file, img, error)) << error;
    EXPECT_EQ(img.width, 40);
    EXPECT_EQ(img.height, 30);
}

TEST_F(ScreenshotFlag, AFrameThatIsNeverDrawnIsAnError) {
    const auto file = dir / "late.png";
    const RunResult r = run(base() + "--frames 2 --screenshot " + file.string() +
                            " --screenshot-frame 5 --size 32x32");
    if (r.code != 0 && r.output.find("offscreen") != std::string::npos) {
        GTEST_SKIP() << "no OpenGL for offscreen drawing: " << r.output;
    }
    // The flags are well formed, so this is not the usage error 2: the run ends after 2 frames,
    // short of frame 5, and must report 1 and leave no file.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("frame 5 was never drawn"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(file));
}

struct BadFlag {
    const char* args;
    const char* message;
};

// GoogleTest finds this through the argument's type and prints the flags of a failing case instead
// of the raw bytes of the struct.
void PrintTo(const BadFlag& c, std::ostream* os) {
    *os << c.args;
}

class BadDrawingFlags : public ::testing::TestWithParam<BadFlag> {};

TEST_P(BadDrawingFlags, ExitWithUsageNamingTheFlag) {
    const RunResult r = run(GetParam().args);
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("usage:"), std::string::npos) << r.output;
}

// The cases sit at the edges of what is accepted: a zero width, a missing height, text after a
// complete size, a level one above the highest, a missing file name, frame 0, and a valid frame
// number without the flag it belongs to.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDrawingFlags,
    ::testing::Values(BadFlag{"--size 0x10", "--size needs WIDTHxHEIGHT"},
                      BadFlag{"--size 640", "got '640'"}, BadFlag{"--size 10x10x", "--size"},
                      BadFlag{"--quality 4", "--quality needs a level from 0 to 3, got '4'"},
                      BadFlag{"--quality high", "got 'high'"},
                      BadFlag{"--screenshot", "--screenshot needs a file name"},
                      BadFlag{"--screenshot a.png --screenshot-frame 0",
                              "--screenshot-frame needs a frame number"},
                      BadFlag{"--screenshot-frame 3", "--screenshot-frame needs --screenshot"}),
    [](const auto& param) {
        const auto& c = param.param;
        return testsupport::commandName(c.args);
    });

} // namespace
