#pragma once
// The scene dump (--dump-scene): one JSON document of the active scene, for tests
// and tools.
//
//   { "scene": 1, "screen": [540, 960],
//     "objects": [ { "name": ..., "tag": ..., "layer": ..., "active": ...,
//                    "activeInHierarchy": ..., "position": [x, y, z],
//                    "components": ["RectTransform", "Text", ...],
//                    "screenRect": [x, y, w, h],   interface elements, pixels,
//                                                 top-left origin
//                    "interactable": true,        buttons, sliders, toggles
//                    "text": "...",               text labels, as written
//                    "fontPixels": 28,            text labels: font size on screen
//                    "materials": ["..."],        mesh renderers
//                    "children": [ ... ] } ] }
//
// Numbers are rounded to 1/100, so two runs with the same seed write the same text.

#include "engine/scene/world.hpp"

#include <string>

namespace engine {

// The objects of scene `sceneId` (and those kept across loads) with the active
// scene's build index and the current screen size.
std::string dumpSceneJson(const World& world, int sceneId);

} // namespace engine
