// WASD and the arrow keys steer through the touch stick, like a finger.

#include "engine/engine.hpp"
#include "engine/input/input.hpp"
#include "game/character/char_state.hpp"
#include "game/character/joystick.hpp"
#include "game/character/keyboard_stick.hpp"
#include "game/startup.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace {

// Queues key presses into a fresh engine for each case, runs a single frame so that the input
// takes them in, and compares the direction the keyboard stick then reports with the expected one.
struct KeyCase {
    const char* name;
    std::vector<engine::Key> keys;
    glm::vec2 direction;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyDirection : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDirection, HeldKeysGiveAUnitDeflection) {
    game::startUp();
    engine::EngineOptions o;
    o.memoryPrefs = true;
    engine::Engine eng(o);
    const KeyCase& c = GetParam();
    // No key is released, so all of a case's keys count as held together when the direction is
    // read.
    for (engine::Key k : c.keys) {
        engine::InputEvent e;
        e.kind = engine::InputEvent::Kind::KeyDown;
        e.key = k;
        eng.input().queue(e);
    }
    eng.frame(1.0 / 60.0);
    const glm::vec2 d = game::KeyboardStick::keyDirection();
    EXPECT_NEAR(d.x, c.direction.x, 1e-5f);
    EXPECT_NEAR(d.y, c.direction.y, 1e-5f);
}

// One over the square root of two: W and D together would give (1, 1), about 1.41 long, and
// scaling to length 1 leaves this in each axis. Opposite keys, or none, must stay at zero.
const float kDiag = 0.70710678f;

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDirection,
    ::testing::Values(KeyCase{"W", {engine::Key::W}, {0, 1}},
                      KeyCase{"Down", {engine::Key::Down}, {0, -1}},
                      KeyCase{"WD", {engine::Key::W, engine::Key::D}, {kDiag, kDiag}},
                      KeyCase{"LeftRight", {engine::Key::Left, engine::Key::Right}, {0, 0}},
                      KeyCase{"None", {}, {0, 0}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
