// Animation files: broken ones are refused with the file and the place named; the
// game's own character and bird files load and drive their rigs.

#include "anim_fixture.hpp"

#include "engine/core/paths.hpp"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using animtest::AnimTest;
using animtest::signedPitch;

// Puts the valid format and version in front of the given members, so that a case gets past those
// checks and fails at the place it means to test. The body is a list of members without outer
// braces, as this function adds them.
std::string wrap(const std::string& body) {
    return R"({"format": "mazewing-animation", "version": 1, )" + body + "}";
}

TEST(AnimationData, BrokenFilesNameTheFileAndThePlace) {
    // This is a plain TEST without the fixture's set-up. The cases that name the Animator
    // component need its type registered, or they would fail with "no component type" instead of
    // the field errors they expect.
    engine::registerAnimationTypes();
    // Leaves the curve list, the clip and the clips object open, so each case that starts with it
    // has to end in ]}} after its curve.
    const std::string clipA = R"("clips": {"A": {"length": 1, "curves": [)";
    // Here the clips are complete and valid, and a whole controller object must follow. Any error
    // then comes from the controller.
    const std::string ctrl = R"("clips": {"A": {"length": 1}}, "controller": )";
    // The message is a part of the error text, not all of it: some cases begin with the file name,
    // others just with the place inside the file.
    struct Case {
        std::string text;
        std::string message;
    };
    // Each case breaks one rule and is otherwise well formed. For example, a key at time 2 in a
    // clip of length 1 is past its end, and two keys at time 0 do not rise.
    const Case cases[] = {
        {"{", "t_bad.json:1:2: syntax error"},
        {R"({"format": "mazewing-animation", "version": 2})",
         "t_bad.json: version: 2 is not supported (this build reads version 1)"},
        {wrap(R"("clips": {"A": {"lenght": 1}})"), "t_bad.json: clips.A: unknown field 'lenght'"},
        {wrap(clipA + R"({"path": "B", "property": "rotation.w", "keys": [[0, 1]]}]}})"),
         "t_bad.json: clips.A.curves[0].property: expected an axis x, y or z"},
        {wrap(clipA + R"({"path": "B", "property": "angle", "keys": [[0, 1]]}]}})"),
         "clips.A.curves[0].property: expected position, rotation or scale"},
        {wrap(clipA + R"({"path": "B", "property": "rotation.x", "keys": [[0, 1], [0, 2]]}]}})"),
         "t_bad.json: clips.A.curves[0].keys[1]: key times must rise"},
        {wrap(clipA + R"({"path": "B", "property": "position", "keys": [[0, 1]]}]}})"),
         "clips.A.curves[0].keys[0]: expected [time, [x, y, z]]"},
        {wrap(clipA + R"({"path": "B", "property": "scale.x", "keys": [[2, 1]]}]}})"),
         "clips.A.curves[0].keys[0]: the key's time is past the clip's length"},
        {wrap(R"("clips": {"A": {"length": 1, "events": [{"time": 3, "function": "F"}]}})"),
         "t_bad.json: clips.A.events[0].time: must be within the clip"},
        {wrap(R"("clips": {"A": {"loop": true}})"),
         "clips.A.length: a looping clip needs a length above 0"},
        {wrap(clipA + R"({"component": "NoSuchType", "field": "x", "keys": [[0, 1]]}]}})"),
         "t_bad.json: clips.A.curves[0].component: no component type 'NoSuchType'"},
        {wrap(clipA + R"({"component": "Animator", "field": "nope", "keys": [[0, 1]]}]}})"),
         "clips.A.curves[0].field: Animator has no field 'nope'"},
        {wrap(clipA + R"({"component": "Animator", "field": "controller", "keys": [[0, 1]]}]}})"),
         "clips.A.curves[0].field: Animator.controller holds a text; only numbers"},
        {wrap(clipA + R"({"component": "Animator", "field": "speed", "keys": [[0, [1, 2]]]}]}})"),
         "clips.A.curves[0].keys[0]: expected a number, got [1,2]"},
        {wrap(ctrl + R"({"default": "S", "states": {"S": {"clip": "Nope"}}})"),
         "t_bad.json: controller.states.S.clip: no clip named 'Nope'"},
        {wrap(ctrl + R"({"default": "T", "states": {"S": {"clip": "A"}}})"),
         "controller.default: no state named 'T'"},
        {wrap(ctrl + R"({"parameters": {"Go": "trigger"}, "default": "S",
                         "states": {"S": {"clip": "A"}},
                         "transitions": [{"from": "S", "to": "S",
                                          "when": [{"bool": "Go", "is": true}]}]})"),
         "t_bad.json: controller.transitions[0].when[0]: 'Go' is a trigger, not a bool"},
        {wrap(ctrl + R"({"parameters": {"Go": "bool"}, "default": "S",
                         "states": {"S": {"clip": "A"}},
                         "transitions": [{"from": "S", "to": "S",
                                          "when": [{"float": "Speed", "less": 1}]}]})"),
         "controller.transitions[0].when[0].float: no parameter named 'Speed'"},
        {wrap(ctrl + R"({"default": "S", "states": {"S": {"clip": "A"}},
                         "transitions": [{"from": "X", "to": "S", "exitTime": 1}]})"),
         "controller.transitions[0].from: no state named 'X'"},
        {wrap(ctrl + R"({"default": "S", "states": {"S": {"clip": "A"}},
                         "transitions": [{"from": "S", "to": "S"}]})"),
         "controller.transitions[0]: a transition needs conditions"},
        {wrap(ctrl + R"({"parameters": {"V": "vector"}, "default": "S",
                         "states": {"S": {"clip": "A"}}})"),
         "controller.parameters.V: unknown parameter type 'vector'"},
        {wrap(ctrl + R"({"parameters": {"B": "float"}, "default": "S", "states": {
                         "S": {"blend": "B", "motions": [[1, "A"], [0, "A"]]}}})"),
         "controller.states.S.motions[1]: thresholds must rise"},
    };
    for (const Case& c : cases) {
        // The text is passed in directly, and the last argument is the file name the messages
        // should begin with, so no file has to exist.
        const auto r = engine::parseAnimationSet(c.text, "t_bad", "t_bad.json");
        EXPECT_FALSE(r.set) << c.text;
        // Searching for the wanted part leaves the rest of the message free to change.
        EXPECT_NE(r.error.find(c.message), std::string::npos)
            << "got: " << r.error << "\nwanted: " << c.message;
    }
}

