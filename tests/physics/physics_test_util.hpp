/*
 * Provides the fixture that the physics tests derive from, along with two helper behaviours. A
 * test builds objects through the fixture's helpers, advances time in whole physics steps and then
 * queries the physics world directly or reads the contact log. Recorders attached through the
 * fixture append to that one shared log, so it holds the calls of several objects mixed together
 * until it is taken, which also empties it. The objects and components belong to the world, and
 * the helpers hand out plain references to them.
 */
#pragma once
// Shared set-up for the physics tests: a world with its physics world, stepped one
// fixed step (0.02 s) per frame, and a behaviour that writes down contact calls.

#include "engine/physics/physics.hpp"
#include "engine/scene/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace physics_test {

constexpr double kStep = 0.02; // one frame = exactly one physics step

// Writes "<object>: <call> <other object>" for every contact call it gets.
class ContactRecorder : public engine::Behaviour {
public:
    // Borrowed pointer, which must outlive the recorder's callbacks. While it is null no text is
    // written, but collisions are still kept in the two vectors below.
    std::vector<std::string>* out = nullptr;
    std::vector<engine::Collision> enters;
    std::vector<engine::Collision> exits;

    void onTriggerEnter(engine::Collider& other) override { add("trigger+", other.gameObject()); }
    void onTriggerExit(engine::Collider& other) override { add("trigger-", other.gameObject()); }
    void onCollisionEnter(const engine::Collision& c) override {
        enters.push_back(c);
        add("collision+", *c.gameObject);
    }
    void onCollisionExit(const engine::Collision& c) override {
        exits.push_back(c);
        add("collision-", *c.gameObject);
    }

private:
    void add(const std::string& what, const engine::GameObject& other) {
        if (out) {
            out->push_back(gameObject().name() + ": " + what + " " + other.name());
        }
    }
};

// Sets a rigid body's velocity in every physics step, as game code does.
class VelocityDriver : public engine::Behaviour {
public:
    glm::vec3 velocity{0.0f};
    bool keepVertical = false;
    // The object must already carry a Rigidbody, since the pointer is used unchecked. With
    // keepVertical the body's own y velocity is written back, so the fall gathered from gravity
    // survives while x and z are overwritten.
    void fixedUpdate() override {
        auto* rb = gameObject().getComponent<engine::Rigidbody>();
        glm::vec3 v = velocity;
        if (keepVertical) {
            v.y = rb->velocity().y;
        }
        rb->setVelocity(v);
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    engine::World world;
    // Declared after the world because it is built from it; members are destroyed in reverse
    // order, so it also goes first.
    engine::PhysicsWorld physics{world};
    std::vector<std::string> log;

    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            world.frame(kStep);
        }
    }

    // Sorting makes the result independent of the order in which objects got their calls, so
    // expected lists must be sorted too. The clear gives the moved-from log a known empty state
    // for the next round.
    std::vector<std::string> take() {
        std::vector<std::string> out = std::move(log);
        log.clear();
        std::sort(out.begin(), out.end());
        return out;
    }

    engine::GameObject& box(const std::string& name, const glm::vec3& pos, const glm::vec3& size,
                            bool trigger = false) {
        engine::GameObject& o = world.createObject(name);
        o.setPosition(pos);
        auto& c = o.addComponent<engine::BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return o;
    }

    engine::GameObject& sphere(const std::string& name, const glm::vec3& pos, float radius,
                               bool trigger = false) {
        engine::GameObject& o = world.createObject(name);
        o.setPosition(pos);
        auto& c = o.addComponent<engine::SphereCollider>();
        c.radius = radius;
        c.isTrigger = trigger;
        return o;
    }

    engine::Rigidbody& body(engine::GameObject& o, bool gravity = true) {
        auto& rb = o.addComponent<engine::Rigidbody>();
        rb.useGravity = gravity;
        return rb;
    }

    ContactRecorder& record(engine::GameObject& o) {
        auto& r = o.addComponent<ContactRecorder>();
        r.out = &log;
        return r;
    }
};

} // namespace physics_test
