#pragma once
// The hub of a level scene: per-level tables built from the nine level objects at
// creation, the current level's selection, and the references through which every
// other behaviour acts on the level.

#include "engine/core/curve.hpp"
#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec3.hpp>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace game {

// The per-level table slot of level n: 1 to 9 (n mod 9, a remainder of 0 meaning
// slot 9), or nothing for level numbers below 0.
std::optional<int> levelSlot(int level);

class FadeController;

class Objects : public engine::Behaviour {
public:
    static engine::Ref<Objects> instance;

    // Level selection and fly-over state
    std::vector<engine::Ref<engine::GameObject>> Levels;
    std::vector<glm::vec3> _birdPos;
    engine::Ref<engine::GameObject> currentLevel;
    glm::vec3 currentBirdPos{0.0f};
    glm::vec3 currentShowLevelRef{0.0f};
    bool Showed_Level = false;
    float timer = 0.0f;
    float distanceFromRefPos = 0.0f;
    std::array<float, 9> startYaw{180.0f, 180.0f, 180.0f, 180.0f, 180.0f,
                                  180.0f, 180.0f, 180.0f, 180.0f};
    engine::AnimationCurve _animCurve;

    // References set in the scene (or by the spawner at scene start)
    engine::Ref<engine::GameObject> char_Cam;
    engine::Ref<engine::GameObject> bird_Cam;
    engine::Ref<engine::GameObject> YOUWINMenu;
    engine::Ref<engine::GameObject> InGameCanvas;
    engine::Ref<engine::GameObject> LoadingScreen;
    engine::Ref<engine::GameObject> LoseMenu;
    engine::Ref<engine::GameObject> AreUSureMenu;
    engine::Ref<engine::GameObject> Joystick;
    engine::Ref<engine::GameObject> birdController;
    engine::Ref<engine::GameObject> _character;
    engine::Ref<engine::GameObject> _bird;
    engine::Ref<engine::GameObject> coinSoundsParent;
    engine::Ref<engine::GameObject> InGameSkillMenu;
    engine::Ref<engine::GameObject> bigHealthBar;
    engine::Ref<engine::GameObject> smallHealthBar;
    engine::Ref<FadeController> _fadeController;

