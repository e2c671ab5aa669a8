// The game command run headless on a real level with an input script and
// --screenshot writes the very frame the same script draws in the game's engine
// here: the scripted fingers close the skill shop and run the character.

#include "shot_harness.hpp"
#include "support/run_mazewing.hpp"

#include <unistd.h>

#include <fstream>

namespace shots {
namespace {

constexpr int kWidth = 540, kHeight = 960, kScene = 3, kLevel = 5;
// 13 seconds at 60 frames per second.
constexpr int kFrames = 780;

class CommandShot : public LevelShot {
protected:
    void SetUp() override {
        dir = std::filesystem::path(testing::TempDir()) /
              ("mazewing-command-shot-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Taps where the shop's Close button shows, four times a second from before the
    // shop opens to after (the taps that miss it fall on the camera's drag field,
    // which a tap does not turn), then holds the stick up for a second.
    void writeScript(glm::vec2 close, glm::vec2 stick, float reach) {
        std::ofstream out(dir / "play.txt");
        auto point = [](glm::vec2 p) {
            return std::to_string(static_cast<int>(p.x)) + " " +
                   std::to_string(static_cast<int>(p.y));
        };
        for (int i = 0; i < 28; ++i) {
            const double t = 4.0 + 0.25 * i;
            out << "at " << t << " touch 1 down " << point(close) << "\n";
            out << "at " << t + 0.05 << " touch 1 up\n";
        }
        out << "at 11.5 touch 1 down " << point(stick) << "\n";
        out << "at 11.55 touch 1 move " << point(stick + glm::vec2(0, reach)) << "\n";
        out << "at 12.5 touch 1 up\n";
    }

    std::filesystem::path dir;
};

TEST_F(CommandShot, TheCommandsScreenshotIsTheFrameTheScriptDraws) {
    open(kWidth, kHeight, kScene, kLevel, 2, true);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // Where the Close button and the stick are on this screen, then the script that
    // both runs play from here on (its first touch comes seconds later).
    hub->InGameSkillMenu->setActive(true);
    const glm::vec2 close = hub->InGameSkillMenu->find("Shop/CloseButton")
                                ->getComponent<engine::RectTransform>()
                                ->screenRect()
                                .center();
    hub->InGameSkillMenu->setActive(false);
    auto* joystick = game::FloatingJoystick::_instance.get();
    ASSERT_NE(joystick, nullptr);
    const engine::ScreenRect area =
        joystick->gameObject().getComponent<engine::RectTransform>()->screenRect();
    const float reach = joystick->background->rectSize().x * 0.55f *
                        engine::ui::scaleFactorOf(joystick->background->gameObject());
    writeScript(close, area.min + area.size() * glm::vec2(0.3f, 0.25f), reach);
    std::string error;
    ASSERT_TRUE(engine::loadInputScriptFile(dir / "play.txt", error)) << error;
    const glm::vec3 start = hub->_character->position();
    frames(kFrames - 1);
    EXPECT_LT(hub->_character->position().z, start.z - 2.0f) << "the script did not run it";
    const engine::Bitmap here = picture();
    keep(here, "command-in-process");

    const auto data = dir / "data";
    const auto set =
        testsupport::runMazewing("--data-dir " + data.string() + " prefs set CurrentLevel " +
                                     std::to_string(kLevel) + " --int",
                                 dir / "prefs.err");
    ASSERT_EQ(set.code, 0) << set.all;
    const auto file = dir / "shot.png";
    const auto run = testsupport::runMazewing(
        "--headless --seed 5 --data-dir " + data.string() + " --scene " + std::to_string(kScene) +
            " --input " + (dir / "play.txt").string() + " --frames " + std::to_string(kFrames) +
            " --size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
            " --quality 2 --screenshot " + file.string(),
        dir / "run.err");
    ASSERT_EQ(run.code, 0) << run.all;
    engine::Bitmap shot;
    ASSERT_TRUE(engine::readPng(file, shot, error)) << error;
    keep(shot, "command-screenshot");
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    const Change diff = changed(here, shot, 0);
    EXPECT_LE(diff.pixels.size(), static_cast<std::size_t>(kWidth * kHeight / 1000))
        << "pixels that differ, around " << diff.box.x0 << "," << diff.box.y0 << " to "
        << diff.box.x1 << "," << diff.box.y1;
}

} // namespace
} // namespace shots
