// The advert controller in the real level scenes, with house adverts and real
// frames: the lose menu's continue, the end door's long interstitial online and
// offline, the connection panel's buttons, the skill shop's coins, the extra-time
// button without a charge, and requests from the home side's screens.

#include "services_harness.hpp"
#include "support/case_name.hpp"

#include "engine/core/datetime.hpp"
#include "engine/input/event_system.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/home_buttons.hpp"
#include "game/character/char_health.hpp"
#include "game/economy/spin.hpp"
#include "game/economy/store_manager.hpp"
#include "game/screens/levels_menu.hpp"
#include "game/screens/lose_menu.hpp"

namespace {

using servicetest::ServiceTest;

class LoseContinue : public ServiceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(3, 2));
        ASSERT_NO_FATAL_FAILURE(play());
        ASSERT_NO_FATAL_FAILURE(adsReady());
    }
    void lose(bool byTime) {
        if (byTime) {
            countdown->_Time = 0;
        } else {
            auto* health = character->getComponent<game::CharHealth>();
            for (int hit = 0; hit < 3; ++hit) {
                health->Set_Health("Damage");
            }
        }
        for (int i = 0; i < 120 && !hub->LoseMenu->activeSelf(); ++i) {
            frame();
        }
        ASSERT_TRUE(hub->LoseMenu->activeSelf());
    }
    engine::GameObject& watchAdButton() { return child(hub->LoseMenu, "WatchAdButton"); }
};

struct Loss {
    bool byTime;
    const char* staleFrom; // left by an earlier request
    const char* reward;
};
void PrintTo(const Loss& l, std::ostream* os) {
    *os << (l.byTime ? "time-out" : "death") << " after '" << l.staleFrom << "'";
}

class LoseContinueBy : public LoseContinue, public ::testing::WithParamInterface<Loss> {};

