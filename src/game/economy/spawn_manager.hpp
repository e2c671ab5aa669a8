#pragma once
// Turns the stored choice of character and bird into scene objects: the equipped
// pair when a level scene starts, and one store preview at a time in the store.
//
// A character or bird is two indices: the model (a template in `char_Prefabs` /
// `bird_Prefabs`) and the mesh put on the model's skinned body (its first child),
// from `char_Meshes` / `bird_Meshes` (mesh library names).

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Text;
}

namespace game {

class SpawnManager : public engine::Behaviour {
public:
    std::vector<std::string> char_Meshes;
    std::vector<std::string> char_Prefabs;
    std::vector<std::string> bird_Meshes;
    std::vector<std::string> bird_Prefabs;
    // The preview model on show.
    engine::Ref<engine::GameObject> storeItem;
    // Where character and bird previews stand.
    engine::Ref<engine::GameObject> storeCharacterSpawnPos;
    engine::Ref<engine::GameObject> storeBirdSpawnPos;
    // Skill pictures: child 0 Ghost, 1 DoubleDash, 2 HealthDouble.
    engine::Ref<engine::GameObject> skillImagesParent;
    // The skill-number display and its label.
    engine::Ref<engine::GameObject> amount;
    engine::Ref<engine::Text> SkillAmountText;

    // Creates the equipped character and bird, except in the store scene.
    void awake() override;

    void SpawnCharacter();
    void SpawnBird();
    // Replaces the store preview: _name "Character", "Bird" or "Skill".
    void StoreSpawn(std::string _name, std::int32_t _prefab, std::int32_t _mesh,
                    std::string skillName, std::int32_t SkillAmount);
    // Shows only the skill picture with that index.
    void SkillActiveImage(std::int32_t activeImageNo);

private:
    // An instance of template list[index] with mesh meshes[meshIndex] on its body;
    // nullptr, with a warning naming the list, when either index has no entry.
    engine::GameObject* create(const std::vector<std::string>& prefabs, const char* prefabsName,
                               std::int32_t index, const std::vector<std::string>& meshes,
                               const char* meshesName, std::int32_t meshIndex);
};

// The build index of the store scene, where no level character is created.
inline constexpr int kStoreSceneIndex = 2;

} // namespace game