TEST(AnimationData, MissingSetIsReportedAndAnAnimatorWithoutItDoesNothing) {
    // Without the fixture the echo has to be switched off here and on again below, or it would
    // stay off for the tests that follow.
    engine::log::setEcho(false);
    engine::log::startCapture();
    EXPECT_EQ(engine::AnimationLibrary::get().find("t_missing_set"), nullptr);
    // The second lookup of the same name must fail again but add no log line, which the count of 1
    // below checks.
    EXPECT_EQ(engine::AnimationLibrary::get().find("t_missing_set"), nullptr);
    const auto lines = engine::log::stopCapture();
    engine::log::setEcho(true);
    ASSERT_EQ(lines.size(), 1u) << "the error is logged once";
    EXPECT_NE(lines[0].text.find("t_missing_set.json: no such animation file"), std::string::npos);
    // A name with a path in it gets an error about how sets are named, not the message for a file
    // that is not there.
    EXPECT_NE(engine::AnimationLibrary::get().error("../x").find("is named by its file"),
              std::string::npos);
}

// A joint's bend about x, in degrees from -180 to 180 (Euler angles fold turns past
// 90 degrees into other axes).
float turnAboutX(const engine::GameObject& o) {
    // A turn by a about x has x = sin(a/2) and w = cos(a/2), so twice the arc tangent gives a
    // back. At 120 degrees, x = 0.866 and w = 0.5 give 60, doubled to 120. The y and z parts are
    // ignored.
    const glm::quat q = o.localRotation();
    float a = glm::degrees(2.0f * std::atan2(q.x, q.w));
    // The doubled angle can lie anywhere from -360 to 360, since q and -q are the same rotation.
    // The negated form of 120 degrees gives -240, and adding 360 brings it back to 120.
    if (a > 180.0f) {
        a -= 360.0f;
    } else if (a < -180.0f) {
        a += 360.0f;
    }
    return a;
}

