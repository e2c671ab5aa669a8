#pragma once
// Dissolves an object away: a material float rises by 0.006 a frame from 0 to 1
// (167 frames), noise-shaped holes with a glowing rim eating the surface, and the
// object is hidden at the end. What dissolves follows the object's tag:
//   "AddHint", "AddTime": child 1's own material, float "dissolve" (child 0 hidden);
//   "Key": the object's own material, float "Vector1_FEFF47F1";
//   anything else: nothing changes look, the object is only hidden at the end.
// Taking a pickup re-tags it "Untagged", so the level's pickups carry their
// dissolving look as a child of their own that keeps its tag (see the templates).

#include "engine/scene/world.hpp"

namespace game {

class Dissolve : public engine::Behaviour {
public:
    float dissolve_value = 0.0f; // 0 whole .. 1 gone

    // Begins the dissolve: one step every frame from now on.
    void StartDissolve();
    // One step.
    void Dissolving();
    // Gives back the look (not the object's visibility, and a running dissolve goes
    // on): hint and time pickups show child 0 and set "dissolve" to the current value
    // (0 after a completed dissolve); a key's float goes back to 0.
    void Dissolve_Res();

private:
    enum class Part { ChildOne, OwnMesh, Nothing };
    Part part() const;
};

} // namespace game