TEST_P(LoseContinueBy, AWatchedAdvertContinuesWhateverTheLastRequestWas) {
    ads()._from = GetParam().staleFrom;
    ASSERT_NO_FATAL_FAILURE(lose(GetParam().byTime));
    tap(watchAdButton());
    EXPECT_EQ(ads().reward, GetParam().reward);
    ASSERT_NE(advert(), nullptr) << "no rewarded advert";
    EXPECT_EQ(advert()->placement, "rewardedVideo");
    EXPECT_EQ(world().time().timeScale, 0.0f) << "the game is paused behind it";
    EXPECT_TRUE(onScreen(advertElement("CloseButton")));
    EXPECT_FALSE(onScreen(watchAdButton())) << "the lose menu is hidden behind it";
    const int n = watch();
    EXPECT_NEAR(n * menutest::kFrame, 15.0, 0.1);
    frame();
    EXPECT_FALSE(hub->LoseMenu->activeSelf());
    EXPECT_TRUE(hub->InGameCanvas->activeInHierarchy());
    EXPECT_TRUE(countdown->enabled());
    EXPECT_TRUE(controller->enabled());
    EXPECT_EQ(world().time().timeScale, 1.0f);
    if (GetParam().byTime) {
        EXPECT_EQ(countdown->_Time, 30);
    } else {
        // "TookHeal" gives back one step of health: alive again.
        frames(30);
        EXPECT_GT(character->getComponent<game::CharHealth>()->health, 0.3f);
        EXPECT_GT(countdown->_Time, 1) << "a new life leaves the time as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Losses, LoseContinueBy,
    ::testing::Values(Loss{true, "", "Time +30"}, Loss{true, "Hint +1", "Time +30"},
                      Loss{false, "", "Reborn"}, Loss{false, "Time +1", "Reborn"},
                      Loss{false, "Coin +10", "Reborn"}),
    [](const auto& param) {
        const auto& c = param.param;
        return std::string(c.byTime ? "TimeOut" : "Death") +
               (*c.staleFrom == '\0' ? std::string("_Fresh")
                                     : "_After" + testsupport::caseName(c.staleFrom));
    });

TEST_F(LoseContinue, ClosingTheRewardedAdvertEarlyGivesNothing) {
    ASSERT_NO_FATAL_FAILURE(lose(true));
    tap(watchAdButton());
    ASSERT_NE(advert(), nullptr);
    frames(120);
    tap(advertElement("CloseButton"));
    EXPECT_EQ(advert(), nullptr);
    frames(2);
    EXPECT_TRUE(hub->LoseMenu->activeSelf()) << "the lose menu stays";
    EXPECT_LE(countdown->_Time, 0);
    EXPECT_TRUE(onScreen(watchAdButton())) << "and can be asked again";
}

TEST_F(LoseContinue, OfflineTheConnectionPanelShowsAndItsHomeButtonLoadsTheFirstScene) {
    engine::adverts().setOffline(true);
    ASSERT_NO_FATAL_FAILURE(lose(false));
    tap(watchAdButton());
    EXPECT_EQ(advert(), nullptr);
    ASSERT_TRUE(onScreen(panelButton("RetryButton")));
    tap(panelButton("RetryButton"));
    frames(20);
    EXPECT_TRUE(panel().activeSelf()) << "still offline: the retry shows the panel again";
    engine::adverts().setOffline(false);
    tap(panelButton("RetryButton"));
    EXPECT_FALSE(panel().activeSelf());
    frames(16);
    EXPECT_EQ(advert(), nullptr) << "the replay waits 0.3 s";
    frames(4);
    ASSERT_NE(advert(), nullptr);
    EXPECT_EQ(advert()->placement, "rewardedVideo");
    watch();
    frame();
    EXPECT_FALSE(hub->LoseMenu->activeSelf()) << "the replayed request continued";

    engine::adverts().setOffline(true);
    ASSERT_NO_FATAL_FAILURE(lose(true));
    tap(watchAdButton());
    tap(panelButton("HomeButton"));
    ASSERT_TRUE(waitForScene(0));
    EXPECT_NE(game::AdsManager::instance.get(), nullptr) << "the controller is kept";
}

// ---------------------------------------------------------------------------

class DoorAdvert : public ServiceTest {};

TEST_F(DoorAdvert, FromLevelFourOnlineTheWinMenuOpensBehindTheLongInterstitial) {
    ASSERT_NO_FATAL_FAILURE(load(3, 4));
    ASSERT_NO_FATAL_FAILURE(play());
    enterTheDoor();
    ASSERT_GT(framesUntilDoorOpen(), 0);
    EXPECT_TRUE(hub->YOUWINMenu->activeSelf());
    ASSERT_NE(advert(), nullptr);
    EXPECT_EQ(advert()->placement, "video10s");
    EXPECT_EQ(ads()._from, "EndLevel");
    EXPECT_EQ(ads().CurrentAdTime, "10s");
    const int n = watch();
    EXPECT_NEAR(n * menutest::kFrame, 10.0, 0.1);
    EXPECT_TRUE(onScreen(child(hub->YOUWINMenu, "Panel/NextButton")));
    EXPECT_EQ(events("EndOfTheLevel").size(), 1u);
}

TEST_F(DoorAdvert, OfflineThePanelShowsInsteadAndTheRetryPlaysTheAdvertThenTheWinMenu) {
    ASSERT_NO_FATAL_FAILURE(load(3, 4));
    ASSERT_NO_FATAL_FAILURE(play());
    engine::adverts().setOffline(true);
    enterTheDoor();
    ASSERT_GT(framesUntilDoorOpen(), 0);
    EXPECT_TRUE(onScreen(panelButton("RetryButton")));
    frames(30);
    EXPECT_FALSE(hub->YOUWINMenu->activeSelf());
    EXPECT_EQ(advert(), nullptr);
    engine::adverts().setOffline(false);
    tap(panelButton("RetryButton"));
    frames(20);
    ASSERT_NE(advert(), nullptr);
    EXPECT_EQ(advert()->placement, "video10s");
    EXPECT_FALSE(hub->YOUWINMenu->activeSelf());
    watch();
    EXPECT_TRUE(hub->YOUWINMenu->activeSelf());
    EXPECT_TRUE(onScreen(child(hub->YOUWINMenu, "Panel/NextButton")));
}

TEST_F(DoorAdvert, BelowLevelFourTheWinMenuOpensWithoutAnAdvert) {
    ASSERT_NO_FATAL_FAILURE(load(3, 3));
    ASSERT_NO_FATAL_FAILURE(play());
    engine::adverts().setOffline(true);
    enterTheDoor();
    ASSERT_GT(framesUntilDoorOpen(), 0);
    EXPECT_TRUE(hub->YOUWINMenu->activeSelf());
    EXPECT_EQ(advert(), nullptr);
    EXPECT_FALSE(panel().activeSelf());
}

TEST_F(DoorAdvert, SkipIsOfferedAfterThreeSecondsAndTheWinMenuStillOpens) {
    ASSERT_NO_FATAL_FAILURE(load(3, 5));
    ASSERT_NO_FATAL_FAILURE(play());
    enterTheDoor();
    ASSERT_GT(framesUntilDoorOpen(), 0);
    ASSERT_NE(advert(), nullptr);
    frames(170);
    EXPECT_FALSE(onScreen(advertElement("SkipButton")));
    frames(12);
    ASSERT_TRUE(onScreen(advertElement("SkipButton")));
    engine::log::startCapture();
    tap(advertElement("SkipButton"));
    frame(); // the advert's end is heard in the next frame
    const auto lines = engine::log::stopCapture();
    EXPECT_EQ(advert(), nullptr);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const auto& l) { return l.text == "Video_Skipped"; }));
    EXPECT_TRUE(onScreen(child(hub->YOUWINMenu, "Panel/NextButton")));
}