// The game's rigs, with the children the animation files expect.
class RigTest : public AnimTest {
protected:
    engine::GameObject& limb(const std::string& name) { return world.createObject(name, body); }
    // The character's limbs: each arm and leg with its lower part below it.
    void characterLimbs() {
        for (const char* n : {"Head", "ArmL", "ArmR", "LegL", "LegR"}) {
            limb(n);
        }
        // The upper limbs must exist by now, because each lower part is hung under the one that
        // find returns.
        for (const auto& [upper, lower] : kLowerLimbs) {
            world.createObject(lower, body->find(upper));
        }
    }
    // Upper limb first, then the part below it. The tests reach the lower parts by paths made of
    // both, such as LegL/ShinL.
    static constexpr std::pair<const char*, const char*> kLowerLimbs[] = {
        {"ArmL", "ForeArmL"}, {"ArmR", "ForeArmR"}, {"LegL", "ShinL"}, {"LegR", "ShinR"}};
};

class CharacterProbe : public engine::Behaviour {
public:
    // Calls are kept in the order they arrive, so comparing the whole list checks order, count and
    // absence at once.
    std::vector<std::string> calls;
    void Started_Dash() { calls.push_back("Started_Dash"); }
    void OpenController() { calls.push_back("OpenController"); }
    // Records the argument and does nothing more; it does not touch the Animator's trigger.
    void ResetTrigger(std::string s) { calls.push_back("ResetTrigger:" + s); }
    void char_costumColorReset() { calls.push_back("char_costumColorReset"); }
};

TEST_F(RigTest, CharacterDashAndHitClipsCallBackIntoTheGame) {
    // Events find their target by the registered method name, so the names here must match the
    // functions named in the animation file.
    engine::Registry::get()
        .add<CharacterProbe>("AnimCharacterProbe")
        .method("Started_Dash", &CharacterProbe::Started_Dash)
        .method("OpenController", &CharacterProbe::OpenController)
        .method("ResetTrigger", &CharacterProbe::ResetTrigger)
        .method("char_costumColorReset", &CharacterProbe::char_costumColorReset);
    // The fixture already made an ArmL. It goes first so that characterLimbs does not add a second
    // child of that name, and arm must not be used from here on.
    world.removeImmediately(*arm);
    characterLimbs();
    auto& probe = rig->addComponent<CharacterProbe>();
    // The capture starts before the Animator is added and ends after the run has begun, so a
    // complaint about a limb, a parameter or a method anywhere in between fails the test.
    engine::log::startCapture();
    auto& a = animator("character");
    ASSERT_EQ(engine::AnimationLibrary::get().error("character"), "");
    frames(30, 1.0 / 60.0);
    EXPECT_EQ(a.currentState(), "Idle");

    a.setTrigger("Dash");
    frames(6, 1.0 / 60.0); // 0.1 s: the burst has begun, not ended
    EXPECT_EQ(a.currentState(), "Dash");
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Started_Dash"}));
    // With the 6 frames before, this makes 36 frames or 0.6 s, past the end of the dash: its
    // closing call has come and the state is back to Idle.
    frames(30, 1.0 / 60.0);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Started_Dash", "OpenController"}));
    EXPECT_EQ(a.currentState(), "Idle");

    // Emptied so that the next comparison sees just the calls of the hit.
    probe.calls.clear();
    a.setTrigger("ReceivingAnUpperCut");
    frames(60, 1.0 / 60.0);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"ResetTrigger:ReceivingAnUpperCut",
                                                     "char_costumColorReset"}));
    EXPECT_EQ(a.currentState(), "Idle");

    a.setBool("Idle", false);
    a.setBool("Moving", true);
    a.setFloat("MovementSpeed", -1.0f);
    frames(30, 1.0 / 60.0);
    EXPECT_EQ(a.currentState(), "Run");
    const auto lines = engine::log::stopCapture();
    // The message is evaluated just when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(lines.empty()) << lines.front().text;
    // Running swings the legs against each other, folds the knees back and the
    // elbows forwards, never the other way.
    float most = 0.0f;
    // Starting at 0 makes the limits strict: kneeLeast stays 0 unless some sample bends below it,
    // and elbowMost stays 0 unless one rises above it.
    float kneeMost = 0.0f, kneeLeast = 0.0f, elbowMost = 0.0f, elbowLeast = 0.0f;
    // Samples 0.6 s of the run frame by frame, as a single pose could miss the widest swing.
    for (int i = 0; i < 36; ++i) {
        world.frame(1.0 / 60.0);
        // The difference between the legs counts, not the angle of one: legs at 35 and -35 give
        // 70, while two legs swinging together give 0.
        most = std::max(
            most, std::fabs(signedPitch(*body->find("LegL")) - signedPitch(*body->find("LegR"))));
        for (const char* knee : {"LegL/ShinL", "LegR/ShinR"}) {
            // A knee may fold past 90 degrees, where signedPitch would report a smaller angle, so
            // the bend is taken from the rotation itself.
            const float bend = turnAboutX(*body->find(knee));
            kneeMost = std::max(kneeMost, bend);
            kneeLeast = std::min(kneeLeast, bend);
        }
        for (const char* elbow : {"ArmL/ForeArmL", "ArmR/ForeArmR"}) {
            const float bend = turnAboutX(*body->find(elbow));
            elbowMost = std::max(elbowMost, bend);
            elbowLeast = std::min(elbowLeast, bend);
        }
    }
    EXPECT_GT(most, 60.0f);
    EXPECT_GT(kneeMost, 60.0f) << "the knees stayed straight";
    // The sign gives the direction: knees bend to positive angles and elbows to negative ones, so
    // the limit of 0 catches a joint folding the wrong way.
    EXPECT_GE(kneeLeast, 0.0f) << "a knee bent forwards";
    EXPECT_LT(elbowLeast, -45.0f) << "the elbows stayed straight";
    EXPECT_LE(elbowMost, 0.0f) << "an elbow bent backwards";
}

