// Level 27 side by side: a whole headless frame with the bot playing, our physics
// step alone, and the same world stepped straight on Bullet (bare_bullet_level.cpp)
// with the same walls, triggers, kinematic balls and the character's recorded path.
// The ratios of the first two to the third are what the engine adds.

#include "app/autoplay.hpp"
#include "bare_bullet_level.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/engine.hpp"
#include "engine/physics/physics.hpp"
#include "game/startup.hpp"
#include "level27_world.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

// Shared by the bot and both physics benchmarks, so that their costs refer to the same level.
constexpr int kLevel = 27;

// One headless frame of level 27 while the bot plays it (fly-over, shop, the run,
// the door), a new attempt whenever one ends.
void BM_Level27HeadlessFrame(benchmark::State& state) {
    engine::log::setEcho(false);
    game::startUp();
    engine::EngineOptions o;
    o.headless = true;
    o.memoryPrefs = true;
    o.seed = 1;
    engine::Engine eng(o);
    std::string error;
    if (!eng.scenes().loadBuildList(error)) {
        state.SkipWithError("no build list");
        return;
    }
    auto bot = std::make_unique<app::LevelBot>(eng, kLevel);
    std::int64_t attempts = 1;
    for (auto _ : state) {
        // A false return ends the attempt. Replacing the bot happens with the clock paused, so the
        // set-up in its constructor is not counted as frame time. The old bot is reset first,
        // because plain assignment would construct the new one while the old one still exists on
        // the same engine.
        if (!bot->frame()) {
            state.PauseTiming();
            bot->result();
            bot.reset();
            bot = std::make_unique<app::LevelBot>(eng, kLevel);
            ++attempts;
            state.ResumeTiming();
        }
    }
    // Starts at 1 for the first bot, so an attempt still running when the loop ends is counted
    // too.
    state.counters["attempts"] = static_cast<double>(attempts);
    state.counters["objects"] = static_cast<double>(eng.world().objectCount());
}
BENCHMARK(BM_Level27HeadlessFrame)->Unit(benchmark::kMicrosecond);

// Level 27's colliders and bodies in our engine, on objects nested as in the scene
// but with no behaviours: what the physics step itself costs.
struct OurLevel {
    engine::World world;
    // Built from `world`, so it has to be declared after it.
    engine::PhysicsWorld physics{world, engine::paths::assets() / "physics.json"};
    std::vector<engine::GameObject*> objects; // per node
    std::vector<engine::Rigidbody*> dynamic;  // per node; null unless a dynamic body
    std::vector<bench::Pose> last;            // per node: where the path had it last
    std::size_t next = 0;

    // Creates the objects in node order, which requires a parent to come before its children in
    // the list, since the parent is looked up among the objects made so far. The vectors filled
    // here are all indexed by node number, as the recorded path refers to nodes that way.
    explicit OurLevel(const bench::LevelWorld& w) {
        using Kind = bench::ShapeDesc::Kind;
        std::vector<engine::GameObject*> roots;
        for (const bench::NodeDesc& n : w.nodes) {
            engine::GameObject* parent =
                n.parent < 0 ? nullptr : objects[static_cast<std::size_t>(n.parent)];
            engine::GameObject& o = world.createObjectForBuild(n.name, parent);
            if (!parent) {
                roots.push_back(&o);
            }
            o.setLayer(n.layer);
            o.setLocalPosition(n.localPosition);
            o.setLocalRotation(n.localRotation);
            o.setLocalScale(n.localScale);
            if (n.body) {
                auto& rb = o.addComponent<engine::Rigidbody>();
                rb.mass = n.body->mass;
                rb.isKinematic = n.body->kinematic;
                rb.useGravity = n.body->gravity;
                rb.drag = n.body->drag;
                rb.angularDrag = n.body->angularDrag;
                rb.freezeRotationX = n.body->freezeX;
                rb.freezeRotationY = n.body->freezeY;
                rb.freezeRotationZ = n.body->freezeZ;
                rb.continuous = n.body->continuous;
                rb.sleepThreshold = n.body->sleepThreshold;
            }
            for (const bench::ShapeDesc& s : n.shapes) {
                // Set by each case to the collider it adds, so the fields common to all kinds can
                // be filled in once below. It is dereferenced there without a check, so a new kind
                // needs a case here.
                engine::Collider* c = nullptr;
                switch (s.kind) {
                case Kind::Box: {
                    auto& b = o.addComponent<engine::BoxCollider>();
                    b.center = s.center;
                    b.size = s.size;
                    c = &b;
                    break;
                }
                case Kind::Sphere: {
                    auto& b = o.addComponent<engine::SphereCollider>();
                    b.center = s.center;
                    b.radius = s.radius;
                    c = &b;
                    break;
                }
                case Kind::Capsule: {
                    auto& b = o.addComponent<engine::CapsuleCollider>();
                    b.center = s.center;
                    b.radius = s.radius;
                    b.height = s.height;
                    b.direction = s.direction;
                    c = &b;
                    break;
                }
                case Kind::Mesh: {
                    auto& b = o.addComponent<engine::MeshCollider>();
                    b.mesh = s.mesh;
                    b.convex = s.convex;
                    c = &b;
                    break;
                }
                case Kind::Mover: {
                    auto& b = o.addComponent<engine::CharacterMover>();
                    b.center = s.center;
                    b.radius = s.radius;
                    b.height = s.height;
                    c = &b;
                    break;
                }
                }
                c->isTrigger = s.trigger;
                c->friction = s.friction;
                c->bounciness = s.bounciness;
            }
            objects.push_back(&o);
        }
        // Finishing waits until the whole hierarchy and all component values are in place, and is
        // asked of the roots alone.
        for (engine::GameObject* r : roots) {
            world.finishBuild(*r);
        }
        for (std::size_t i = 0; i < w.nodes.size(); ++i) {
            const auto& body = w.nodes[i].body;
            // Nodes without a dynamic body get a null entry rather than none, which keeps the
            // indices aligned with the nodes.
            dynamic.push_back(
                body && !body->kinematic ? objects[i]->getComponent<engine::Rigidbody>() : nullptr);
            // Starts from the node's world pose, not the local one, because the path is applied
            // with world positions.
            last.push_back({w.nodes[i].position, w.nodes[i].rotation});
        }
    }

