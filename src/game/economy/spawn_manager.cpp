/*
 * Builds character and bird models from a template index and a mesh index. In level scenes awake
 * reads the indices from the stored preferences and hands the finished objects to the Objects hub;
 * in the store, StoreSpawn receives them as arguments and keeps the model in storeItem until the
 * next call. Both paths go through create, which returns nullptr on a bad index, so each caller
 * checks before placing the object.
 */
#include "game/economy/spawn_manager.hpp"

#include "engine/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/render/render.hpp"
#include "engine/scene/scene_file.hpp"
#include "engine/ui/ui.hpp"
#include "game/level/objects.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <string>

namespace game {

namespace {

// Without a current engine the result is -1, which differs from the store's index, so awake then
// spawns as in a level.
int activeBuildIndex() {
    engine::Engine* e = engine::Engine::current();
    return e ? e->scenes().activeSceneIndex() : -1;
}

} // namespace

void SpawnManager::awake() {
    if (activeBuildIndex() == kStoreSceneIndex) {
        return;
    }
    SpawnCharacter();
    SpawnBird();
}

engine::GameObject* SpawnManager::create(const std::vector<std::string>& prefabs,
                                         const char* prefabsName, std::int32_t index,
                                         const std::vector<std::string>& meshes,
                                         const char* meshesName, std::int32_t meshIndex) {
    const std::string where = "SpawnManager on '" + gameObject().name() + "': ";
    // Both indices are checked before anything is instantiated, so a bad mesh index leaves no
    // half-finished object in the world. A list of three entries accepts 0 to 2.
    if (index < 0 || static_cast<std::size_t>(index) >= prefabs.size()) {
        engine::log::warning(where + prefabsName + " has no entry " + std::to_string(index) + " (" +
                             std::to_string(prefabs.size()) + " entries)");
        return nullptr;
    }
    if (meshIndex < 0 || static_cast<std::size_t>(meshIndex) >= meshes.size()) {
        engine::log::warning(where + meshesName + " has no entry " + std::to_string(meshIndex) +
                             " (" + std::to_string(meshes.size()) + " entries)");
        return nullptr;
    }
    engine::GameObject* made =
        engine::instantiateTemplate(world(), prefabs[static_cast<std::size_t>(index)]);
    if (!made) {
        return nullptr; // the template's fault is logged by the loader
    }
    // The mesh goes on the first child, so a template must keep its skinned body there. Otherwise
    // a warning is logged and the model is still returned, with the mesh choice not applied.
    engine::GameObject* body = made->child(0);
    auto* skin = body ? body->getComponent<engine::SkinnedMeshRenderer>() : nullptr;
    if (skin) {
        skin->setMesh(meshes[static_cast<std::size_t>(meshIndex)]);
    } else {
        engine::log::warning(where + "template '" + prefabs[static_cast<std::size_t>(index)] +
                             "' has no skinned body as its first child");
    }
    return made;
}

void SpawnManager::SpawnCharacter() {
    const std::int32_t prefab =
        SecurePrefs::GetInt(keys::CurrentCharacterPrefab, keys::CurrentCharacterPrefabDefault);
    const std::int32_t mesh =
        SecurePrefs::GetInt(keys::CurrentCharacterMesh, keys::CurrentCharacterMeshDefault);
    engine::GameObject* character =
        create(char_Prefabs, "char_Prefabs", prefab, char_Meshes, "char_Meshes", mesh);
    if (!character) {
        return;
    }
    character->setPosition({0.0f, 0.0f, 0.0f});
    // glm's constructor takes w first, so this is the identity: no rotation.
    character->setRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // The hub is optional. If it isn't set when this runs, the character still exists but the hub
    // is not told of it here.
    if (Objects* hub = Objects::instance.get()) {
        hub->_character = character;
    }
}

void SpawnManager::SpawnBird() {
    const std::int32_t prefab =
        SecurePrefs::GetInt(keys::CurrentBirdPrefab, keys::CurrentBirdPrefabDefault);
    const std::int32_t mesh =
        SecurePrefs::GetInt(keys::CurrentBirdMesh, keys::CurrentBirdMeshDefault);
    engine::GameObject* bird =
        create(bird_Prefabs, "bird_Prefabs", prefab, bird_Meshes, "bird_Meshes", mesh);
    // On failure the hub's _bird keeps whatever it held before.
    if (!bird) {
        return;
    }
    bird->setPosition({0.0f, 0.0f, 0.0f});
    bird->setRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (Objects* hub = Objects::instance.get()) {
        hub->_bird = bird;
    }
}

void SpawnManager::StoreSpawn(std::string _name, std::int32_t _prefab, std::int32_t _mesh,
                              std::string skillName, std::int32_t SkillAmount) {
    // The old model goes before the new name is looked at, so an unknown name or a failed create
    // leaves no model on show.
    if (engine::GameObject* old = storeItem.get()) {
        world().remove(*old);
        storeItem.reset();
        if (engine::GameObject* number = amount.get()) {
            number->setActive(false);
        }
    }
    if (_name == "Character") {
        engine::GameObject* preview =
            create(char_Prefabs, "char_Prefabs", _prefab, char_Meshes, "char_Meshes", _mesh);
        if (preview) {
            // Without a spawn point the preview stays where its template placed it.
            if (const engine::GameObject* spot = storeCharacterSpawnPos.get()) {
                preview->setPosition(spot->position());
            }
            // Half a turn about the vertical axis plus a 15 degree tilt; birds get the half turn
            // alone.
            preview->setRotation(engine::quatFromEuler({15.0f, 180.0f, 0.0f}));
            // Remembering the model is what lets the next call remove it.
            storeItem = preview;
        }
    } else if (_name == "Bird") {
        engine::GameObject* preview =
            create(bird_Prefabs, "bird_Prefabs", _prefab, bird_Meshes, "bird_Meshes", _mesh);
        if (preview) {
            if (const engine::GameObject* spot = storeBirdSpawnPos.get()) {
                preview->setPosition(spot->position());
            }
            preview->setRotation(engine::quatFromEuler({0.0f, 180.0f, 0.0f}));
            storeItem = preview;
        }
    } else if (_name == "Skill") {
        // A skill has pictures and a number but no model: storeItem stays empty, and the prefab
        // and mesh arguments go unused.
        if (engine::GameObject* number = amount.get()) {
            number->setActive(true);
        }
        // The numbers are child positions under skillImagesParent, so reordering those children
        // changes which picture appears. An unknown skill name leaves the pictures as they were,
        // while the number is still updated.
        if (skillName == "Ghost") {
            SkillActiveImage(0);
        } else if (skillName == "DoubleDash") {
            SkillActiveImage(1);
        } else if (skillName == "HealthDouble") {
            SkillActiveImage(2);
        }
        if (engine::Text* label = SkillAmountText.get()) {
            label->text = std::to_string(SkillAmount);
        }
    }
}

void SpawnManager::SkillActiveImage(std::int32_t activeImageNo) {
    if (engine::GameObject* parent = skillImagesParent.get()) {
        for (std::size_t i = 0; i < parent->childCount(); ++i) {
            // Index 1 switches child 1 on and the others off; an index matching no child, such as
            // -1, hides them all.
            parent->child(i)->setActive(static_cast<std::int32_t>(i) == activeImageNo);
        }
    }
}

} // namespace game
