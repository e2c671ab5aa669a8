#pragma once
// Shared set-up for the animation tests: a world with the animation system, a
// small rig (Rig > Body > ArmL) and a behaviour that records the operations
// animation events call on it.

#include "engine/anim/animation.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace animtest {

class AnimProbe : public engine::Behaviour {
public:
    std::vector<std::string> calls;
    void Note(std::string s) { calls.push_back("Note:" + s); }
    void Ping() { calls.push_back("Ping"); }
    void Count(std::int32_t n) { calls.push_back("Count:" + std::to_string(n)); }
    void Scale(float f) { calls.push_back("Scale:" + std::to_string(f)); }
};

inline void registerProbe() {
    engine::Registry::get()
        .add<AnimProbe>("AnimProbe")
        .method("Note", &AnimProbe::Note)
        .method("Ping", &AnimProbe::Ping)
        .method("Count", &AnimProbe::Count)
        .method("Scale", &AnimProbe::Scale);
}

// The angle in degrees between two rotations.
inline float degreesBetween(const glm::quat& a, const glm::quat& b) {
    const float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
    return glm::degrees(2.0f * std::acos(std::min(1.0f, d)));
}

class AnimTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerAnimationTypes();
        registerProbe();
        engine::log::setEcho(false);
        world.addService(&system);
        world.time().maximumDeltaTime = 10.0f; // tests take long single steps on purpose
        rig = &world.createObject("Rig");
        body = &world.createObject("Body", rig);
        arm = &world.createObject("ArmL", body);
    }
    void TearDown() override { engine::log::setEcho(true); }

    // Adds the set under `name`; fails the test when it does not parse.
    void addSet(const std::string& name, const std::string& text) {
        ASSERT_EQ(engine::AnimationLibrary::get().addFromText(name, text), "");
    }
    engine::Animator& animator(const std::string& controller) {
        auto& a = rig->addComponent<engine::Animator>();
        a.controller = controller;
        return a;
    }
    AnimProbe& probe() { return rig->addComponent<AnimProbe>(); }
    void frames(int n, double dt) {
        for (int i = 0; i < n; ++i) {
            world.frame(dt);
        }
    }
    float armPitch() const { return arm->localEulerAngles().x; }

    engine::World world;
    engine::AnimationSystem system;
    engine::GameObject* rig = nullptr;
    engine::GameObject* body = nullptr;
    engine::GameObject* arm = nullptr;
};

// Local pitch in -180..180.
inline float signedPitch(const engine::GameObject& o) {
    float x = o.localEulerAngles().x;
    return x > 180.0f ? x - 360.0f : x;
}

} // namespace animtest
