/*
 * Runs a headless engine that draws into an offscreen picture, and cleans up so that one test does
 * not affect the next. A derived test calls open() first and checks that window is set, since the
 * scene helpers reach the world through eng. The helpers share object(), which creates and places
 * an object before a component is added to it. TearDown() takes the window out of the world, then
 * destroys it before the engine it was opened on.
 */
#pragma once
// Shared set-up for drawing tests: an engine with an offscreen picture, and helpers
// that build small scenes in code.

#include "engine/engine.hpp"
#include "engine/platform/window.hpp"
#include "engine/render/render.hpp"
#include "game/startup.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace rendertest {

// An engine drawing into an offscreen picture; skips the test when no OpenGL
// context can be made at all.
class Drawing : public ::testing::Test {
protected:
    void open(int width, int height, bool gles = false) {
        game::startUp();
        engine::EngineOptions o;
        o.headless = true;
        o.memoryPrefs = true;
        eng = std::make_unique<engine::Engine>(o);
        std::string error;
        window = engine::openOffscreenWindow(*eng, width, height, error, gles);
        if (!window) {
            // GTEST_SKIP returns from open() alone, so a SetUp that calls it carries on and must
            // look at window before it builds a scene.
            GTEST_SKIP() << "no OpenGL context for offscreen drawing: " << error;
        }
        eng->addService(window.get());
    }
    void TearDown() override {
        if (window) {
            eng->world().removeService(window.get());
        }
        window.reset();
        eng.reset();
        // These settings live outside the engine: a test that calls setQuality(0) would otherwise
        // leave the next one in the same process at 0.
        engine::setQuality(2);
        engine::setViewScaling(engine::ViewScaling::WhereItPays);
        engine::setSoftwareHandoff(engine::kDefaultHandoffTriangles);
    }

    engine::World& world() { return eng->world(); }

    engine::GameObject& object(const std::string& name, glm::vec3 pos,
                               engine::GameObject* parent = nullptr) {
        auto& o = world().createObject(name, parent);
        o.setLocalPosition(pos);
        return o;
    }
    engine::MeshRenderer& meshObject(const std::string& name, const std::string& mesh,
                                     const std::string& material, glm::vec3 pos,
                                     glm::vec3 scale = glm::vec3(1.0f)) {
        auto& o = object(name, pos);
        o.setLocalScale(scale);
        auto& r = o.addComponent<engine::MeshRenderer>();
        r.meshName = mesh;
        r.materialName = material;
        return r;
    }
    engine::Camera& camera(glm::vec3 pos, glm::vec3 lookAt, int depth = 0) {
        auto& o = object("Camera", pos);
        // The object is already at pos here, and the direction towards lookAt depends on that.
        o.lookAt(lookAt);
        auto& c = o.addComponent<engine::Camera>();
        c.depth = depth;
        return c;
    }
    engine::Light& sun(glm::vec3 euler = {50, 30, 0}) {
        auto& o = object("Sun", {0, 10, 0});
        o.setLocalEulerAngles(euler);
        auto& l = o.addComponent<engine::Light>();
        l.type = engine::Light::Type::Directional;
        return l;
    }

    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::Window> window;
};

} // namespace rendertest
