// The Animator's state machine: transitions on bools, floats and triggers, trigger
// consumption and reset, cross-fades, blending, switching off, and time scale.

#include "anim_fixture.hpp"

#include <glm/gtc/quaternion.hpp>

namespace {

using animtest::AnimTest;
using animtest::signedPitch;

// Each state holds the arm at a pitch of its own, so the pose tells the state.
const char* kMachine = R"({
  "format": "mazewing-animation", "version": 1,
  "clips": {
    "Idle": {"length": 1, "loop": true, "curves": [
      {"path": "Body/ArmL", "property": "rotation.x", "keys": [[0, 0]]}]},
    "Walk": {"length": 1, "loop": true, "curves": [
      {"path": "Body/ArmL", "property": "rotation.x", "keys": [[0, 30]]}]},
    "Back": {"length": 1, "loop": true, "curves": [
      {"path": "Body/ArmL", "property": "rotation.x", "keys": [[0, -30]]}]},
    "Run": {"length": 1, "loop": true, "curves": [
      {"path": "Body/ArmL", "property": "rotation.x", "keys": [[0, 60]]}]},
    "Jump": {"length": 0.5, "curves": [
      {"path": "Body/ArmL", "property": "rotation.x", "keys": [[0, 80]]}]}
  },
  "controller": {
    "parameters": {"Moving": "bool", "Speed": "float", "Jump": "trigger", "Busy": "bool",
                   "Mode": {"type": "int", "default": 0}},
    "default": "Idle",
    "states": {"Idle": {"clip": "Idle"}, "Run": {"clip": "Run"}, "Walk": {"clip": "Walk"},
               "Back": {"clip": "Back"}, "Jump": {"clip": "Jump"}, "Busy": {"clip": "Idle"},
               "Counted": {"clip": "Walk"}},
    "transitions": [
      {"from": "Idle", "to": "Run", "when": [{"bool": "Moving", "is": true}], "duration": 0},
      {"from": "Run", "to": "Idle", "when": [{"bool": "Moving", "is": false}], "duration": 0},
      {"from": "Idle", "to": "Walk", "when": [{"float": "Speed", "greater": 0.1}], "duration": 0},
      {"from": "Idle", "to": "Back", "when": [{"float": "Speed", "less": -0.1}], "duration": 0},
      {"from": ["Walk", "Back"], "to": "Idle",
       "when": [{"float": "Speed", "greater": -0.1}, {"float": "Speed", "less": 0.1}], "duration": 0},
      {"from": "Idle", "to": "Jump", "when": [{"trigger": "Jump"}], "duration": 0},
      {"from": "Jump", "to": "Idle", "exitTime": 1, "duration": 0},
      {"from": "Idle", "to": "Busy", "when": [{"bool": "Busy", "is": true}], "duration": 0},
      {"from": "Busy", "to": "Idle", "when": [{"bool": "Busy", "is": false}], "duration": 0},
      {"from": "Idle", "to": "Counted", "when": [{"int": "Mode", "equals": 2}], "duration": 0}
    ]
  }
})";

// Twenty of these steps make one second, and the frame counts in the tests below are worked out
// from that and the clip lengths.
constexpr double kFrame = 0.05;

// Each transition in kMachine has duration 0 and each clip holds one constant angle, so a single
// frame after a parameter is set is enough for both the state's name and the arm's pitch to belong
// to the new state.
TEST_F(AnimTest, BoolParameterMovesBetweenStatesAndPosesTheLimb) {
    addSet("t_machine", kMachine);
    auto& a = animator("t_machine");
    world.frame(kFrame);
    EXPECT_EQ(a.currentState(), "Idle");
    EXPECT_NEAR(signedPitch(*arm), 0.0f, 0.01f);

    a.setBool("Moving", true);
    world.frame(kFrame);
    EXPECT_EQ(a.currentState(), "Run");
    EXPECT_NEAR(signedPitch(*arm), 60.0f, 0.01f);

    // The hash and the name must reach the same parameter: this write goes by hash, and the
    // getBool below reads it back by name.
    a.setBool(engine::Animator::stringToHash("Moving"), false); // by identifier
    world.frame(kFrame);
    EXPECT_EQ(a.currentState(), "Idle");
    EXPECT_FALSE(a.getBool("Moving"));
}

