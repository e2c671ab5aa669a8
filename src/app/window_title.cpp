#include "app/window_title.hpp"

#include "engine/engine.hpp"
#include "engine/platform/window.hpp"
#include "game/level/level_scenes.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

namespace app {

std::string windowTitle(int activeScene, int currentLevel) {
    // The game manager of a level scene shows the stored level when it is one of
    // that scene's nine.
    if (game::levelSceneOf(currentLevel) == activeScene) {
        return "Mazewing - Level " + std::to_string(currentLevel);
    }
    return "Mazewing";
}

void WindowTitle::endFrame(engine::World& world) {
    if (world.time().frameCount % 15 != 0) {
        return;
    }
    const int level =
        game::SecurePrefs::GetInt(game::keys::CurrentLevel, game::keys::CurrentLevelDefault);
    std::string title = windowTitle(engine_.scenes().activeSceneIndex(), level);
    if (title != shown_) {
        window_.setTitle(title);
        shown_ = std::move(title);
    }
}

} // namespace app
