// The frame loop, behaviours' call-backs, handles, removal, timed sequences and
// scheduled calls.

#include "engine/scene/world.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using engine::Behaviour;
using engine::GameObject;
using engine::Ref;
using engine::Task;
using engine::World;

// Length of one simulated frame in seconds. The frame counts in the tests below follow from it: 30
// frames are 0.5 s, 60 are 1 s.
constexpr double kFrame = 1.0 / 60.0;

// Where note() writes. The WorldTest fixture points it at its own log for the length of one test;
// while it is null, calls are dropped, so behaviours that report may also run without a log.
std::vector<std::string>* journal = nullptr;

void note(const std::string& s) {
    if (journal) {
        journal->push_back(s);
    }
}

// Writes down each call-back it gets as "id.call". The id is read when the call happens, so calls
// that come before the test sets it show up under "r".
class Recorder : public Behaviour {
public:
    std::string id = "r";
    void awake() override { note(id + ".awake"); }
    void onEnable() override { note(id + ".enable"); }
    void start() override { note(id + ".start"); }
    void fixedUpdate() override { note(id + ".fixed"); }
    void update() override { note(id + ".update"); }
    void lateUpdate() override { note(id + ".late"); }
    void onDisable() override { note(id + ".disable"); }
    void onDestroy() override { note(id + ".destroy"); }
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { journal = &log; }
    // Runs before the fixture's members are destroyed, so a call-back made while the world is torn
    // down finds a null journal and writes nothing.
    void TearDown() override { journal = nullptr; }

    Recorder& recorder(const std::string& id, GameObject* parent = nullptr) {
        // addComponent returns after the creation calls have run, so on an active object these are
        // logged as "r.". Under an inactive parent they come later and carry the given id.
        auto& r = world.createObject(id, parent).addComponent<Recorder>();
        r.id = id;
        return r;
    }
    // Hands over what was logged so far and leaves the log empty, so each check sees just the
    // calls since the previous one. Tests also call it to throw away calls they do not care about.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    World world;
};

TEST_F(WorldTest, CreationCallsComeAtOnceAndFirstFrameBeforeAnyFrameCall) {
    recorder("a");
    // The creation calls ran inside addComponent, before the test named it "a".
    EXPECT_EQ(take(), (std::vector<std::string>{"r.awake", "r.enable"}));
    // A step of 0.016 s is a little shorter than a frame of 0.01667 s, so each frame holds one
    // step and leaves about 0.00067 s over. A second step in one frame would come only after some
    // 24 frames.
    world.time().fixedDeltaTime = 0.016f; // one physics step in each of the next frames
    world.frame(kFrame);
    EXPECT_EQ(take(), (std::vector<std::string>{"a.start", "a.fixed", "a.update", "a.late"}));
    world.frame(kFrame);
    EXPECT_EQ(take(), (std::vector<std::string>{"a.fixed", "a.update", "a.late"}));
}

TEST_F(WorldTest, SwitchedOffBehaviourGetsNoFrameCallsAndStartsWhenSwitchedOn) {
    Recorder& a = recorder("a");
    // Switched off before its first frame, so its start is still owed; the creation and disable
    // calls are discarded by the next line.
    a.setEnabled(false);
    take();
    world.frame(kFrame);
    world.frame(kFrame);
    EXPECT_TRUE(take().empty());
    a.setEnabled(true);
    // onEnable comes inside setEnabled, while start waits for the next frame.
    EXPECT_EQ(take(), (std::vector<std::string>{"a.enable"}));
    world.frame(kFrame);
    auto calls = take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "a.start");
}

TEST_F(WorldTest, InactiveObjectWakesOnFirstActivation) {
    GameObject& parent = world.createObject("parent");
    parent.setActive(false);
    recorder("child", &parent);
    // Creating a component under an inactive parent calls nothing, not even awake.
    EXPECT_TRUE(take().empty());
    parent.setActive(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"child.awake", "child.enable"}));
    // A second change of the parent brings just the disable call: awake belongs to the first
    // activation.
    parent.setActive(false);
    EXPECT_EQ(take(), (std::vector<std::string>{"child.disable"}));
}

