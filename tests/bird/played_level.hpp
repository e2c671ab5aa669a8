#pragma once
// A real level scene played as far as the start of the run: the fly-over waited out
// and the skill shop closed.

#include "character/level_scene.hpp"

#include "engine/ui/ui.hpp"
#include "game/powerups/in_game_skill_menu.hpp"

#include <functional>

namespace birdtest {

class PlayedLevel : public chartest::LevelSceneTest {
protected:
    // Frames of `dt` until `done` holds; false after `seconds`.
    bool runUntil(const std::function<bool()>& done, double seconds, double dt = 0.1) {
        for (double t = 0; t < seconds; t += dt) {
            if (done()) {
                return true;
            }
            frame(dt);
        }
        return done();
    }

    void playFromTheShop() {
        ASSERT_TRUE(runUntil([&] { return hub->InGameSkillMenu->activeInHierarchy(); }, 20.0))
            << "the skill shop never opened";
        auto* shop = hub->InGameSkillMenu->getComponentInChildren<game::InGameSkillMenu>();
        ASSERT_NE(shop, nullptr);
        shop->Close();
        frame();
    }

    // Taps an on-screen element where it shows (down one frame, up the next).
    void tap(const engine::GameObject& element, std::int64_t finger = 5) {
        auto* rect = element.getComponent<engine::RectTransform>();
        ASSERT_NE(rect, nullptr) << element.name();
        const glm::vec2 p = rect->screenRect().center();
        ASSERT_EQ(engine::ui::elementAt(p), &element) << element.name() << " is covered";
        touchDown(finger, p);
        frame();
        touchUp(finger, p);
        frame();
    }
};

} // namespace birdtest
