/*
 * Tells the engine's registry about the advert controller, the advert screen and the analytics
 * behaviours. Each class is added under a text name, and its members are bound to names through a
 * chain of field and method calls on the result of add. Nothing is created or run here; the
 * function only fills the registry it is given.
 */
#include "game/services/register_services.hpp"

#include "engine/scene/registry.hpp"
#include "engine/ui/ui.hpp"
#include "game/services/ads_manager.hpp"
#include "game/services/advert_screen.hpp"
#include "game/services/analytic_logs.hpp"

namespace game {

void registerServices(engine::Registry& r) {
    // Each string repeats the name of the member it is bound to. The compiler checks the member
    // pointer but not the string, so after renaming a member compare both by eye.
    r.add<AdsManager>("AdsManager")
        .field("playStoreID", &AdsManager::playStoreID)
        .field("appStoreID", &AdsManager::appStoreID)
        .field("interstitialAd_5s", &AdsManager::interstitialAd_5s)
        .field("interstitialAd_10s", &AdsManager::interstitialAd_10s)
        .field("rewardedVideoAd", &AdsManager::rewardedVideoAd)
        .field("isTargetPlayStore", &AdsManager::isTargetPlayStore)
        .field("isTestAd", &AdsManager::isTestAd)
        .field("CurrentAd", &AdsManager::CurrentAd)
        .field("CurrentAdTime", &AdsManager::CurrentAdTime)
        .field("checkIntUI", &AdsManager::checkIntUI)
        .field("_from", &AdsManager::_from)
        .field("obj", &AdsManager::obj)
        .field("reward", &AdsManager::reward)
        .method("InitializeAdvertisement", &AdsManager::InitializeAdvertisement)
        .method("PlayInterstitialAd", &AdsManager::PlayInterstitialAd)
        .method("PlayRewardedVideo", &AdsManager::PlayRewardedVideo)
        .method("Recheck_Connection", &AdsManager::Recheck_Connection)
        .method("Re_PlayInterstitialAd", &AdsManager::Re_PlayInterstitialAd)
        .method("Re_PlayRewardedVideo", &AdsManager::Re_PlayRewardedVideo)
        .method("Go_MainMenu", &AdsManager::Go_MainMenu);
    // Skip is the one method of the advert screen bound by name; the rest are fields.
    r.add<AdvertScreen>("AdvertScreen")
        .field("frame", &AdvertScreen::frame)
        .field("backdrop", &AdvertScreen::backdrop)
        .field("wheel", &AdvertScreen::wheel)
        .field("wheelPointer", &AdvertScreen::wheelPointer)
        .field("title", &AdvertScreen::title)
        .field("caption", &AdvertScreen::caption)
        .field("seconds", &AdvertScreen::seconds)
        .field("rewardNote", &AdvertScreen::rewardNote)
        .field("skipButton", &AdvertScreen::skipButton)
        .field("closeButton", &AdvertScreen::closeButton)
        .method("Skip", &AdvertScreen::Skip);
    // The underscored fields and the Log methods are separate entries, so a new button needs both.
    r.add<AnalyticLogs>("AnalyticLogs")
        .field("_PressedHintPower", &AnalyticLogs::_PressedHintPower)
        .field("_PressedTimePower", &AnalyticLogs::_PressedTimePower)
        .field("_PressedBirdButton", &AnalyticLogs::_PressedBirdButton)
        .method("PressedHintPowerLog", &AnalyticLogs::PressedHintPowerLog)
        .method("PressedTimePowerLog", &AnalyticLogs::PressedTimePowerLog)
        .method("PressedBirdButtonLog", &AnalyticLogs::PressedBirdButtonLog);
    // Added with no fields or methods, so just the type itself is known by name.
    r.add<AnalyticsStartup>("AnalyticsStartup");
}

} // namespace game
