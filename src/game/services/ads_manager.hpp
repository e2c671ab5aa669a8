#pragma once
// The advert controller: wraps the video-advert service. Callers fill the advert
// request (CurrentAd, CurrentAdTime, _from, reward, obj) on the shared instance and
// call PlayInterstitialAd or PlayRewardedVideo; when the service reports that the
// video has closed, the finish call-back reads the request and carries it out.
//
// The controller's object stays alive across scene loads; the first one becomes the
// shared instance and a later scene's copy removes itself. Its first child is the
// connection panel, shown instead of an advert while the device is offline.
//
// Requests that other screens can make (every one fills the fields, then plays):
//   level page, level 4 and up:  obj = the level button, "InterstitialAd", "5s",
//                                _from "Levels"; the end calls Go_Level of the
//                                LevelsMenu on obj or above it
//   home screen hint / time:     "RewardedVideo", _from = reward = "Hint +1" /
//                                "Time +1", obj = the UIButtons object
//   store coins:                 "RewardedVideo", "Coin +10", obj = the StoreManager's
//   more spins:                  "RewardedVideo", "Spin +1", obj = the SpinTime's
// askRewarded() and askInterstitial() fill and play in one call.

#include "engine/scene/ref.hpp"
#include "engine/services/adverts.hpp"
#include "engine/scene/world.hpp"

#include <string>

namespace game {

class AdsManager : public engine::Behaviour, public engine::AdvertListener {
public:
    static engine::Ref<AdsManager> instance;

    std::string playStoreID;
    std::string appStoreID;
    std::string interstitialAd_5s = "video";
    std::string interstitialAd_10s = "video10s";
    std::string rewardedVideoAd = "rewardedVideo";
    bool isTargetPlayStore = true;
    bool isTestAd = false;
    // "InterstitialAd" or "RewardedVideo": what the retry replays.
    std::string CurrentAd;
    // "5s" or "10s": the length of the last interstitial request.
    std::string CurrentAdTime;
    // The connection panel: child 0.
    engine::Ref<engine::GameObject> checkIntUI;
    // "Levels", "LoadingBar", "EndLevel" or a reward name.
    std::string _from;
    // The requesting object, refreshed after the reward.
    engine::Ref<engine::GameObject> obj;
    // "Time +30", "Reborn", "Hint +1", "Time +1", "Coin +10" or "Spin +1".
    std::string reward;

    void start() override;
    void onDestroy() override;

    void InitializeAdvertisement();
    // "5s" or "10s".
    void PlayInterstitialAd(std::string which_Ads);
    void PlayRewardedVideo();
    // The connection panel's retry: hides the panel, replays the last request 0.3 s
    // later.
    void Recheck_Connection();
    void Re_PlayInterstitialAd();
    void Re_PlayRewardedVideo();
    // The connection panel's home button: hides the panel and loads scene 0.
    void Go_MainMenu();

    // engine::AdvertListener
    void onAdvertReady(std::string_view placement) override;
    void onAdvertError(std::string_view message) override;
    void onAdvertStarted(std::string_view placement) override;
    void onAdvertFinished(std::string_view placement, engine::ShowResult result) override;

    // A whole rewarded request: CurrentAd = "RewardedVideo", _from = reward = `name`,
    // obj = `requester`, then PlayRewardedVideo.
    static void askRewarded(const std::string& name, engine::GameObject* requester);
    // A whole interstitial request: CurrentAd = "InterstitialAd", CurrentAdTime =
    // `which`, _from = `from`, obj = `requester` when given, then PlayInterstitialAd.
    static void askInterstitial(const std::string& which, const std::string& from,
                                engine::GameObject* requester = nullptr);

    // Whether PlayInterstitialAd(which) would show an advert now (online, a
    // controller, the placement ready).
    static bool interstitialWillShow(const std::string& which);

private:
    bool online() const;
    void rewardedFinished();
    void grantReward();
    void interstitialEnded(bool skipped);
    void restoreInGameScreen();
    bool listening_ = false;
};

} // namespace game
