#pragma once

namespace engine {
class Registry;
}

namespace game {
// The title and home scenes' behaviours: title, level pages and presses, tutorial,
// home buttons, settings panel and quality.
void registerHomeTypes(engine::Registry& r);
} // namespace game
