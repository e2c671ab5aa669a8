// The game command from a fresh data folder: the bot plays level 4 through the end
// door's long interstitial, and `mazewing analytics` shows what was sent.

#include "support/run_mazewing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AnalyticsCommand : public ::testing::Test {
protected:
    AnalyticsCommand()
        : dir(fs::path(::testing::TempDir()) /
              ("mazewing-analytics-cli-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~AnalyticsCommand() override { fs::remove_all(dir); }
    testsupport::Outcome mazewing(const std::string& args) {
        return testsupport::runMazewing("--data-dir " + dir.string() + " " + args, dir / "err.txt");
    }
    std::string log() const {
        std::ifstream in(dir / "mazewing.log");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
};

TEST_F(AnalyticsCommand, TheBotsLevelFourWinIsListedWithTheTimeItReported) {
    const auto played = mazewing("--autoplay --level 4 --headless --seed 3");
    ASSERT_EQ(played.code, 0) << played.all;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(played.out, m, std::regex(R"(time left ([0-9]+) s)")))
        << played.out;
    const std::string left = m[1];
    EXPECT_NE(log().find("adverts: 'video10s' Finished after 10.0 s"), std::string::npos)
        << "the bot waited out the door's interstitial:\n"
        << log();

    const auto listed = mazewing("analytics list");
    ASSERT_EQ(listed.code, 0) << listed.all;
    EXPECT_TRUE(std::regex_search(
        listed.out, std::regex(R"(\{"time": "[0-9T:.-]+", "name": "currentLevel", )"
                               R"("params": \{"CurrentLevel": 4\}, "result": "Ok"\}\n)")))
        << listed.out;
    EXPECT_TRUE(std::regex_search(
        listed.out, std::regex(R"("name": "EndOfTheLevel", "params": \{"Level: ": 4, )"
                               R"("Time: ": )" +
                               left + R"(\}, "result": "Ok"\})")))
        << listed.out;

    const auto one = mazewing("analytics list --name EndOfTheLevel");
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1) << one.out;

    const auto records = mazewing("analytics records");
    ASSERT_EQ(records.code, 0) << records.all;
    EXPECT_TRUE(std::regex_search(records.out, std::regex("\n4 +1 +1 +0 +" + left + " s\n")))
        << records.out;
}

TEST_F(AnalyticsCommand, WithSkipAdsTheBotSkipsTheInterstitialAfterThreeSeconds) {
    const auto played = mazewing("--autoplay --level 4 --headless --skip-ads");
    ASSERT_EQ(played.code, 0) << played.all;
    EXPECT_TRUE(
        std::regex_search(log(), std::regex(R"(adverts: 'video10s' Skipped after 3\.[0-9] s)")))
        << log();
}

TEST_F(AnalyticsCommand, OfflineTheBotStopsAtTheConnectionPanel) {
    const auto played = mazewing("--autoplay --level 4 --headless --offline");
    EXPECT_EQ(played.code, 1);
    EXPECT_NE(played.out.find("lost (no connection for the advert)"), std::string::npos)
        << played.out;
}

TEST_F(AnalyticsCommand, AFreshFolderHasNoEventsAndBadWordsAreRefused) {
    const auto listed = mazewing("analytics list");
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(mazewing("analytics").code, 2);
    EXPECT_EQ(mazewing("analytics list --name").code, 2);
    const auto bad = mazewing("analytics show");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.all.find("unknown action 'show'"), std::string::npos) << bad.all;
    const auto none = mazewing("analytics");
    EXPECT_NE(none.all.find("analytics needs 'list' or 'records'"), std::string::npos) << none.all;
    EXPECT_EQ(mazewing("--skip-ads --headless").code, 2);
}

} // namespace