    // Per-slot tables
    // levelN_Labirent, one per slot
    engine::Ref<engine::GameObject> level1_Labirent;
    engine::Ref<engine::GameObject> level2_Labirent;
    engine::Ref<engine::GameObject> level3_Labirent;
    engine::Ref<engine::GameObject> level4_Labirent;
    engine::Ref<engine::GameObject> level5_Labirent;
    engine::Ref<engine::GameObject> level6_Labirent;
    engine::Ref<engine::GameObject> level7_Labirent;
    engine::Ref<engine::GameObject> level8_Labirent;
    engine::Ref<engine::GameObject> level9_Labirent;
    // levelN_Keys_Small_Parent, one per slot
    engine::Ref<engine::GameObject> level1_Keys_Small_Parent;
    engine::Ref<engine::GameObject> level2_Keys_Small_Parent;
    engine::Ref<engine::GameObject> level3_Keys_Small_Parent;
    engine::Ref<engine::GameObject> level4_Keys_Small_Parent;
    engine::Ref<engine::GameObject> level5_Keys_Small_Parent;
    engine::Ref<engine::GameObject> level6_Keys_Small_Parent;
    engine::Ref<engine::GameObject> level7_Keys_Small_Parent;
    engine::Ref<engine::GameObject> level8_Keys_Small_Parent;
    engine::Ref<engine::GameObject> level9_Keys_Small_Parent;
    // levelN_Keys_Big_Parent, one per slot
    engine::Ref<engine::GameObject> level1_Keys_Big_Parent;
    engine::Ref<engine::GameObject> level2_Keys_Big_Parent;
    engine::Ref<engine::GameObject> level3_Keys_Big_Parent;
    engine::Ref<engine::GameObject> level4_Keys_Big_Parent;
    engine::Ref<engine::GameObject> level5_Keys_Big_Parent;
    engine::Ref<engine::GameObject> level6_Keys_Big_Parent;
    engine::Ref<engine::GameObject> level7_Keys_Big_Parent;
    engine::Ref<engine::GameObject> level8_Keys_Big_Parent;
    engine::Ref<engine::GameObject> level9_Keys_Big_Parent;
    // levelN_StartPos, one per slot
    glm::vec3 level1_StartPos{0.0f};
    glm::vec3 level2_StartPos{0.0f};
    glm::vec3 level3_StartPos{0.0f};
    glm::vec3 level4_StartPos{0.0f};
    glm::vec3 level5_StartPos{0.0f};
    glm::vec3 level6_StartPos{0.0f};
    glm::vec3 level7_StartPos{0.0f};
    glm::vec3 level8_StartPos{0.0f};
    glm::vec3 level9_StartPos{0.0f};
    // levelN_ShowLevelRef, one per slot
    glm::vec3 level1_ShowLevelRef{0.0f};
    glm::vec3 level2_ShowLevelRef{0.0f};
    glm::vec3 level3_ShowLevelRef{0.0f};
    glm::vec3 level4_ShowLevelRef{0.0f};
    glm::vec3 level5_ShowLevelRef{0.0f};
    glm::vec3 level6_ShowLevelRef{0.0f};
    glm::vec3 level7_ShowLevelRef{0.0f};
    glm::vec3 level8_ShowLevelRef{0.0f};
    glm::vec3 level9_ShowLevelRef{0.0f};
    // levelN_HintPowers_Parent, one per slot
    engine::Ref<engine::GameObject> level1_HintPowers_Parent;
    engine::Ref<engine::GameObject> level2_HintPowers_Parent;
    engine::Ref<engine::GameObject> level3_HintPowers_Parent;
    engine::Ref<engine::GameObject> level4_HintPowers_Parent;
    engine::Ref<engine::GameObject> level5_HintPowers_Parent;
    engine::Ref<engine::GameObject> level6_HintPowers_Parent;
    engine::Ref<engine::GameObject> level7_HintPowers_Parent;
    engine::Ref<engine::GameObject> level8_HintPowers_Parent;
    engine::Ref<engine::GameObject> level9_HintPowers_Parent;
    // levelN_TimePowers_Parent, one per slot
    engine::Ref<engine::GameObject> level1_TimePowers_Parent;
    engine::Ref<engine::GameObject> level2_TimePowers_Parent;
    engine::Ref<engine::GameObject> level3_TimePowers_Parent;
    engine::Ref<engine::GameObject> level4_TimePowers_Parent;
    engine::Ref<engine::GameObject> level5_TimePowers_Parent;
    engine::Ref<engine::GameObject> level6_TimePowers_Parent;
    engine::Ref<engine::GameObject> level7_TimePowers_Parent;
    engine::Ref<engine::GameObject> level8_TimePowers_Parent;
    engine::Ref<engine::GameObject> level9_TimePowers_Parent;
    // levelN_Heals_Parent, one per slot
    engine::Ref<engine::GameObject> level1_Heals_Parent;
    engine::Ref<engine::GameObject> level2_Heals_Parent;
    engine::Ref<engine::GameObject> level3_Heals_Parent;
    engine::Ref<engine::GameObject> level4_Heals_Parent;
    engine::Ref<engine::GameObject> level5_Heals_Parent;
    engine::Ref<engine::GameObject> level6_Heals_Parent;
    engine::Ref<engine::GameObject> level7_Heals_Parent;
    engine::Ref<engine::GameObject> level8_Heals_Parent;
    engine::Ref<engine::GameObject> level9_Heals_Parent;
    // levelN_coin_Parent, one per slot
    engine::Ref<engine::GameObject> level1_coin_Parent;
    engine::Ref<engine::GameObject> level2_coin_Parent;
    engine::Ref<engine::GameObject> level3_coin_Parent;
    engine::Ref<engine::GameObject> level4_coin_Parent;
    engine::Ref<engine::GameObject> level5_coin_Parent;
    engine::Ref<engine::GameObject> level6_coin_Parent;
    engine::Ref<engine::GameObject> level7_coin_Parent;
    engine::Ref<engine::GameObject> level8_coin_Parent;
    engine::Ref<engine::GameObject> level9_coin_Parent;
    // levelN_Hints, one per slot
    std::vector<engine::Ref<engine::GameObject>> level1_Hints;
    std::vector<engine::Ref<engine::GameObject>> level2_Hints;
    std::vector<engine::Ref<engine::GameObject>> level3_Hints;
    std::vector<engine::Ref<engine::GameObject>> level4_Hints;
    std::vector<engine::Ref<engine::GameObject>> level5_Hints;
    std::vector<engine::Ref<engine::GameObject>> level6_Hints;
    std::vector<engine::Ref<engine::GameObject>> level7_Hints;
    std::vector<engine::Ref<engine::GameObject>> level8_Hints;
    std::vector<engine::Ref<engine::GameObject>> level9_Hints;

