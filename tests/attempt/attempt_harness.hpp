/*
 * Writes a whole level scene as JSON text, loads it through the engine's scene parser and lets a
 * test drive it frame by frame. The small json helpers nest into levelObject, inGameScreen and
 * skillShop, which levelSceneText joins into one document. Components refer to objects by "#id",
 * while the fixture looks objects up by name, so both have to stay in step with the text.
 * AttemptTest's constructor starts the game, load stores the level and builds the scene, and only
 * then can the accessors that go through game::Objects::instance be used. Positions are given in
 * world units, because a level and its group objects have no position of their own.
 */
#pragma once
// A headless engine at a steady 60 frames per second with a small level scene laid
// out the way the level scenes are: the level holder (Objects, GameManager, a
// switched-off Timer) with nine level objects, both cameras, the character with its
// pickups behaviour, the coin sound group, the touch stick, and the screens (the
// in-game screen with its indexed panels and the fade, the skill shop, the win and
// lose menus). Fingers go through the platform's event queue, as a player's would.

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/ui/ui.hpp"
#include "engine/scene/world.hpp"
#include "game/character/char_collision.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_state.hpp"
#include "game/character/joystick.hpp"
#include "game/level/end_door.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/startup.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"
#include "support/level_run.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace attempttest {

using nlohmann::json;

// Goes both into the engine's options and into each frame call, so that the two agree; 60 frames
// make one second of play.
constexpr double kFrame = 1.0 / 60.0;

// Small keys of each slot (slot 3 has none) and the countdown of each level.
constexpr std::array<int, 9> kKeysPerSlot = {3, 2, 0, 1, 1, 1, 1, 1, 4};
// Different for each level, so a countdown shows which one is running: level 1 gets 300 seconds,
// level 9 gets 220.
inline int levelSeconds(int number) {
    return 310 - 10 * number;
}
// Where level `slot`'s pieces stand: side by side along +x.
inline float levelX(int slot) {
    // Slot 1 stands at x = 100 and slot 9 at 900. A level's pieces reach at most 58 beyond its x,
    // at the last coin, so neighbouring levels do not overlap.
    return 100.0f * static_cast<float>(slot);
}

inline json obj(const std::string& name, json extra = json::object()) {
    json o = {{"name", name}};
    // update replaces whole top-level entries and does not merge what is nested inside them, so
    // components and children have to be given complete in one `extra`.
    o.update(extra);
    return o;
}
// nlohmann::json turns a braced list into an object when each entry is a pair starting with a
// string, and into an array otherwise. This one becomes an object with two keys, while {0.5, 0.5}
// in rect becomes an array.
inline json comp(const std::string& type, json fields = json::object()) {
    return {{"type", type}, {"fields", fields}};
}
// Both anchors sit in the middle of the parent, so `pos` counts from there and `size` is the
// element's own size.
inline json rect(std::array<float, 2> pos, std::array<float, 2> size) {
    return comp("RectTransform", {{"anchorMin", {0.5, 0.5}},
                                  {"anchorMax", {0.5, 0.5}},
                                  {"anchoredPosition", {pos[0], pos[1]}},
                                  {"sizeDelta", {size[0], size[1]}}});
}
// Anchored to opposite corners with nothing added, so the element covers its parent.
inline json fullRect() {
    return comp("RectTransform",
                {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}});
}
// `id` is what component fields refer to as "#id". It must be unique even where names repeat:
// inLevelCoins and shopCoins are both named CoinText.
inline json label(const std::string& name, const std::string& id, const std::string& text) {
    return obj(name, {{"id", id}, {"components", {fullRect(), comp("Text", {{"text", text}})}}});
}
// The click target is fixed to "#shop", so this builds buttons of the skill shop only. `method` is
// stored as text, to be matched by name when the button is pressed.
inline json button(const std::string& name, std::array<float, 2> pos, const std::string& method,
                   json children = json::array()) {
    return obj(name, {{"components",
                       {rect(pos, {200, 120}), comp("Image"),
                        comp("Button", {{"onClick",
                                         {{{"target", "#shop"},
                                           {"component", "InGameSkillMenu"},
                                           {"method", method}}}}})}},
                      {"children", children}});
}
// A pickup: a trigger with its look (child 0) and its taken effect (child 1).
inline json pickup(const std::string& name, const std::string& tag, float x, float z) {
    // A trigger lets the character through and only reports the touch. Its radius of 0.5 and the
    // character's 0.4 meet within 0.9, so of a row of coins 2 apart, standing on one touches just
    // that one.
    return obj(name,
               {{"tag", tag},
                {"position", {x, 1, z}},
                {"components", {comp("SphereCollider", {{"radius", 0.5}, {"isTrigger", true}})}},
                {"children", {obj("Body"), obj("Taken", {{"active", false}})}}});
}

