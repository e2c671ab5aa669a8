// Curve-driven limb poses: values at given times, relative curves, the rest pose
// of what the clips leave alone, and the simple clip player.

#include "anim_fixture.hpp"

#include <glm/gtc/quaternion.hpp>

namespace {

using animtest::AnimProbe;
using animtest::AnimTest;
using animtest::degreesBetween;

// The clip mixes three kinds of curve: one axis of a rotation, a "relative" position that adds to
// the rest place, and a scale without "interpolation", which gets the smooth default. Paths start
// at the animated object, so "" is the rig itself and "Body/ArmL" the arm below its body.
const char* kPose = R"({
  "format": "mazewing-animation", "version": 1,
  "clips": {
    "Pose": {"length": 1, "curves": [
      {"path": "Body/ArmL", "property": "rotation.x", "interpolation": "linear",
       "keys": [[0, 0], [1, 80]]},
      {"path": "Body", "property": "position", "relative": true, "interpolation": "linear",
       "keys": [[0, [0, 0, 0]], [1, [0, 2, 0]]]},
      {"path": "", "property": "scale.y", "keys": [[0, 1], [0.5, 2], [1, 1]]}]}},
  "controller": {"default": "Pose", "states": {"Pose": {"clip": "Pose"}}}})";

TEST_F(AnimTest, CurvesPoseTheLimbsAtGivenTimes) {
    addSet("t_pose", kPose);
    body->setLocalPosition({0.0f, 1.0f, 0.0f}); // the rest place the relative curve starts from
    // Set before the animator is added, so that it counts as the rest pose. The clip has a curve
    // for rotation.x alone, so this yaw of 10 has to come through every case.
    arm->setLocalEulerAngles({0.0f, 10.0f, 0.0f});
    animator("t_pose");
    // One moment of the clip with the pose expected there. At 0.25 s the pitch is 80 * 0.25 = 20,
    // the body stands at its rest height 1 plus 2 * 0.25 = 1.5, and the scale is half way from 1
    // to 2. The row at 1.5 s lies past the end and expects the last keys to hold.
    struct Case {
        double at;
        float pitch;
        float bodyY;
        float scaleY;
    };
    // Smooth keys with flat ends: the scale peaks at 0.5 and eases in and out.
    const Case cases[] = {{0.25, 20.0f, 1.5f, 1.5f},
                          {0.5, 40.0f, 2.0f, 2.0f},
                          {0.75, 60.0f, 2.5f, 1.5f},
                          {1.0, 80.0f, 3.0f, 1.0f},
                          {1.5, 80.0f, 3.0f, 1.0f}};
    double t = 0.0;
    for (const Case& c : cases) {
        // The cases give absolute times while frame() takes a step, so they must be listed in
        // rising order.
        world.frame(c.at - t);
        t = c.at;
        SCOPED_TRACE("t = " + std::to_string(t));
        // The yaw the clip does not animate keeps its rest value.
        EXPECT_LT(
            degreesBetween(arm->localRotation(), engine::quatFromEuler({c.pitch, 10.0f, 0.0f})),
            0.05f);
        EXPECT_NEAR(body->localPosition().y, c.bodyY, 1e-4f);
        EXPECT_NEAR(rig->localScale().y, c.scaleY, 1e-4f);
        // Only scale.y has a curve; the x axis must stay at its rest value.
        EXPECT_NEAR(rig->localScale().x, 1.0f, 1e-6f);
    }
}

TEST_F(AnimTest, SwitchedBackOnTheAnimatorPutsThrownLimbsBack) {
    addSet("t_pose", kPose);
    auto& a = animator("t_pose");
    frames(2, 0.25); // t = 0.5: arm pitched 40
    a.setEnabled(false);
    arm->setLocalPosition({3.0f, -2.0f, 1.0f}); // a ragdoll throws the arm about
    arm->setLocalEulerAngles({0.0f, 0.0f, 70.0f});
    a.setEnabled(true);
    // Clip time stood still while the animator was off: it goes on from 0.5 to 0.75 s, where the
    // pitch is 80 * 0.75 = 60.
    world.frame(0.25);
    // No curve moves the arm's position, so it comes back to zero only because the animator
    // restores the rest pose as well as the animated values. The same goes for the roll of 70,
    // which the next check expects to be gone.
    EXPECT_NEAR(glm::length(arm->localPosition()), 0.0f, 1e-5f);
    EXPECT_LT(degreesBetween(arm->localRotation(), engine::quatFromEuler({60.0f, 0.0f, 0.0f})),
              0.05f);
}