TEST_F(WorldTest, PhysicsStepsFollowAccumulatedScaledTime) {
    recorder("a");
    world.time().fixedDeltaTime = 0.02f;
    // One frame of 0.01667 s is shorter than the 0.02 s step, so it gives no step but leaves its
    // time in the accumulator for the loop below.
    world.frame(kFrame); // first frame also starts
    take();
    int steps = 0;
    for (int i = 0; i < 60; ++i) {
        world.frame(kFrame);
        for (const auto& c : take()) {
            // The comparison adds 1 or 0, so the loop counts fixed steps and skips the update and
            // late calls in the same log.
            steps += c == "a.fixed";
        }
    }
    // 61 frames of 1/60 s hold 50 and a bit steps of 1/50 s; the first frame gave 0.
    EXPECT_EQ(steps, 50);

    // About 0.0167 s is left over from before, less than one step. At scale 0 nothing is added to
    // it, so 30 more frames must not bring a step.
    world.time().timeScale = 0.0f;
    for (int i = 0; i < 30; ++i) {
        world.frame(kFrame);
    }
    int paused = 0;
    for (const auto& c : take()) {
        paused += c == "a.fixed";
    }
    EXPECT_EQ(paused, 0);
}

TEST_F(WorldTest, HandleGoesGoneAfterDeferredRemoval) {
    GameObject& o = world.createObject("doomed");
    Recorder& r = o.addComponent<Recorder>();
    // Handles are made before the removal so that the test can watch them go from live to gone;
    // one to the object and one to its component, which must go together.
    Ref<GameObject> obj(&o);
    Ref<Recorder> comp(&r);
    world.remove(o);
    // Still there for the rest of the frame.
    EXPECT_TRUE(obj);
    EXPECT_TRUE(o.pendingRemoval());
    world.frame(kFrame);
    EXPECT_FALSE(obj);
    EXPECT_FALSE(comp);
    EXPECT_EQ(obj.get(), nullptr);
    // A new object in the freed slot is not reached through the old handle.
    GameObject& other = world.createObject("other");
    // The old handle has to stay gone even if the new object takes over the same storage. A handle
    // that trusted the place alone would come alive again and point at a stranger.
    EXPECT_FALSE(obj);
    EXPECT_EQ(Ref<GameObject>(&other).get(), &other);
}

TEST_F(WorldTest, RemovalCallsDisableThenDestroyOnceAtTheEndOfTheFrame) {
    Recorder& a = recorder("a");
    world.frame(kFrame);
    take();
    world.remove(a.gameObject());
    world.remove(a.gameObject()); // twice is once
    // remove() only marks the object: the disable and destroy calls come from the end of the next
    // frame.
    EXPECT_TRUE(take().empty());
    world.frame(kFrame);
    const auto calls = take();
    // Guards the index below, since size() - 2 would wrap around on a shorter list. The frame's
    // ordinary calls come first, so just the last two entries are compared.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "a.disable");
    EXPECT_EQ(calls.back(), "a.destroy");
}

// Removes another object and creates a new one during its every-frame call.
class Remover : public Behaviour {
public:
    Ref<GameObject> victim;
    int created = 0;
    // The handle is looked up anew in each update. Once the victim is gone, get() gives null and
    // the removal is skipped, so later frames do not touch a dead object.
    void update() override {
        if (GameObject* v = victim.get()) {
            world().remove(*v);
        }
        // The counter goes up in each update, but only the first one creates an object.
        if (created++ == 0) {
            auto& r = world().createObject("late").addComponent<Recorder>();
            r.id = "late";
        }
    }
};

TEST_F(WorldTest, RemovingAndCreatingDuringIterationIsSafe) {
    GameObject& killer = world.createObject("killer");
    Remover& rm = killer.addComponent<Remover>();
    Recorder& victim = recorder("victim");
    rm.victim = &victim.gameObject();
    take();
    world.frame(kFrame);
    auto calls = take();
    // The victim still runs this frame (removal is deferred); the new behaviour
    // waits for the next frame.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "victim.update"), calls.end());
    // The new behaviour was created in the middle of the update pass, and that same pass must not
    // reach it.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "late.update"), calls.end());
    EXPECT_FALSE(rm.victim);
    world.frame(kFrame);
    calls = take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "late.start"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "victim.update"), calls.end());
}

