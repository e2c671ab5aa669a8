// A spin in the game itself, tapped by an input script, leaves "spinRewardTime" as
// the prefs tool prints it: a negative integer whose low 62 bits are the moment of
// the spin in 100 ns ticks since 0001-01-01 UTC.

#include "engine/core/datetime.hpp"
#include "engine/core/text.hpp"
#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TEST(SpinCommand, ASpinsStoredTimeDecodesToTheMomentOfTheSpin) {
    char templ[] = "/tmp/mazewing-spin-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::filesystem::path dir = templ;
    {
        std::ofstream script(dir / "spin.txt");
        script << "screen 540 960\n"
               << "at 0.3 tap Spin\n"
               << "at 0.7 tap SpinButton\n";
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