    // Puts every object the recording moved where it has it before step `next`, as
    // game code would (a dynamic body by its velocity too), then steps.
    void step(const bench::LevelWorld& w) {
        for (const bench::NodePose& m : w.path[next]) {
            const auto n = static_cast<std::size_t>(m.node);
            engine::GameObject* o = objects[n];
            o->setPosition(m.pose.position);
            o->setRotation(m.pose.rotation);
            if (dynamic[n]) {
                // Displacement over the step time: 0.06 units in 0.02 s gives 3 units per second.
                // Index 0 gets zero, since after a wrap the difference would be the jump from the
                // path's end back to its start. The previous position has to be read before `last`
                // is overwritten below.
                dynamic[n]->setVelocity(next == 0 ? glm::vec3(0.0f)
                                                  : (m.pose.position - last[n].position) / w.step);
            }
            last[n] = m.pose;
        }
        physics.physicsStep(world, w.step);
        // Wraps around, so a run with more iterations than recorded steps replays the path. The
        // path must not be empty.
        next = (next + 1) % w.path.size();
    }
};

// Reports what the level contains next to the timings, identically for both physics benchmarks, so
// their results can be compared. "moved" is the mean number of poses applied per step: steps with
// 2, 4 and 3 poses give 3.
void countWorld(benchmark::State& state, const bench::LevelWorld& w) {
    state.counters["boxes"] = w.boxes;
    state.counters["triggers"] = w.triggers;
    state.counters["spheres"] = w.spheres;
    state.counters["meshes"] = w.meshes;
    state.counters["bodies"] = w.bodies;
    state.counters["steps"] = static_cast<double>(w.path.size());
    double moves = 0.0;
    for (const auto& step : w.path) {
        moves += static_cast<double>(step.size());
    }
    state.counters["moved"] = moves / static_cast<double>(w.path.size());
}

void BM_Level27PhysicsStep(benchmark::State& state) {
    // A pointer, because the world is obtained inside the try block but used after it. A failure
    // to provide it skips this benchmark with the message and lets the others run.
    const bench::LevelWorld* w = nullptr;
    try {
        w = &bench::levelWorld(kLevel);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    auto level = std::make_unique<OurLevel>(*w);
    // Other benchmarks in this process create worlds of their own, so this one is made the current
    // world before it is stepped.
    level->world.makeCurrent();
    for (auto _ : state) {
        level->step(*w);
    }
    countWorld(state, *w);
    // Taken from the last step alone, not averaged over the run, so it depends on where in the
    // path the iterations stopped.
    state.counters["synced"] = level->physics.stats().syncedLastStep;
}
BENCHMARK(BM_Level27PhysicsStep)->Unit(benchmark::kMicrosecond);

void BM_Level27BulletStep(benchmark::State& state) {
    const bench::LevelWorld* w = nullptr;
    try {
        w = &bench::levelWorld(kLevel);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    // Keeps a reference to the level data instead of copying it, so `*w` has to stay alive for the
    // whole run. Building the world happens before the loop and is not timed.
    auto level = std::make_unique<bench::BareBulletLevel>(*w);
    for (auto _ : state) {
        level->step();
    }
    countWorld(state, *w);
    // Also the last step's value, while the time per iteration includes counting the contacts in
    // every step.
    state.counters["contacts"] = static_cast<double>(level->lastContacts());
}
BENCHMARK(BM_Level27BulletStep)->Unit(benchmark::kMicrosecond);

} // namespace