TEST_F(WorldTest, HierarchyAndSearch) {
    GameObject& root = world.createObject("root");
    GameObject& a = world.createObject("a", &root);
    GameObject& b = world.createObject("b", &root);
    world.createObject("leaf", &b).addComponent<Recorder>();
    EXPECT_EQ(root.childCount(), 2u);
    EXPECT_EQ(root.child(1), &b);
    // An index past the last child gives null, so callers can walk the children until they meet
    // it.
    EXPECT_EQ(root.child(2), nullptr);
    EXPECT_EQ(b.siblingIndex(), 1u);
    EXPECT_EQ(root.find("b/leaf")->name(), "leaf");
    EXPECT_NE(root.getComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(a.getComponentInChildren<Recorder>(), nullptr);
    // The upward search begins at the object itself, so the leaf finds its own component.
    EXPECT_EQ(root.find("b/leaf")->getComponentInParent<Recorder>(),
              root.find("b/leaf")->getComponent<Recorder>());
    // Switching b off changes activeInHierarchy for the leaf below it but not the leaf's own flag.
    // Searches skip such objects unless they are called with true.
    b.setActive(false);
    EXPECT_FALSE(root.find("b/leaf")->activeInHierarchy());
    EXPECT_TRUE(root.find("b/leaf")->activeSelf());
    EXPECT_EQ(root.getComponentInChildren<Recorder>(), nullptr);
    EXPECT_NE(root.getComponentInChildren<Recorder>(true), nullptr);
    EXPECT_EQ(world.findComponent<Recorder>(), nullptr);
    EXPECT_NE(world.findComponent<Recorder>(true), nullptr);
}

TEST_F(WorldTest, TagsAndTypeNamesOutliveTheTextsTheyWereSetFrom) {
    GameObject& a = world.createObject("a");
    GameObject& b = world.createObject("b");
    EXPECT_EQ(a.tag(), "Untagged");
    {
        std::string text = "Key";
        a.setTag(text);
        b.setTag(text);
        // Overwrites the text after both tags were set from it, and the block's end then destroys
        // it. a must still read "Key", so a tag cannot be a view into the caller's string.
        text = "Coin";
        b.setTag(text);
    }
    EXPECT_EQ(a.tag(), "Key");
    EXPECT_TRUE(a.compareTag("Key"));
    EXPECT_FALSE(a.compareTag("Coin"));
    EXPECT_EQ(b.tag(), "Coin");
    // The default tag can be set by name like another one, which brings the object back to its
    // first state.
    a.setTag("Untagged");
    EXPECT_TRUE(a.compareTag("Untagged"));
    // Unregistered: the C++ name, the same text for every component of the type.
    const auto& first = a.addComponent<Recorder>();
    const auto& second = b.addComponent<Recorder>();
    EXPECT_FALSE(first.typeName().empty());
    EXPECT_EQ(first.typeName(), second.typeName());
}

// ---------------------------------------------------------------------------
// Timed sequences and scheduled calls

class Sequencer : public Behaviour {
public:
    std::vector<std::string> marks;
    int ticks = 0;

    // Marks once before the wait and once after it, so a test can tell starting from resuming.
    Task gameWait(double s) {
        marks.push_back("begin");
        co_await engine::seconds(s);
        marks.push_back("game");
    }
    Task realWait(double s) {
        co_await engine::realSeconds(s);
        marks.push_back("real");
    }
    // ticks counts resumptions, not starts: it stays 0 until a frame has passed.
    Task frames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await engine::nextFrame();
            ++ticks;
        }
    }
    // Never finishes by itself, so it is still suspended when the test ends and goes away with its
    // owner. The frame number in the mark shows in which frame it was resumed.
    Task endOfFrameLoop() {
        for (;;) {
            co_await engine::endOfFrame();
            marks.push_back("eof" + std::to_string(world().time().frameCount));
        }
    }
    Task inner() {
        co_await engine::nextFrame();
        marks.push_back("inner");
    }
    // Waits for a whole other sequence; its own mark may come only after the one from inner().
    Task outer() {
        co_await inner();
        marks.push_back("outer");
    }
    // Puts the after-frame call into the same list, so the order of marks shows in which phase a
    // sequence was resumed.
    void lateUpdate() override { marks.push_back("late"); }
};