TEST_F(RigTest, HitLateInADashCutsItShortWithoutTheDashsEndCall) {
    // (CharacterProbe is registered by the test above in the same program; register
    // it again so this test also runs on its own.)
    engine::Registry::get()
        .add<CharacterProbe>("AnimCharacterProbe")
        .method("Started_Dash", &CharacterProbe::Started_Dash)
        .method("OpenController", &CharacterProbe::OpenController)
        .method("ResetTrigger", &CharacterProbe::ResetTrigger)
        .method("char_costumColorReset", &CharacterProbe::char_costumColorReset);
    world.removeImmediately(*arm);
    characterLimbs();
    auto& probe = rig->addComponent<CharacterProbe>();
    auto& a = animator("character");
    world.frame(1.0 / 60.0);
    a.setTrigger("Dash");
    // The hit has to arrive before the dash ends by itself: 25 frames are 0.417 s, and the next
    // frame reaches 0.433 s, still short of 0.45 s.
    frames(25, 1.0 / 60.0); // 0.42 s into the 0.45 s dash
    a.setTrigger("ReceivingAnUpperCut");
    world.frame(1.0 / 60.0);
    EXPECT_EQ(a.currentState(), "Hit");
    // The hit cuts in without a fade, so the dash no longer plays beside it and does not reach its
    // closing call.
    EXPECT_FALSE(a.inTransition());
    // A full second gives a late OpenController time to show up; the list must hold the dash's
    // first call and the two calls of the hit.
    frames(60, 1.0 / 60.0);
    EXPECT_EQ(probe.calls,
              (std::vector<std::string>{"Started_Dash", "ResetTrigger:ReceivingAnUpperCut",
                                        "char_costumColorReset"}));
}

