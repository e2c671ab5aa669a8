#pragma once
// The character's health on the small (three hits) or big (six hits) bar, the
// white lag bar behind it, heals, the red tint, and death: ragdoll and, a second
// later, the lose menu.

#include "engine/core/color.hpp"
#include "engine/scene/ref.hpp"
#include "engine/scene/task.hpp"
#include "engine/scene/world.hpp"

#include <string>

namespace engine {
class Image;
class CapsuleCollider;
class SphereCollider;
class BoxCollider;
} // namespace engine

namespace game {

class CharController;

class CharHealth : public engine::Behaviour {
public:
    static engine::Ref<CharHealth> instance;

    engine::Ref<CharController> charControl;
    engine::Ref<engine::GameObject> smallBar;
    engine::Ref<engine::GameObject> bigBar;
    engine::Ref<engine::Image> healthImage; // the active bar's child 3
    engine::Ref<engine::Image> whiteImage;  // the active bar's child 2
    float health = 1.0f;
    float whiteBar = 0.0f;
    engine::Color costume_R = engine::Color::black();

    void awake() override;
    void start() override;

    // "Damage" or "TookHeal"; any other text does nothing.
    void Set_Health(std::string state);
    // "Small" or "Big"; any other text does nothing.
    void GetImages(std::string whichOne);
    void Reset_Health();
    void char_costumColorReset();
    void WhiteBar_Damage();
    void Heal();
    engine::Task LoseMenuOn();

private:
    void tint(const engine::Color& c);
};

class CharRagdoll : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::CapsuleCollider>> _capsuleColliders;
    std::vector<engine::Ref<engine::SphereCollider>> _sphereColliders;
    std::vector<engine::Ref<engine::BoxCollider>> _boxColliders;

    void RagdollActived();
    void RagdollDisabled();
};

} // namespace game
