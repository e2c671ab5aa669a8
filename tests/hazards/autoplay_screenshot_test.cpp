// The player bot with --screenshot and no frame number: the picture is of its last
// frame, the win menu of the level it played.

#include "support/run_mazewing.hpp"

#include "engine/render/screenshot.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(AutoplayScreenshot, IsOfTheLastFrame) {
    const fs::path dir =
        fs::temp_directory_path() / ("mazewing-autoplay-shot-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path shot = dir / "win.png";
    const testsupport::Outcome r = testsupport::runMazewing(
        "--data-dir " + dir.string() + " --autoplay --level 1 --headless --size 540x960 " +
            "--screenshot " + shot.string(),
        dir / "stderr.txt");
    if (r.code != 0 && r.all.find("OpenGL") != std::string::npos) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no OpenGL for offscreen drawing: " << r.all;
    }
    EXPECT_EQ(r.code, 0) << r.all;
    EXPECT_EQ(r.out.rfind("level 1: won in ", 0), 0u) << r.out;
    engine::Bitmap picture;
    std::string error;
    ASSERT_TRUE(engine::readPng(shot, picture, error)) << error;
    EXPECT_EQ(picture.width, 540);
    EXPECT_EQ(picture.height, 960);
    // The win menu's light panel stands in the middle of the view: a strip inside its
    // left edge is far brighter than the top of the picture.
    auto brightness = [&](int x0, int x1, int y0, int y1) {
        double sum = 0.0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = picture.pixel(x, y);
                sum += (p[0] + p[1] + p[2]) / 3.0;
            }
        }
        return sum / ((x1 - x0) * (y1 - y0));
    };
    EXPECT_GT(brightness(155, 170, 400, 560), 200.0) << "no light panel in the middle";
    EXPECT_LT(brightness(0, 540, 0, 60), 120.0);
    fs::remove_all(dir);
}

} // namespace
