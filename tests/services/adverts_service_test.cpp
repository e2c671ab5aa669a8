// The engine's advert service driven by real frames: how long each house advert
// runs, when Skip and the close button work, when a placement is ready, what the
// listeners hear and when, and that game time and sound stand still meanwhile.

#include "engine/audio/audio.hpp"
#include "engine/engine.hpp"
#include "engine/services/adverts.hpp"
#include "support/case_name.hpp"
#include "support/level_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct Heard : engine::AdvertListener {
    std::vector<std::string> calls;
    std::uint64_t lastFrame = 0;
    const engine::World* world = nullptr;
    void onAdvertReady(std::string_view p) override { calls.push_back("ready " + std::string(p)); }
    void onAdvertError(std::string_view) override { calls.push_back("error"); }
    void onAdvertStarted(std::string_view p) override {
        calls.push_back("started " + std::string(p));
    }
    void onAdvertFinished(std::string_view p, engine::ShowResult r) override {
        calls.push_back("finished " + std::string(p) + " " + engine::showResultName(r));
        // The finish arrives inside a frame, once the advert has closed.
        EXPECT_EQ(engine::adverts().showing(), nullptr);
        EXPECT_STREQ(world->phase(), "input");
    }
};

class AdvertServiceTest : public ::testing::Test {
protected:
    AdvertServiceTest() : eng(options()) {
        heard.world = &eng.world();
        ads().addListener(&heard);
    }
    ~AdvertServiceTest() override { ads().removeListener(&heard); }
    static engine::EngineOptions options() { return testsupport::headlessOptions(kFrame); }
    engine::Adverts& ads() { return eng.adverts(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            eng.frame();
        }
    }
    // Initialised and every placement ready.
    void ready() {
        ads().initialize("test-game", true);
        frames(static_cast<int>(engine::Adverts::kReadyDelay / kFrame) + 2);
        ASSERT_TRUE(ads().isReady("video"));
        heard.calls.clear();
    }
    // Frames until the advert on screen closes; how many, or -1.
    int framesUntilClosed(int limit) {
        for (int n = 1; n <= limit; ++n) {
            eng.frame();
            if (!ads().showing()) {
                return n;
            }
        }
        return -1;
    }

    engine::Engine eng;
    Heard heard;
};

TEST_F(AdvertServiceTest, APlacementIsReadyAMomentAfterInitialisingAndAfterEachShowing) {
    EXPECT_FALSE(ads().isReady("video")) << "not initialised";
    ads().initialize("test-game", true);
    EXPECT_FALSE(ads().isReady("video"));
    frames(static_cast<int>(engine::Adverts::kReadyDelay / kFrame) + 2);
    EXPECT_TRUE(ads().isReady("video"));
    EXPECT_TRUE(ads().isReady("rewardedVideo"));
    EXPECT_FALSE(ads().isReady("banner")) << "an unknown placement is never ready";
    ads().show("video");
    eng.frame();
    EXPECT_FALSE(ads().isReady("video10s")) << "nothing else while one plays";
    ASSERT_GT(framesUntilClosed(400), 0);
    EXPECT_FALSE(ads().isReady("video"));
    frames(static_cast<int>(engine::Adverts::kReadyDelay / kFrame) + 2);
    EXPECT_TRUE(ads().isReady("video"));
}

struct Kind {
    const char* placement;
    double length;
    double skipFrom; // -1: no skip; the close button of a rewarded one works at once
    bool closeButton;
};
void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.placement;
}

class AdvertKind : public AdvertServiceTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(AdvertKind, RunsItsLengthToTheEndWithTheGameStoppedAndSilent) {
    ASSERT_NO_FATAL_FAILURE(ready());
    eng.world().time().timeScale = 1.0f;
    engine::Audio::current()->setMasterVolume(0.8f);
    ads().show(GetParam().placement);
    eng.frame();
    ASSERT_NE(ads().showing(), nullptr);
    EXPECT_EQ(ads().showing()->closeButton, GetParam().closeButton);
    EXPECT_EQ(ads().showing()->secondsLeft(), static_cast<int>(GetParam().length));
    EXPECT_EQ(eng.world().time().timeScale, 0.0f);
    EXPECT_EQ(engine::Audio::current()->masterVolume(), 0.0f);
    const int n = framesUntilClosed(2000);
    EXPECT_NEAR(n * kFrame, GetParam().length, 2.5 * kFrame);
    EXPECT_EQ(eng.world().time().timeScale, 1.0f);
    EXPECT_FLOAT_EQ(engine::Audio::current()->masterVolume(), 0.8f);
    const std::vector<std::string> expected{"started " + std::string(GetParam().placement),
                                            "finished " + std::string(GetParam().placement) +
                                                " Finished"};
    EXPECT_EQ(heard.calls, expected);
}

