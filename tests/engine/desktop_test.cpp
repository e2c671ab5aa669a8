// Desktop conventions of the platform layer: frame pacing without vsync, the F3
// overlay's text, the interface scale's density limit and the run log's files.

#include "engine/core/log.hpp"
#include "engine/platform/frame_overlay.hpp"
#include "engine/platform/frame_pacer.hpp"
#include "engine/ui/density.hpp"
#include "engine/ui/ui.hpp"
#include "support/case_name.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs `frames` frames through the pacer, each taking `work` seconds before it is
// presented and `swap` seconds in the swap itself; returns the mean interval of the
// last half (after the pacer has made up its mind).
struct Paced {
    double meanInterval = 0;
    bool capping = false;
};
Paced pace(engine::FramePacer& pacer, int frames, double work, double swap, bool still = false) {
    double now = 0, halfStart = 0;
    for (int i = 0; i < frames; ++i) {
        if (i == frames / 2) {
            halfStart = now;
        }
        now += work + swap;
        now += pacer.afterPresent(now, still);
    }
    return {(now - halfStart) / (frames - frames / 2), pacer.capping()};
}

struct PaceCase {
    const char* what;
    double refreshHz;
    bool vsyncAccepted;
    double work, swap; // seconds per frame
    bool still;
    double interval; // expected mean frame interval
    bool capping;
};

void PrintTo(const PaceCase& c, std::ostream* os) {
    *os << c.what;
}

class Pacing : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pacing, HoldsTheFrameRate) {
    const PaceCase c = GetParam();
    engine::FramePacer pacer(c.refreshHz, c.vsyncAccepted);
    const Paced r = pace(pacer, 240, c.work, c.swap, c.still);
    EXPECT_NEAR(r.meanInterval, c.interval, 0.01 * c.interval) << c.what;
    EXPECT_EQ(r.capping, c.capping) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pacing,
    ::testing::Values(
        // The driver refuses vsync: frames are capped at the display's rate.
        PaceCase{"no vsync", 60, false, 0.002, 0.0, false, 1.0 / 60, true},
        PaceCase{"no vsync, 144 Hz", 144, false, 0.001, 0.0, false, 1.0 / 144, true},
        PaceCase{"no vsync, rate unknown", 0, false, 0.002, 0.0, false, 1.0 / 60, true},
        // Accepted and waiting: the swap sets the pace, the pacer adds nothing.
        PaceCase{"vsync waits", 60, true, 0.003, 1.0 / 60 - 0.003, false, 1.0 / 60, false},
        // Accepted but the swap returns at once (software GL under Xvfb).
        PaceCase{"vsync ignored", 60, true, 0.002, 0.0, false, 1.0 / 60, true},
        // Frames slower than the display are never slowed further.
        PaceCase{"slow frames", 60, false, 0.030, 0.0, false, 0.030, true},
        // A paused, still screen is drawn at the still rate.
        PaceCase{"still", 60, false, 0.002, 0.0, true, 1.0 / engine::FramePacer::kStillHz, true},
        PaceCase{"still with vsync", 60, true, 0.003, 1.0 / 60 - 0.003, true,
                 1.0 / engine::FramePacer::kStillHz, false}),
    [](const auto& param) { return testsupport::caseName(param.param.what); });

TEST(Pacing, ALongFrameIsNotMadeUpWithABurstOfShortOnes) {
    engine::FramePacer pacer(60, false);
    double now = 0;
    for (int i = 0; i < 10; ++i) {
        now += 0.002;
        now += pacer.afterPresent(now, false);
    }
    now += 0.200; // a hitch (a scene load)
    now += pacer.afterPresent(now, false);
    for (int i = 0; i < 5; ++i) {
        const double before = now;
        now += 0.002;
        now += pacer.afterPresent(now, false);
        EXPECT_NEAR(now - before, 1.0 / 60, 1e-6) << "frame " << i << " after the hitch";
    }
}

struct DensityCase {
    float dpi;
    float pixelScale;
    float expected;
};

void PrintTo(const DensityCase& c, std::ostream* os) {
    *os << c.dpi << " dpi, pixel scale " << c.pixelScale;
}

class Density : public ::testing::TestWithParam<DensityCase> {
protected:
    void TearDown() override { engine::ui::setDisplayDpi(0); }
};

