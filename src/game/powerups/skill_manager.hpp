#pragma once
// The per-attempt skill flags of a level scene: Ghost running, double dash and the
// big health bar switched on for this attempt, and the dashes made since the last
// cooldown while double dash is on. The in-game screen sets them; the dash button
// and the level fly-over read and clear them.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>

namespace game {

class SkillManager : public engine::Behaviour {
public:
    // The scene's skill flags, filled at creation when empty.
    static engine::Ref<SkillManager> instance;

    // Ghost is running (walls on layer 13 let the character through).
    bool Ghost = false;
    // Double dash has been switched on for this attempt.
    bool doubleDash = false;
    // Dashes made since the last cooldown while double dash is on (0 or 1).
    std::int32_t countDoubleDash = 0;
    // The big health bar has been switched on for this attempt.
    bool healthBarBig = false;

    void awake() override;

    // The start of an attempt (the end of the level fly-over): every flag cleared,
    // and a Ghost still running from the last attempt ends as if its gauge had run
    // out (the body solid again, layers 2 and 13 colliding, the gauge stopped).
    void ResetSkills();
};

// Physics layer 2 holds the character, layer 13 the maze walls that Ghost (and the
// short grace after a new life) lets it pass.
inline constexpr int kCharacterLayer = 2;
inline constexpr int kGhostWallLayer = 13;

// Layers 2 and 13 stop colliding (passable) or collide again.
void setWallsPassable(bool passable);
// The character's body look: "GhostValue" of the shared material of the skinned
// mesh on the character's child 0, 0.7 (see-through) or 1 (solid).
void setGhostLook(bool seeThrough);

} // namespace game
