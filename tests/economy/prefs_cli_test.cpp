// A spin in the game itself, tapped by an input script, leaves "spinRewardTime" as
// the prefs tool prints it: a negative integer whose low 62 bits are the moment of
// the spin in 100 ns ticks since 0001-01-01 UTC.

#include "store_harness.hpp"

#include "engine/text.hpp"
#include "support/run_mazewing.hpp"

#include <fstream>
#include <unistd.h>

namespace {

class SpinCommand : public storetest::StoreTest {};

TEST_F(SpinCommand, ASpinsStoredTimeDecodesToTheMomentOfTheSpin) {
    // Where the wheel's buttons are on the 540x960 screen the game opens.
    loadStore();
    const auto centre = [this](const std::string& n) {
        return named(n).getComponent<engine::RectTransform>()->screenRect().center();
    };
    const glm::vec2 open = centre("Spin");
    tap("Spin");
    const glm::vec2 spinButton = centre("SpinButton");

    char templ[] = "/tmp/mazewing-spin-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::filesystem::path dir = templ;
    {
        std::ofstream script(dir / "spin.txt");
        script << "screen 540 960\n"
               << "at 0.3 touch 1 down " << open.x << " " << open.y << "\n"
               << "at 0.4 touch 1 up\n"
               << "at 0.7 touch 1 down " << spinButton.x << " " << spinButton.y << "\n"
               << "at 0.8 touch 1 up\n";
    }
    const engine::DateTime before = engine::DateTime::now();
    const auto run =
        testsupport::runMazewing("--headless --scene 2 --dt 0.1 --frames 70 --data-dir " +
                                     dir.string() + " --input " + (dir / "spin.txt").string(),
                                 dir / "err.txt");
    const engine::DateTime after = engine::DateTime::now();
    ASSERT_EQ(run.code, 0) << run.all;
    const auto get = testsupport::runMazewing(
        "--data-dir " + dir.string() + " prefs get spinRewardTime", dir / "err.txt");
    ASSERT_EQ(get.code, 0) << get.all;
    const auto binary = engine::parseInt64(get.out.substr(0, get.out.find('\n')));
    ASSERT_TRUE(binary) << get.out;
    EXPECT_LT(*binary, 0);
    const std::int64_t ticks = *binary & 0x3FFFFFFFFFFFFFFFLL;
    EXPECT_GE(ticks, before.ticks);
    EXPECT_LE(ticks, after.ticks);
    const auto count = testsupport::runMazewing(
        "--data-dir " + dir.string() + " prefs get SpinRewardCount", dir / "err.txt");
    EXPECT_EQ(count.out, "1\n");
    std::filesystem::remove_all(dir);
}

} // namespace