TEST_P(Density, LimitsTheCanvasUnitToAPhysicalSize) {
    const DensityCase c = GetParam();
    engine::ui::setDisplayDpi(c.dpi);
    EXPECT_NEAR(engine::ui::densityLimited(c.pixelScale), c.expected, 1e-4f);
    // The canvases' own scale goes through it: a 1080x1920 reference on a screen
    // `pixelScale` times as large.
    engine::Canvas canvas;
    EXPECT_NEAR(canvas.scaleFactor({1080.0f * c.pixelScale, 1920.0f * c.pixelScale}), c.expected,
                1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, Density,
    ::testing::Values(DensityCase{0, 0.5f, 0.5f},       // unknown: pixels alone
                      DensityCase{96, 0.5f, 0.5f},      // a 540x960 window at 96 dpi
                      DensityCase{300, 1.125f, 1.125f}, // a dense laptop: unchanged
                      DensityCase{92, 0.5625f, 92.0f / engine::ui::kUnitsPerInch}, // 24" 1080p
                      DensityCase{60, 1.0f, 0.5f}, // a television: at most halved
                      DensityCase{5000, 0.8f, 0.8f}),
    [](const auto& param) {
        const auto& c = param.param;
        return "Dpi" + testsupport::decimalName(static_cast<double>(c.dpi)) + "_Scale" +
               testsupport::decimalName(static_cast<double>(c.pixelScale));
    }); // nonsense: unknown

TEST(Overlay, EveryCharacterItWritesHasAGlyph) {
    for (char c : std::string("0123456789.fpsmaxworkcapHzvyn")) {
        int w = 0, h = 0;
        const auto rgba = engine::FrameOverlay::rasterize(std::string(1, c), w, h);
        int lit = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            lit += rgba[i] == 255 ? 1 : 0;
        }
        EXPECT_GT(lit, 0) << "'" << c << "' draws nothing";
    }
}

TEST(Overlay, ShowsFramesPerSecondAndFrameTimes) {
    engine::FrameOverlay overlay;
    overlay.setPacing("vsync");
    double now = 0;
    for (int i = 0; i <= 60; ++i) {
        overlay.frame(now, 0.004);
        now += i == 30 ? 0.050 : 1.0 / 60; // one slow frame
    }
    const std::string text = overlay.text();
    EXPECT_TRUE(std::regex_search(text, std::regex("^[0-9]+\\.[0-9] fps\n"))) << text;
    EXPECT_NE(text.find("max 50.0"), std::string::npos) << text;
    EXPECT_NE(text.find("work 4.0 ms  vsync"), std::string::npos) << text;
    int w = 0, h = 0;
    const auto rgba = engine::FrameOverlay::rasterize(text, w, h);
    EXPECT_EQ(rgba.size(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    EXPECT_EQ(h, 3 * 9 + 4) << "three lines";
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(RunLog, KeepsTheLastRunsAndStampsEveryLine) {
    const fs::path dir = fs::temp_directory_path() / ("mazewing-log-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "mazewing.log";
    engine::log::setEcho(false);
    for (int run = 1; run <= 6; ++run) {
        ASSERT_TRUE(engine::log::openFile(file, 3));
        engine::log::note("header of run " + std::to_string(run));
        engine::log::info("line of run " + std::to_string(run));
    }
    engine::log::closeFile();
    engine::log::setEcho(true);
    EXPECT_NE(readFile(file).find("line of run 6"), std::string::npos);
    EXPECT_EQ(readFile(file).find("run 5"), std::string::npos) << "a new file per run";
    for (int back = 1; back <= 3; ++back) {
        const fs::path older = dir / ("mazewing.log." + std::to_string(back));
        EXPECT_NE(readFile(older).find("line of run " + std::to_string(6 - back)),
                  std::string::npos)
            << older;
    }
    EXPECT_FALSE(fs::exists(dir / "mazewing.log.4")) << "three earlier runs are kept";
    const std::regex stamped("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} header of run 6\n"
                             "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} line of run 6\n$");
    EXPECT_TRUE(std::regex_match(readFile(file), stamped)) << readFile(file);
    fs::remove_all(dir);
}

TEST(RunLog, TheHeaderGoesToTheFileOnly) {
    engine::log::startCapture();
    engine::log::note("not for the screen");
    EXPECT_TRUE(engine::log::stopCapture().empty());
}

} // namespace