    // The slot's entry (slot 1 to 9); nullptr for any other slot.
    engine::Ref<engine::GameObject>* slot_Labirent(int slot);
    // The slot's entry (slot 1 to 9); nullptr for any other slot.
    engine::Ref<engine::GameObject>* slot_Keys_Small_Parent(int slot);
    // The slot's entry (slot 1 to 9); nullptr for any other slot.
    engine::Ref<engine::GameObject>* slot_Keys_Big_Parent(int slot);
    // The slot's entry (slot 1 to 9); nullptr for any other slot.
    glm::vec3* slot_StartPos(int slot);
    // The yaw the slot's start faces (its StartPos's turn), for the first view;
    // 180 (north) when the slot has none.
    float slot_StartYaw(int slot) const;
    // The slot's entry (slot 1 to 9); nullptr for any other slot.
    glm::vec3* slot_ShowLevelRef(int slot);
    // The slot's entry (slot 1 to 9); nullptr for any other slot.
    engine::Ref<engine::GameObject>* slot_HintPowers_Parent(int slot);
    // The slot's entry (slot 1 to 9); nullptr for any other slot.
    engine::Ref<engine::GameObject>* slot_TimePowers_Parent(int slot);
    // The slot's entry (slot 1 to 9); nullptr for any other slot.
    engine::Ref<engine::GameObject>* slot_Heals_Parent(int slot);
    // The slot's entry (slot 1 to 9); nullptr for any other slot.
    engine::Ref<engine::GameObject>* slot_coin_Parent(int slot);
    // The slot's entry (slot 1 to 9); nullptr for any other slot.
    std::vector<engine::Ref<engine::GameObject>>* slot_Hints(int slot);

    void awake() override;
    void start() override;

    // Selects the current level object and the bird's starting position for the
    // stored "CurrentLevel".
    void SetObject();

    // Level reset: the character back at the level's start, every key and pickup of
    // the current slot back in place, then the fly-over.
    void Reset_Level();
    // Hides the current slot's big-key group (every small key is held).
    void CloseKeyBig();
    // Shows every panel of the in-game screen except child 3.
    void InGameActive();

    // Level fly-over. "ShowLevel" prepares it (bird camera at the level's bird
    // position, only children 1 and 2 of the in-game screen shown, music on, the
    // fly-over clock at 0); any other name opens play (the skill shop).
    void ShowLevelStuff(std::string name);
    // While the fly-over clock is below 2.75: a ShowLevel sequence is begun (only
    // the first of an attempt flies; the others end at once) and the camera placed.
    void lateUpdate() override;
    // The turn: the bird camera sweeps 400 degrees round the fly-over point at 45
    // degrees of pitch while the clock runs at half the game time up to 3; from 2.5
    // on it asks the fade for "ShowLevelToPlayer".
    engine::Task ShowLevel();
    // The bird camera looks at the fly-over point from distanceFromRefPos; the
    // point rises by 1.5 units per second.
    void RefPosUpdate();
    // At full cover after the fly-over: every per-attempt value is reset and the
    // skill shop opens.
    void EndOfShowLevel();

private:
    void buildTables();
    void followBirdCamera(bool on);