class SequenceTest : public ::testing::Test {
protected:
    Sequencer& make() { return world.createObject("seq").addComponent<Sequencer>(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            world.frame(kFrame);
        }
    }
    World world;
};

TEST_F(SequenceTest, RunsToItsFirstWaitAtOnce) {
    Sequencer& s = make();
    s.startCoroutine(s.gameWait(1.0));
    EXPECT_EQ(s.marks, (std::vector<std::string>{"begin"}));
}

TEST_F(SequenceTest, OneSecondAt60FpsTakesSixtyFrames) {
    Sequencer& s = make();
    s.startCoroutine(s.gameWait(1.0));
    s.startCoroutine(s.realWait(1.0));
    // 59 frames are 0.983 s, just short of the wait. The next frame must finish it although sixty
    // additions of 1/60 need not sum to exactly 1.
    frames(59);
    EXPECT_EQ(std::count(s.marks.begin(), s.marks.end(), "game"), 0);
    EXPECT_EQ(std::count(s.marks.begin(), s.marks.end(), "real"), 0);
    frames(1);
    EXPECT_EQ(std::count(s.marks.begin(), s.marks.end(), "game"), 1);
    EXPECT_EQ(std::count(s.marks.begin(), s.marks.end(), "real"), 1);
}

TEST_F(SequenceTest, TimeScaleZeroHoldsGameTimeWaitsButNotRealTimeWaits) {
    Sequencer& s = make();
    world.time().timeScale = 0.0f;
    s.startCoroutine(s.gameWait(0.5));
    s.startCoroutine(s.realWait(0.5));
    // 120 frames are 2 s of real time, well past the 0.5 s real wait, while game time stands
    // still. Once the scale is 1 again, the game wait needs its full 0.5 s, which is 30 frames.
    frames(120);
    EXPECT_EQ(std::count(s.marks.begin(), s.marks.end(), "game"), 0);
    EXPECT_EQ(std::count(s.marks.begin(), s.marks.end(), "real"), 1);
    world.time().timeScale = 1.0f;
    frames(30);
    EXPECT_EQ(std::count(s.marks.begin(), s.marks.end(), "game"), 1);
}

TEST_F(SequenceTest, NextFrameResumesOncePerFrameNotInTheStartingFrame) {
    Sequencer& s = make();
    s.startCoroutine(s.frames(3));
    EXPECT_EQ(s.ticks, 0);
    frames(1);
    EXPECT_EQ(s.ticks, 1);
    // Two of these five frames finish the loop; the rest show that a finished sequence is not
    // resumed and no longer counts as running.
    frames(5);
    EXPECT_EQ(s.ticks, 3);
    EXPECT_EQ(world.runningCoroutines(), 0u);
}

TEST_F(SequenceTest, EndOfFrameResumesAfterAfterFrameCallsOncePerFrame) {
    Sequencer& s = make();
    frames(1);
    // The first frame left a "late" mark and brought the frame count to 1. The loop starts between
    // frames, so its first marks belong to frames 2 and 3.
    s.marks.clear();
    s.startCoroutine(s.endOfFrameLoop());
    frames(2);
    EXPECT_EQ(s.marks, (std::vector<std::string>{"late", "eof2", "late", "eof3"}));
}

TEST_F(SequenceTest, NestedSequenceContinuesItsParent) {
    Sequencer& s = make();
    s.startCoroutine(s.outer());
    frames(1);
    // Both resume in the timed phase, before the after-frame call.
    EXPECT_EQ(s.marks, (std::vector<std::string>{"inner", "outer", "late"}));
}

TEST_F(SequenceTest, SwitchedOffOwnerStillCompletesItsWaitingSequence) {
    Sequencer& s = make();
    s.startCoroutine(s.realWait(0.1));
    // Switching off the behaviour, unlike deactivating its object, does not end its sequences. It
    // does stop lateUpdate, which is why "real" is the sole mark after ten frames; the 0.1 s wait
    // takes six.
    s.setEnabled(false);
    frames(10);
    EXPECT_EQ(s.marks, (std::vector<std::string>{"real"}));
}