inline json levelObject(int number) {
    // Slots run from 1 to 9 and repeat: level 9 takes slot 9, not 0, and level 10 would take slot
    // 1 again. The key table counts from 0, hence the slot - 1 below.
    const int slot = (number % 9) == 0 ? 9 : number % 9;
    const float x = levelX(slot);
    json keys = json::array();
    // Keys stand 10 apart: slot 9 has four, from x + 10 to x + 40, and slot 3 ends up with an
    // empty list. Unlike a pickup, a key has its look on the object itself, so its taken effect is
    // child 0 and not child 1.
    for (int k = 0; k < kKeysPerSlot[static_cast<std::size_t>(slot - 1)]; ++k) {
        keys.push_back(obj("Key " + std::to_string(k + 1),
                           {{"tag", "Key"},
                            {"position", {x + 10.0f * static_cast<float>(k + 1), 1, 0}},
                            {"components",
                             {comp("SphereCollider", {{"radius", 0.5}, {"isTrigger", true}}),
                              comp("MeshRenderer", {{"mesh", "key"}, {"material", "Key"}})}},
                            {"children", {obj("Taken", {{"active", false}})}}}));
    }
    // Thirty coins in a row at z = 20, from x to x + 58.
    json coins = json::array();
    for (int c = 0; c < 30; ++c) {
        coins.push_back(
            pickup("Coin " + std::to_string(c + 1), "Coin", x + 2.0f * static_cast<float>(c), 20));
    }
    // The object stands on the ground while its box is centred 1 higher, so the trigger spans
    // heights 0 to 2 and the character at height 1 meets it. The light starts switched off with
    // range 0, so any light seen later was turned on by the game.
    json door = obj(
        "EndDoor_kapi",
        {{"tag", "EndDoor"},
         {"position", {x + 50, 0, 0}},
         {"components",
          {comp("BoxCollider", {{"center", {0, 1, 0}}, {"size", {2, 2, 2}}, {"isTrigger", true}}),
           comp("SkinnedMeshRenderer",
                {{"mesh", "door"}, {"material", "Door"}, {"blendShapeWeights", {0, 0}}}),
           comp("EndDoor", {{"cam_Speed", 40.0}, {"DoorLight_Range", 8.0}, {"range", 4.0}})}},
         {"children",
          {obj("CameraTarget", {{"position", {0, 1.6, 1.2}}}), obj("Frame"),
           obj("DoorLight",
               {{"active", false}, {"components", {comp("Light", {{"range", 0.0}})}}})}}});
    // Each kind of piece has its own row: keys and door at z = 0, coins at 20, the other pickups
    // at -10, obstacle and end trigger at -30. A test can therefore put the character on one piece
    // without touching another. StartPlaceCollider and the obstacle are solid; EndTrigger is not.
    json content = obj(
        "Content",
        {{"children",
          {obj("Labirent", {{"children", {obj("Piece 1"), obj("Piece 2"), obj("Piece 3")}}}),
           obj("KeysSmall", {{"children", keys}}), obj("KeysBig", {{"children", {obj("BigKey")}}}),
           obj("StartPos", {{"position", {x, 1, 0}}}),
           obj("ShowLevelRef", {{"position", {x + 25, 0, 5}}}),
           obj("Bird_Follow", {{"position", {x, 12, -6}}}), obj("Coins", {{"children", coins}}),
           obj("Times", {{"children", {pickup("Time", "AddTime", x, -10)}}}),
           obj("Hints", {{"children", {pickup("Hint", "AddHint", x + 5, -10)}}}),
           obj("Heals", {{"children", {pickup("Heal", "Heal", x + 10, -10)}}}), door,
           obj("StartPlaceCollider",
               {{"position", {x, 1, -30}},
                {"components", {comp("BoxCollider", {{"size", {4, 2, 1}}})}}}),
           obj("diken 1", {{"tag", "Obstacle"},
                           {"position", {x + 20, 1, -30}},
                           {"components", {comp("BoxCollider", {{"size", {2, 2, 1}}})}}}),
           obj("EndTrigger",
               {{"tag", "EndTrigger"},
                {"position", {x + 40, 1, -30}},
                {"components",
                 {comp("BoxCollider", {{"size", {2, 2, 2}}, {"isTrigger", true}})}}})}}});
    // The name is the bare number, which level(number) searches for, and Content is the only
    // child, which content(number) takes as child 0.
    return obj(std::to_string(number),
               {{"components", {comp("LevelTime", {{"_time", levelSeconds(number)}})}},
                {"children", {content}}});
}

