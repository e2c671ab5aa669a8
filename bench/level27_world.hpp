#pragma once
// The physics world of level 27 as plain data, and the path through it the player
// bot ran: what the physics benchmarks replay, in our engine and straight on Bullet,
// so both do the same work.
//
// Taken from the level scene as it plays (the level's colliders, their objects and
// those objects' ancestors, with every value the colliders were built from), then
// one play of the level by the bot records, after every physics step, where each
// collider's object stood that had moved.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct ShapeDesc {
    enum class Kind { Box, Sphere, Capsule, Mesh, Mover };
    Kind kind = Kind::Box;
    bool trigger = false;
    float friction = 0.6f;
    float bounciness = 0.0f;
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    std::string mesh;
    bool convex = false;
};

struct BodyDesc {
    float mass = 1.0f;
    bool kinematic = false;
    bool gravity = true;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool freezeX = false, freezeY = false, freezeZ = false;
    bool continuous = false;
    float sleepThreshold = 0.005f;
};

struct NodeDesc {
    int parent = -1; // index of the parent node, -1 for a root
    std::string name;
    int layer = 0;
    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};
    // Where it stood when taken.
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 lossyScale{1.0f};
    std::vector<ShapeDesc> shapes;
    std::optional<BodyDesc> body;
};

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct NodePose {
    int node = 0;
    Pose pose;
};

struct LevelWorld {
    std::vector<NodeDesc> nodes; // parents before children
    std::vector<int> moving;     // nodes with a body or a mover
    // Per physics step, where each node with colliders stood that had moved since the
    // step before (bodies and movers always): the character, the balls, the spinning
    // pickups.
    std::vector<std::vector<NodePose>> path;
    float step = 0.02f;
    std::array<std::uint32_t, 32> collisionMasks{}; // the layers each layer collides with
    int boxes = 0, triggers = 0, spheres = 0, meshes = 0, bodies = 0;
};

// Plays the level once with the bot (seeded, prefs in memory) and returns its world
// and path; taken once per process.
const LevelWorld& levelWorld(int level);

} // namespace bench