TEST_F(SequenceTest, DeactivatingOrRemovingTheOwnerStopsItsSequences) {
    Sequencer& s = make();
    s.startCoroutine(s.frames(100));
    frames(2);
    s.gameObject().setActive(false);
    // Activating the object again must not bring the stopped sequence back: ticks stays at the 2
    // it reached before.
    s.gameObject().setActive(true);
    frames(5);
    EXPECT_EQ(s.ticks, 2);
    EXPECT_EQ(world.runningCoroutines(), 0u);

    Sequencer& t = make();
    t.startCoroutine(t.frames(100));
    // The removal is carried out at the end of the first of the three frames, and the waiting
    // sequence has to be dropped along with its owner.
    world.remove(t.gameObject());
    frames(3); // must not resume into a removed owner
    EXPECT_EQ(world.runningCoroutines(), 0u);
}

TEST_F(SequenceTest, CannotStartOnAnInactiveObject) {
    Sequencer& s = make();
    s.gameObject().setActive(false);
    // The result converts to false when nothing was started, and the task passed in is dropped
    // without being counted as running.
    EXPECT_FALSE(s.startCoroutine(s.frames(1)));
    EXPECT_EQ(world.runningCoroutines(), 0u);
}

// A sequence that outlives its target sees it gone.
class Watcher : public Behaviour {
public:
    // A handle and not a pointer, because it is read again after two waits, when the object may no
    // longer exist.
    Ref<GameObject> target;
    bool sawGone = false;
    Task watch() {
        co_await engine::nextFrame();
        co_await engine::nextFrame();
        sawGone = !target;
    }
};

TEST_F(SequenceTest, SequenceThatOutlivesItsTargetSeesItGone) {
    auto& w = world.createObject("w").addComponent<Watcher>();
    GameObject& t = world.createObject("t");
    w.target = &t;
    w.startCoroutine(w.watch());
    // The object goes at the end of the first frame. The watcher's second wait ends in the second
    // frame, so by then the handle is gone.
    world.remove(t);
    frames(3);
    EXPECT_TRUE(w.sawGone);
}

class Caller : public Behaviour {
public:
    int calls = 0;
    int limit = 1000000;
    // Cancels from inside the scheduled call itself once the limit is reached, so the scheduler
    // must cope with its entry being cancelled while it runs. The high default limit keeps the
    // other tests away from this path.
    void step() {
        if (++calls >= limit) {
            cancelInvoke();
        }
    }
};

TEST_F(SequenceTest, RepeatingCallBelowTheFramePeriodRunsOncePerFrame) {
    auto& c = world.createObject("c").addComponent<Caller>();
    // A frame holds about 167 periods of 0.0001 s. The missed ones are not made up, so the call
    // runs once per frame and not 167 times.
    c.invokeRepeating([&c] { c.step(); }, 0.0, 0.0001);
    frames(1);
    EXPECT_EQ(c.calls, 1); // first call at once, in this frame
    frames(99);
    EXPECT_EQ(c.calls, 100);
}

TEST_F(SequenceTest, RepeatingCallKeepsItsCadenceAboveTheFramePeriod) {
    auto& c = world.createObject("c").addComponent<Caller>();
    // Due at 0.5, 0.75 and 1.0 s, which are frames 30, 45 and 60. The period is longer than a
    // frame, so calls keep to these times.
    c.invokeRepeating([&c] { c.step(); }, 0.5, 0.25);
    frames(29);
    EXPECT_EQ(c.calls, 0);
    frames(1); // t = 0.5
    EXPECT_EQ(c.calls, 1);
    frames(30); // t = 1.0: 0.75 and 1.0
    EXPECT_EQ(c.calls, 3);
}

TEST_F(SequenceTest, CancelAllStopsEveryScheduledCallOfTheBehaviourOnly) {
    auto& c = world.createObject("c").addComponent<Caller>();
    auto& other = world.createObject("o").addComponent<Caller>();
    int a = 0, b = 0, d = 0;
    c.invokeRepeating([&a] { ++a; }, 0.0, 0.0001);
    c.invokeRepeating([&b] { ++b; }, 0.0, 0.0001);
    // Would be due in frame 30. The cancel comes after frame 3, so d staying 0 shows that single
    // calls are cancelled along with repeating ones.
    c.invoke([&d] { ++d; }, 0.5);
    other.invokeRepeating([&other] { other.step(); }, 0.0, 0.0001);
    frames(3);
    c.cancelInvoke();
    EXPECT_FALSE(c.isInvoking());
    EXPECT_TRUE(other.isInvoking());
    frames(60);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(d, 0);
    // The other behaviour's call runs in the 3 frames before the cancel and the 60 after it.
    EXPECT_EQ(other.calls, 63);
}