inline json inGameScreen() {
    // `extra` is laid over the finished object, so components given there replace the full-size
    // rectangle; that is why the FadeController panel names fullRect() again.
    auto panel = [](const std::string& name, json extra = json::object()) {
        json o = obj(name, {{"components", {fullRect()}}});
        o.update(extra);
        return o;
    };
    // The order of the push_back calls fixes each panel's child index: HealthBars is 0, Controls
    // 5, Notices 9 and KeyCounter 10. A panel put in between shifts those after it, so a new one
    // belongs at the end.
    json children = json::array();
    auto bar = [&](const std::string& name, const std::string& id, bool active) {
        json parts = json::array();
        // The order counts here too: WhiteFill is child 2 of a bar and HealthFill child 3.
        for (const char* part : {"Frame", "Background", "WhiteFill", "HealthFill"}) {
            parts.push_back(obj(part, {{"components", {fullRect(), comp("Image")}}}));
        }
        return panel(name, {{"id", id}, {"active", active}, {"children", parts}});
    };
    // Only the small bar starts switched on. The level holder refers to both bars by id.
    children.push_back(panel("HealthBars", {{"children",
                                             {bar("SmallHealthBar", "smallBar", true),
                                              bar("BigHealthBar", "bigBar", false)}}}));
    // The controller sits on an active panel and the black image is a child that starts switched
    // off, so the controller can run while nothing covers the screen.
    children.push_back(
        panel("FadeController",
              {{"id", "fade"},
               {"components", {fullRect(), comp("FadeController", {{"FadeIMG", "#fadeImage"}})}},
               {"children",
                {obj("FadeImage",
                     {{"id", "fadeImage"},
                      {"active", false},
                      {"components", {fullRect(), comp("Image", {{"color", "#000000"}})}}})}}}));
    children.push_back(panel("LevelIntro"));
    children.push_back(panel("TutorialTip", {{"active", false}}));
    children.push_back(panel("SkillsMenu"));
    children.push_back(panel("Controls", {{"children",
                                           {panel("SwitchCamButton"), panel("HintButton"),
                                            panel("TimeButton"), panel("DashButton")}}}));
    children.push_back(panel("PauseButton"));
    children.push_back(panel(
        "CoinCounter", {{"children", {panel("Icon"), label("CoinText", "inLevelCoins", "")}}}));
    children.push_back(
        panel("Countdown", {{"children", {panel("Icon"), label("TimerText", "timerText", "")}}}));
    // Both notices start hidden, and CanvasController below holds them by id, so a test can see
    // when one is switched on.
    children.push_back(panel(
        "Notices", {{"children",
                     {panel("FindKeyIMG", {{"id", "findKey"}, {"active", false}}),
                      panel("ReturnToGameAreaIMG", {{"id", "returnArea"}, {"active", false}})}}}));
    children.push_back(
        panel("KeyCounter", {{"children", {panel("Icon"), label("KeyText", "keyText", "")}}}));
    return obj("InGameCanvas",
               {{"id", "inGame"},
                {"components",
                 {fullRect(), comp("CanvasController", {{"_coinText", "#inLevelCoins"},
                                                        {"FindKeyIMG", "#findKey"},
                                                        {"ReturnToGameAreaIMG", "#returnArea"}})}},
                {"children", children}});
}

inline json skillShop() {
    // Wrapped in an array because it is used as the button's list of children.
    auto price = [](const std::string& id, const std::string& text) {
        return json::array({label("Price", id, text)});
    };
    // Two layers: the outer object is the one switched on and off and starts hidden, while the
    // component sits on the inner "Shop", which the buttons name as their target. Ghost,
    // DoubleDash and Health share the method Buy, so the method's name does not say which was
    // pressed.
    return obj("InGameSkillMenu",
               {{"id", "skillShop"},
                {"active", false},
                {"components", {fullRect()}},
                {"children",
                 {obj("Shop",
                      {{"id", "shop"},
                       {"components",
                        {fullRect(), comp("InGameSkillMenu", {{"ghostPriceText", "#ghostPrice"},
                                                              {"healthPriceText", "#healthPrice"},
                                                              {"doubleDashPriceText", "#dashPrice"},
                                                              {"coinText", "#shopCoins"}})}},
                       {"children",
                        {label("CoinText", "shopCoins", ""),
                         button("Ghost", {-300, 300}, "Buy", price("ghostPrice", "30")),
                         button("DoubleDash", {0, 300}, "Buy", price("dashPrice", "40")),
                         button("Health", {300, 300}, "Buy", price("healthPrice", "25")),
                         button("CloseButton", {0, -500}, "Close")}}})}}});
}

