// What the player sees of hazards, drawn offscreen at a phone's 540 x 960: the hit
// tints the character red and shakes the view, the ragdoll lies on the floor, and
// the lose menu darkens the screen a second later. The pictures are written to
// <temp>/mazewing-hazard-screens/ for a look.

#include "hazard_harness.hpp"

#include "engine/platform/window.hpp"
#include "engine/render/screenshot.hpp"

#include <filesystem>
#include <memory>

namespace hazardtest {
namespace {

namespace fs = std::filesystem;

// Pixels that are clearly red: the tinted character (nothing else in the meadow
// levels is that red).
int redPixels(const engine::Bitmap& b) {
    int n = 0;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            const std::uint8_t* p = b.pixel(x, y);
            n += (p[0] > 140 && p[1] < 70 && p[2] < 70) ? 1 : 0;
        }
    }
    return n;
}

double meanBrightness(const engine::Bitmap& b) {
    double sum = 0.0;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            const std::uint8_t* p = b.pixel(x, y);
            sum += (p[0] + p[1] + p[2]) / 3.0;
        }
    }
    return sum / (static_cast<double>(b.width) * b.height);
}

// Share of pixels that changed noticeably between two pictures.
double changed(const engine::Bitmap& a, const engine::Bitmap& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::uint8_t* p = a.pixel(x, y);
            const std::uint8_t* q = b.pixel(x, y);
            n += (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30) ? 1
                                                                                              : 0;
        }
    }
    return static_cast<double>(n) / (static_cast<double>(a.width) * a.height);
}

class HazardScreens : public HazardRun {
protected:
    void SetUp() override {
        std::string error;
        window = engine::openOffscreenWindow(eng, 540, 960, error);
        if (!window) {
            GTEST_SKIP() << "no OpenGL context for offscreen drawing: " << error;
        }
        eng.addService(window.get());
        dir = fs::temp_directory_path() / "mazewing-hazard-screens";
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (window) {
            world().removeService(window.get());
        }
        window.reset();
    }
    engine::Bitmap picture(const std::string& name) {
        engine::Bitmap b = window->readPixels();
        std::string error;
        EXPECT_TRUE(engine::writePng(dir / (name + ".png"), b, error)) << error;
        return b;
    }

    std::unique_ptr<engine::Window> window;
    fs::path dir;
};

TEST_F(HazardScreens, HitTintsRedAndShakesThenTheRagdollFallsAndTheLoseMenuDarkens) {
    play(5);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(runTo({find('S').row, 7}));
    ASSERT_TRUE(runTo({8, 7}));
    const glm::vec3 spikes = centre({7, 7});
    // The camera comes to rest behind the character standing still.
    frames(180);
    const engine::Bitmap before = picture("before-hit");
    frame();
    const engine::Bitmap still = window->readPixels();

    ASSERT_GE(pushUntil(spikes, [&] { return state->ReceivingAnUpperCut; }), 0);
    release();
    frames(2);
    const engine::Bitmap hurt = picture("hurt");
    EXPECT_GT(redPixels(hurt), redPixels(before) + 200)
        << "the hurt character does not show red on screen";
    // Standing still the view holds; the shake moves all of it from frame to frame.
    frame();
    const engine::Bitmap shaken = window->readPixels();
    EXPECT_LT(changed(before, still), 0.002);
    EXPECT_GT(changed(hurt, shaken), 0.01) << "the view does not shake";

    // The end of the hit clip clears the tint.
    framesUntil([&] { return !state->ReceivingAnUpperCut; }, 120);
    frames(30);
    EXPECT_LT(redPixels(picture("recovered")), redPixels(before) + 50);

    // Two more hits: dead.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(runTo({9, 7}));
        ASSERT_GE(
            pushUntil(spikes, [&] { return state->ReceivingAnUpperCut || !controller->enabled(); }),
            0);
        release();
        framesUntil([&] { return !state->ReceivingAnUpperCut; }, 120);
    }
    ASSERT_LE(healthFill(), 0.1f);
    frames(20);
    const engine::Bitmap ragdoll = picture("ragdoll");
    ASSERT_LT(framesUntil([&] { return hub->LoseMenu->activeInHierarchy(); }, 120), 120);
    frames(5);
    const engine::Bitmap lose = picture("lose-menu");
    EXPECT_LT(meanBrightness(lose), 0.8 * meanBrightness(ragdoll))
        << "the lose menu does not cover the view";
    std::printf("pictures in %s\n", dir.c_str());
}

} // namespace
} // namespace hazardtest
