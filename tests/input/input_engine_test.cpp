// The engine's own input service: made with the engine, current, and fed by a
// script installed the way the --input flag does it.

#include "engine/engine.hpp"
#include "engine/input/input.hpp"

#include <gtest/gtest.h>

namespace {

TEST(EngineInput, AScriptFileDrivesTheEnginesFrames) {
    engine::EngineOptions o;
    o.memoryPrefs = true;
    engine::Engine eng(o);
    EXPECT_EQ(engine::Input::current(), &eng.input());

    std::string error;
    ASSERT_TRUE(engine::loadInputScriptFile(
        std::string(MAZEWING_TEST_FIXTURES) + "/input/walkthrough.txt", error))
        << error;
    // Finger 1 lands at 0.5 s: frame 30 at 60 frames a second.
    for (int i = 0; i < 29; ++i) {
        eng.frame();
    }
    EXPECT_EQ(eng.input().touchCount(), 0);
    eng.frame();
    ASSERT_EQ(eng.input().touchCount(), 1);
    EXPECT_EQ(eng.input().touch(0).position, glm::vec2(300, 400));
    EXPECT_EQ(&engine::input(), &eng.input());
}

} // namespace