    static constexpr std::array<engine::Ref<engine::GameObject> Objects::*, 9> kLabirent = {&Objects::level1_Labirent, &Objects::level2_Labirent, &Objects::level3_Labirent, &Objects::level4_Labirent, &Objects::level5_Labirent, &Objects::level6_Labirent, &Objects::level7_Labirent, &Objects::level8_Labirent, &Objects::level9_Labirent};
    static constexpr std::array<engine::Ref<engine::GameObject> Objects::*, 9> kKeysSmallParent = {&Objects::level1_Keys_Small_Parent, &Objects::level2_Keys_Small_Parent, &Objects::level3_Keys_Small_Parent, &Objects::level4_Keys_Small_Parent, &Objects::level5_Keys_Small_Parent, &Objects::level6_Keys_Small_Parent, &Objects::level7_Keys_Small_Parent, &Objects::level8_Keys_Small_Parent, &Objects::level9_Keys_Small_Parent};
    static constexpr std::array<engine::Ref<engine::GameObject> Objects::*, 9> kKeysBigParent = {&Objects::level1_Keys_Big_Parent, &Objects::level2_Keys_Big_Parent, &Objects::level3_Keys_Big_Parent, &Objects::level4_Keys_Big_Parent, &Objects::level5_Keys_Big_Parent, &Objects::level6_Keys_Big_Parent, &Objects::level7_Keys_Big_Parent, &Objects::level8_Keys_Big_Parent, &Objects::level9_Keys_Big_Parent};
    static constexpr std::array<glm::vec3 Objects::*, 9> kStartPos = {&Objects::level1_StartPos, &Objects::level2_StartPos, &Objects::level3_StartPos, &Objects::level4_StartPos, &Objects::level5_StartPos, &Objects::level6_StartPos, &Objects::level7_StartPos, &Objects::level8_StartPos, &Objects::level9_StartPos};
    static constexpr std::array<glm::vec3 Objects::*, 9> kShowLevelRef = {&Objects::level1_ShowLevelRef, &Objects::level2_ShowLevelRef, &Objects::level3_ShowLevelRef, &Objects::level4_ShowLevelRef, &Objects::level5_ShowLevelRef, &Objects::level6_ShowLevelRef, &Objects::level7_ShowLevelRef, &Objects::level8_ShowLevelRef, &Objects::level9_ShowLevelRef};
    static constexpr std::array<engine::Ref<engine::GameObject> Objects::*, 9> kHintPowersParent = {&Objects::level1_HintPowers_Parent, &Objects::level2_HintPowers_Parent, &Objects::level3_HintPowers_Parent, &Objects::level4_HintPowers_Parent, &Objects::level5_HintPowers_Parent, &Objects::level6_HintPowers_Parent, &Objects::level7_HintPowers_Parent, &Objects::level8_HintPowers_Parent, &Objects::level9_HintPowers_Parent};
    static constexpr std::array<engine::Ref<engine::GameObject> Objects::*, 9> kTimePowersParent = {&Objects::level1_TimePowers_Parent, &Objects::level2_TimePowers_Parent, &Objects::level3_TimePowers_Parent, &Objects::level4_TimePowers_Parent, &Objects::level5_TimePowers_Parent, &Objects::level6_TimePowers_Parent, &Objects::level7_TimePowers_Parent, &Objects::level8_TimePowers_Parent, &Objects::level9_TimePowers_Parent};
    static constexpr std::array<engine::Ref<engine::GameObject> Objects::*, 9> kHealsParent = {&Objects::level1_Heals_Parent, &Objects::level2_Heals_Parent, &Objects::level3_Heals_Parent, &Objects::level4_Heals_Parent, &Objects::level5_Heals_Parent, &Objects::level6_Heals_Parent, &Objects::level7_Heals_Parent, &Objects::level8_Heals_Parent, &Objects::level9_Heals_Parent};
    static constexpr std::array<engine::Ref<engine::GameObject> Objects::*, 9> kcoinParent = {&Objects::level1_coin_Parent, &Objects::level2_coin_Parent, &Objects::level3_coin_Parent, &Objects::level4_coin_Parent, &Objects::level5_coin_Parent, &Objects::level6_coin_Parent, &Objects::level7_coin_Parent, &Objects::level8_coin_Parent, &Objects::level9_coin_Parent};
    static constexpr std::array<std::vector<engine::Ref<engine::GameObject>> Objects::*, 9> kHints = {&Objects::level1_Hints, &Objects::level2_Hints, &Objects::level3_Hints, &Objects::level4_Hints, &Objects::level5_Hints, &Objects::level6_Hints, &Objects::level7_Hints, &Objects::level8_Hints, &Objects::level9_Hints};
};

} // namespace game