// Walk and Back return to Idle once Speed lies between -0.1 and 0.1, so a speed that opened one of
// them also keeps it open, and the state can be read after any later frame.
TEST_F(AnimTest, FloatAndIntConditionsCompareWithTheirThresholds) {
    struct Case {
        float speed;
        std::int32_t mode;
        const char* state;
    };
    // The speeds lie on both sides of each threshold: 0.05 is not above 0.1 and stays in Idle,
    // while 0.5 goes to Walk. With Speed at 0 the int decides: 2 equals the wanted value and gives
    // Counted, 3 does not.
    const Case cases[] = {{0.05f, 0, "Idle"},  {0.5f, 0, "Walk"},    {-0.5f, 0, "Back"},
                          {-0.05f, 0, "Idle"}, {0.0f, 2, "Counted"}, {0.0f, 3, "Idle"}};
    addSet("t_machine", kMachine);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " / " + std::to_string(c.mode));
        auto& a = animator("t_machine");
        a.setFloat("Speed", c.speed);
        a.setInteger("Mode", c.mode);
        // The second frame shows that the state reached is kept and does not bounce back to Idle.
        frames(2, kFrame);
        EXPECT_EQ(a.currentState(), c.state);
        // The next case adds a new Animator to the same rig, which starts in Idle with default
        // parameters. Without the removal the old one would stay there and drive the same arm.
        world.removeImmediately(a);
    }
}

// Jump has no condition on its way out, just exitTime 1, so it returns to Idle when its clip has
// played once.
TEST_F(AnimTest, TriggerIsConsumedByTheTransitionThatUsesItAndFiresOnce) {
    addSet("t_machine", kMachine);
    auto& a = animator("t_machine");
    world.frame(kFrame);
    a.setTrigger("Jump");
    // getBool also reads a trigger, which is how the test sees it pending here and used up after
    // the next frame.
    EXPECT_TRUE(a.getBool("Jump"));
    world.frame(kFrame);
    EXPECT_EQ(a.currentState(), "Jump");
    EXPECT_FALSE(a.getBool("Jump")) << "taking the transition consumes the trigger";
    EXPECT_NEAR(signedPitch(*arm), 80.0f, 0.01f);

    // Twelve frames are 0.6 s, a little more than the clip's 0.5 s, so the exit time has been
    // passed.
    frames(12, kFrame); // the jump clip (0.5 s) ends and leaves by its exit time
    EXPECT_EQ(a.currentState(), "Idle");
    frames(20, kFrame);
    EXPECT_EQ(a.currentState(), "Idle") << "a consumed trigger does not fire again";
}

// The two passes differ just in the resetTrigger call. Kept, the trigger outlives the frames in
// Busy and starts Jump later; reset, the same steps end in Idle.
TEST_F(AnimTest, UnconsumedTriggerWaitsForItsTransitionUnlessReset) {
    addSet("t_machine", kMachine);
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "kept");
        auto& a = animator("t_machine");
        a.setBool("Busy", true);
        world.frame(kFrame);
        ASSERT_EQ(a.currentState(), "Busy");
        a.setTrigger("Jump"); // Busy has no transition on it: the trigger waits
        frames(3, kFrame);
        EXPECT_EQ(a.currentState(), "Busy");
        if (reset) {
            a.resetTrigger("Jump");
        }
        a.setBool("Busy", false);
        world.frame(kFrame); // back to Idle
        world.frame(kFrame); // Idle's transitions see the trigger, if it is still set
        // Jump's clip lasts 0.5 s, so a jump that began within these two frames of 0.05 s is still
        // running when the state is read.
        EXPECT_EQ(a.currentState(), reset ? "Idle" : "Jump");
        world.removeImmediately(a);
    }
}