inline std::string levelSceneText() {
    json levels = json::array();
    // Level n becomes child n - 1 of the holder. No level above 9 is built, so level(10) would
    // throw.
    for (int n = 1; n <= 9; ++n) {
        levels.push_back(levelObject(n));
    }
    // The "#" names must match ids given elsewhere in this scene. Timer is written out because it
    // starts disabled, and comp only knows a type and its fields.
    json holder = obj(
        "Level Holder",
        {{"id", "holder"},
         {"components",
          {comp("Objects", {{"distanceFromRefPos", 20.0},
                            {"_animCurve", {{0, 0, 1, 1}, {1, 1, 1, 1}}},
                            {"char_Cam", "#charCam"},
                            {"bird_Cam", "#birdCam"},
                            {"YOUWINMenu", "#win"},
                            {"InGameCanvas", "#inGame"},
                            {"LoseMenu", "#lose"},
                            {"Joystick", "#stick"},
                            {"_character", "#character"},
                            {"_bird", "#bird"},
                            {"coinSoundsParent", "#coinSounds"},
                            {"InGameSkillMenu", "#skillShop"},
                            {"smallHealthBar", "#smallBar"},
                            {"bigHealthBar", "#bigBar"},
                            {"_fadeController", "#fade"}}),
           comp("GameManager"),
           {{"type", "Timer"}, {"enabled", false}, {"fields", {{"timer_Text", "#timerText"}}}}}},
         {"children", levels}});

    // Ten sounds against a level's thirty coins, each switched off at first.
    json coinSounds = json::array();
    for (int i = 1; i <= 10; ++i) {
        coinSounds.push_back(obj("CoinSound " + std::to_string(i), {{"active", false}}));
    }
    // The scene has no floor, so with gravity on the character would fall away from the pickups at
    // height 1. The frozen rotations keep contacts from tipping the capsule over.
    json character = obj(
        "Character",
        {{"id", "character"},
         {"layer", 2},
         {"components",
          {comp("Rigidbody", {{"useGravity", false},
                              {"freezeRotationX", true},
                              {"freezeRotationY", true},
                              {"freezeRotationZ", true}}),
           comp("CapsuleCollider", {{"radius", 0.4}, {"height", 1.8}}), comp("CharState"),
           comp("CharController", {{"fastRunSpeed", 200.0}, {"slowRunSpeed", 100.0}}),
           comp("CharAnimation"), comp("CharHealth"), comp("CharCollision")}},
         {"children",
          {obj("Body", {{"components",
                         {comp("SkinnedMeshRenderer", {{"mesh", "door"}, {"material", "Door"}})}}}),
           obj("Marker")}}});
    // The touch area covers half the screen's width and 0.6 of its height, and its image is fully
    // transparent. The visible stick, background with handle, starts hidden.
    json stick = obj(
        "Joystick",
        {{"id", "stick"},
         {"components", {fullRect()}},
         {"children",
          {obj("FloatingJoystick",
               {{"components",
                 {comp("RectTransform",
                       {{"anchorMin", {0, 0}}, {"anchorMax", {0.5, 0.6}}, {"sizeDelta", {0, 0}}}),
                  comp("Image", {{"color", "#00000000"}}),
                  comp("FloatingJoystick",
                       {{"background", "#stickBackground"}, {"handle", "#stickHandle"}})}},
                {"children",
                 {obj("Background",
                      {{"id", "stickBackground"},
                       {"active", false},
                       {"components", {rect({0, 0}, {300, 300}), comp("Image")}},
                       {"children",
                        {obj("Handle", {{"id", "stickHandle"},
                                        {"components",
                                         {rect({0, 0}, {120, 120}), comp("Image")}}})}}})}}})}}});
    // The win and lose menus are bare objects, so what a test can learn from them is whether the
    // game switched them on.
    json ui = obj("UI", {{"components", {comp("Canvas")}},
                         {"children",
                          {stick, inGameScreen(), skillShop(),
                           obj("YOUWINMenu", {{"id", "win"}, {"active", false}}),
                           obj("LoseMenu", {{"id", "lose"}, {"active", false}})}}});
    // Of the two cameras only the character's starts active; the bird and its camera are off.
    json scene = {{"format", "mazewing-scene"},
                  {"version", 1},
                  {"objects",
                   {holder, obj("Managers", {{"components", {comp("ResetAll")}}}),
                    obj("Player Camera", {{"id", "charCam"}, {"components", {comp("Camera")}}}),
                    obj("Bird Camera",
                        {{"id", "birdCam"}, {"active", false}, {"components", {comp("Camera")}}}),
                    obj("CoinSounds", {{"id", "coinSounds"}, {"children", coinSounds}}), character,
                    obj("Bird", {{"id", "bird"}, {"active", false}}), ui}}};
    return scene.dump(1);
}

