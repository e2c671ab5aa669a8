#pragma once
// 2D trigger shapes: polygons and circles on interface or scene objects, and the
// trigger-enter call-back when two of them start to overlap.
//
// One PhysicsWorld2D serves one World (the Engine makes one; tests may make World +
// PhysicsWorld2D directly, the PhysicsWorld2D going first at the end). It joins the
// frame as a Service and works in the world's physics steps, after the 3D step:
//   1. every live shape is moved to where its object is now (shapes follow their
//      objects each step, whoever moved them);
//   2. the overlap step runs;
//   3. for every pair of shapes that overlaps now and did not at the previous step,
//      every live Behaviour on each of the two objects gets onTriggerEnter2D with the
//      other shape, after the step, once per start of overlapping.
//
// Spaces. A shape on an object under a Canvas lives in screen space: its points are
// in the element's own canvas units, measured from the rectangle's pivot, and follow
// the element's layout (anchors, turns, scales, the canvas scale). Any other shape
// lives in the world's XY plane: its points are in the object's local units and
// follow the object's transform, projected along Z. Shapes of the two spaces never
// meet, and nor do two shapes on the same object.
//
// Shapes: a polygon is a convex outline (a concave one overlaps as its hull); more
// than eight points are taken as a fan of triangles from the first point. A polygon
// with fewer than three distinct points, or a circle without a positive radius,
// takes no part (with a warning naming the object). A shape takes part while it is
// live; one that stops being live, or whose object is removed, leaves without a call.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class PhysicsWorld2D;

class Collider2D : public Component {
public:
    // Moves the whole shape in its object's local units.
    glm::vec2 offset{0.0f};

    // Whether this shape overlaps `other` as of the last step.
    bool isTouching(const Collider2D& other) const;

protected:
    Collider2D() = default;
    void becameLive() override;
    void stoppedLive() override;

private:
    friend class PhysicsWorld2D;
    PhysicsWorld2D* physics_ = nullptr;
};

class PolygonCollider2D : public Collider2D {
public:
    std::vector<glm::vec2> points;
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;
};

class PhysicsWorld2D : public Service {
public:
    // Joins `world` and takes in the shapes already live there.
    explicit PhysicsWorld2D(World& world);
    ~PhysicsWorld2D() override;
    PhysicsWorld2D(const PhysicsWorld2D&) = delete;
    PhysicsWorld2D& operator=(const PhysicsWorld2D&) = delete;

    // The 2D physics of `world`, or nullptr.
    static PhysicsWorld2D* of(const World& world);

    struct Stats {
        int shapes = 0;        // shapes taking part
        int touchingPairs = 0; // pairs overlapping after the last step
    };
    Stats stats() const;

    // Service
    void physicsStep(World& world, float step) override;
    void componentRemoved(Component& component) override;

private:
    friend class Collider2D;
    void add(Collider2D& shape);
    void drop(Collider2D& shape);
    struct Impl;
    World& world_;
    std::unique_ptr<Impl> impl_;
};

// The 2D physics of the current World, or nullptr.
PhysicsWorld2D* physics2d();

// Registers PolygonCollider2D and CircleCollider2D with their fields.
void registerPhysics2DTypes();

} // namespace engine
