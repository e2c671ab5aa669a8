// An element's turn in the layout, for every kind of turn and scale it may have:
// the map to the screen is bit for bit what the turn angle about the screen's
// normal (atan2 of the turned x axis) and its cosine and sine make, also for the
// unturned elements the layout takes without working the angle out.

#include "input_harness.hpp"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace {

struct Turn {
    const char* name;
    glm::quat rotation;
    glm::vec3 scale;
};

class ElementTurn : public inputtest::UiWorld, public ::testing::WithParamInterface<Turn> {};

bool sameBits(const glm::mat2& a, const glm::mat2& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_P(ElementTurn, MapsToTheScreenAsItsAngleDoes) {
    const Turn& turn = GetParam();
    engine::GameObject& root = canvas();
    engine::GameObject& panel = element("Panel", root, {100, 100}, {400, 300});
    panel.setLocalRotation(turn.rotation);
    panel.setLocalScale(turn.scale);

    const glm::vec3 x = turn.rotation * glm::vec3(1.0f, 0.0f, 0.0f);
    const float angle = std::atan2(x.y, x.x);
    const glm::mat2 rot(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle));
    const glm::mat2 own = rot * glm::mat2(turn.scale.x, 0.0f, 0.0f, turn.scale.y);
    const engine::ui::Layout parent = engine::ui::layoutOf(root);
    const glm::mat2 expected = parent.toScreen.m * own;

    const engine::ui::Layout l = engine::ui::layoutOf(panel);
    EXPECT_TRUE(sameBits(l.toScreen.m, expected))
        << l.toScreen.m[0][0] << " " << l.toScreen.m[0][1] << " " << l.toScreen.m[1][0] << " "
        << l.toScreen.m[1][1];
    const glm::mat2 kept = engine::ui::keptLayoutOf(panel).toScreen.m;
    EXPECT_TRUE(sameBits(kept, expected));
}

const glm::vec3 kOne{1.0f};

INSTANTIATE_TEST_SUITE_P(
    Turns, ElementTurn,
    ::testing::Values(
        Turn{"None", glm::quat(1.0f, 0.0f, 0.0f, 0.0f), kOne},
        Turn{"NoneWithNegativeZeros", glm::quat(1.0f, -0.0f, -0.0f, -0.0f), kOne},
        Turn{"NoneMirrored", glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(-1.0f, 2.0f, 1.0f)},
        Turn{"NoneFlat", glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 1.0f)},
        Turn{"Quarter", glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)), kOne},
        Turn{"Half", glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1)), kOne},
        Turn{"BackQuarter", glm::angleAxis(glm::radians(-90.0f), glm::vec3(0, 0, 1)), kOne},
        Turn{"Slight", glm::angleAxis(1.0e-6f, glm::vec3(0, 0, 1)), kOne},
        Turn{"SlightBack", glm::angleAxis(-1.0e-6f, glm::vec3(0, 0, 1)), kOne},
        Turn{"AboutUp", glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)), kOne},
        Turn{"AboutRight", glm::angleAxis(glm::radians(40.0f), glm::vec3(1, 0, 0)), kOne},
        Turn{"HalfAboutUp", glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)), kOne},
        Turn{"WholeTurn", glm::quat(-1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.5f, 0.5f, 1.0f)}),
    [](const ::testing::TestParamInfo<Turn>& p) { return std::string(p.param.name); });

} // namespace
