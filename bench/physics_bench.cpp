// Physics step cost in a large maze: about 2000 static box walls and one capsule
// character running against them, as in a level. Target: under 0.5 ms per step.

#include "engine/physics/physics.hpp"
#include "engine/scene/world.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

constexpr int kCells = 32;         // a 32 x 32 cell maze
constexpr float kCell = 3.0f;      // cell size
constexpr double kStep = 1.0 / 50; // one frame = one physics step

// Runs the character along a slowly turning heading, so it keeps pressing into and
// sliding along different walls.
class Runner : public engine::Behaviour {
public:
    float heading = 0.3f;
    void fixedUpdate() override {
        auto* rb = gameObject().getComponent<engine::Rigidbody>();
        heading += 0.01f;
        const float speed = 6.0f;
        rb->setVelocity({std::cos(heading) * speed, rb->velocity().y, std::sin(heading) * speed});
    }
};

struct Maze {
    engine::World world;
    engine::PhysicsWorld physics{world};
    engine::GameObject* character = nullptr;
    int walls = 0;

    explicit Maze(int settleSteps = 50) {
        engine::GameObject& root = world.createObjectForBuild("Maze");
        engine::GameObject& floor = world.createObjectForBuild("Floor", &root);
        floor.setLocalPosition({kCells * kCell * 0.5f, -0.5f, kCells * kCell * 0.5f});
        floor.addComponent<engine::BoxCollider>().size = {kCells * kCell, 1.0f, kCells * kCell};
        // Grid walls with a deterministic share of openings.
        std::uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int i = 0; i <= kCells; ++i) {
            for (int j = 0; j < kCells; ++j) {
                for (int dir = 0; dir < 2; ++dir) {
                    const bool border = i == 0 || i == kCells;
                    if (!border && next() % 100 < 6) {
                        continue; // an opening
                    }
                    engine::GameObject& w = world.createObjectForBuild("Wall", &root);
                    w.setLayer(13);
                    const float a = static_cast<float>(i) * kCell;
                    const float b = (static_cast<float>(j) + 0.5f) * kCell;
                    w.setLocalPosition(dir == 0 ? glm::vec3(a, 1.5f, b) : glm::vec3(b, 1.5f, a));
                    auto& c = w.addComponent<engine::BoxCollider>();
                    c.size = dir == 0 ? glm::vec3(0.3f, 3.0f, kCell) : glm::vec3(kCell, 3.0f, 0.3f);
                    ++walls;
                }
            }
        }
        world.finishBuild(root);

        engine::GameObject& ch = world.createObjectForBuild("Character");
        ch.setLayer(2);
        ch.setPosition({kCell * 5.5f, 0.0f, kCell * 5.5f});
        auto& capsule = ch.addComponent<engine::CapsuleCollider>();
        capsule.radius = 0.4f;
        capsule.height = 1.8f;
        capsule.center = {0.0f, 0.9f, 0.0f};
        capsule.friction = 0.0f;
        auto& rb = ch.addComponent<engine::Rigidbody>();
        rb.freezeRotationX = rb.freezeRotationY = rb.freezeRotationZ = true;
        rb.sleepThreshold = 0.0f;
        ch.addComponent<Runner>();
        world.finishBuild(ch);
        character = &ch;
        for (int i = 0; i < settleSteps; ++i) {
            world.frame(kStep);
        }
    }
};

void BM_PhysicsMazeStep(benchmark::State& state) {
    auto maze = std::make_unique<Maze>();
    for (auto _ : state) {
        maze->world.frame(kStep);
    }
    const auto s = maze->physics.stats();
    state.counters["walls"] = maze->walls;
    state.counters["colliders"] = s.colliders;
    state.counters["pairs"] = s.broadphasePairs;
    state.counters["touching"] = s.touchingPairs;
}
BENCHMARK(BM_PhysicsMazeStep)->Unit(benchmark::kMicrosecond);

// Building the maze's colliders (a level scene load) and taking them down again.
void BM_PhysicsMazeBuildAndUnload(benchmark::State& state) {
    for (auto _ : state) {
        auto maze = std::make_unique<Maze>(0);
        benchmark::DoNotOptimize(maze->walls);
    }
}
BENCHMARK(BM_PhysicsMazeBuildAndUnload)->Unit(benchmark::kMillisecond);

// The follow camera's wall test: one ray per frame from the chest to the camera.
void BM_PhysicsMazeCameraRay(benchmark::State& state) {
    auto maze = std::make_unique<Maze>();
    const glm::vec3 chest = maze->character->position() + glm::vec3(0.0f, 1.3f, 0.0f);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.05f;
        const glm::vec3 dir(std::cos(angle), 0.3f, std::sin(angle));
        engine::RaycastHit hit;
        benchmark::DoNotOptimize(maze->physics.raycast(chest, dir, 6.0f, hit));
    }
}
BENCHMARK(BM_PhysicsMazeCameraRay)->Unit(benchmark::kMicrosecond);

} // namespace