TEST_F(AnimTest, SwitchedOffAnimatorNeitherAdvancesNorTransitions) {
    // The linear sweep covers 80 degrees in 2 s, or 40 degrees a second, so both clock and pitch
    // show how far the clip has advanced. Up's -45 lies outside the sweep and cannot be mistaken
    // for it.
    addSet("t_sweep", R"({
      "format": "mazewing-animation", "version": 1,
      "clips": {
        "Sweep": {"length": 2, "loop": true, "curves": [
          {"path": "Body/ArmL", "property": "rotation.x", "interpolation": "linear",
           "keys": [[0, 0], [2, 80]]}]},
        "Up": {"length": 1, "loop": true, "curves": [
          {"path": "Body/ArmL", "property": "rotation.x", "keys": [[0, -45]]}]}},
      "controller": {
        "parameters": {"Moving": "bool"}, "default": "Sweep",
        "states": {"Sweep": {"clip": "Sweep"}, "Up": {"clip": "Up"}},
        "transitions": [{"from": "Sweep", "to": "Up", "when": [{"bool": "Moving", "is": true}],
                         "duration": 0}]}})");
    auto& a = animator("t_sweep");
    frames(10, kFrame); // 0.5 s: a quarter of the sweep
    EXPECT_NEAR(a.normalizedTime(), 0.25f, 1e-4f);
    EXPECT_NEAR(signedPitch(*arm), 20.0f, 0.01f);

    a.setEnabled(false);
    // The parameter is set while the Animator is off. It must be remembered but not acted on until
    // the Animator is on again.
    a.setBool("Moving", true);
    arm->setLocalEulerAngles({5.0f, 0.0f, 0.0f}); // someone else moves the limb meanwhile
    // One second passes. A running Sweep would have reached a normalized time of 0.75 and a pitch
    // of 60 instead of staying at 0.25 and 5.
    frames(20, kFrame);
    EXPECT_NEAR(a.normalizedTime(), 0.25f, 1e-4f);
    EXPECT_EQ(a.currentState(), "Sweep");
    EXPECT_NEAR(signedPitch(*arm), 5.0f, 0.01f) << "a switched-off animator writes nothing";

    // The first frame after switching on takes the transition that Moving has been waiting for,
    // and Up's pose replaces the 5 degrees set by hand.
    a.setEnabled(true);
    world.frame(kFrame);
    EXPECT_EQ(a.currentState(), "Up");
    EXPECT_NEAR(signedPitch(*arm), -45.0f, 0.01f);
}

TEST_F(AnimTest, PausedGameTimeHoldsTheAnimatorUnlessItRunsOnRealTime) {
    addSet("t_sweep2", R"({
      "format": "mazewing-animation", "version": 1,
      "clips": {"Sweep": {"length": 2, "loop": true, "curves": [
          {"path": "Body/ArmL", "property": "rotation.x", "interpolation": "linear",
           "keys": [[0, 0], [2, 80]]}]}},
      "controller": {"default": "Sweep", "states": {"Sweep": {"clip": "Sweep"}}}})");
    auto& scaled = animator("t_sweep2");
    // The second Animator sits on an object of its own, so the two differ in their clocks and
    // neither disturbs the other. Other has no Body/ArmL, so its time is checked and not a pose.
    auto& real = world.createObject("Other").addComponent<engine::Animator>();
    real.controller = "t_sweep2";
    real.unscaledTime = true;
    world.time().timeScale = 0.0f;
    frames(10, kFrame);
    // An exact comparison is right here: with the time scale at 0 each frame adds nothing. The
    // other clock gets the full 10 * 0.05 = 0.5 s of a 2 s clip, which is 0.25.
    EXPECT_EQ(scaled.normalizedTime(), 0.0f);
    EXPECT_NEAR(real.normalizedTime(), 0.25f, 1e-4f);
}

// The two clips hold 0 and 60 degrees, so the pitch divided by 60 is the weight of Sixty in a fade
// or a blend. Mix can be entered from any state but needs Blend above 0; the fade test leaves
// Blend unset and so stays out of it.
const char* kFade = R"({
  "format": "mazewing-animation", "version": 1,
  "clips": {
    "Zero": {"length": 1, "loop": true, "curves": [
      {"path": "Body/ArmL", "property": "rotation.x", "keys": [[0, 0]]}]},
    "Sixty": {"length": 1, "loop": true, "curves": [
      {"path": "Body/ArmL", "property": "rotation.x", "keys": [[0, 60]]}]}},
  "controller": {
    "parameters": {"Go": "bool", "Blend": "float"},
    "default": "Rest",
    "states": {"Rest": {"clip": "Zero"}, "Lift": {"clip": "Sixty"},
               "Mix": {"blend": "Blend", "motions": [[0, "Zero"], [1, "Sixty"]]}},
    "transitions": [
      {"from": "Rest", "to": "Lift", "when": [{"bool": "Go", "is": true}], "duration": 0.2},
      {"from": "any", "to": "Mix", "when": [{"float": "Blend", "greater": 0}], "duration": 0}]}})";