// ---------------------------------------------------------------------------

class RewardedInLevel : public ServiceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(3, 1));
        ASSERT_NO_FATAL_FAILURE(adsReady());
    }
};

TEST_F(RewardedInLevel, TheStoreCharacterTurnsWhileTheAdvertPlays) {
    game::AdsManager::askInterstitial("5s", "");
    frames(2);
    engine::GameObject* table = nullptr;
    for (engine::GameObject* root : world().roots()) {
        if (root->name() == "AdvertStage") {
            table = root->find("Turntable");
        }
    }
    ASSERT_NE(table, nullptr);
    const glm::vec3 forward = table->forward();
    frames(60);
    EXPECT_LT(glm::dot(forward, table->forward()), 0.9f) << "it turns about 40 degrees a second";
    EXPECT_EQ(
        ads().gameObject().find("AdvertScreen")->getComponent<game::AdvertScreen>()->content(),
        "character");
}

TEST_F(RewardedInLevel, TheAdvertScreenServesOnlyUnderTheKeptController) {
    engine::GameObject& screenObject = *ads().gameObject().find("AdvertScreen");
    const auto* screen = screenObject.getComponent<game::AdvertScreen>();
    frames(2); // it has served (and looked up its controller) already
    // Taken out from under the controller, it leaves the advert alone.
    screenObject.setParent(nullptr);
    game::AdsManager::askInterstitial("5s", "");
    frames(2);
    ASSERT_NE(advert(), nullptr);
    EXPECT_EQ(screen->content(), "");
    // Back under it, it shows the advert that is on.
    screenObject.setParent(&ads().gameObject());
    frames(2);
    EXPECT_EQ(screen->content(), "character");
}

TEST_F(RewardedInLevel, TenCoinsFromTheSkillShopRaiseItsCoinLabel) {
    game::SecurePrefs::SetInt(game::keys::Coin, 25);
    for (int i = 0; i < 900 && !hub->InGameSkillMenu->activeSelf(); ++i) {
        frame();
    }
    engine::GameObject& label = child(hub->InGameSkillMenu, "Shop/CoinPanel/CoinText");
    EXPECT_EQ(label.getComponent<engine::Text>()->text, "25");
    tap(child(hub->InGameSkillMenu, "Shop/GetCoinButton"));
    ASSERT_NE(advert(), nullptr);
    EXPECT_EQ(ads().reward, "Coin +10");
    watch();
    EXPECT_EQ(stored(game::keys::Coin, 0), 35);
    EXPECT_EQ(label.getComponent<engine::Text>()->text, "35");
    EXPECT_TRUE(onScreen(child(hub->InGameSkillMenu, "Shop/Ghost")))
        << "the shop stays, the in-game screen does not open over it";
    EXPECT_FALSE(hub->InGameCanvas->activeSelf());
}

