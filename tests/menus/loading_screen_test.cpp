// The loading screen of the real level scenes: its background follows the stored
// level's scene, the fake progress accelerates to full in about 141 frames and
// leaves everything ready for the next use, and a real load drives the scene
// manager's background load.

#include "menu_harness.hpp"

#include "engine/core/log.hpp"
#include "engine/services/adverts.hpp"

#include <algorithm>

namespace {

using menutest::MenuTest;

class LoadingScreenTest : public MenuTest {
protected:
    // After an attempt, a level reset as a restart makes it: the next fly-over waits
    // for the loading screen.
    void waitingFlyOver() {
        ASSERT_NO_FATAL_FAILURE(play());
        hub->Reset_Level();
        frames(10);
        ASSERT_EQ(hub->timer, 0.0f);
    }

    // Shows the screen with a fake progress; the frames until it hides itself, and
    // every label it showed on the way.
    int fakeProgress(std::vector<std::string>* labels = nullptr) {
        hub->LoadingScreen->setActive(true);
        loading->startFake = true;
        int n = 0;
        while (hub->LoadingScreen->activeSelf() && n < 400) {
            frame();
            ++n;
            if (labels) {
                labels->push_back(loading->txt->text);
            }
        }
        return n;
    }
};

struct Background {
    int build;
    int level;
    const char* sprite;
};

void PrintTo(const Background& b, std::ostream* os) {
    *os << "level " << b.level;
}

class BackgroundTest : public LoadingScreenTest,
                       public ::testing::WithParamInterface<Background> {};

TEST_P(BackgroundTest, ShowingTheScreenPicksTheBackgroundOfTheLevelsScene) {
    const Background b = GetParam();
    ASSERT_NO_FATAL_FAILURE(load(b.build, b.level));
    hub->LoadingScreen->setActive(true);
    EXPECT_EQ(loading->background->sprite, b.sprite);
    EXPECT_TRUE(onScreen(*hub->LoadingScreen));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, BackgroundTest,
    ::testing::Values(Background{3, 1, "loading-meadow"}, Background{3, 9, "loading-meadow"},
                      Background{4, 10, "loading-desert"}, Background{4, 18, "loading-desert"},
                      Background{5, 19, "loading-snow"}, Background{5, 27, "loading-snow"}),
    [](const auto& param) {
        const auto& c = param.param;
        return "Level" + std::to_string(c.level);
    });

TEST_F(LoadingScreenTest, AboveTheLastLevelTheBackgroundStaysAsItWas) {
    ASSERT_NO_FATAL_FAILURE(load(4, 10));
    hub->LoadingScreen->setActive(true);
    hub->LoadingScreen->setActive(false);
    game::SecurePrefs::SetInt(game::keys::CurrentLevel, 28);
    hub->LoadingScreen->setActive(true);
    EXPECT_EQ(loading->background->sprite, "loading-desert");
}

TEST_F(LoadingScreenTest, TheFakeProgressIsFullAfterAbout141FramesAndCanRunAgain) {
    ASSERT_NO_FATAL_FAILURE(load(3, 2));
    ASSERT_NO_FATAL_FAILURE(waitingFlyOver());
    game::SecurePrefs::SetInt(game::keys::InGameShowAds, 1);
    std::vector<std::string> labels;
    const int first = fakeProgress(&labels);
    RecordProperty("frames", first);
    EXPECT_GE(first, 139);
    EXPECT_LE(first, 143);
    // The bar accelerates: 1% after 14 frames, half way after 100, then 100%.
    EXPECT_EQ(labels.at(13), "1%");
    EXPECT_EQ(labels.at(69), "25%");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "100%"), labels.end());
    EXPECT_FALSE(loading->startFake);
    EXPECT_EQ(loading->fakeI, 0.0f);
    EXPECT_EQ(loading->_loadingSlider->value, 0.0f);
    EXPECT_FALSE(loading->isInvoking());
    EXPECT_EQ(stored(game::keys::InGameShowAds, 0), 1) << "level 2 asks for no advert";
    frames(3);
    EXPECT_GT(hub->timer, 0.0f) << "the fly-over runs";

    // Left ready for the next use: the same run again.
    EXPECT_EQ(fakeProgress(), first);
}