TEST_F(AnimTest, CrossFadeBlendsTheTwoStatesOverItsDuration) {
    addSet("t_fade", kFade);
    auto& a = animator("t_fade");
    world.frame(0.1);
    a.setBool("Go", true);
    // The frame that starts the fade also advances it: 0.1 of 0.2 s gives weight 0.5 and 30
    // degrees. During the fade currentState already names the target.
    world.frame(0.1); // half way through the 0.2 s fade
    EXPECT_TRUE(a.inTransition());
    EXPECT_EQ(a.currentState(), "Lift");
    EXPECT_NEAR(signedPitch(*arm), 30.0f, 0.05f);
    world.frame(0.1);
    EXPECT_FALSE(a.inTransition());
    EXPECT_NEAR(signedPitch(*arm), 60.0f, 0.05f);
}

// One Animator runs through all cases, so after the first one the pitch has to follow Blend while
// the state stays Mix.
TEST_F(AnimTest, BlendedStateMixesItsClipsByTheParameter) {
    addSet("t_fade", kFade);
    auto& a = animator("t_fade");
    // Between the thresholds 0 and 1 the weight is linear: 0.25 * 60 = 15. The value 2 lies past
    // the last threshold and holds Sixty at 60 instead of going on to 120.
    const std::pair<float, float> cases[] = {{0.25f, 15.0f}, {0.5f, 30.0f}, {2.0f, 60.0f}};
    for (const auto& [blend, pitch] : cases) {
        a.setFloat("Blend", blend);
        world.frame(0.1);
        EXPECT_EQ(a.currentState(), "Mix");
        EXPECT_NEAR(signedPitch(*arm), pitch, 0.05f) << "blend " << blend;
    }
}

TEST_F(AnimTest, ParameterOfAnotherTypeOrNameChangesNothingAndWarnsOnce) {
    addSet("t_machine", kMachine);
    auto& a = animator("t_machine");
    // Three wrong calls are captured but two lines are expected, because the second setFloat
    // repeats a complaint already made.
    engine::log::startCapture();
    a.setFloat("Moving", 1.0f); // a bool
    a.setFloat("Moving", 1.0f);
    a.setTrigger("Nope");
    const auto lines = engine::log::stopCapture();
    // This frame would enter Run if the float 1 had been stored in the bool Moving; staying in
    // Idle shows that it was refused.
    world.frame(kFrame);
    EXPECT_EQ(a.currentState(), "Idle");
    // An ASSERT, since the checks below index both lines and must not run on a shorter list.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].text.find("'Moving' is a bool parameter, not a float"), std::string::npos)
        << lines[0].text;
    EXPECT_NE(lines[1].text.find("no trigger parameter"), std::string::npos) << lines[1].text;
    EXPECT_TRUE(a.hasParameter("Speed"));
    EXPECT_FALSE(a.hasParameter("Nope"));
}

TEST_F(AnimTest, AClipOnAMissingLimbWarnsOnceNamingTheAnimatorsObject) {
    // The fixture builds ArmL but no ArmR, so the second curve has no target while the first one
    // does.
    addSet("t_missing", R"({
      "format": "mazewing-animation", "version": 1,
      "clips": {"Wave": {"length": 1, "loop": true, "curves": [
        {"path": "Body/ArmL", "property": "rotation.x", "keys": [[0, 30]]},
        {"path": "Body/ArmR", "property": "rotation.x", "keys": [[0, 30]]}]}},
      "controller": {"default": "Wave", "states": {"Wave": {"clip": "Wave"}}}
    })");
    animator("t_missing");
    engine::log::startCapture();
    // Three frames pose the clip three times, yet one warning is expected: the missing limb is not
    // reported on each frame.
    frames(3, kFrame);
    const auto lines = engine::log::stopCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text,
              "Animator on 'Rig': clip 'Wave' animates 'Body/ArmR', which is not there");
    EXPECT_NEAR(signedPitch(*arm), 30.0f, 0.05f) << "the limb that is there moves";
}

} // namespace
