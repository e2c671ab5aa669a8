#include "game/screens/levels_menu.hpp"

#include "engine/core/text.hpp"
#include "engine/input/event_system.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/screens/level_pages.hpp"
#include "game/screens/loading_screen.hpp"
#include "game/services/ads_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

namespace game {

namespace {

// The child that shows a level button's lock.
constexpr std::size_t kLockChild = 3;

engine::GameObject* lockOf(engine::GameObject& button) {
    return button.childCount() > kLockChild ? button.child(kLockChild) : nullptr;
}

} // namespace

std::optional<int> buildIndexOfLevel(std::int32_t level) {
    if (level < 1 || level > 27) {
        return std::nullopt;
    }
    return level <= 9 ? 3 : level <= 18 ? 4 : 5;
}

void LevelsMenu::start() {
    saved_Level = SecurePrefs::GetInt(keys::Level, keys::LevelDefault);
}

void LevelsMenu::Pressed_LevelButton() {
    engine::GameObject* pressed = engine::ui::currentSelectedGameObject();
    selectedObj = engine::Ref<engine::GameObject>(pressed);
    if (!pressed) {
        return;
    }
    // The end of a swipe over the pages is not a press on the button it began on.
    if (LevelPages* pages = LevelPages::instance.get(); pages && pages->swiping()) {
        return;
    }
    if (engine::GameObject* lock = lockOf(*pressed); lock && lock->activeSelf()) {
        return;
    }
    const auto n = engine::parseInt32(pressed->name());
    if (!n) {
        return;
    }
    selectedObj_Level = *n;
    if (*n > saved_Level) {
        return;
    }
    if (*n < 4) {
        Go_Level();
        SecurePrefs::SetInt(keys::InGameShowAds, 0);
        return;
    }
    askLevelInterstitial(*pressed);
    SecurePrefs::SetInt(keys::InGameShowAds, 0);
}

void LevelsMenu::askLevelInterstitial(engine::GameObject& button) {
    // The advert's end (watched or skipped) calls Go_Level of the LevelsMenu above the
    // button; an advert that cannot play loads nothing.
    AdsManager::askInterstitial("5s", "Levels", &button);
}

void LevelsMenu::Go_Level() {
    if (SoundManager* sounds = SoundManager::Instance()) {
        sounds->JustMute("Music");
    }
    const std::int32_t n = selectedObj_Level;
    const auto index = buildIndexOfLevel(n);
    if (!index) {
        return;
    }
    SecurePrefs::SetInt(keys::CurrentLevel, n);
    engine::GameObject* screen = _loadScreen.get();
    LoadingScreen* loading = screen ? screen->getComponent<LoadingScreen>() : nullptr;
    if (!loading) {
        return;
    }
    if (screen->activeSelf()) {
        loading->CheckLevel(); // already shown: the background still follows the level
    }
    screen->setActive(true);
    startCoroutine(loading->loadLevel(*index));
}

void LevelButton::start() {
    saved_Level = SecurePrefs::GetInt(keys::Level, keys::LevelDefault);
    for (engine::GameObject* page : gameObject().children()) {
        for (engine::GameObject* button : page->children()) {
            const auto n = engine::parseInt32(button->name());
            engine::GameObject* lock = lockOf(*button);
            if (n && lock && *n > saved_Level) {
                lock->setActive(true);
            }
        }
    }
}

} // namespace game