// This set has no controller, as the clip player needs only the clips. "Open" has its event
// exactly at its end, where a frame that steps past the end could miss it, and "Close" runs the
// same way backwards.
const char* kUi = R"({
  "format": "mazewing-animation", "version": 1,
  "clips": {
    "Open": {"length": 0.5, "curves": [
      {"path": "", "property": "position.x", "interpolation": "linear",
       "keys": [[0, 0], [0.5, 100]]}],
      "events": [{"time": 0.5, "function": "Ping"}]},
    "Close": {"length": 0.5, "curves": [
      {"path": "", "property": "position.x", "interpolation": "linear",
       "keys": [[0, 100], [0.5, 0]]}]},
    "Spin": {"length": 1, "loop": true, "curves": [
      {"path": "", "property": "rotation.z", "interpolation": "linear",
       "keys": [[0, 0], [1, 90]]}]}}})";

TEST_F(AnimTest, ClipPlayerPlaysAClipByNameAndStopsOnItsLastPose) {
    addSet("t_ui", kUi);
    engine::GameObject& strip = world.createObject("Strip");
    strip.setLocalPosition({0.0f, 7.0f, 0.0f});
    AnimProbe& p = strip.addComponent<AnimProbe>();
    auto& player = strip.addComponent<engine::ClipPlayer>();
    player.animations = "t_ui";
    // Naming the set does not start anything; play() does.
    EXPECT_FALSE(player.isPlaying());

    player.play("Open");
    world.frame(0.25);
    EXPECT_TRUE(player.isPlaying("Open"));
    EXPECT_NEAR(strip.localPosition().x, 50.0f, 1e-3f);
    EXPECT_NEAR(strip.localPosition().y, 7.0f, 1e-6f) << "axes the clip leaves alone stay";

    // The total of 0.65 s goes past the 0.5 s clip. The player must still set the last pose, x =
    // 100, and fire the event at 0.5 s before it stops.
    world.frame(0.4);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(strip.localPosition().x, 100.0f, 1e-3f);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"Ping"}));
    // A player that has finished leaves the object where it is and does not repeat the end event.
    frames(3, 0.25);
    EXPECT_NEAR(strip.localPosition().x, 100.0f, 1e-3f);
    EXPECT_EQ(p.calls.size(), 1u);

    // Scene data plays clips through the registered operation.
    ASSERT_TRUE(engine::invokeMethod(player, "Play", "Close"));
    world.frame(0.25);
    EXPECT_TRUE(player.isPlaying("Close"));
    // "Close" goes from 100 to 0, so half its length gives 50 again.
    EXPECT_NEAR(strip.localPosition().x, 50.0f, 1e-3f);
}

TEST_F(AnimTest, ClipPlayerLoopsUntilStoppedAndRejectsUnknownNames) {
    addSet("t_ui", kUi);
    engine::GameObject& wheel = world.createObject("Wheel");
    auto& player = wheel.addComponent<engine::ClipPlayer>();
    player.animations = "t_ui";
    player.play("Spin");
    frames(5, 0.5); // 2.5 s: half way round the fourth pass
    EXPECT_TRUE(player.isPlaying());
    // 2.5 s of a 1 s loop leaves half a pass, and 90 * 0.5 = 45.
    EXPECT_NEAR(wheel.localEulerAngles().z, 45.0f, 0.01f);
    player.stop();
    // stop() keeps the pose reached; it neither goes on turning nor returns the wheel to its rest
    // angle.
    world.frame(0.25);
    EXPECT_NEAR(wheel.localEulerAngles().z, 45.0f, 0.01f);

    // The capture encloses play() alone, as the unknown name has to be reported by that call and
    // not by a later frame.
    engine::log::startCapture();
    player.play("Nope");
    const auto lines = engine::log::stopCapture();
    EXPECT_FALSE(player.isPlaying());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("animation set 't_ui' has no clip 'Nope'"), std::string::npos)
        << lines[0].text;
}