TEST_F(SequenceTest, ACallThatCancelsItselfRunsNoMore) {
    auto& c = world.createObject("c").addComponent<Caller>();
    c.limit = 447;
    c.invokeRepeating([&c] { c.step(); }, 0.0, 0.0001);
    // Goes on well past the limit: the call that reaches 447 cancels the repetition, and the
    // remaining 153 frames must add none.
    frames(600);
    EXPECT_EQ(c.calls, 447);
}

TEST_F(SequenceTest, ScheduledCallsPauseWithTheTimeScale) {
    auto& c = world.createObject("c").addComponent<Caller>();
    c.invokeRepeating([&c] { c.step(); }, 0.0, 0.0001);
    frames(10);
    world.time().timeScale = 0.0f;
    // No call becomes due while game time stands still, and the paused frames are not made up
    // afterwards: 10 + 0 + 10 calls.
    frames(10);
    EXPECT_EQ(c.calls, 10);
    world.time().timeScale = 1.0f;
    frames(10);
    EXPECT_EQ(c.calls, 20);
}

TEST_F(SequenceTest, SingleCallAfterDelay) {
    auto& c = world.createObject("c").addComponent<Caller>();
    c.invoke([&c] { c.step(); }, 0.3);
    // 17 frames are 0.283 s, still short of the 0.3 s delay.
    frames(17);
    EXPECT_EQ(c.calls, 0);
    frames(1); // 18 frames = 0.3 s
    EXPECT_EQ(c.calls, 1);
    frames(60);
    EXPECT_EQ(c.calls, 1);
}

TEST_F(SequenceTest, TimeClocks) {
    world.frame(kFrame);
    world.time().timeScale = 0.5f;
    world.frame(kFrame);
    const auto& t = world.time();
    EXPECT_FLOAT_EQ(t.deltaTime, 0.5f / 60.0f);
    EXPECT_FLOAT_EQ(t.unscaledDeltaTime, 1.0f / 60.0f);
    // One frame at full scale and one at half give 1.5 frames of game time, against 2 frames of
    // real time.
    EXPECT_NEAR(t.time, 1.5 / 60.0, 1e-9);
    EXPECT_NEAR(t.realtimeSinceStartup, 2.0 / 60.0, 1e-9);
    EXPECT_EQ(t.frameCount, 2u);
    // A long stall is clamped for game time but not for real time.
    world.time().timeScale = 1.0f;
    // The scale was put back to 1 first, so deltaTime can be compared with the limit itself. The
    // real clock still takes in the whole 5 s.
    world.frame(5.0);
    EXPECT_FLOAT_EQ(world.time().deltaTime, world.time().maximumDeltaTime);
    EXPECT_NEAR(world.time().realtimeSinceStartup, 5.0 + 2.0 / 60.0, 1e-9);
}

} // namespace

