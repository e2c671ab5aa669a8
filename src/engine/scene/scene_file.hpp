#pragma once
// Scene and template files: versioned JSON under assets/ describing objects, their
// children, their components with field values, and references between objects.
//
//   {
//     "format": "mazewing-scene", "version": 1,
//     "objects": [
//       { "name": "Holder", "id": "holder", "tag": "Untagged", "layer": "Default",
//         "active": true, "position": [0, 0, 0], "rotation": [0, 180, 0],
//         "scale": [1, 1, 1],
//         "components": [ { "type": "Timer", "enabled": true,
//                           "fields": { "_Time": 300, "timer_Text": "#timerText" } } ],
//         "children": [ ... ] },
//       { "name": "Coin (1)", "template": "coin", "position": [3, 0, 4] }
//     ]
//   }
//
// A template file ("format": "mazewing-template") holds one object under "object".
// An object with "template" is a copy of that template; its own name, tag, layer,
// active flag and transform replace the template's, its "components" entries merge
// fields into the template's components of the same type (or add new ones), and its
// "children" are added after the template's.
//
// A scene's own object may instead be read from a part file beside the scene:
// {"file": "levels-3-27.json"} (a plain file name, in the template format). The
// scene's part files are parsed and checked side by side on the job system, so a
// large scene split into parts loads in a fraction of the time; references stay
// within their own file.
//
// References are "#id": an object with that "id" in the same file. A reference to a
// component names the object; the object's first component of the field's type is
// taken. Paths below an id ("#canvas/Panel/Label") follow child names.
//
// A file is parsed and checked completely before anything is built: syntax, format
// and version, unknown component types and fields, wrong value types, dangling
// references and missing templates all stop the load with one message naming the
// file, the object path and the field.

#include "engine/scene/world.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct SceneDesc; // parsed and checked, immutable; safe to share between threads

struct SceneParseResult {
    std::shared_ptr<const SceneDesc> scene;
    std::string error; // empty on success
};

// Parses a scene file. Safe to call from a worker thread once every type is
// registered. `progress`, when given, is raised from 0 towards 1 as it goes.
SceneParseResult parseSceneFile(const std::filesystem::path& file, float* progress = nullptr);
SceneParseResult parseSceneText(const std::string& text, const std::string& fileName);

// Builds the scene's objects into the world under scene id `scene`; their
// behaviours wake (creation call-backs) in file order once everything is built.
// Returns the new roots.
std::vector<GameObject*> instantiateScene(World& world, const SceneDesc& scene, int sceneId);

// Creates an object from assets/templates/<name>.json under `parent` (or as a root
// of the active scene). nullptr, with a logged error, when the template is broken.
GameObject* instantiateTemplate(World& world, const std::string& name,
                                GameObject* parent = nullptr);
// Checks a template without building it; the error, or empty.
std::string checkTemplate(const std::string& name);
// Forget cached templates (tests that write their own).
void clearTemplateCache();


} // namespace engine
