#pragma once

namespace engine {
// Registers the engine's own components (colliders, bodies, renderers, cameras,
// lights, interface elements, animators, audio sources) with the type registry.
// Safe to call more than once.
void registerEngineTypes();
} // namespace engine
