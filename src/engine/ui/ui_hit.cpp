// Draw order and hit testing of the interface (rules in ui.hpp).

#include "engine/ui/ui.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace engine {

namespace ui {

namespace {

// Where a child stands among its siblings: a nested canvas that overrides the
// sorting by its sortOrder, every other child at 0.
int siblingOrder(const GameObject& child) {
    const Canvas* c = child.getComponent<Canvas>();
    return c && c->overrideSorting && c->isActiveAndEnabled() ? c->sortOrder : 0;
}

// Canvases the last walk met, with what decides their order: a change to any of
// them (or one marked for removal) means the kept order is stale.
struct SeenCanvas {
    const Canvas* canvas;
    int sortOrder;
    bool overrideSorting;
    bool removing;
    bool changed() const {
        return canvas->sortOrder != sortOrder || canvas->overrideSorting != overrideSorting ||
               canvas->pendingRemoval() != removing;
    }
};

void noteCanvas(const Canvas* c, std::vector<SeenCanvas>& seen) {
    seen.push_back(SeenCanvas{c, c->sortOrder, c->overrideSorting, c->pendingRemoval()});
}

void collectGraphics(const GameObject& o, std::vector<Graphic*>& out,
                     std::vector<SeenCanvas>& seen) {
    if (!o.activeInHierarchy()) {
        return;
    }
    bool sorted = false; // some child has a nested canvas that overrides the sorting
    for (const auto& c : o.components()) {
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->isActiveAndEnabled()) {
            out.push_back(g);
        }
    }
    for (const GameObject* child : o.children()) {
        if (const Canvas* c = child->getComponent<Canvas>()) {
            noteCanvas(c, seen);
            sorted = sorted || siblingOrder(*child) != 0;
        }
    }
    if (!sorted) {
        for (const GameObject* child : o.children()) {
            collectGraphics(*child, out, seen);
        }
        return;
    }
    std::vector<const GameObject*> children(o.children().begin(), o.children().end());
    std::stable_sort(children.begin(), children.end(),
                     [](const GameObject* a, const GameObject* b) {
                         return siblingOrder(*a) < siblingOrder(*b);
                     });
    for (const GameObject* child : children) {
        collectGraphics(*child, out, seen);
    }
}

void findRootCanvases(const GameObject& o, std::vector<const Canvas*>& out,
                      std::vector<SeenCanvas>& seen) {
    if (!o.activeInHierarchy()) {
        return;
    }
    if (const Canvas* c = o.getComponent<Canvas>()) {
        noteCanvas(c, seen);
        if (c->isActiveAndEnabled()) {
            out.push_back(c);
        }
        return; // canvases below draw as part of this one
    }
    for (const GameObject* child : o.children()) {
        findRootCanvases(*child, out, seen);
    }
}

struct KeptOrder {
    const World* world = nullptr;
    std::uint32_t serial = 0;
    std::uint64_t version = 0;
    bool built = false;
    std::vector<SeenCanvas> canvases;
    std::vector<Graphic*> graphics;
};

// Bumped by every canvas and graphic change the components are told of.
std::atomic<std::uint64_t> interfaceVersion{1};

KeptOrder& keptOrder() {
    static KeptOrder kept;
    return kept;
}

} // namespace

void interfaceChanged() {
    interfaceVersion.fetch_add(1, std::memory_order_relaxed);
}

