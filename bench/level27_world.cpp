#include "level27_world.hpp"

#include "app/autoplay.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/physics/physics.hpp"
#include "game/startup.hpp"

#include <map>
#include <memory>
#include <stdexcept>

namespace bench {

namespace {

engine::EngineOptions headlessMemory() {
    engine::EngineOptions o;
    o.headless = true;
    o.memoryPrefs = true;
    o.seed = 1;
    return o;
}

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
                w_.nodes[static_cast<std::size_t>(at)].shapes.push_back(s);
                if (s.kind == ShapeDesc::Kind::Mover) {
                    addMoving(at);
                }
                auto* rb = o.getComponent<engine::Rigidbody>();
                if (rb && rb->isActiveAndEnabled() &&
                    !w_.nodes[static_cast<std::size_t>(at)].body) {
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

    std::vector<Pose> poses() const {
        std::vector<Pose> out;
        out.reserve(w_.moving.size());
        for (int m : w_.moving) {
            // An object gone stays where it was last seen.
            if (const engine::GameObject* o = objects_[static_cast<std::size_t>(m)].get()) {
                out.push_back({o->position(), o->rotation()});
            } else {
                const NodeDesc& n = w_.nodes[static_cast<std::size_t>(m)];
                out.push_back({n.position, n.rotation});
            }
        }
        return out;
    }

private:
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
};

// Writes down the moving nodes' poses after every physics step (it joins the frame
// after the physics world, so it sees each step's outcome).
class Recorder : public engine::Service {
public:
    Recorder(const Taker& taker, LevelWorld& w) : taker_(taker), w_(w) {}
    void physicsStep(engine::World&, float) override { w_.path.push_back(taker_.poses()); }

private:
    const Taker& taker_;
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
    eng.addService(&recorder);
    while (bot.frame()) {
    }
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
    auto& slot = taken[level];
    if (!slot) {
        slot = std::make_unique<LevelWorld>(take(level));
    }
    return *slot;
}

glm::vec3 pathVelocity(const LevelWorld& w, std::size_t step, std::size_t movingIndex) {
    if (step == 0) {
        return glm::vec3(0.0f);
    }
    return (w.path[step][movingIndex].position - w.path[step - 1][movingIndex].position) / w.step;
}

} // namespace bench