namespace {

// Runs a call-back from its start or its update (once each).
class Spawner : public Behaviour {
public:
    std::function<void()> atStart;
    std::function<void()> atUpdate;
    void start() override {
        // The call-back is taken out of the member before it runs, so it runs once, and a new one
        // set from inside it would not be overwritten.
        if (auto f = std::exchange(atStart, nullptr)) {
            f();
        }
    }
    void update() override {
        if (auto f = std::exchange(atUpdate, nullptr)) {
            f();
        }
    }
};

struct WaitingStart {
    const char* how;
    // Makes "late" live at some point of a frame that follows quiet ones; returns
    // whether it came live inside that frame (it then starts one frame later).
    std::function<bool(World&, Spawner&)> make;
};

// Takes the world and the journal from WorldTest and adds the parameter through the interface
// class, since the fixture itself has none.
class StartsAfterQuietFrames : public WorldTest,
                               public ::testing::WithParamInterface<WaitingStart> {};

// However a behaviour comes to be live, it starts at the beginning of the next frame,
// also after frames in which nothing came live.
TEST_P(StartsAfterQuietFrames, ABehaviourThatCameLiveStartsInTheNextFrame) {
    Spawner& spawner = world.createObject("spawner").addComponent<Spawner>();
    // The spawner starts in the first of these frames, so by the third no behaviour is waiting to
    // start. A start list that is looked at only when something is waiting has to be noticed again
    // after this.
    for (int i = 0; i < 3; ++i) {
        world.frame(kFrame);
    }
    take();
    // Some cases run frames of their own here. The two that return true only plant a call-back,
    // which creates the behaviour during the frame below.
    const bool inFrame = GetParam().make(world, spawner);
    take(); // its creation calls
    world.frame(kFrame);
    if (inFrame) {
        for (const std::string& c : take()) {
            EXPECT_NE(c, "late.start") << "started in the frame it came live in";
        }
        world.frame(kFrame);
    }
    const auto calls = take();
    ASSERT_FALSE(calls.empty());
    // start must be the very first entry, before the fixed, update and late calls of the same
    // frame.
    EXPECT_EQ(calls.front(), "late.start");
}

Recorder& lateRecorder(World& world, GameObject* parent = nullptr) {
    auto& r = world.createObject("late", parent).addComponent<Recorder>();
    r.id = "late";
    return r;
}

const WaitingStart kWaitingStarts[] = {
    {"CreatedBetweenFrames",
     [](World& w, Spawner&) {
         lateRecorder(w);
         return false;
     }},
    {"SwitchedOn",
     [](World& w, Spawner&) {
         Recorder& r = lateRecorder(w);
         // Switched off before a frame has run, so start is still owed after the two quiet frames.
         r.setEnabled(false);
         w.frame(kFrame);
         w.frame(kFrame);
         r.setEnabled(true);
         return false;
     }},
    {"ItsObjectActivated",
     [](World& w, Spawner&) {
         GameObject& parent = w.createObject("parent");
         parent.setActive(false);
         // Created under an inactive parent, so even awake waits until the activation below.
         lateRecorder(w, &parent);
         w.frame(kFrame);
         w.frame(kFrame);
         parent.setActive(true);
         return false;
     }},
    {"MovedUnderAnActiveParent",
     [](World& w, Spawner&) {
         GameObject& hidden = w.createObject("hidden");
         hidden.setActive(false);
         GameObject& shown = w.createObject("shown");
         Recorder& r = lateRecorder(w, &hidden);
         w.frame(kFrame);
         w.frame(kFrame);
         // Neither object's own active flag changes here. The behaviour comes live because its new
         // parent chain is active, so re-parenting has to queue the start as well.
         r.gameObject().setParent(&shown);
         return false;
     }},
    {"CreatedInAnUpdate",
     [](World& w, Spawner& s) {
         s.atUpdate = [&w] { lateRecorder(w); };
         return true;
     }},
    {"CreatedInAStart",
     [](World& w, Spawner&) {
         // This spawner is itself waiting to start, so "late" is created while the starts are
         // being run. It must not join that same round.
         auto& first = w.createObject("first").addComponent<Spawner>();
         first.atStart = [&w] { lateRecorder(w); };
         return true;
     }},
};

INSTANTIATE_TEST_SUITE_P(World, StartsAfterQuietFrames, ::testing::ValuesIn(kWaitingStarts),
                         [](const ::testing::TestParamInfo<WaitingStart>& w) {
                             return std::string(w.param.how);
                         });

} // namespace

