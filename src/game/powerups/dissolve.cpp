/*
 * Raises a material value once per frame and hides the object when it reaches 1. Dissolving and
 * Dissolve_Res both ask part() which material to write, so a tag changed in between changes the
 * target.
 */
#include "game/powerups/dissolve.hpp"

#include "engine/render/render.hpp"

namespace game {

namespace {

constexpr float kStep = 0.006f;
// Below one frame: runs once per frame.
constexpr double kEveryFrame = 0.0001;

// Null for a missing object or one without a renderer; callers then skip the write.
engine::Material* ownMaterial(engine::GameObject* o) {
    auto* look = o ? o->getComponent<engine::Renderer>() : nullptr;
    return look ? &look->material() : nullptr;
}

} // namespace

Dissolve::Part Dissolve::part() const {
    const std::string& tag = gameObject().tag();
    if (tag == "AddHint" || tag == "AddTime") {
        return Part::ChildOne;
    }
    if (tag == "Key") {
        return Part::OwnMesh;
    }
    return Part::Nothing;
}

void Dissolve::StartDissolve() {
    invokeRepeating([this] { Dissolving(); }, 0.0, kEveryFrame);
}

void Dissolve::Dissolving() {
    // The step is per frame, not per second: 167 frames take about 2.8 s at 60 frames a second and
    // 5.6 s at 30.
    dissolve_value += kStep;
    engine::GameObject& o = gameObject();
    switch (part()) {
    case Part::ChildOne:
        if (engine::GameObject* first = o.child(0)) {
            first->setActive(false);
        }
        if (engine::Material* m = ownMaterial(o.child(1))) {
            m->setFloat("dissolve", dissolve_value);
        }
        break;
    case Part::OwnMesh:
        if (engine::Material* m = ownMaterial(&o)) {
            m->setFloat("Vector1_FEFF47F1", dissolve_value);
        }
        break;
    case Part::Nothing:
        break;
    }
    if (dissolve_value >= 1.0f) {
        cancelInvoke();
        o.setActive(false);
        // The material keeps its last value, so an object shown again looks dissolved until
        // Dissolve_Res runs, which writes this zero for hint and time pickups.
        dissolve_value = 0.0f;
    }
}

void Dissolve::Dissolve_Res() {
    engine::GameObject& o = gameObject();
    switch (part()) {
    case Part::ChildOne:
        if (engine::GameObject* first = o.child(0)) {
            first->setActive(true);
        }
        if (engine::Material* m = ownMaterial(o.child(1))) {
            m->setFloat("dissolve", dissolve_value);
        }
        break;
    case Part::OwnMesh:
        if (engine::Material* m = ownMaterial(&o)) {
            m->setFloat("Vector1_FEFF47F1", 0.0f);
        }
        break;
    case Part::Nothing:
        break;
    }
}

} // namespace game