TEST_F(AnimTest, ClipPlayerPlaysItsClipWhenShownWithPlayAutomatically) {
    addSet("t_ui", kUi);
    engine::GameObject& panel = world.createObject("Panel");
    // The panel is hidden before the player is added, so that playAutomatically cannot start the
    // clip until the panel is shown.
    panel.setActive(false);
    auto& player = panel.addComponent<engine::ClipPlayer>();
    player.animations = "t_ui";
    player.clip = "Open";
    player.playAutomatically = true;
    world.frame(0.1);
    EXPECT_FALSE(player.isPlaying());
    panel.setActive(true);
    // No frame runs between setActive() and this check: the clip starts as part of showing the
    // panel.
    EXPECT_TRUE(player.isPlaying("Open"));
}

// A component with animatable fields, like an interface rectangle or image.
class Gauge : public engine::Component {
public:
    float level = 0.0f;
    glm::vec2 offset{0.0f};
    engine::Color tint = engine::Color::white();
    bool on = false;
};

// Curves find the component and its fields by the text names given here, so these must match
// "component" and "field" in the clip data.
void registerGauge() {
    engine::Registry::get()
        .add<Gauge>("AnimGauge")
        .field("level", &Gauge::level)
        .field("offset", &Gauge::offset)
        .field("tint", &Gauge::tint)
        .field("on", &Gauge::on);
}

TEST_F(AnimTest, ClipsAnimateRegisteredFieldsOfComponents) {
    registerGauge();
    // The keys take the shape of the field: a number for level, a pair for offset, and for tint
    // either a hex string or a list of red, green, blue and alpha. The two forms may be mixed in
    // one curve. "Empty" is there for the blend and holds level at 0.
    addSet("t_fields", R"({
      "format": "mazewing-animation", "version": 1,
      "clips": {
        "Fill": {"length": 1, "curves": [
          {"path": "Body", "component": "AnimGauge", "field": "level", "interpolation": "linear",
           "keys": [[0, 0], [1, 1]]},
          {"path": "Body", "component": "AnimGauge", "field": "offset", "interpolation": "linear",
           "keys": [[0, [0, -200]], [1, [0, 0]]]},
          {"path": "Body", "component": "AnimGauge", "field": "tint", "interpolation": "linear",
           "keys": [[0, "#FF0000"], [1, [0, 0, 1, 0.5]]]}]},
        "Empty": {"length": 1, "loop": true, "curves": [
          {"path": "Body", "component": "AnimGauge", "field": "level", "keys": [[0, 0]]}]}},
      "controller": {"parameters": {"Mix": "float"}, "default": "Blend",
        "states": {"Blend": {"blend": "Mix", "motions": [[0, "Empty"], [1, "Fill"]]}}}})");
    // The gauge sits on body while the player is on rig, which is why the curves carry the path
    // "Body".
    Gauge& g = body->addComponent<Gauge>();
    auto& player = rig->addComponent<engine::ClipPlayer>();
    player.animations = "t_fields";
    player.play("Fill");
    world.frame(0.25);
    // A quarter of the way through "Fill": the offset is -200 * 0.75 = -150, red falls from 1 to
    // 0.75, and alpha goes from the 1 of "#FF0000" towards 0.5, giving 1 - 0.5 * 0.25 = 0.875.
    EXPECT_NEAR(g.level, 0.25f, 1e-5f);
    EXPECT_NEAR(g.offset.y, -150.0f, 1e-3f);
    EXPECT_NEAR(g.tint.r, 0.75f, 1e-5f);
    EXPECT_NEAR(g.tint.b, 0.25f, 1e-5f);
    EXPECT_NEAR(g.tint.a, 0.875f, 1e-5f);
    // Removed first, so that the player and the animator do not both write to the same gauge.
    world.removeImmediately(player);

    // In an animator the clips' values blend: Empty holds 0, Fill is at 0.5 by now.
    auto& a = animator("t_fields");
    // Mix at 0.5 lies midway between the motions placed at 0 and 1, so each gets half the weight:
    // 0.5 * 0 + 0.5 * 0.5 = 0.25.
    a.setFloat("Mix", 0.5f);
    world.frame(0.5);
    EXPECT_NEAR(g.level, 0.25f, 1e-5f);
}

} // namespace