TEST_P(AdvertKind, SkipOrCloseEndsItEarlyAsSkippedOnlyOnceOffered) {
    ASSERT_NO_FATAL_FAILURE(ready());
    ads().show(GetParam().placement);
    eng.frame();
    ads().skip();
    eng.frame();
    if (!GetParam().closeButton) {
        ASSERT_NE(ads().showing(), nullptr) << "Skip before it is offered does nothing";
        EXPECT_FALSE(ads().showing()->canSkip());
        frames(static_cast<int>(GetParam().skipFrom / kFrame));
        ASSERT_NE(ads().showing(), nullptr);
        EXPECT_TRUE(ads().showing()->canSkip());
        ads().skip();
        eng.frame();
    }
    EXPECT_EQ(ads().showing(), nullptr);
    ASSERT_EQ(heard.calls.size(), 2u);
    EXPECT_EQ(heard.calls[1], "finished " + std::string(GetParam().placement) + " Skipped");
    EXPECT_EQ(eng.world().time().timeScale, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Placements, AdvertKind,
                         ::testing::Values(Kind{"video", 5.0, 3.0, false},
                                           Kind{"video10s", 10.0, 3.0, false},
                                           Kind{"rewardedVideo", 15.0, -1.0, true}),
                         [](const auto& param) {
                             const auto& c = param.param;
                             return testsupport::caseName(c.placement);
                         });

TEST_F(AdvertServiceTest, LosingTheConnectionWhileOnePlaysFailsIt) {
    ASSERT_NO_FATAL_FAILURE(ready());
    EXPECT_EQ(ads().reachability(), engine::Reachability::ReachableViaLocalAreaNetwork);
    ads().show("rewardedVideo");
    frames(30);
    ads().setOffline(true);
    EXPECT_EQ(ads().reachability(), engine::Reachability::NotReachable);
    frames(2);
    EXPECT_EQ(ads().showing(), nullptr);
    ASSERT_FALSE(heard.calls.empty());
    EXPECT_EQ(heard.calls.back(), "finished rewardedVideo Failed");
    EXPECT_EQ(eng.world().time().timeScale, 1.0f);
}

TEST_F(AdvertServiceTest, ShowingAPlacementThatIsNotReadyIsAnErrorAndNothingPlays) {
    ads().initialize("test-game", true);
    ads().show("video");
    EXPECT_TRUE(heard.calls.empty()) << "no call-back from inside show()";
    eng.frame();
    EXPECT_EQ(ads().showing(), nullptr);
    EXPECT_EQ(heard.calls, std::vector<std::string>{"error"});
}

TEST(AdFreeAdverts, InterstitialsEndAtOnceAndRewardedVideosAreNeverReady) {
    auto ads = engine::makeAdverts("none");
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(engine::makeAdverts("banners"), nullptr);
    engine::World world;
    ads->initialize("x", false);
    EXPECT_TRUE(ads->isReady("video10s"));
    EXPECT_FALSE(ads->isReady("rewardedVideo"));
    ads->show("video10s");
    ads->show("rewardedVideo");
    std::vector<std::string> calls;
    struct Plain : engine::AdvertListener {
        std::vector<std::string>* out;
        void onAdvertReady(std::string_view) override {}
        void onAdvertError(std::string_view) override { out->push_back("error"); }
        void onAdvertStarted(std::string_view p) override {
            out->push_back("started " + std::string(p));
        }
        void onAdvertFinished(std::string_view p, engine::ShowResult r) override {
            out->push_back("finished " + std::string(p) + " " + engine::showResultName(r));
        }
    } plain;
    plain.out = &calls;
    ads->addListener(&plain);
    ads->tick(world, kFrame);
    EXPECT_EQ(calls, (std::vector<std::string>{"started video10s", "finished video10s Finished",
                                               "error"}));
    EXPECT_EQ(ads->showing(), nullptr) << "nothing is drawn";
}

} // namespace
