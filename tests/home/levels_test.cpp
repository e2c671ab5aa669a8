// The title and the home screen's level pages, played through taps: locks from the
// stored "Level", starting levels, paging by buttons and by swiping, the loading
// screen's background, and the way back from a level scene.

#include "home_harness.hpp"

#include "engine/ui/ui.hpp"
#include "game/screens/level_pages.hpp"
#include "game/screens/loading_screen.hpp"

#include <string>
#include <vector>

namespace {

using hometest::HomeTest;
namespace keys = game::keys;

std::vector<int> lockedLevels(HomeTest& t) {
    std::vector<int> locked;
    engine::GameObject* pages = t.find("LevelsPanel/Pages");
    EXPECT_NE(pages, nullptr);
    for (engine::GameObject* page :
         pages ? pages->children() : std::vector<engine::GameObject*>{}) {
        for (engine::GameObject* button : page->children()) {
            if (button->child(3)->activeSelf()) {
                locked.push_back(std::stoi(button->name()));
            }
        }
    }
    return locked;
}

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int n = from; n <= to; ++n) {
        v.push_back(n);
    }
    return v;
}

struct LockCase {
    const char* name;
    int stored; // 0: none stored
    std::vector<int> locked;
};

void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class Locks : public HomeTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(Locks, FollowTheStoredLevel) {
    if (GetParam().stored) {
        store(keys::Level, GetParam().stored);
    }
    loadHomeFirstRunDone();
    EXPECT_EQ(lockedLevels(*this), GetParam().locked);
}

INSTANTIATE_TEST_SUITE_P(Stored, Locks,
                         ::testing::Values(LockCase{"Default", 0, range(4, 27)},
                                           LockCase{"Ten", 10, range(11, 27)},
                                           LockCase{"AllDone", 28, {}}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(HomeTest, LevelsOneToThreeStartAtOnceBehindTheLoadingScreen) {
    store(keys::InGameShowAds, 1);
    loadHomeFirstRunDone();
    tap("Page 1/2");
    EXPECT_EQ(stored(keys::CurrentLevel, 1), 2);
    EXPECT_EQ(stored(keys::InGameShowAds, 0), 0);
    EXPECT_TRUE(find("LoadingScreen") && find("LoadingScreen")->activeInHierarchy());
    ASSERT_TRUE(waitForScene(3));
}

TEST_F(HomeTest, ALockedLevelDoesNothing) {
    loadHomeFirstRunDone();
    store(keys::CurrentLevel, 2);
    tap("Page 1/5");
    EXPECT_EQ(stored(keys::CurrentLevel, 1), 2);
    frames(30);
    EXPECT_EQ(eng.scenes().activeSceneIndex(), 1);
    EXPECT_FALSE(find("LoadingScreen"));
}

TEST_F(HomeTest, LevelTenStoresItselfShowsTheSecondBackgroundAndLoadsItsScene) {
    store(keys::Level, 10);
    loadHomeFirstRunDone();
    tap("NextPage");
    ASSERT_TRUE(shown("Page 2/10"));
    tap("Page 2/10");
    // From level 4 on the short interstitial plays first.
    EXPECT_EQ(stored(keys::CurrentLevel, 1), 1);
    EXPECT_TRUE(waitFor(keys::CurrentLevel, 10));
    engine::GameObject* loading = find("LoadingScreen");
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->find("Background")->getComponent<engine::Image>()->sprite, "loading-desert");
    ASSERT_TRUE(waitForScene(4));
}

TEST_F(HomeTest, PagesTurnByButtonsAndBySwipesAndOpenOnTheCurrentLevel) {
    store(keys::Level, 28);
    store(keys::CurrentLevel, 20);
    loadHomeFirstRunDone();
    game::LevelPages* pages = game::LevelPages::instance.get();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentPage, 2);
    EXPECT_TRUE(shown("Page 3/20/Current"));
    EXPECT_FALSE(shown("NextPage"));
    EXPECT_EQ(find("PageText")->getComponent<engine::Text>()->text, "3 / 3");
    tap("PreviousPage");
    EXPECT_EQ(pages->currentPage, 1);
    // A swipe to the right that starts on a level button turns back a page and
    // starts nothing.
    const engine::ScreenRect r = engine::ui::screenRectOf(*find("Page 2/13"));
    swipe(r.center(), r.center() + glm::vec2(200, 0));
    EXPECT_EQ(pages->currentPage, 0);
    EXPECT_EQ(stored(keys::CurrentLevel, 1), 20);
    EXPECT_FALSE(shown("PreviousPage"));
    swipe({400, 480}, {100, 480}); // from between two buttons
    EXPECT_EQ(pages->currentPage, 1);
    EXPECT_EQ(find("PageText")->getComponent<engine::Text>()->text, "2 / 3");
    // A short slide is a press, not a swipe.
    swipe(r.center(), r.center() + glm::vec2(-30, 0));
    EXPECT_EQ(pages->currentPage, 1);
    EXPECT_TRUE(waitFor(keys::CurrentLevel, 13));
}

TEST_F(HomeTest, TheTitleLoadsTheHomeSceneWithTheLoadingScreen) {
    load(0);
    EXPECT_TRUE(shown("TapText"));
    tap("TapToPlay");
    EXPECT_TRUE(find("LoadingScreen") && find("LoadingScreen")->activeInHierarchy());
    ASSERT_TRUE(waitForScene(1));
    frames(2);
    // A first run opens the tutorial over the home screen.
    EXPECT_TRUE(shown("Tutorial/NextButton"));
}

} // namespace
