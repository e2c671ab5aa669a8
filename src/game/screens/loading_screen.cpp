#include "game/screens/loading_screen.hpp"

#include "engine/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/ui.hpp"
#include "game/level/objects.hpp"
#include "game/services/ads_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace game {

std::string loadProgressText(float progress) {
    const float value = progress * 100.0f + 10.0f;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    return std::string(buffer) + "%";
}

std::string fakeProgressText(float fakeI) {
    // Halves go to the even neighbour, as the engine's rounding does.
    const float rounded = std::nearbyint(fakeI * 100.0f);
    return std::to_string(static_cast<long>(rounded)) + "%";
}

int backgroundForLevel(std::int32_t level) {
    if (level <= 9) {
        return 0;
    }
    if (level <= 18) {
        return 1;
    }
    if (level <= 27) {
        return 2;
    }
    return -1;
}

void LoadingScreen::onEnable() {
    CheckLevel();
}

void LoadingScreen::update() {
    FakeLoadingScreen();
}

void LoadingScreen::CheckLevel() {
    const int entry =
        backgroundForLevel(SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault));
    if (entry < 0) {
        return;
    }
    if (static_cast<std::size_t>(entry) >= backgrounds.size()) {
        engine::log::warning("LoadingScreen on '" + gameObject().name() + "': backgrounds has " +
                             std::to_string(backgrounds.size()) + " entries, entry " +
                             std::to_string(entry) + " is needed; the background stays");
        return;
    }
    if (engine::Image* image = background.get()) {
        image->sprite = backgrounds[static_cast<std::size_t>(entry)];
    }
}

void LoadingScreen::showLoadProgress(float progress) {
    if (engine::Slider* bar = _loadingSlider.get()) {
        bar->setValueWithoutNotify(std::clamp(progress / 0.9f, 0.0f, 1.0f));
    }
    if (engine::Text* label = txt.get()) {
        label->text = loadProgressText(progress);
    }
}

engine::Task LoadingScreen::loadLevel(std::int32_t index) {
    // The sequence belongs to the caller; the screen may go before it ends.
    const engine::Ref<LoadingScreen> self(this);
    const std::shared_ptr<engine::SceneLoad> load = engine::scenes().loadSceneAsync(index);
    while (!load->isDone()) {
        if (LoadingScreen* screen = self.get()) {
            screen->showLoadProgress(load->progress());
        }
        co_await engine::nextFrame();
    }
    if (!load->error().empty()) {
        engine::log::warning("loading screen: scene build index " + std::to_string(index) +
                             " did not load: " + load->error());
        co_return;
    }
    if (SecurePrefs::GetInt(keys::InGameShowAds, keys::InGameShowAdsDefault) == 1 &&
        SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault) >= 4) {
        AdsManager::askInterstitial("5s", "LoadingBar");
    }
}

void LoadingScreen::FakeLoadingScreen() {
    if (startFake) {
        // A period below one frame runs once per frame, so every frame adds one
        // more step per frame.
        invokeRepeating([this] { _Slide(); }, 0.0, 0.00003);
    }
}

void LoadingScreen::_Slide() {
    fakeI += 0.0001f;
    engine::Slider* bar = _loadingSlider.get();
    // Without a bar there is nothing to fill: the progress ends at once.
    if (bar && bar->value < 1.0f) {
        bar->setValueWithoutNotify(std::min(fakeI, 1.0f));
        if (engine::Text* label = txt.get()) {
            label->text = fakeProgressText(fakeI);
        }
        return;
    }
    endFake();
}

void LoadingScreen::endFake() {
    startFake = false;
    if (engine::Slider* bar = _loadingSlider.get()) {
        bar->setValueWithoutNotify(0.0f);
    }
    fakeI = 0.0f;
    cancelInvoke();
    gameObject().setActive(false);

    Objects* hub = Objects::instance.get();
    if (SecurePrefs::GetInt(keys::InGameShowAds, keys::InGameShowAdsDefault) == 1 &&
        SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault) >= 4) {
        // The advert's end clears Showed_Level and the fly-over begins. One that
        // cannot be shown while online (not ready yet, no advert controller) would
        // leave the level waiting for ever: the fly-over begins at once then.
        const bool shows = AdsManager::interstitialWillShow("5s");
        AdsManager::askInterstitial("5s", "LoadingBar");
        SecurePrefs::SetInt(keys::InGameShowAds, 0);
        if (hub && !shows &&
            engine::adverts().reachability() != engine::Reachability::NotReachable) {
            hub->Showed_Level = false;
        }
        return;
    }
    if (hub) {
        hub->Showed_Level = false;
    }
}

} // namespace game