TEST_F(RigTest, BirdFlapsGlidesAndBanksWithX) {
    // The bird has wings in place of arms, so the fixture's ArmL is removed before its own limbs
    // are added.
    world.removeImmediately(*arm);
    for (const char* n : {"Head", "WingL", "WingR", "Tail"}) {
        limb(n);
    }
    engine::log::startCapture();
    auto& a = animator("bird");
    ASSERT_EQ(engine::AnimationLibrary::get().error("bird"), "");
    world.frame(0.1);
    EXPECT_EQ(a.currentState(), "Idle");

    // The old state's bool is cleared as the new one is set, so the two do not ask for different
    // states at once.
    a.setBool("Idle", false);
    a.setBool("Flying", true);
    frames(30, 1.0 / 60.0);
    EXPECT_EQ(a.currentState(), "Flap");
    // Flapping sweeps the wings through a wide arc.
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 30; ++i) {
        world.frame(1.0 / 60.0);
        float z = body->find("WingL")->localEulerAngles().z;
        // Euler angles come back as 0 to 360. Without this step a wing moving from 10 to -10
        // degrees would read 10 and 350, and a small movement would pass as a wide arc.
        z = z > 180.0f ? z - 360.0f : z;
        low = std::min(low, z);
        high = std::max(high, z);
    }
    EXPECT_GT(high - low, 60.0f);

    a.setBool("Flying", false);
    a.setBool("Floating", true);
    a.setFloat("X", 1.0f);
    frames(60, 1.0 / 60.0);
    EXPECT_EQ(a.currentState(), "Glide");
    // The y of the right direction is the sine of the bank, so -0.4 means a tilt of about 24
    // degrees or more.
    EXPECT_LT(body->right().y, -0.4f) << "X = 1 banks to the right: the right side goes down";
    a.setFloat("X", -1.0f);
    // One frame is enough for the opposite bank, since the pose follows X directly while the state
    // stays the same.
    world.frame(1.0 / 60.0);
    EXPECT_GT(body->right().y, 0.4f);

    a.setBool("Floating", false);
    a.setBool("Idle", true);
    frames(30, 1.0 / 60.0);
    EXPECT_EQ(a.currentState(), "Idle");
    const auto lines = engine::log::stopCapture();
    EXPECT_TRUE(lines.empty()) << lines.front().text;
}

} // namespace

namespace {

TEST_F(AnimTest, InterfaceClipsOpenAndCloseButtons) {
    ASSERT_EQ(engine::AnimationLibrary::get().error("ui"), "");
    engine::GameObject& button = world.createObject("GhostSkill");
    // A ClipPlayer plays clips by name, with no controller, states or parameters, so the set is
    // named first and each clip is started by hand.
    auto& player = button.addComponent<engine::ClipPlayer>();
    player.animations = "ui";
    engine::log::startCapture();
    for (int i = 1; i <= 5; ++i) {
        // Close comes first because a new object has scale 1. Each clip then has to move the scale
        // away from where the last one left it, so a clip that did nothing would fail.
        for (const char* way : {"Close", "Open"}) {
            const std::string name = "Skill" + std::to_string(i) + way;
            player.play(name);
            // play takes effect at once, before any frame has run.
            EXPECT_TRUE(player.isPlaying(name));
            // Half a second is enough for each of these clips to end; the player must then have
            // stopped by itself and left the last key's scale in place.
            frames(30, 1.0 / 60.0);
            EXPECT_FALSE(player.isPlaying());
            // The first letter tells the two ways apart: Open ends at scale 1, Close at 0.
            EXPECT_NEAR(button.localScale().x, way[0] == 'O' ? 1.0f : 0.0f, 1e-5f) << name;
        }
    }
    for (const char* name : {"MarketButtons_Close", "MarketButtons_Open"}) {
        player.play(name);
        frames(30, 1.0 / 60.0);
        // "MarketButtons_" has 14 characters, so index 14 is the first letter after the
        // underscore, O or C. A renamed clip would need another index.
        EXPECT_NEAR(button.localScale().x, name[14] == 'O' ? 1.0f : 0.0f, 1e-5f) << name;
        // These clips must end with the height at full size, both when closed and when open; just
        // the width shrinks to 0.
        EXPECT_NEAR(button.localScale().y, 1.0f, 1e-5f);
    }
    const auto lines = engine::log::stopCapture();
    EXPECT_TRUE(lines.empty()) << lines.front().text;
}

} // namespace