namespace {

// Behaviours that each do something in some of the frame's phases only.
class Updates : public Behaviour {
public:
    std::string id;
    std::function<void()> once;
    void update() override {
        note(id + ".update");
        // Runs after the update was noted, so whatever the call-back causes is logged behind
        // "id.update". It is cleared first and so does not repeat in the next frame.
        if (auto f = std::exchange(once, nullptr)) {
            f();
        }
    }
};
class LateOnly : public Behaviour {
public:
    std::string id;
    void lateUpdate() override { note(id + ".late"); }
};
class FixedOnly : public Behaviour {
public:
    std::string id;
    void fixedUpdate() override { note(id + ".fixed"); }
};
// Overrides no call-back, so it must leave no gap or extra call in any phase.
class Idle : public Behaviour {};
// Has its update from the base class alone. The choice of who is walked must count inherited
// overrides, not just those the class declares itself.
class InheritsUpdates : public Updates {};

// Sets the id after creation, so the type needs a public id member.
template <class B> B& make(World& w, const std::string& id) {
    auto& b = w.createObject(id).addComponent<B>();
    b.id = id;
    return b;
}

// The frame walks only the behaviours with something to do in a phase; the calls,
// their order and who gets them stay what they were while behaviours come, go and
// switch off, also once the removed ones are packed out of the list.
TEST_F(WorldTest, EachPhaseCallsEveryBehaviourWithSomethingToDoThereInCreationOrder) {
    // About 0.00067 s is left over in each frame. Over the ten frames of this test that is 0.0067
    // s, too little for a second step.
    world.time().fixedDeltaTime = 0.016f; // one physics step in each frame
    Recorder& a = recorder("a");
    world.createObject("b").addComponent<Idle>();
    Updates& c = make<Updates>(world, "c");
    make<LateOnly>(world, "d");
    make<InheritsUpdates>(world, "e");
    make<FixedOnly>(world, "f");
    world.frame(kFrame);
    take();
    // Within a phase the order is that of creation, across types: e comes after c in update
    // although its class differs.
    const std::vector<std::string> steady{"a.fixed",  "f.fixed", "a.update", "c.update",
                                          "e.update", "a.late",  "d.late"};
    for (int i = 0; i < 3; ++i) {
        world.frame(kFrame);
        EXPECT_EQ(take(), steady) << "frame " << i;
    }

    // In one update: a is removed (at the end of the frame) and g made; g waits for
    // the next frame. Everyone after a then moves up in the list.
    c.once = [&] {
        // a has had its fixed and update calls by now. It still gets its late call in this frame,
        // and disable and destroy come at the end.
        world.remove(a);
        recorder("g");
    };
    world.frame(kFrame);
    EXPECT_EQ(take(), (std::vector<std::string>{"a.fixed", "f.fixed", "a.update", "c.update",
                                                "r.awake", "r.enable", "e.update", "a.late",
                                                "d.late", "a.disable", "a.destroy"}));
    // g was created last and so comes last in each phase, while the others keep their order after
    // a's place is closed up.
    const std::vector<std::string> after{"g.start",  "f.fixed",  "g.fixed", "c.update",
                                         "e.update", "g.update", "d.late",  "g.late"};
    world.frame(kFrame);
    EXPECT_EQ(take(), after);

    // Switched off and on again, a behaviour is walked as before.
    c.setEnabled(false);
    world.frame(kFrame);
    EXPECT_EQ(take(), (std::vector<std::string>{"f.fixed", "g.fixed", "e.update", "g.update",
                                                "d.late", "g.late"}));
    // c returns to its old place ahead of e and does not go to the end of the list.
    c.setEnabled(true);
    world.frame(kFrame);
    std::vector<std::string> again = after;
    again.erase(again.begin()); // g started already
    EXPECT_EQ(take(), again);

    // One switched on in the middle of a pass gets that pass's call when it comes
    // later in the order, one switched off gets none.
    Recorder& g = *world.findObject("g")->getComponent<Recorder>();
    g.setEnabled(false);
    take();
    // c is updated before g, so g comes live ahead of its own turn: it gets update and late in
    // this frame but not the fixed call, whose pass is over.
    c.once = [&] { g.setEnabled(true); };
    world.frame(kFrame);
    EXPECT_EQ(take(), (std::vector<std::string>{"f.fixed", "c.update", "g.enable", "e.update",
                                                "g.update", "d.late", "g.late"}));
    // The reverse: g already had its fixed call, loses update and late, and its disable is logged
    // at once, between c and e.
    c.once = [&] { g.setEnabled(false); };
    world.frame(kFrame);
    EXPECT_EQ(take(), (std::vector<std::string>{"f.fixed", "g.fixed", "c.update", "g.disable",
                                                "e.update", "d.late"}));
}

} // namespace
