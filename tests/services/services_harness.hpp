#pragma once
// The menus' level-scene harness with the advert controller and analytics in reach:
// adverts are watched, skipped and closed with real frames and taps on the advert's
// own buttons; events are read back from the engine's (in-memory) analytics.

#include "menus/menu_harness.hpp"

#include "engine/core/log.hpp"
#include "engine/services/adverts.hpp"
#include "engine/services/analytics.hpp"
#include "game/level/end_door.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/services/ads_manager.hpp"
#include "game/services/advert_screen.hpp"
#include "game/services/analytic_logs.hpp"

#include <string>
#include <vector>

namespace servicetest {

class ServiceTest : public menutest::MenuTest {
protected:
    game::AdsManager& ads() {
        game::AdsManager* a = game::AdsManager::instance.get();
        if (!a) {
            throw std::runtime_error("no advert controller in the game");
        }
        return *a;
    }
    static const engine::AdvertShowing* advert() { return engine::adverts().showing(); }
    // Frames until every placement is ready (a moment after the controller starts).
    void adsReady() {
        auto all = [] {
            return engine::adverts().isReady("video") && engine::adverts().isReady("video10s") &&
                   engine::adverts().isReady("rewardedVideo");
        };
        for (int i = 0; i < 120 && !all(); ++i) {
            frame();
        }
        ASSERT_TRUE(all());
    }
    // Frames until the advert on screen has closed; the number of frames or -1.
    int watch(int limit = 1200) {
        for (int n = 1; n <= limit; ++n) {
            frame();
            if (!advert()) {
                return n;
            }
        }
        return -1;
    }
    engine::GameObject& advertElement(const std::string& path) {
        engine::GameObject* found = ads().gameObject().find("AdvertScreen/Frame/" + path);
        if (!found) {
            throw std::runtime_error("no advert element " + path);
        }
        return *found;
    }
    engine::GameObject& panel() { return *ads().checkIntUI; }
    engine::GameObject& panelButton(const std::string& name) {
        engine::GameObject* found = panel().find("Box/" + name);
        if (!found) {
            throw std::runtime_error("no " + name + " on the connection panel");
        }
        return *found;
    }
    static std::vector<engine::StoredEvent> events(const std::string& name) {
        return engine::analytics().storedEvents(name);
    }
    static std::int32_t param(const engine::StoredEvent& e, const std::string& key) {
        for (const auto& [k, v] : e.params) {
            if (k == key) {
                return v;
            }
        }
        ADD_FAILURE() << e.name << " has no parameter '" << key << "'";
        return -1;
    }
    // The level's end door, opened as the fade opens it after the character enters.
    void enterTheDoor() {
        std::vector<game::EndDoor*> doors;
        hub->currentLevel->getComponentsInChildren(doors, true);
        ASSERT_EQ(doors.size(), 1u);
        controller->setEnabled(false);
        countdown->setEnabled(false);
        game::FadeController* fade = game::FadeController::instance.get();
        ASSERT_NE(fade, nullptr);
        fade->EndDoor = &doors[0]->gameObject();
        fade->FadeIMG->setActive(true);
        fade->FadeState = "In";
        fade->Fade_From_To = "EndLevel";
    }
    // Frames until the door has opened: the win menu or an advert (or the panel).
    int framesUntilDoorOpen(int limit = 900) {
        for (int n = 1; n <= limit; ++n) {
            frame();
            if (hub->YOUWINMenu->activeSelf() || advert() || panel().activeSelf()) {
                return n;
            }
        }
        return -1;
    }
};

} // namespace servicetest