TEST_F(RewardedInLevel, TheExtraTimeButtonWithoutAChargeAsksForOneAndComesBack) {
    ASSERT_NO_FATAL_FAILURE(play());
    game::SecurePrefs::SetInt(game::keys::AddTime, 0);
    engine::GameObject& button = child(hub->InGameCanvas, "Controls/TimeButton");
    const std::int32_t before = countdown->_Time;
    tap(button);
    EXPECT_FALSE(hub->InGameCanvas->activeSelf()) << "the in-game screen is hidden";
    ASSERT_NE(advert(), nullptr);
    EXPECT_EQ(ads()._from, "Time +1");
    EXPECT_EQ(ads().obj.get(), &canvas->gameObject());
    watch();
    frame();
    EXPECT_EQ(stored(game::keys::AddTime, 0), 1);
    EXPECT_TRUE(onScreen(button));
    EXPECT_TRUE(countdown->enabled());
    EXPECT_LE(std::abs(countdown->_Time - before), 1) << "the advert adds no time itself";
    EXPECT_EQ(child(hub->InGameCanvas, "Controls/TimeButton/TimeBadge/Count")
                  .getComponent<engine::Text>()
                  ->text,
              "1");
}

TEST_F(RewardedInLevel, ClosingTheTimeAdvertEarlyGivesNoChargeButBringsThePlayBack) {
    ASSERT_NO_FATAL_FAILURE(play());
    game::SecurePrefs::SetInt(game::keys::AddTime, 0);
    engine::GameObject& button = child(hub->InGameCanvas, "Controls/TimeButton");
    tap(button);
    ASSERT_NE(advert(), nullptr);
    frames(60);
    tap(advertElement("CloseButton"));
    frame();
    EXPECT_EQ(stored(game::keys::AddTime, 0), 0);
    EXPECT_TRUE(onScreen(button)) << "the in-game screen is back";
    EXPECT_TRUE(countdown->enabled());
}

// ---------------------------------------------------------------------------
// The home side's screens reach the controller by their registered names.

template <class T> T& addRegistered(engine::GameObject& o, const char* type) {
    auto* c = dynamic_cast<T*>(o.addComponent(type));
    if (!c) {
        throw std::runtime_error(std::string(type) + " is not the game's registered type");
    }
    return *c;
}

class HomeRequests : public ServiceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load(3, 1));
        ASSERT_NO_FATAL_FAILURE(adsReady());
    }
};

TEST_F(HomeRequests, AHintAdvertThenASpinAdvertGiveOneChargeThenOneSpin) {
    engine::GameObject& home = world().createObject("UIButtons");
    auto& buttons = home.addComponent<game::UIButtons>();
    engine::GameObject& label = world().createObject("HintCount", &home);
    buttons.hintPower = engine::Ref<engine::Text>(&label.addComponent<engine::Text>());
    // The wheel's own countdown, waiting since a spin just now.
    game::SecurePrefs::SetInt(game::keys::SpinRewardCount, 1);
    game::SecurePrefs::SetString(game::keys::spinRewardTime,
                                 std::to_string(engine::DateTime::now().toBinary()));
    engine::GameObject& wheel = world().createObject("SpinTime");
    auto& spin = addRegistered<game::SpinTime>(wheel, "SpinTime");
    game::SecurePrefs::SetInt(game::keys::Hint, 2);
    buttons.Pressed_GetHintPower();
    ASSERT_NE(advert(), nullptr);
    watch();
    EXPECT_EQ(stored(game::keys::Hint, 0), 3);
    EXPECT_EQ(buttons.hintPower->text, "3") << "the counter shows the new charge";
    EXPECT_FALSE(spin.reset) << "the hint gave no spin";
    EXPECT_EQ(stored(game::keys::SpinRewardCount, 0), 1) << "still waiting";
    ASSERT_NO_FATAL_FAILURE(adsReady());
    game::SecurePrefs::SetInt(game::keys::Hint, 5); // changed elsewhere meanwhile
    buttons.SpinTime = engine::Ref<engine::GameObject>(&wheel);
    buttons.Pressed_GetMoreSpin();
    watch();
    EXPECT_EQ(stored(game::keys::Hint, 0), 5) << "the spin gave no second hint";
    EXPECT_TRUE(spin.reset) << "the spin advert granted the extra spin";
    EXPECT_EQ(stored(game::keys::SpinRewardCount, 0), 0) << "a spin is free";
    EXPECT_EQ(buttons.hintPower->text, "3") << "the spin does not refresh the home counters";
}

