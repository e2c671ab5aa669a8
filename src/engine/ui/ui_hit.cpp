// Draw order and hit testing of the interface (rules in ui.hpp).

#include "engine/ui/ui.hpp"

#include <algorithm>

namespace engine {

namespace ui {

namespace {

// Where a child stands among its siblings: a nested canvas that overrides the
// sorting by its sortOrder, every other child at 0.
int siblingOrder(const GameObject& child) {
    const Canvas* c = child.getComponent<Canvas>();
    return c && c->overrideSorting && c->isActiveAndEnabled() ? c->sortOrder : 0;
}

void collectGraphics(const GameObject& o, std::vector<Graphic*>& out) {
    if (!o.activeInHierarchy()) {
        return;
    }
    for (const auto& c : o.components()) {
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->isActiveAndEnabled()) {
            out.push_back(g);
        }
    }
    std::vector<const GameObject*> children(o.children().begin(), o.children().end());
    std::stable_sort(children.begin(), children.end(),
                     [](const GameObject* a, const GameObject* b) {
                         return siblingOrder(*a) < siblingOrder(*b);
                     });
    for (const GameObject* child : children) {
        collectGraphics(*child, out);
    }
}

void findRootCanvases(const GameObject& o, std::vector<const Canvas*>& out) {
    if (!o.activeInHierarchy()) {
        return;
    }
    if (const Canvas* c = o.getComponent<Canvas>()) {
        if (c->isActiveAndEnabled()) {
            out.push_back(c);
        }
        return; // canvases below draw as part of this one
    }
    for (const GameObject* child : o.children()) {
        findRootCanvases(*child, out);
    }
}

} // namespace

std::vector<Graphic*> graphicsInDrawOrder(const World& world) {
    std::vector<const Canvas*> canvases;
    for (const GameObject* r : world.roots()) {
        findRootCanvases(*r, canvases);
    }
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    std::vector<Graphic*> out;
    for (const Canvas* c : canvases) {
        collectGraphics(c->gameObject(), out);
    }
    return out;
}

namespace {

Graphic* topGraphicAt(const World& world, glm::vec2 screen, bool routedOnly) {
    const std::vector<Graphic*> all = graphicsInDrawOrder(world);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        Graphic* g = *it;
        if (!g->raycastTarget) {
            continue;
        }
        if (routedOnly) {
            const Canvas* canvas = canvasOf(g->gameObject());
            if (canvas && !canvas->pointerRouting) {
                continue;
            }
        }
        const Layout l = layoutOf(g->gameObject());
        const auto p = l.toScreen.inverse(screen);
        if (p && ScreenRect{l.localMin(), l.localMax()}.contains(*p)) {
            return g;
        }
    }
    return nullptr;
}

} // namespace

Graphic* graphicAt(const World& world, glm::vec2 screen) {
    return topGraphicAt(world, screen, false);
}

Graphic* routedGraphicAt(const World& world, glm::vec2 screen) {
    return topGraphicAt(world, screen, true);
}

GameObject* elementAt(glm::vec2 screen) {
    const World* w = World::current();
    if (!w) {
        return nullptr;
    }
    Graphic* g = graphicAt(*w, screen);
    return g ? &g->gameObject() : nullptr;
}

} // namespace ui

} // namespace engine
