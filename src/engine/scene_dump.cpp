#include "engine/scene_dump.hpp"

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

using json = nlohmann::json;

// Hundredths are plenty for pixels and world units, and keep the text the same
// from run to run whatever the last bits of a float.
double rounded(float v) {
    const double r = std::round(static_cast<double>(v) * 100.0) / 100.0;
    return r == 0.0 ? 0.0 : r; // no "-0.0"
}

json screenRectJson(const GameObject& o, float screenHeight) {
    const ScreenRect r = ui::screenRectOf(o);
    const glm::vec2 size = r.size();
    return {rounded(r.min.x), rounded(screenHeight - r.max.y), rounded(size.x), rounded(size.y)};
}

// The smallest letters a label draws, in screen pixels (a <size=N> run may be
// smaller than the label's own size).
double fontPixels(const Text& text) {
    int smallest = text.fontSize;
    for (const ui::TextRun& run : ui::runsOf(text)) {
        if (!run.text.empty()) {
            smallest = std::min(smallest, run.size);
        }
    }
    return rounded(static_cast<float>(smallest) * ui::scaleFactorOf(text.gameObject()));
}

json dumpObject(const GameObject& o, float screenHeight) {
    json j;
    j["name"] = o.name();
    j["tag"] = o.tag();
    j["layer"] = layers::name(o.layer()).empty() ? json(o.layer()) : json(layers::name(o.layer()));
    j["active"] = o.activeSelf();
    j["activeInHierarchy"] = o.activeInHierarchy();
    const glm::vec3 p = o.position();
    j["position"] = {rounded(p.x), rounded(p.y), rounded(p.z)};
    json comps = json::array();
    for (const auto& c : o.components()) {
        comps.push_back(c->typeName());
    }
    j["components"] = comps;
    if (ui::canvasOf(o)) {
        j["screenRect"] = screenRectJson(o, screenHeight);
    }
    if (const Selectable* s = o.getComponent<Selectable>()) {
        // A picture switch that presses pass through is not something to press.
        j["interactable"] = s->interactable && s->takesPresses();
    }
    if (const Text* text = o.getComponent<Text>()) {
        j["text"] = text->text;
        j["fontPixels"] = fontPixels(*text);
    }
    json materials = json::array();
    for (const auto& c : o.components()) {
        if (const auto* r = dynamic_cast<const Renderer*>(c.get())) {
            materials.push_back(r->drawnMaterial()->name());
        }
    }
    if (!materials.empty()) {
        j["materials"] = materials;
    }
    json children = json::array();
    for (const GameObject* c : o.children()) {
        children.push_back(dumpObject(*c, screenHeight));
    }
    j["children"] = children;
    return j;
}

} // namespace

std::string dumpSceneJson(const World& world, int sceneId) {
    const glm::vec2 screen = input().screenSize();
    json objects = json::array();
    for (const GameObject* r : world.roots()) {
        if (r->scene() == sceneId || r->scene() == 0) {
            objects.push_back(dumpObject(*r, screen.y));
        }
    }
    json doc;
    Engine* engine = Engine::current();
    doc["scene"] = engine ? engine->scenes().activeSceneIndex() : -1;
    doc["screen"] = {static_cast<int>(screen.x), static_cast<int>(screen.y)};
    doc["objects"] = objects;
    return doc.dump(2) + "\n";
}

} // namespace engine