class AttemptTest : public ::testing::Test {
protected:
    // The engine member is built before this body runs, so startUp already has an engine, and the
    // scene is loaded only after it.
    AttemptTest() : eng(options()) { game::startUp(); }

    // Static, because it is called while the fixture's members are still being built.
    static engine::EngineOptions options() { return testsupport::headlessOptions(kFrame, 11); }

    // Builds the level scene for stored "CurrentLevel" = level. No frame has run.
    void load(int level = 1) {
        // Has to come before instantiateScene, so that components reading the stored level while
        // the scene comes up find this one.
        game::SecurePrefs::SetInt(game::keys::CurrentLevel, level);
        auto parsed = engine::parseSceneText(levelSceneText(), "attempt-level-scene.json");
        // Stops load before a null scene is dereferenced. A fatal failure leaves only this
        // function, though; the calling test goes on unless it checks for one.
        ASSERT_NE(parsed.scene, nullptr) << parsed.error;
        engine::instantiateScene(world(), *parsed.scene, 1);
    }

    engine::World& world() { return eng.world(); }
    engine::Input& in() { return eng.input(); }
    void frame() { eng.frame(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
    // Frames until `done` holds, at most `limit`; the number run.
    int framesUntil(const std::function<bool()>& done, int limit = 5000) {
        return testsupport::framesUntil([this] { frame(); }, done, limit);
    }

    engine::GameObject& find(const std::string& name) {
        engine::GameObject* o = world().findObject(name);
        if (!o) {
            // A misspelt name ends the test with a message that contains it, where a null pointer
            // would crash the whole test program.
            throw std::runtime_error("the test scene has no object '" + name + "'");
        }
        return *o;
    }
    // The pointer is not checked, so load must have run first. character(), pickups() and inGame()
    // come through here and share that rule.
    game::Objects& hub() { return *game::Objects::instance; }
    game::FadeController& fade() {
        return *find("FadeController").getComponent<game::FadeController>();
    }
    game::Timer& timer() { return *find("Level Holder").getComponent<game::Timer>(); }
    engine::GameObject& character() { return *hub()._character; }
    game::CharCollision& pickups() { return *character().getComponent<game::CharCollision>(); }
    engine::GameObject& inGame() { return *hub().InGameCanvas; }
    engine::GameObject& level(int number) { return find(std::to_string(number)); }
    engine::GameObject& content(int number) { return *level(number).child(0); }
    engine::GameObject& door(int number) { return *content(number).find("EndDoor_kapi"); }
    // Suits names that occur once, such as TimerText or KeyText. CoinText and Price stand in the
    // scene several times, so for those the name alone does not settle which label is read.
    std::string text(const std::string& name) {
        return find(name).getComponent<engine::Text>()->text;
    }

    // Runs the fly-over to the skill shop (the fade's change made at full cover).
    void flyOver() {
        // A result of 1000 means the limit was used up, about 16.7 seconds of play, without the
        // shop opening.
        const int n = framesUntil([&] { return hub().InGameSkillMenu->activeSelf(); }, 1000);
        ASSERT_LT(n, 1000) << "the skill shop never opened";
    }

    // A tap with one finger at a screen point: down in one frame, up in the next.
    void tapAt(glm::vec2 p) { testsupport::tapAt(in(), p, [this] { frame(); }); }
    // The lambda hands over the frame step, so that the press and the release fall into different
    // frames.
    void tap(engine::GameObject& element) {
        testsupport::tap(in(), element, [this] { frame(); });
    }
    // Closes the skill shop by its button: play begins.
    void closeShop() { tap(*find("Shop").find("CloseButton")); }

    // Puts the character at a world point; the physics step after the next frame
    // reports what it then touches.
    void moveCharacterTo(const glm::vec3& p) {
        // Sets the position outright instead of walking there, so a test reaches a piece without
        // steering the stick.
        character().setPosition(p);
        frames(3);
    }

    // GoogleTest makes a new fixture object for each test, so no test inherits another's engine or
    // world.
    engine::Engine eng;
};

} // namespace attempttest
