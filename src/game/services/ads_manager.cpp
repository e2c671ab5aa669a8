/*
 * Asks the engine's advert service for interstitials and rewarded videos, and carries out what
 * follows when they end. A request comes in through the static askRewarded or askInterstitial,
 * which record its kind, origin and requester in the one live instance before playing. The service
 * answers later through onAdvertFinished, which reads that record to grant a reward or let the
 * game go on. There is one record, so a newer request writes over the older one. When the network
 * is out of reach a panel is shown instead, and Recheck_Connection repeats the recorded request.
 */
#include "game/services/ads_manager.hpp"

#include "engine/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/ui.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/powerups/in_game_skill_menu.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

namespace game {

engine::Ref<AdsManager> AdsManager::instance;

namespace {

// The first behaviour of a registered type on the object (the store, home and wheel
// screens register theirs by name).
engine::Component* componentNamed(engine::GameObject* o, std::string_view type) {
    if (!o) {
        return nullptr;
    }
    for (const auto& c : o->components()) {
        // A component already marked for removal is passed over, so the call does not land on one
        // about to go.
        if (c->typeName() == type && !c->pendingRemoval()) {
            return c.get();
        }
    }
    return nullptr;
}

// Does nothing when the object is null or lacks the type, so grantReward can call it without
// knowing which screen asked.
void callOn(engine::GameObject* o, std::string_view type, const char* method) {
    if (engine::Component* c = componentNamed(o, type)) {
        engine::invokeMethod(*c, method);
    }
}

// The image on the first child of the in-game screen takes touches or not.
void inGameTouches(bool take) {
    Objects* hub = Objects::instance.get();
    engine::GameObject* screen = hub ? hub->InGameCanvas.get() : nullptr;
    engine::GameObject* first = screen ? screen->child(0) : nullptr;
    if (auto* image = first ? first->getComponent<engine::Image>() : nullptr) {
        image->raycastTarget = take;
    }
}

void addStored(const char* key, std::int32_t fallback, std::int32_t amount) {
    SecurePrefs::SetInt(key, SecurePrefs::GetInt(key, fallback) + amount);
}

} // namespace

void AdsManager::start() {
    if (instance && instance.get() != this) {
        // The controller of an earlier scene serves every request; two listeners
        // would grant every reward twice.
        world().remove(gameObject());
        return;
    }
    world().keepAcrossLoads(gameObject().root());
    instance = this;
    // Listening starts before InitializeAdvertisement, so an event raised while the service starts
    // up is not missed.
    engine::adverts().addListener(this);
    listening_ = true;
    InitializeAdvertisement();
    // The no-connection panel is found by position: it must stay the first child of this object.
    checkIntUI = gameObject().child(0);
}

void AdsManager::onDestroy() {
    // A duplicate turned away in start() has not registered and is not the instance, so its
    // removal leaves the surviving controller untouched.
    if (listening_) {
        engine::adverts().removeListener(this);
        listening_ = false;
    }
    if (instance.get() == this) {
        instance = nullptr;
    }
}

void AdsManager::InitializeAdvertisement() {
    engine::adverts().initialize(isTargetPlayStore ? playStoreID : appStoreID, isTestAd);
}

bool AdsManager::online() const {
    return engine::adverts().reachability() != engine::Reachability::NotReachable;
}

void AdsManager::PlayInterstitialAd(std::string which_Ads) {
    if (!online()) {
        if (engine::GameObject* panel = checkIntUI.get()) {
            panel->setActive(true);
        }
        return;
    }
    // A name other than "5s" or "10s" gives no placement, and an advert that is not ready is
    // passed over silently. In both cases nothing is shown, so no onAdvertFinished follows;
    // interstitialWillShow answers this beforehand.
    const std::string* placement = which_Ads == "5s"    ? &interstitialAd_5s
                                   : which_Ads == "10s" ? &interstitialAd_10s
                                                        : nullptr;
    if (placement && engine::adverts().isReady(*placement)) {
        engine::adverts().show(*placement);
    }
}

void AdsManager::PlayRewardedVideo() {
    if (!online()) {
        if (engine::GameObject* panel = checkIntUI.get()) {
            panel->setActive(true);
        }
        // Keeps the in-game screen from taking touches under the panel; rewardedFinished and
        // restoreInGameScreen turn them on again.
        inGameTouches(false);
        return;
    }
    if (engine::adverts().isReady(rewardedVideoAd)) {
        engine::adverts().show(rewardedVideoAd);
    }
}

// Nothing here waits for these events: readiness is asked with isReady at the moment of showing.
void AdsManager::onAdvertReady(std::string_view) {}
void AdsManager::onAdvertError(std::string_view) {}
void AdsManager::onAdvertStarted(std::string_view) {}

void AdsManager::onAdvertFinished(std::string_view placement, engine::ShowResult result) {
    const bool interstitial = placement == interstitialAd_5s || placement == interstitialAd_10s;
    // A rewarded video pays only when watched to the end, while an interstitial lets the game go
    // on whether finished or skipped.
    if (result == engine::ShowResult::Finished && placement == rewardedVideoAd) {
        rewardedFinished();
    } else if (result == engine::ShowResult::Finished && interstitial) {
        interstitialEnded(false);
    } else if (result == engine::ShowResult::Skipped && interstitial) {
        engine::log::info("Video_Skipped");
        interstitialEnded(true);
    } else if (placement == rewardedVideoAd && (reward == "Hint +1" || reward == "Time +1")) {
        // A hint or time advert closed early or failed grants nothing, but the level's
        // request hid the in-game screen: without it back the player could not go on.
        restoreInGameScreen();
    }
    // A failed video, or a rewarded one skipped, grants nothing.
}

void AdsManager::restoreInGameScreen() {
    Objects* hub = Objects::instance.get();
    engine::GameObject* screen = hub ? hub->InGameCanvas.get() : nullptr;
    if (!screen || screen->activeSelf()) {
        return;
    }
    // Behind one of these menus the in-game screen stays hidden and the timer is left alone. The
    // skill menu is tested through its parents too, so one left active under a hidden parent does
    // not count as open.
    const bool menuUp = (hub->LoseMenu && hub->LoseMenu->activeSelf()) ||
                        (hub->YOUWINMenu && hub->YOUWINMenu->activeSelf()) ||
                        (hub->InGameSkillMenu && hub->InGameSkillMenu->activeInHierarchy());
    if (!menuUp) {
        screen->setActive(true);
        if (Timer* countdown = Timer::instance.get()) {
            countdown->setEnabled(true);
        }
        inGameTouches(true);
    }
}

void AdsManager::rewardedFinished() {
    if (Objects* hub = Objects::instance.get()) {
        engine::GameObject* shop = hub->InGameSkillMenu.get();
        // With the skill shop open the player is not back in the level yet, so the screen and
        // timer are left as they are and only the reward is granted.
        if (!shop || !shop->activeInHierarchy()) {
            if (engine::GameObject* screen = hub->InGameCanvas.get()) {
                screen->setActive(true);
            }
            if (Timer* countdown = Timer::instance.get()) {
                countdown->setEnabled(true);
            }
            inGameTouches(true);
        }
    }
    grantReward();
}

void AdsManager::grantReward() {
    // askRewarded sets both fields to the same name, but askInterstitial changes only _from, so
    // either may carry the match.
    auto is = [this](const char* name) { return reward == name || _from == name; };
    // May be null by the time the video ends. Hints, time and coins are stored all the same and
    // only the display refresh is skipped; a spin is granted through the requester itself.
    engine::GameObject* requester = obj.get();
    if (is("Time +30")) {
        if (GameManager* manager = GameManager::instance.get()) {
            manager->WatchedAds_Continue("Time");
        }
    } else if (is("Reborn")) {
        if (GameManager* manager = GameManager::instance.get()) {
            manager->WatchedAds_Continue("Reborn");
        }
    } else if (is("Hint +1") || is("Time +1")) {
        if (is("Hint +1")) {
            addStored(keys::Hint, keys::HintDefault, 1);
        } else {
            addStored(keys::AddTime, keys::AddTimeDefault, 1);
        }
        // Different screens ask for the same reward, so each refresh acts only if the requester
        // carries that component.
        if (auto* canvas = requester ? requester->getComponent<CanvasController>() : nullptr) {
            canvas->CheckRights();
        }
        callOn(requester, "UIButtons", "Set_Powers_Text");
    } else if (is("Coin +10")) {
        addStored(keys::Coin, keys::CoinDefault, 10);
        callOn(requester, "StoreManager", "UpdateCoin");
        if (auto* shop = requester ? requester->getComponent<InGameSkillMenu>() : nullptr) {
            shop->UpdateCoin();
        }
    } else if (is("Spin +1")) {
        callOn(requester, "SpinTime", "ADS_Spin");
    }
}

void AdsManager::interstitialEnded(bool skipped) {
    // Climbs from the requester towards the root and stops at the nearest LevelsMenu, so a button
    // deep inside that menu can be the requester.
    for (engine::GameObject* o = obj.get(); o; o = o->parent()) {
        if (engine::Component* menu = componentNamed(o, "LevelsMenu")) {
            if (skipped) {
                engine::log::info("Level button");
            }
            engine::invokeMethod(*menu, "Go_Level");
            break;
        }
    }
    Objects* hub = Objects::instance.get();
    // _from names what was held back behind the interstitial: "EndLevel" brings up the win menu,
    // "LoadingBar" clears Showed_Level.
    if (_from == "EndLevel" && hub) {
        if (engine::GameObject* win = hub->YOUWINMenu.get()) {
            win->setActive(true);
        }
    }
    if (_from == "LoadingBar" && hub) {
        if (skipped) {
            engine::log::info("loading");
        }
        hub->Showed_Level = false;
    }
}

void AdsManager::Recheck_Connection() {
    if (engine::GameObject* panel = checkIntUI.get()) {
        panel->setActive(false);
    }
    // The panel is already hidden, and the repeat comes after a short delay; if the network is
    // still out of reach, the play call shows the panel again.
    if (CurrentAd == "InterstitialAd") {
        invoke([this] { Re_PlayInterstitialAd(); }, 0.3);
    } else if (CurrentAd == "RewardedVideo") {
        invoke([this] { Re_PlayRewardedVideo(); }, 0.3);
    }
}

void AdsManager::Re_PlayInterstitialAd() {
    PlayInterstitialAd(CurrentAdTime);
}

void AdsManager::Re_PlayRewardedVideo() {
    PlayRewardedVideo();
}

void AdsManager::Go_MainMenu() {
    if (engine::GameObject* panel = checkIntUI.get()) {
        panel->setActive(false);
    }
    // Build index 0 is the title scene. This controller outlives the load, because start() kept
    // its root across loads.
    engine::scenes().loadSceneAsync(0);
}

// Tests the same conditions as PlayInterstitialAd without its effects: offline it answers false
// and opens no panel, so a caller can go on at once.
bool AdsManager::interstitialWillShow(const std::string& which) {
    const AdsManager* ads = instance.get();
    if (!ads || !ads->online()) {
        return false;
    }
    const std::string& placement =
        which == "10s" ? ads->interstitialAd_10s : ads->interstitialAd_5s;
    // An unknown name such as "30s" picked the 5s placement above, and the name check here still
    // turns the answer to false.
    return (which == "5s" || which == "10s") && engine::adverts().isReady(placement);
}

void AdsManager::askRewarded(const std::string& name, engine::GameObject* requester) {
    AdsManager* ads = instance.get();
    if (!ads) {
        engine::log::warning("no advert controller in the game: the '" + name +
                             "' advert is not shown");
        return;
    }
    // The record is filled before playing because the retry after a lost connection and the
    // handlers at the video's end read it.
    ads->CurrentAd = "RewardedVideo";
    ads->_from = name;
    ads->reward = name;
    ads->obj = requester;
    ads->PlayRewardedVideo();
}

void AdsManager::askInterstitial(const std::string& which, const std::string& from,
                                 engine::GameObject* requester) {
    AdsManager* ads = instance.get();
    if (!ads) {
        engine::log::warning("no advert controller in the game: the '" + which +
                             "' interstitial is not shown");
        return;
    }
    // A null requester keeps the earlier one, whereas askRewarded replaces it even with null.
    if (requester) {
        ads->obj = requester;
    }
    ads->CurrentAd = "InterstitialAd";
    // Kept so that Re_PlayInterstitialAd can ask for the same length again.
    ads->CurrentAdTime = which;
    ads->_from = from;
    ads->PlayInterstitialAd(which);
}

} // namespace game
