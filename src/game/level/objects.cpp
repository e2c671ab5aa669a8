/*
 * Sorts the parts of the level objects into nine slots and uses those tables to reset a level, fly
 * a camera over it and hand control to the player. Waking builds the tables, which start and the
 * reset then read through the stored level number. Reset_Level restores the slot's pickups and
 * poses, then sets up the fly-over by zeroing `timer`. While `timer` is low, lateUpdate drives the
 * flight: a coroutine turns the bird camera and asks for the fade, and RefPosUpdate moves the
 * camera along. EndOfShowLevel closes the sequence by switching cameras, clearing the counters of
 * the attempt and opening the skill menu.
 */
#include "game/level/objects.hpp"

#include "engine/core/log.hpp"
#include "engine/core/text.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/character/camera_controller.hpp"
#include "game/character/char_collision.hpp"
#include "game/character/char_controller.hpp"
#include "game/character/char_health.hpp"
#include "game/powerups/canvas_controller.hpp"
#include "game/powerups/dissolve.hpp"
#include "game/powerups/hint.hpp"
#include "game/powerups/hint_numbers.hpp"
#include "game/powerups/skill_manager.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/services/analytic_logs.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <algorithm>
#include <string>

namespace game {

engine::Ref<Objects> Objects::instance;

// Levels repeat in groups of nine: 12 gives slot 3, 10 gives slot 1, and 18 leaves remainder 0 and
// so gives slot 9. A level of 0 also gives 9, while -1 gives nothing.
std::optional<int> levelSlot(int level) {
    const int r = level % 9; // remainder of integer division: negative below 0
    if (r < 0) {
        return std::nullopt;
    }
    return r == 0 ? 9 : r;
}

namespace {

// One of a level slot's nine fields (slot 1 to 9), or nullptr for any other slot.
template <class T> T* slotField(Objects& o, const std::array<T Objects::*, 9>& fields, int slot) {
    // Slot 3 reads `fields[2]`. The address is that of the object's own member, so a caller can
    // assign through it.
    return slot >= 1 && slot <= 9 ? &(o.*fields[static_cast<std::size_t>(slot - 1)]) : nullptr;
}

} // namespace

// Like the other pointer-returning slot functions below, this gives nullptr outside 1 to 9.
// Callers that dereference the result directly must have a valid slot already.
engine::Ref<engine::GameObject>* Objects::slot_Labirent(int slot) {
    return slotField(*this, kLabirent, slot);
}

engine::Ref<engine::GameObject>* Objects::slot_Keys_Small_Parent(int slot) {
    return slotField(*this, kKeysSmallParent, slot);
}

engine::Ref<engine::GameObject>* Objects::slot_Keys_Big_Parent(int slot) {
    return slotField(*this, kKeysBigParent, slot);
}

float Objects::slot_StartYaw(int slot) const {
    // Returns a plain yaw instead of a pointer, so a bad slot falls back to 180 degrees and
    // callers need no check.
    return slot >= 1 && slot <= 9 ? startYaw[static_cast<std::size_t>(slot - 1)] : 180.0f;
}

glm::vec3* Objects::slot_StartPos(int slot) {
    return slotField(*this, kStartPos, slot);
}

glm::vec3* Objects::slot_ShowLevelRef(int slot) {
    return slotField(*this, kShowLevelRef, slot);
}

engine::Ref<engine::GameObject>* Objects::slot_HintPowers_Parent(int slot) {
    return slotField(*this, kHintPowersParent, slot);
}

engine::Ref<engine::GameObject>* Objects::slot_TimePowers_Parent(int slot) {
    return slotField(*this, kTimePowersParent, slot);
}

engine::Ref<engine::GameObject>* Objects::slot_Heals_Parent(int slot) {
    return slotField(*this, kHealsParent, slot);
}

engine::Ref<engine::GameObject>* Objects::slot_coin_Parent(int slot) {
    return slotField(*this, kcoinParent, slot);
}

std::vector<engine::Ref<engine::GameObject>>* Objects::slot_Hints(int slot) {
    return slotField(*this, kHints, slot);
}

namespace {

bool contains(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

bool isMaze(const std::string& name) {
    return contains(name, "Labirent") || contains(name, "labirent");
}

} // namespace

// The first object to wake stays the shared instance. The tables are built here, not in start,
// because SetObject reads them from start.
void Objects::awake() {
    if (!instance) {
        instance = this;
    }
    buildTables();
}

void Objects::start() {
    SetObject();
}

// Walks the level objects several times, once for each kind of part. Most entries hold a single
// value, so when two parts compete for the same slot the later one wins: level objects named "3"
// and "12" both write to slot 3. Level objects without a slot still count in `Levels` and
// `_birdPos`.
void Objects::buildTables() {
    engine::GameObject& holder = gameObject();

    // The level objects, their level numbers and their parts. A level object whose
    // name is not a decimal number has no slot: it is listed in Levels but its
    // parts fill no table.
    struct Level {
        engine::GameObject* object;
        std::optional<int> slot;
    };
    std::vector<Level> levels;
    for (engine::GameObject* child : holder.children()) {
        Level l{child, std::nullopt};
        if (auto n = engine::parseInt32(child->name())) {
            // A negative level number also leaves the slot empty, without the warning below.
            l.slot = levelSlot(*n);
        } else {
            engine::log::warning("level object '" + child->name() +
                                 "' is not named with a level number; its parts are ignored");
        }
        levels.push_back(l);
    }
    auto parts = [](const Level& l) {
        // The parts are the children of the level object's first child, not of the level object
        // itself. A level object without children simply has no parts.
        engine::GameObject* content = l.object->child(0);
        return content ? content->children() : std::vector<engine::GameObject*>{};
    };

    // Pass 1: the level objects.
    for (const Level& l : levels) {
        // Kept in child order, and SetObject later indexes this list by slot. The holder's
        // children therefore have to stand in slot order, whatever their names say.
        Levels.emplace_back(l.object);
    }
    // Pass 2: bird positions, in level-object order.
    for (const Level& l : levels) {
        for (engine::GameObject* p : parts(l)) {
            if (contains(p->name(), "Bird_Follow")) {
                // One entry is added per matching part, so each level object needs exactly one. If
                // the fourth had none, `_birdPos[3]` would hold the position of the fifth.
                _birdPos.push_back(p->position());
            }
        }
    }
    // Every later pass fills the entry of the part's level slot.
    auto pass = [&](auto&& fill) {
        // The slot is tested here once, so the callbacks can dereference the slot pointers without
        // checking them.
        for (const Level& l : levels) {
            if (!l.slot) {
                continue;
            }
            for (engine::GameObject* p : parts(l)) {
                fill(*l.slot, *p);
            }
        }
    };
    pass([&](int s, engine::GameObject& p) {
        if (isMaze(p.name())) {
            *slot_Labirent(s) = &p;
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (contains(p.name(), "KeysSmall")) {
            *slot_Keys_Small_Parent(s) = &p;
        }
        if (contains(p.name(), "KeysBig")) {
            *slot_Keys_Big_Parent(s) = &p;
        }
    });
    // Hint paths: entry k of hint_Numbers names child k - 1 of the slot's maze.
    for (const Level& l : levels) {
        auto* numbers = l.object->getComponent<HintNumbers>();
        if (!l.slot || !numbers || numbers->hint_Numbers.empty()) {
            continue;
        }
        for (engine::GameObject* p : parts(l)) {
            if (!isMaze(p->name())) {
                continue;
            }
            // Read from the table, so this loop has to run after the pass that fills the mazes.
            engine::GameObject* maze = slot_Labirent(*l.slot)->get();
            for (std::size_t k = 0; k < numbers->hint_Numbers.size(); ++k) {
                const int piece = numbers->hint_Numbers[k];
                // Pieces are counted from 1, so the number 5 means `child(4)`. The test for at
                // least 1 matters because 0 - 1 would turn into a huge unsigned index.
                engine::GameObject* child =
                    maze && piece >= 1 ? maze->child(static_cast<std::size_t>(piece - 1)) : nullptr;
                if (!child) {
                    // A number outside the maze would break the whole table; the
                    // path just skips it.
                    engine::log::warning("level " + l.object->name() + ": hint_Numbers entry " +
                                         std::to_string(k) + " (" + std::to_string(piece) +
                                         ") names no maze piece; skipped");
                    continue;
                }
                slot_Hints(*l.slot)->emplace_back(child);
            }
        }
    }
    pass([&](int s, engine::GameObject& p) {
        if (contains(p.name(), "StartPos")) {
            *slot_StartPos(s) = p.position();
            // Stored at slot - 1, the same place slot_StartYaw reads. EndOfShowLevel turns the
            // character and its camera to this yaw.
            startYaw[static_cast<std::size_t>(s - 1)] = p.eulerAngles().y;
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (contains(p.name(), "ShowLevelRef")) {
            *slot_ShowLevelRef(s) = p.position();
        }
    });
    pass([&](int s, engine::GameObject& p) {
        // This name and "Times" must match exactly, while the other parts only need to contain
        // their word. A part called "Hints2" is not picked up.
        if (p.name() == "Hints") {
            *slot_HintPowers_Parent(s) = &p;
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (p.name() == "Times") {
            *slot_TimePowers_Parent(s) = &p;
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (contains(p.name(), "Heals")) {
            *slot_Heals_Parent(s) = &p;
        }
    });
    pass([&](int s, engine::GameObject& p) {
        if (contains(p.name(), "Coins")) {
            *slot_coin_Parent(s) = &p;
        }
    });

    // This only warns. SetObject and Reset_Level check their index against the real sizes, so a
    // short list does not stop the scene.
    if (Levels.size() != 9 || _birdPos.size() != 9) {
        engine::log::warning("level holder '" + holder.name() + "' has " +
                             std::to_string(Levels.size()) + " level objects and " +
                             std::to_string(_birdPos.size()) +
                             " Bird_Follow parts; nine of each are expected");
    }
}

void Objects::SetObject() {
    const int k = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault) % 9;
    if (k < 0) {
        return;
    }
    // Level 12 leaves remainder 3 and picks index 2; level 18 leaves 0 and picks index 8.
    const std::size_t index = k == 0 ? 8 : static_cast<std::size_t>(k - 1);
    // A scene with fewer level objects or bird positions than the slot asks for
    // selects nothing rather than reading past the end.
    currentLevel = index < Levels.size() ? Levels[index] : engine::Ref<engine::GameObject>();
    if (index < _birdPos.size()) {
        currentBirdPos = _birdPos[index];
    }
}

namespace {

// A taken pickup shows its body (child 0) again, without the sparkle of its taking
// (child 1), and gets its tag back.
void restorePickup(engine::GameObject& pickup, const char* tag) {
    pickup.setTag(tag);
    if (engine::GameObject* body = pickup.child(0)) {
        body->setActive(true);
    }
    if (engine::GameObject* effect = pickup.child(1)) {
        effect->setActive(false);
    }
}

// Pickups of a group whose body is hidden (taken) come back.
void restoreTaken(const engine::Ref<engine::GameObject>& group, const char* tag) {
    if (engine::GameObject* g = group.get()) {
        for (engine::GameObject* pickup : g->children()) {
            engine::GameObject* body = pickup->child(0);
            // A pickup without a body is left alone. The test looks at the whole hierarchy, so
            // under an inactive group every body counts as taken and its pickup is restored.
            if (body && !body->activeInHierarchy()) {
                restorePickup(*pickup, tag);
            }
        }
    }
}

// Every pickup of a group is re-tagged and shown, taken or not.
void restoreAll(const engine::Ref<engine::GameObject>& group, const char* tag) {
    if (engine::GameObject* g = group.get()) {
        for (engine::GameObject* pickup : g->children()) {
            restorePickup(*pickup, tag);
        }
    }
}

// Dissolved keys and pickups of a group get their look back.
void restoreLooks(const engine::Ref<engine::GameObject>& group) {
    if (engine::GameObject* g = group.get()) {
        std::vector<Dissolve*> effects;
        g->getComponentsInChildren<Dissolve>(effects, true);
        for (Dissolve* d : effects) {
            d->Dissolve_Res();
        }
    }
}

} // namespace

// Puts the stored level's slot back to its starting state and then begins the fly-over. The poses
// must be copied before the last call, because ShowLevelStuff places the bird camera at
// `currentBirdPos`. A negative level number skips the restoring but still starts the fly-over.
void Objects::Reset_Level() {
    const int r = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault) % 9;
    const int slot = r == 0 ? 9 : r;

    if (engine::GameObject* character = _character.get()) {
        character->setActive(true);
    }
    if (engine::GameObject* bird = _bird.get()) {
        bird->setActive(false);
    }

    if (r >= 0) {
        if (engine::GameObject* character = _character.get()) {
            character->setPosition(*slot_StartPos(slot));
        }
        const std::size_t index = static_cast<std::size_t>(slot - 1);
        if (index < _birdPos.size()) {
            currentBirdPos = _birdPos[index];
        }
        // Copied afresh on each reset because RefPosUpdate raises `currentShowLevelRef` during the
        // flight. Without the copy a second attempt would start from the height the last one ended
        // at.
        currentShowLevelRef = *slot_ShowLevelRef(slot);

        // Small keys that are still in the level (a dissolved key stays hidden).
        if (engine::GameObject* keysGroup = slot_Keys_Small_Parent(slot)->get()) {
            for (engine::GameObject* key : keysGroup->children()) {
                if (!key->activeInHierarchy()) {
                    continue;
                }
                if (auto* mesh = key->getComponent<engine::Renderer>()) {
                    mesh->setEnabled(true);
                }
                if (engine::GameObject* effect = key->child(0)) {
                    effect->setActive(false); // the sparkle of its taking
                }
                key->setTag("Key");
            }
        }
        // Undoes CloseKeyBig, which hides this same group.
        if (engine::GameObject* big = slot_Keys_Big_Parent(slot)->get();
            big && !big->activeInHierarchy()) {
            big->setActive(true);
        }
        // Hints and time pickups come back only where their body is hidden. Heals and coins are
        // restored whatever their state.
        restoreTaken(*slot_HintPowers_Parent(slot), "AddHint");
        restoreTaken(*slot_TimePowers_Parent(slot), "AddTime");
        restoreAll(*slot_Heals_Parent(slot), "Heal");
        restoreAll(*slot_coin_Parent(slot), "Coin");
        restoreLooks(*slot_Keys_Small_Parent(slot));
        restoreLooks(*slot_HintPowers_Parent(slot));
        restoreLooks(*slot_TimePowers_Parent(slot));
    }
    ShowLevelStuff("ShowLevel");
}

void Objects::CloseKeyBig() {
    const int r = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault) % 9;
    // For a negative remainder the slot function returns nullptr, and the call below dereferences
    // it. From 0 up the slot is between 1 and 9, so the pointer is valid.
    if (r < 0) {
        return;
    }
    if (engine::GameObject* big = slot_Keys_Big_Parent(r == 0 ? 9 : r)->get()) {
        big->setActive(false);
    }
}

void Objects::InGameActive() {
    if (engine::GameObject* canvas = InGameCanvas.get()) {
        for (std::size_t i = 0; i < canvas->childCount(); ++i) {
            // Child 3 is left as it is. The fly-over setup switched it off, so it stays hidden
            // when play opens.
            if (i != 3) {
                canvas->child(i)->setActive(true);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Level fly-over

namespace {

void show(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* o = object.get()) {
        o->setActive(shown);
    }
}

SoundManager* sounds() {
    return SoundManager::Instance();
}

} // namespace

// The bird camera's follow behaviour, switched off while the fly-over flies it.
void Objects::followBirdCamera(bool on) {
    engine::GameObject* cam = bird_Cam.get();
    // RefPosUpdate and ShowLevel write the camera's position and rotation themselves, and a
    // running follow behaviour would compete with them.
    if (auto* follow = cam ? cam->getComponent<CameraController>() : nullptr) {
        follow->setEnabled(on);
    }
}

namespace {

// The normalized linear interpolation of two rotations, along the shorter way.
glm::quat nlerp(const glm::quat& from, glm::quat to, float t) {
    // A quaternion and its negative describe the same rotation. A negative dot product means the
    // two lie on opposite sides, and blending them as they are would turn the long way round.
    if (glm::dot(from, to) < 0.0f) {
        to = -to;
    }
    return glm::normalize(from * (1.0f - t) + to * t);
}

} // namespace

// The name "ShowLevel" prepares the fly-over; any other name opens play. The first branch hides
// the character camera and the bird, and EndOfShowLevel relies on that camera being off when it
// swaps the views.
void Objects::ShowLevelStuff(std::string name) {
    if (name == "ShowLevel") {
        if (SoundManager* s = sounds()) {
            s->Stop("Lose");
            s->Stop("Win");
        }
        if (engine::GameObject* screen = InGameCanvas.get()) {
            for (std::size_t i = 0; i < screen->childCount(); ++i) {
                // Only children 1 and 2 stay visible during the flight; InGameActive brings back
                // the others except child 3.
                screen->child(i)->setActive(i == 1 || i == 2);
            }
        }
        setBirdRim(1.0f);
        if (Hint* hints = Hint::instance.get()) {
            hints->ResetHints();
        }
        // The music plays from the start of every attempt, heard only when the
        // player has not switched it off.
        if (SoundManager* s = sounds()) {
            if (SecurePrefs::GetInt(keys::MusicState, keys::MusicStateDefault) != 0) {
                s->Unmute("Music");
            } else {
                s->JustMute("Music");
            }
            s->Play("Music");
        }
        if (engine::GameObject* cam = bird_Cam.get()) {
            cam->setPosition(currentBirdPos);
            // ShowLevel reads this yaw back as its `startAngle`, so the pose must be set before
            // the coroutine begins. The position above lasts until RefPosUpdate first replaces it.
            cam->setEulerAngles({30.0f, 180.0f, 0.0f});
        }
        followBirdCamera(false);
        show(bird_Cam, true);
        show(char_Cam, false);
        show(_bird, false);
        // Arms lateUpdate, which flies the camera as long as `timer` is below 2.75.
        timer = 0.0f;
        return;
    }

    // Opening play: the skill shop comes first.
    show(InGameCanvas, false);
    // The canvas has just been hidden, so this only prepares its children; they appear when the
    // canvas is next switched on.
    InGameActive();
    show(InGameSkillMenu, true);
    followBirdCamera(true);
}

void Objects::lateUpdate() {
    // The coroutine is started again on every frame of the flight, but `Showed_Level` makes the
    // later starts return at once. RefPosUpdate does need to run each frame. It stops at 2.75, a
    // little before the coroutine's own end at 3.
    if (timer < 2.75f) {
        startCoroutine(ShowLevel());
        RefPosUpdate();
    }
}

// Turns the bird camera through 400 degrees, a full circle and 40 more, with the curve shaping the
// pace. `Showed_Level` must be false for the flight to run, and this function sets it without
// clearing it.
engine::Task Objects::ShowLevel() {
    if (Showed_Level) {
        co_return;
    }
    Showed_Level = true;
    const float time = 3.0f;
    engine::GameObject* cam = bird_Cam.get();
    const float startAngle = cam ? cam->localEulerAngles().y : 0.0f;
    const float maxAngle = 400.0f;

    while (timer < time) {
        // Fetched again each round, since the camera may have gone or been hidden while the
        // coroutine waited. Either case ends the flight, and with it the advance of `timer`.
        cam = bird_Cam.get();
        if (!cam || !cam->activeInHierarchy()) {
            break;
        }
        const float p = _animCurve.evaluate(timer / time);
        const glm::quat target = engine::quatFromEuler({45.0f, p * maxAngle + startAngle, 0.0f});
        // The camera closes a share of the gap each frame: about a third at 60 frames a second.
        // The cap keeps frames longer than 0.05 seconds from overshooting the target.
        const float t = std::min(20.0f * engine::time().smoothDeltaTime, 1.0f);
        cam->setRotation(nlerp(cam->rotation(), target, t));
        // Runs at half speed, so the 3 units of the flight last about 6 seconds and the fade below
        // is asked for after about 5.
        timer += 0.5f * engine::time().deltaTime;
        if (timer >= 2.5f) {
            // The object's own reference is preferred, with the shared instance as the fallback.
            // The request is repeated every frame until the loop ends.
            FadeController* fade = _fadeController.get();
            if (!fade) {
                fade = FadeController::instance.get();
            }
            if (fade) {
                if (engine::GameObject* cover = fade->FadeIMG.get()) {
                    cover->setActive(true);
                }
                fade->FadeState = "In";
                fade->Fade_From_To = "ShowLevelToPlayer";
            }
        }
        co_await engine::endOfFrame();
    }
}

void Objects::RefPosUpdate() {
    if (engine::GameObject* cam = bird_Cam.get()) {
        // Stepping back along the camera's own view direction keeps the reference point in the
        // middle of the picture while the camera turns around it.
        cam->setPosition(currentShowLevelRef - cam->forward() * distanceFromRefPos);
    }
    // Raises the point by about 1.5 units a second, so the camera climbs as it circles. Over some
    // 5.5 seconds that adds roughly 8 units.
    currentShowLevelRef.y += 1.5f * engine::time().smoothDeltaTime;
}

// Hands over from the fly-over to play. ShowLevelStuff goes first and switches the bird camera's
// follow behaviour back on; the poses, cameras and counters are set after it.
void Objects::EndOfShowLevel() {
    ShowLevelStuff("");
    if (Hint* hints = Hint::instance.get()) {
        hints->startCoroutine(hints->GetHints());
    }
    if (engine::GameObject* bird = _bird.get()) {
        bird->setPosition(currentBirdPos);
    }
    engine::GameObject* character = _character.get();
    // Play begins looking down the start's open way, the camera behind the character.
    const int r = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault) % 9;
    // No check for a negative remainder is needed here, because slot_StartYaw answers 180 for a
    // slot outside 1 to 9.
    const float yaw = slot_StartYaw(r == 0 ? 9 : r);
    if (engine::GameObject* cam = char_Cam.get()) {
        cam->setEulerAngles({11.0f, yaw, 0.0f});
    }
    if (engine::GameObject* cam = bird_Cam.get()) {
        cam->setEulerAngles({30.0f, 180.0f, 0.0f});
    }
    if (character) {
        character->setEulerAngles({0.0f, yaw, 0.0f});
    }
    setBirdRim(0.0f);
    // The swap happens only while the character camera is off, which is how the fly-over leaves
    // it. If it is already on, the bird camera, the bird controls and the body's layer stay
    // untouched.
    if (engine::GameObject* cam = char_Cam.get(); cam && !cam->activeInHierarchy()) {
        cam->setActive(true);
        show(bird_Cam, false);
        show(birdController, false);
        const int layer = engine::layers::fromName("Ignore Raycast");
        if (engine::GameObject* body = character ? character->child(0) : nullptr;
            body && layer >= 0) {
            body->setLayer(layer);
        }
    }

    auto* pickups = character ? character->getComponent<CharCollision>() : nullptr;
    if (pickups) {
        // Both counts are cleared before the two calls below, so those run with the new attempt's
        // zeros.
        pickups->keys = 0;
        pickups->currentLevelKeys = 0;
        pickups->CheckKeys();
        pickups->Skey_text();
    }

    // The skill flags cleared; a Ghost still running ends here. The body's solid
    // look comes back.
    if (SkillManager* skills = SkillManager::instance.get()) {
        skills->ResetSkills();
    }
    if (engine::GameObject* body = character ? character->child(0) : nullptr) {
        if (auto* skin = body->getComponent<engine::SkinnedMeshRenderer>()) {
            skin->sharedMaterial()->setFloat("GhostValue", 1.0f);
        }
    }

    if (GameManager* manager = GameManager::instance.get()) {
        // Cleared before WriteInLevelCoin is called below, so the coins of the last attempt are
        // gone by then.
        manager->currentCoin = 0;
        manager->currentHintPower = 0;
        manager->currentTimePower = 0;
    }
    if (CanvasController* canvas = CanvasController::_canvasController.get()) {
        canvas->WriteInLevelCoin();
        // The menu button's handler is called only when the skills menu is open, so a closed menu
        // is left alone.
        if (canvas->_isOpen) {
            canvas->Pressed_SkillsMenu();
        }
    }

    if (auto* controller = character ? character->getComponent<CharController>() : nullptr) {
        controller->_mainCamera = char_Cam;
    }
    if (CharHealth* health = CharHealth::instance.get()) {
        // The bars are handed over before GetImages and Reset_Health run, so both work with this
        // scene's bars.
        health->smallBar = smallHealthBar;
        health->bigBar = bigHealthBar;
        health->GetImages("Small");
        health->Reset_Health();
        health->char_costumColorReset();
    }
    sendEvent("currentLevel", {{"CurrentLevel", storedCurrentLevel()}});
    if (pickups) {
        pickups->CoinSoundReset(-1.0f);
    }
    AnalyticLogs::clearCounters();
}

} // namespace game
