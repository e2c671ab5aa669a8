// The player bot started at the title or the home screen goes in as a person does:
// "tap to play", the first run's tutorial and settings, the level page, the level.

#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class HomeBot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mazewing-homebot-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    testsupport::Outcome run(const std::string& args) {
        return testsupport::runMazewing("--data-dir " + dir.string() + " " + args, dir / "err");
    }
    std::string get(const std::string& key) {
        std::string v = run("prefs get " + key).out;
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) {
            v.pop_back();
        }
        return v;
    }

    fs::path dir;
};

TEST_F(HomeBot, WinsLevelTwoFromAFreshStartThroughTitleTutorialSettingsAndLevelPage) {
    const testsupport::Outcome r = run("--autoplay --level 2 --scene 0 --headless --seed 3");
    EXPECT_EQ(r.code, 0) << r.all;
    EXPECT_EQ(r.out.rfind("level 2: won in ", 0), 0u) << r.out;
    // The first run was gone through: the store's defaults, the tutorial and the
    // settings closed.
    EXPECT_EQ(get("FirstTutorial"), "1");
    EXPECT_EQ(get("Items0"), "Default");
    EXPECT_EQ(get("CurrentLevel"), "2");
}

TEST_F(HomeBot, ALockedLevelIsReportedAndPlaysNothing) {
    const testsupport::Outcome r = run("--autoplay --level 9 --scene 1 --headless");
    EXPECT_EQ(r.code, 1) << r.all;
    EXPECT_EQ(r.out, "level 9: locked\n");
    EXPECT_EQ(get("CurrentLevel"), "0") << "nothing stored: the default is printed";
}

TEST_F(HomeBot, AnOpenedLevelAboveThreeIsReachedPastItsInterstitial) {
    ASSERT_EQ(run("prefs set Level 4 --int").code, 0);
    ASSERT_EQ(run("prefs set FirstTutorial 1 --int").code, 0);
    const testsupport::Outcome r = run("--autoplay --level 4 --scene 1 --headless --skip-ads");
    EXPECT_EQ(r.code, 0) << r.all;
    EXPECT_EQ(r.out.rfind("level 4: won in ", 0), 0u) << r.out;
    EXPECT_EQ(get("Level"), "5") << "the win unlocked the next level";
}

} // namespace
