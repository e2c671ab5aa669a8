/*
 * Plays a level with the bot on a headless engine and turns what its physics held and did into
 * plain data. On the first request for a level, take lets the bot run one frame, then has Taker
 * copy the live colliders and their ancestors into nodes. After that a Recorder asks the same
 * Taker for changed poses at each physics step. Both write into one LevelWorld by reference, so
 * node numbers in the path index its node list.
 */
#include "level27_world.hpp"
#include "headless_engine.hpp"

#include "app/autoplay.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/physics/physics.hpp"
#include "game/startup.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace bench {

namespace {

// Tries the concrete types in turn and fills in the fields the matching one has; the rest keep
// ShapeDesc's defaults, so a sphere's height still reads 2. A collider of none of these types
// comes out as the default unit box.
ShapeDesc shapeOf(const engine::Collider& c) {
    ShapeDesc s;
    s.trigger = c.isTrigger;
    s.friction = c.friction;
    s.bounciness = c.bounciness;
    if (const auto* b = dynamic_cast<const engine::BoxCollider*>(&c)) {
        s.kind = ShapeDesc::Kind::Box;
        s.center = b->center;
        s.size = b->size;
    } else if (const auto* sp = dynamic_cast<const engine::SphereCollider*>(&c)) {
        s.kind = ShapeDesc::Kind::Sphere;
        s.center = sp->center;
        s.radius = sp->radius;
    } else if (const auto* cap = dynamic_cast<const engine::CapsuleCollider*>(&c)) {
        s.kind = ShapeDesc::Kind::Capsule;
        s.center = cap->center;
        s.radius = cap->radius;
        s.height = cap->height;
        s.direction = cap->direction;
    } else if (const auto* m = dynamic_cast<const engine::MeshCollider*>(&c)) {
        s.kind = ShapeDesc::Kind::Mesh;
        s.mesh = m->mesh;
        s.convex = m->convex;
    } else if (const auto* mv = dynamic_cast<const engine::CharacterMover*>(&c)) {
        s.kind = ShapeDesc::Kind::Mover;
        s.center = mv->center;
        s.radius = mv->radius;
        s.height = mv->height;
    }
    return s;
}

// The nodes of every live collider and their ancestors.
class Taker {
public:
    explicit Taker(LevelWorld& w) : w_(w) {}

    int node(engine::GameObject& o) {
        if (auto it = index_.find(&o); it != index_.end()) {
            return it->second;
        }
        // Entering the parent first keeps parents before children. On an empty list, a collider
        // two levels under a root gives the root 0, the object between 1 and its own object 2; a
        // later collider under that root finds 0 in index_.
        const int parent = o.parent() ? node(*o.parent()) : -1;
        NodeDesc n;
        n.parent = parent;
        n.name = o.name();
        n.layer = o.layer();
        n.localPosition = o.localPosition();
        n.localRotation = o.localRotation();
        n.localScale = o.localScale();
        n.position = o.position();
        n.rotation = o.rotation();
        n.lossyScale = o.lossyScale();
        const int at = static_cast<int>(w_.nodes.size());
        w_.nodes.push_back(std::move(n));
        objects_.emplace_back(&o);
        index_[&o] = at;
        return at;
    }

    void take(engine::World& world) {
        for (engine::GameObject* root : world.roots()) {
            std::vector<engine::Collider*> colliders;
            root->getComponentsInChildren<engine::Collider>(colliders);
            for (engine::Collider* c : colliders) {
                if (!c->isActiveAndEnabled()) {
                    continue;
                }
                engine::GameObject& o = c->gameObject();
                const int at = node(o);
                ShapeDesc s = shapeOf(*c);
                // Looked up by index each time, because node() can grow the vector and move its
                // elements. Two colliders on one object share a node and give it two shapes.
                w_.nodes[static_cast<std::size_t>(at)].shapes.push_back(s);
                if (s.kind == ShapeDesc::Kind::Mover) {
                    addMoving(at);
                }
                auto* rb = o.getComponent<engine::Rigidbody>();
                // An object with several colliders comes by here once for each; its body is copied
                // the first time only.
                if (rb && rb->isActiveAndEnabled() &&
                    !w_.nodes[static_cast<std::size_t>(at)].body) {
                    // Filled by position, so the order must follow BodyDesc's fields; swapping two
                    // neighbouring flags would still compile.
                    w_.nodes[static_cast<std::size_t>(at)].body = BodyDesc{rb->mass,
                                                                           rb->isKinematic,
                                                                           rb->useGravity,
                                                                           rb->drag,
                                                                           rb->angularDrag,
                                                                           rb->freezeRotationX,
                                                                           rb->freezeRotationY,
                                                                           rb->freezeRotationZ,
                                                                           rb->continuous,
                                                                           rb->sleepThreshold};
                    addMoving(at);
                }
            }
        }
        for (const NodeDesc& n : w_.nodes) {
            w_.bodies += n.body ? 1 : 0;
            for (const ShapeDesc& s : n.shapes) {
                // A trigger counts as a trigger whatever its shape: a trigger box raises triggers,
                // not boxes. Solid capsules and movers are in no count.
                if (s.trigger) {
                    ++w_.triggers;
                } else if (s.kind == ShapeDesc::Kind::Box) {
                    ++w_.boxes;
                } else if (s.kind == ShapeDesc::Kind::Sphere) {
                    ++w_.spheres;
                } else if (s.kind == ShapeDesc::Kind::Mesh) {
                    ++w_.meshes;
                }
            }
        }
    }

