// Clip events: once per pass, in order, across long frames, with arguments, on the
// animated object's live components only.

#include "anim_fixture.hpp"

namespace {

using animtest::AnimProbe;
using animtest::AnimTest;

// The "Marks" events stand out of time order, with "end" first, so the tests show that firing
// follows "time" and not the order in the file; the two events at 0.3 share a time and are
// expected in file order, Count before Scale. The "any" transition has duration 0, so a test that
// sets Loop before its first frame gets "Beat" from its start and none of the "Marks" events.
const char* kEvents = R"({
  "format": "mazewing-animation", "version": 1,
  "clips": {
    "Marks": {"length": 1, "events": [
      {"time": 1.0, "function": "Note", "text": "end"},
      {"time": 0.1, "function": "Note", "text": "a"},
      {"time": 0.2, "function": "Ping"},
      {"time": 0.3, "function": "Count", "int": 7},
      {"time": 0.3, "function": "Scale", "float": 2.5}]},
    "Beat": {"length": 0.5, "loop": true, "events": [
      {"time": 0, "function": "Note", "text": "tick"},
      {"time": 0.25, "function": "Note", "text": "tock"}]}},
  "controller": {
    "parameters": {"Loop": "bool"},
    "default": "Marks",
    "states": {"Marks": {"clip": "Marks"}, "Beat": {"clip": "Beat"}},
    "transitions": [{"from": "any", "to": "Beat", "when": [{"bool": "Loop", "is": true}],
                     "duration": 0}]}})";

using Calls = std::vector<std::string>;

TEST_F(AnimTest, EventsFireOnceInOrderEvenWhenOneFrameStepsOverAllOfThem) {
    addSet("t_events", kEvents);
    AnimProbe& p = probe();
    animator("t_events");
    world.frame(2.5); // one long frame over the whole clip
    EXPECT_EQ(p.calls, (Calls{"Note:a", "Ping", "Count:7", "Scale:2.500000", "Note:end"}));
    // One more second of frames past the end at 1 s: an event at the very end, like "end", must
    // not fire again while the clip holds there.
    frames(10, 0.1);
    EXPECT_EQ(p.calls.size(), 5u) << "a clip that does not loop fires its events once";
}

TEST_F(AnimTest, EventsFireAtTheirTimesWithSmallFrames) {
    addSet("t_events", kEvents);
    AnimProbe& p = probe();
    animator("t_events");
    // Each checkpoint gives totals since the start, not the increase since the one before.
    struct Step {
        int frames; // total frames of 1/60 s so far
        std::size_t calls;
    };
    // "a" at 0.1 s, "Ping" at 0.2, two at 0.3, "end" at 1; checked between them.
    int done = 0;
    // At 60 frames a second the checkpoints fall at about 0.083, 0.133, 0.233, 0.333, 0.95 and 1.1
    // s. Each is at least one whole frame away from an event time, so rounding in the summed frame
    // times cannot change a count.
    for (const Step s :
         {Step{5, 0}, Step{8, 1}, Step{14, 2}, Step{20, 4}, Step{57, 4}, Step{66, 5}}) {
        frames(s.frames - done, 1.0 / 60.0);
        done = s.frames;
        EXPECT_EQ(p.calls.size(), s.calls) << "after " << done << " frames";
    }
}

TEST_F(AnimTest, LoopingClipFiresItsEventsOnEveryPass) {
    addSet("t_events", kEvents);
    AnimProbe& p = probe();
    auto& a = animator("t_events");
    a.setBool("Loop", true);
    world.frame(1.2); // passes at 0, 0.5 and 1.0 s of the 0.5 s loop
    EXPECT_EQ(p.calls, (Calls{"Note:tick", "Note:tock", "Note:tick", "Note:tock", "Note:tick"}));
    world.frame(0.1); // 1.2 .. 1.3 s holds the third "tock" at 1.25 s
    // The last entry and the total together pin this frame to exactly one new event, the "tock".
    EXPECT_EQ(p.calls.back(), "Note:tock");
    EXPECT_EQ(p.calls.size(), 6u);
}

TEST_F(AnimTest, EventsReachOnlyLiveComponentsOfTheAnimatedObject) {
    addSet("t_events", kEvents);
    AnimProbe& on = probe();
    AnimProbe& off = probe();
    off.setEnabled(false);
    // This probe is live but sits on body, another object than the animated one.
    AnimProbe& elsewhere = body->addComponent<AnimProbe>();
    animator("t_events");
    world.frame(0.15);
    EXPECT_EQ(on.calls, (Calls{"Note:a"}));
    EXPECT_TRUE(off.calls.empty());
    EXPECT_TRUE(elsewhere.calls.empty());
}

TEST_F(AnimTest, EventWithoutAReceiverWarnsOnceAndPlayingGoesOn) {
    addSet("t_events", kEvents);
    auto& a = animator("t_events");
    a.setBool("Loop", true);
    engine::log::startCapture();
    world.frame(1.2);
    const auto lines = engine::log::stopCapture();
    // Five events, three "tick" and two "tock", find no receiver in this frame, yet they all call
    // Note and give a single line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text,
              "animation event 'Note' on 'Rig': no live component there has that operation")
        << lines[0].text;
    // Normalized time counts whole passes and does not wrap: 1.2 s / 0.5 s = 2.4.
    EXPECT_NEAR(a.normalizedTime(), 2.4f, 1e-4f);
}

// An event that switches the animator off stops it from the next frame on.
class Stopper : public engine::Behaviour {
public:
    int calls = 0;
    // Runs while the animator is firing its events, and needs that Animator on the same object.
    void Note(std::string) {
        ++calls;
        gameObject().getComponent<engine::Animator>()->setEnabled(false);
    }
};

TEST_F(AnimTest, EventMaySwitchItsOwnAnimatorOff) {
    engine::Registry::get().add<Stopper>("AnimStopper").method("Note", &Stopper::Note);
    addSet("t_events", kEvents);
    Stopper& s = rig->addComponent<Stopper>();
    auto& a = animator("t_events");
    a.setBool("Loop", true);
    // Covers 0 to 0.1 s of "Beat", which holds only the "tick" at 0.
    world.frame(0.1);
    EXPECT_EQ(s.calls, 1);
    const float t = a.normalizedTime();
    // A running animator would pass more ticks and tocks in this second. The time is then compared
    // exactly, since a stopped animator adds nothing to it.
    frames(10, 0.1);
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(a.normalizedTime(), t);
}

} // namespace