TEST_F(LoadingScreenTest, FromLevelFourTheEndOfTheProgressSpendsTheAdvertFlag) {
    ASSERT_NO_FATAL_FAILURE(load(3, 4));
    ASSERT_NO_FATAL_FAILURE(waitingFlyOver());
    game::SecurePrefs::SetInt(game::keys::InGameShowAds, 1);
    fakeProgress();
    EXPECT_EQ(stored(game::keys::InGameShowAds, 1), 0);
    // The short interstitial plays first; the fly-over waits for its end.
    const engine::AdvertShowing* advert = engine::adverts().showing();
    ASSERT_NE(advert, nullptr) << "no interstitial after the progress";
    EXPECT_EQ(advert->placement, "video");
    int n = 0;
    for (; engine::adverts().showing() && n < 400; ++n) {
        frame();
        EXPECT_EQ(hub->timer, 0.0f) << "the fly-over ran behind the advert";
    }
    EXPECT_GE(n, 299) << "the advert ran its 5 s";
    frames(3);
    EXPECT_GT(hub->timer, 0.0f) << "the fly-over runs";
}

// Runs a loading screen's scene load inside a sequence of its own, as the menus do.
class LoadRunner : public engine::Behaviour {
public:
    bool finished = false;
    engine::Task run(engine::Ref<game::LoadingScreen> screen, int index) {
        co_await screen->loadLevel(index);
        finished = true;
    }
};

TEST_F(LoadingScreenTest, ARealLoadReplacesTheSceneAndEnds) {
    ASSERT_NO_FATAL_FAILURE(load(3, 1));
    engine::GameObject& keeper = world().createObject("Keeper");
    world().keepAcrossLoads(keeper);
    auto& runner = keeper.addComponent<LoadRunner>();
    hub->LoadingScreen->setActive(true);
    const engine::Ref<engine::Text> label = loading->txt;
    label->text.clear();
    runner.startCoroutine(runner.run(loading, 4));
    EXPECT_EQ(label->text, "10%") << "nothing read yet";
    // The sequence lives on an object kept across the load, so it sees its end.
    ASSERT_TRUE(waitForScene(4));
    frame();
    EXPECT_TRUE(runner.finished);
    EXPECT_NE(game::Objects::instance.get(), nullptr);
}

TEST_F(LoadingScreenTest, ALoadOfABuildIndexThatDoesNotExistIsReported) {
    ASSERT_NO_FATAL_FAILURE(load(3, 1));
    engine::GameObject& keeper = world().createObject("Keeper");
    auto& runner = keeper.addComponent<LoadRunner>();
    engine::log::startCapture();
    runner.startCoroutine(runner.run(loading, 42));
    frames(3);
    const auto lines = engine::log::stopCapture();
    EXPECT_TRUE(runner.finished);
    EXPECT_EQ(eng.scenes().activeSceneIndex(), 3);
    const bool named = std::any_of(lines.begin(), lines.end(), [](const auto& l) {
        return l.level == engine::log::Level::Warning && l.text.find("42") != std::string::npos &&
               l.text.find("loading screen") != std::string::npos;
    });
    EXPECT_TRUE(named) << "no warning naming the build index";
}

TEST(LoadingLabels, ARealLoadShowsTenToAHundredPercent) {
    EXPECT_EQ(game::loadProgressText(0.0f), "10%");
    EXPECT_EQ(game::loadProgressText(0.455f), "55.5%");
    EXPECT_EQ(game::loadProgressText(0.9f), "100%");
    EXPECT_EQ(game::loadProgressText(1.0f), "110%");
    EXPECT_EQ(game::loadProgressText(0.123456f), "22.3456%");
}

TEST(LoadingLabels, TheFakeProgressShowsWholePercents) {
    EXPECT_EQ(game::fakeProgressText(0.0f), "0%");
    EXPECT_EQ(game::fakeProgressText(0.0136f), "1%");
    EXPECT_EQ(game::fakeProgressText(0.5051f), "51%");
    EXPECT_EQ(game::fakeProgressText(1.0011f), "100%");
}

} // namespace