// The store scene (build index 2) as a player meets it: GET COINS, the whole video,
// ten more coins on the store's own label.
TEST_F(HomeRequests, TenCoinsWatchedInTheStoreRaiseTheStoresCoinLabel) {
    game::SecurePrefs::SetInt(game::keys::Coin, 3);
    ASSERT_TRUE(eng.scenes().loadScene(2)) << eng.scenes().lastError();
    frame();
    ASSERT_NO_FATAL_FAILURE(adsReady());
    auto* store = world().findComponent<game::StoreManager>();
    ASSERT_NE(store, nullptr);
    engine::GameObject* button = world().findObject("GetCoinButton");
    ASSERT_NE(button, nullptr);
    tap(*button);
    ASSERT_NE(advert(), nullptr);
    EXPECT_EQ(ads().reward, "Coin +10");
    watch();
    EXPECT_EQ(stored(game::keys::Coin, 0), 13);
    EXPECT_EQ(store->_coinText->text, "13");
}

TEST_F(HomeRequests, ALevelPageInterstitialSkippedStillLoadsTheLevelAndAFailedOneDoesNot) {
    engine::GameObject& page = world().createObject("LevelPages");
    game::SecurePrefs::SetInt(game::keys::Level, 4);
    auto& menu = page.addComponent<game::LevelsMenu>();
    menu.saved_Level = 4; // as its first frame reads it
    engine::GameObject& button = world().createObject("4", &page);
    game::SecurePrefs::SetInt(game::keys::CurrentLevel, 1);
    engine::ui::setSelectedGameObject(&button); // as the button's press leaves it
    menu.Pressed_LevelButton();
    ASSERT_NE(advert(), nullptr);
    EXPECT_EQ(advert()->placement, "video");
    frames(185);
    engine::log::startCapture();
    tap(advertElement("SkipButton"));
    frame(); // the advert's end is heard in the next frame
    const auto lines = engine::log::stopCapture();
    EXPECT_EQ(stored(game::keys::CurrentLevel, 1), 4) << "skipped, the level still loads";
    std::vector<std::string> texts;
    for (const auto& l : lines) {
        if (l.text.rfind("adverts: ", 0) != 0) { // the service's own line
            texts.push_back(l.text);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Video_Skipped", "Level button"}));

    ASSERT_NO_FATAL_FAILURE(adsReady());
    game::SecurePrefs::SetInt(game::keys::CurrentLevel, 1);
    engine::ui::setSelectedGameObject(&button); // the Skip tap took the selection
    menu.Pressed_LevelButton();
    ASSERT_NE(advert(), nullptr);
    frames(60);
    engine::adverts().setOffline(true); // the video stops
    frames(3);
    EXPECT_EQ(advert(), nullptr);
    EXPECT_EQ(stored(game::keys::CurrentLevel, 1), 1) << "a failed advert loads nothing";
}

TEST_F(HomeRequests, TheControllerAndTheCountersAreKeptOnceAcrossSceneLoads) {
    game::AdsManager* first = game::AdsManager::instance.get();
    game::AnalyticLogs* logs = game::AnalyticLogs::instance.get();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(logs, nullptr);
    ASSERT_TRUE(eng.scenes().loadScene(4));
    frames(2);
    EXPECT_EQ(game::AdsManager::instance.get(), first);
    EXPECT_EQ(game::AnalyticLogs::instance.get(), logs);
    std::vector<game::AdsManager*> all;
    for (engine::GameObject* root : world().roots()) {
        root->getComponentsInChildren(all, true);
    }
    EXPECT_EQ(all.size(), 1u) << "the new scene's copy removed itself";
    EXPECT_EQ(&first->checkIntUI->parent()->getComponent<game::AdsManager>()->gameObject(),
              &first->gameObject())
        << "the connection panel is the controller's first child";
}

} // namespace