const std::vector<Graphic*>& drawOrder(const World& world) {
    KeptOrder& k = keptOrder();
    const std::uint64_t version = interfaceVersion.load(std::memory_order_relaxed);
    bool fresh = k.built && k.world == &world && k.serial == world.serial() && k.version == version;
    for (std::size_t i = 0; fresh && i < k.canvases.size(); ++i) {
        fresh = !k.canvases[i].changed();
    }
    if (fresh) {
        return k.graphics;
    }
    k.world = &world;
    k.serial = world.serial();
    k.version = version;
    k.built = true;
    k.canvases.clear();
    k.graphics.clear();
    std::vector<const Canvas*> roots;
    for (const GameObject* r : world.roots()) {
        findRootCanvases(*r, roots, k.canvases);
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    for (const Canvas* c : roots) {
        collectGraphics(c->gameObject(), k.graphics, k.canvases);
    }
    return k.graphics;
}

std::vector<Graphic*> graphicsInDrawOrder(const World& world) {
    return drawOrder(world);
}

namespace {

// What places one level's rectangle in its parent's: the rectangle's fields and the
// object's own turn and scale, as bits (a -0 lays out otherwise than a +0).
struct PlacedBy {
    std::array<float, 16> v{};
    static PlacedBy of(const GameObject& o, const RectTransform& r) {
        const glm::quat& q = o.localRotation();
        const glm::vec3& s = o.localScale();
        return {{r.anchorMin.x, r.anchorMin.y, r.anchorMax.x, r.anchorMax.y, r.pivot.x, r.pivot.y,
                 r.anchoredPosition.x, r.anchoredPosition.y, r.sizeDelta.x, r.sizeDelta.y, q.x, q.y,
                 q.z, q.w, s.x, s.y}};
    }
    bool operator==(const PlacedBy& o) const {
        return std::memcmp(v.data(), o.v.data(), sizeof(float) * v.size()) == 0;
    }
};

bool sameBits(const Layout& a, const Layout& b) {
    const auto same = [](const auto& x, const auto& y) {
        return std::memcmp(&x, &y, sizeof(x)) == 0;
    };
    return same(a.toScreen.m, b.toScreen.m) && same(a.toScreen.t, b.toScreen.t) &&
           same(a.size, b.size) && same(a.pivot, b.pivot) && a.canvas == b.canvas;
}

// What a hit test needs of a graphic's object and its ancestors: which rectangle
// places each level and where the placement starts (the root canvas, or the screen
// outside any). Kept while the hierarchy and the interface stand as they were, so a
// finger moving over the interface costs no component searches; the values that
// place the rectangles (anchors, sizes, turns, the screen) are read afresh on each
// test, and a level is laid out again only when they or its parent's layout differ
// from the last time, so one test's answer is the same as a walk from scratch.
struct HitNode {
    const GameObject* object = nullptr;
    const RectTransform* rect = nullptr; // null: placed as its parent
    int parent = -1;                     // -1: the placement starts here
    const Canvas* base = nullptr;        // where it starts: the canvas (null: the screen)
    const Canvas* top = nullptr;         // the root canvas over the object (canvasOf)
    std::uint64_t test = 0;              // the test `layout` was last checked in
    std::uint64_t madeIn = 0;            // the test `layout` was last worked out in (0: never)
    std::uint64_t parentMadeIn = 0;      // the parent's `madeIn` that `layout` was made from
    PlacedBy placedBy;
    Layout layout;
};

struct HitNodes {
    const World* world = nullptr;
    std::uint32_t serial = 0;
    std::uint64_t interface = 0;
    std::uint64_t structure = 0;
    std::uint64_t test = 0;
    std::vector<HitNode> nodes;
    std::unordered_map<const GameObject*, int> of;

    // Starts a test: drops the nodes when something they were found from changed.
    void begin(const World& w) {
        const std::uint64_t version = interfaceVersion.load(std::memory_order_relaxed);
        if (world != &w || serial != w.serial() || interface != version ||
            structure != w.structureVersion()) {
            world = &w;
            serial = w.serial();
            interface = version;
            structure = w.structureVersion();
            nodes.clear();
            of.clear();
        }
        ++test;
    }

    // The node of `o`, found as layoutOf walks: a canvas with none above starts the
    // placement, so does a root; every other level is placed in its parent's.
    int nodeOf(const GameObject& o) {
        if (auto it = of.find(&o); it != of.end()) {
            return it->second;
        }
        const GameObject* parent = o.parent();
        const int up = parent ? nodeOf(*parent) : -1;
        const Canvas* above = up >= 0 ? nodes[static_cast<std::size_t>(up)].top : nullptr;
        const Canvas* own = o.getComponent<Canvas>();
        HitNode n;
        n.object = &o;
        n.top = above ? above : own;
        if ((own && !above) || !parent) {
            n.base = own;
        } else {
            n.parent = up;
            n.rect = o.getComponent<RectTransform>();
        }
        const int at = static_cast<int>(nodes.size());
        nodes.push_back(n);
        of.emplace(&o, at);
        return at;
    }

    const Layout& layoutAt(int at) {
        HitNode& n = nodes[static_cast<std::size_t>(at)];
        if (n.test == test) {
            return n.layout;
        }
        n.test = test;
        if (n.parent < 0) {
            const Layout l = screenLayout(n.base);
            if (n.madeIn == 0 || !sameBits(l, n.layout)) {
                n.layout = l;
                n.madeIn = test;
            }
            return n.layout;
        }
        const Layout& p = layoutAt(n.parent);
        const std::uint64_t parentMadeIn = nodes[static_cast<std::size_t>(n.parent)].madeIn;
        bool same = n.madeIn != 0 && n.parentMadeIn == parentMadeIn;
        if (n.rect) {
            const PlacedBy placedBy = PlacedBy::of(*n.object, *n.rect);
            same = same && placedBy == n.placedBy;
            if (!same) {
                n.layout = layoutIn(p, *n.object, *n.rect);
                n.placedBy = placedBy;
            }
        } else if (!same) {
            n.layout = p;
        }
        if (!same) {
            n.madeIn = test;
            n.parentMadeIn = parentMadeIn;
        }
        return n.layout;
    }
};

HitNodes& hitNodes() {
    static HitNodes nodes;
    return nodes;
}

Graphic* topGraphicAt(const World& world, glm::vec2 screen, bool routedOnly) {
    const std::vector<Graphic*>& all = drawOrder(world);
    HitNodes& h = hitNodes();
    h.begin(world);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        Graphic* g = *it;
        if (!g->raycastTarget) {
            continue;
        }
        const int at = h.nodeOf(g->gameObject());
        if (routedOnly) {
            const Canvas* canvas = h.nodes[static_cast<std::size_t>(at)].top;
            if (canvas && !canvas->pointerRouting) {
                continue;
            }
        }
        const Layout& l = h.layoutAt(at);
        const auto p = l.toScreen.inverse(screen);
        if (p && ScreenRect{l.localMin(), l.localMax()}.contains(*p)) {
            return g;
        }
    }
    return nullptr;
}

} // namespace

Layout keptLayoutOf(const GameObject& object) {
    HitNodes& h = hitNodes();
    h.begin(object.world());
    return h.layoutAt(h.nodeOf(object));
}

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