    // The nodes with colliders that moved since the last call (bodies and movers
    // always).
    std::vector<NodePose> moves() {
        std::vector<NodePose> out;
        last_.resize(w_.nodes.size());
        for (std::size_t i = 0; i < w_.nodes.size(); ++i) {
            const NodeDesc& n = w_.nodes[i];
            if (n.shapes.empty()) {
                continue;
            }
            // An object gone stays where it was last seen.
            const engine::GameObject* o = objects_[i].get();
            const Pose now = o ? Pose{o->position(), o->rotation()} : Pose{n.position, n.rotation};
            const bool body = std::find(w_.moving.begin(), w_.moving.end(), static_cast<int>(i)) !=
                              w_.moving.end();
            // On the first call the pose to compare with is the one taken with the node. The
            // comparison is exact, so a pickup that only turns is written; a node left out of a
            // step still has its previous pose.
            const Pose was = last_[i] ? *last_[i] : Pose{n.position, n.rotation};
            if (body || now.position != was.position || now.rotation != was.rotation) {
                out.push_back({static_cast<int>(i), now});
            }
            last_[i] = now;
        }
        return out;
    }

private:
    // Keeps the list free of duplicates: a node 4 with both a mover and a body is added twice but
    // listed once.
    void addMoving(int at) {
        for (int m : w_.moving) {
            if (m == at) {
                return;
            }
        }
        w_.moving.push_back(at);
    }

    LevelWorld& w_;
    std::map<const engine::GameObject*, int> index_;
    std::vector<engine::Ref<engine::GameObject>> objects_;
    std::vector<std::optional<Pose>> last_;
};

// Writes down the moving nodes' poses after every physics step (it joins the frame
// after the physics world, so it sees each step's outcome).
class Recorder : public engine::Service {
public:
    Recorder(Taker& taker, LevelWorld& w) : taker_(taker), w_(w) {}
    // Pushes a list even when nothing moved, so path[i] belongs to recorded step i.
    void physicsStep(engine::World&, float) override { w_.path.push_back(taker_.moves()); }

private:
    Taker& taker_;
    LevelWorld& w_;
};

LevelWorld take(int level) {
    engine::log::setEcho(false);
    game::startUp();
    LevelWorld w;
    engine::Engine eng(headlessMemory());
    std::string error;
    if (!eng.scenes().loadBuildList(error)) {
        throw std::runtime_error(error);
    }
    app::LevelBot bot(eng, level);
    // The first frame shows the level and puts the character at its start.
    if (!bot.frame()) {
        throw std::runtime_error("the bot could not start level " + std::to_string(level));
    }
    w.step = eng.world().time().fixedDeltaTime;
    const engine::PhysicsWorld* physics = engine::PhysicsWorld::of(eng.world());
    for (int layer = 0; layer < 32; ++layer) {
        w.collisionMasks[static_cast<std::size_t>(layer)] = physics->collisionMask(layer);
    }
    Taker taker(w);
    taker.take(eng.world());
    Recorder recorder(taker, w);
    // Physics steps run in the bot's first frame come before this and are not in the path, which
    // starts from the poses just taken.
    eng.addService(&recorder);
    while (bot.frame()) {
    }
    // The recorder is a local that is destroyed before the engine, so the world must let go of its
    // pointer first.
    eng.world().removeService(&recorder);
    bot.result();
    if (w.path.empty()) {
        throw std::runtime_error("no physics steps recorded");
    }
    return w;
}

} // namespace

const LevelWorld& levelWorld(int level) {
    static std::map<int, std::unique_ptr<LevelWorld>> taken;
    // Makes an empty slot for a new level. If take throws, the slot stays empty and the next call
    // plays the level again; once filled, the LevelWorld keeps its address, so returned references
    // stay valid.
    auto& slot = taken[level];
    if (!slot) {
        slot = std::make_unique<LevelWorld>(take(level));
    }
    return *slot;
}

} // namespace bench
