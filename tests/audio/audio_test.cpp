// Audio sources on the loopback device: what is heard when sources play, stop,
// mute, change pitch, loop and are switched on and off.

#include "audio_fixture.hpp"

#include "engine/anim/animation.hpp"
#include "engine/engine.hpp"
#include "engine/scene/scene_file.hpp"
#include "game/startup.hpp"

namespace {

using audiotest::AudioTest;
using audiotest::kFrame;
using audiotest::rmsOf;
using audiotest::zeroCrossingHz;

TEST_F(AudioTest, LoopbackRendersTheFramesRealDuration) {
    EXPECT_EQ(audio.backend(), engine::AudioBackend::Loopback);
    for (int i = 0; i < 60; ++i) {
        world.frame(kFrame);
    }
    // A frame of 1/60 second is worth 44100 / 60 = 735 samples, so 60 frames make exactly one
    // second.
    EXPECT_EQ(audio.renderedSamples(), 44100u);
    EXPECT_EQ(audio.rms(1.0), 0.0) << "nothing plays: silence";
}

TEST_F(AudioTest, PlayingSourceIsHeardAndStoppingItSilencesItWithinATenthOfASecond) {
    // stillPlaying separates two kinds of silence: mute and volume 0 take away the sound while the
    // source plays on, but stopping it, switching it off or hiding its object ends the playback.
    struct Case {
        const char* name;
        void (*silence)(engine::AudioSource&);
        bool stillPlaying;
    };
    const Case cases[] = {
        {"stop", [](engine::AudioSource& s) { s.stop(); }, false},
        {"mute", [](engine::AudioSource& s) { s.mute = true; }, true},
        {"volume 0", [](engine::AudioSource& s) { s.volume = 0.0f; }, true},
        {"switched off", [](engine::AudioSource& s) { s.setEnabled(false); }, false},
        {"object hidden", [](engine::AudioSource& s) { s.gameObject().setActive(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& s = source("t_long");
        s.play();
        EXPECT_TRUE(s.isPlaying());
        run(0.2);
        EXPECT_GT(audio.rms(0.1), 0.3) << "a 0.5 sine has an RMS of 0.35";
        c.silence(s);
        // Of this 0.1 seconds only the last 0.05 are measured, which gives the sound the first
        // half to die away.
        run(0.1);
        EXPECT_LT(audio.rms(0.05), 1e-4);
        EXPECT_EQ(s.isPlaying(), c.stillPlaying);
        // Each case has a source of its own, and one left behind could sound into the next case's
        // measurement.
        world.removeImmediately(s.gameObject());
    }
}

TEST_F(AudioTest, MutedSourceKeepsPlayingAndIsHeardAgainWhenUnmuted) {
    auto& s = source("t_long");
    s.mute = true;
    s.play();
    run(0.5);
    EXPECT_LT(audio.rms(0.4), 1e-4);
    EXPECT_TRUE(s.isPlaying());
    s.mute = false;
    run(0.2);
    EXPECT_GT(audio.rms(0.1), 0.3);
    // 0.5 seconds muted plus 0.2 heard. If muting held the source still, this would read 0.2.
    EXPECT_NEAR(s.time(), 0.7f, 0.02f) << "it played on while muted";
}

TEST_F(AudioTest, PitchScalesTheHeardFrequency) {
    for (const float pitch : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(pitch);
        auto& s = source("t_long");
        s.pitch = pitch;
        s.play();
        run(0.5);
        // Only the last 0.3 of the 0.5 seconds are used, which leaves out the start. The 440 Hz
        // tone must come out at 220, 440 and 880 Hz, within 3 per cent.
        const double hz = zeroCrossingHz(audio.recent(0.3), audio.sampleRate());
        EXPECT_NEAR(hz, 440.0 * pitch, 440.0 * pitch * 0.03);
        world.removeImmediately(s.gameObject());
        run(0.1);
    }
}

TEST_F(AudioTest, VolumeScalesTheLevel) {
    double level[2] = {0.0, 0.0};
    const float volumes[2] = {1.0f, 0.25f};
    for (int i = 0; i < 2; ++i) {
        auto& s = source("t_long");
        s.volume = volumes[i];
        s.play();
        run(0.3);
        level[i] = audio.rms(0.2);
        world.removeImmediately(s.gameObject());
        run(0.1);
    }
    // Dividing one level by the other makes the check independent of the tone's own loudness.
    EXPECT_NEAR(level[1] / level[0], 0.25, 0.01);
}

TEST_F(AudioTest, LoopingSourcePlaysPastTheEndOfItsClipAndAPlainOneStops) {
    for (const bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "loop" : "once");
        auto& s = source("t_tone"); // one second
        s.loop = loop;
        s.play();
        // This reaches into the third pass of the looping clip. The plain source ended 1.5 seconds
        // earlier, well before the 0.3 seconds measured.
        run(2.5);
        EXPECT_EQ(s.isPlaying(), loop);
        if (loop) {
            EXPECT_GT(audio.rms(0.3), 0.3);
        } else {
            EXPECT_LT(audio.rms(0.3), 1e-4);
        }
        world.removeImmediately(s.gameObject());
        run(0.1);
    }
}

TEST_F(AudioTest, PlayStartsAgainFromTheBeginning) {
    auto& s = source("t_long");
    s.play();
    run(0.5);
    EXPECT_NEAR(s.time(), 0.5f, 0.02f);
    // Played again without a stop, the position must fall back and read 0.1 after the next run,
    // where carrying on would give 0.6.
    s.play();
    run(0.1);
    EXPECT_NEAR(s.time(), 0.1f, 0.02f);
}

TEST_F(AudioTest, PlayOnAwakeSourceSoundsEachTimeItIsSwitchedOn) {
    engine::GameObject& chime = world.createObject("Chime");
    // The object is hidden before the source is added, so playOnAwake can be set before the source
    // is first switched on.
    chime.setActive(false);
    auto& s = source("t_tone", &chime);
    s.playOnAwake = true;
    run(0.2);
    EXPECT_FALSE(s.isPlaying());
    chime.setActive(true);
    // No frame has run in between: switching the object on starts the source at once.
    EXPECT_TRUE(s.isPlaying());
    run(0.3);
    EXPECT_GT(audio.rms(0.1), 0.3);
    chime.setActive(false);
    run(0.1);
    EXPECT_LT(audio.rms(0.05), 1e-4);
    chime.setActive(true);
    run(0.1);
    EXPECT_NEAR(s.time(), 0.1f, 0.02f) << "switched on again, it starts over";
}

TEST_F(AudioTest, MissingClipWarnsOnceAndPlaysNothing) {
    auto& s = source("t_no_such_clip");
    // Capturing begins once the source exists, so just the lines from the two play() calls are
    // counted.
    engine::log::startCapture();
    s.play();
    s.play();
    const auto lines = engine::log::stopCapture();
    EXPECT_FALSE(s.isPlaying());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "audio clip 't_no_such_clip' doesn't exist (source on 'Speaker')");
}

TEST_F(AudioTest, SpatialSourceFadesWithDistanceFromTheListener) {
    world.createObject("Ears").addComponent<engine::AudioListener>();
    double level[2] = {0.0, 0.0};
    const float distances[2] = {1.0f, 20.0f};
    // The listener stays where it was created, so z is the distance: 1 unit gives the full level
    // and 20 units give 1 / 20 = 0.05 of it.
    for (int i = 0; i < 2; ++i) {
        auto& s = source("t_long");
        s.spatial = true;
        s.gameObject().setPosition({0.0f, 0.0f, distances[i]});
        s.play();
        run(0.3);
        level[i] = audio.rms(0.2);
        world.removeImmediately(s.gameObject());
        run(0.1);
    }
    EXPECT_GT(level[0], 0.3);
    EXPECT_NEAR(level[1] / level[0], 1.0 / 20.0, 0.01) << "inverse distance from 1 unit on";
}

TEST_F(AudioTest, APlayingSourceIsHeardWhereItIsNow) {
    // The source's settings reach the device only when they change, so a move,
    // a switch to 2D and a new range while playing must all be heard.
    world.createObject("Ears").addComponent<engine::AudioListener>();
    auto& s = source("t_long");
    s.spatial = true;
    s.gameObject().setPosition({0.0f, 0.0f, 1.0f});
    s.play();
    run(0.3);
    // The later levels are divided by this one, taken at a distance where nothing has faded yet.
    const double near = audio.rms(0.2);
    ASSERT_GT(near, 0.3);
    s.gameObject().setPosition({0.0f, 0.0f, 20.0f});
    run(0.3);
    EXPECT_NEAR(audio.rms(0.2) / near, 1.0 / 20.0, 0.01) << "moved away while playing";
    s.spatial = false;
    run(0.3);
    EXPECT_NEAR(audio.rms(0.2) / near, 1.0, 0.02) << "a 2D source ignores distance";
    s.spatial = true;
    // The full level now reaches out to 10 units and falls off from there, so at 20 units 10 / 20
    // leaves half.
    s.minDistance = 10.0f;
    run(0.3);
    EXPECT_NEAR(audio.rms(0.2) / near, 10.0 / 20.0, 0.02) << "full level up to the new range";
    world.removeImmediately(s.gameObject());
}

TEST_F(AudioTest, RenderingIsTheSameOnEveryRun) {
    std::vector<float> first;
    for (int run_ = 0; run_ < 2; ++run_) {
        // Both the service and the world are built anew on each pass, so nothing carries over
        // between them. The world comes second and is therefore destroyed first.
        engine::Audio other(engine::AudioBackend::Loopback);
        engine::World w;
        w.addService(&other);
        auto& s = w.createObject("S").addComponent<engine::AudioSource>();
        s.clip = "t_long";
        // An uneven pitch needs values between the clip's own samples, so the exact comparison
        // covers that arithmetic as well.
        s.pitch = 1.37f;
        s.play();
        for (int i = 0; i < 20; ++i) {
            w.frame(kFrame);
        }
        const auto heard = other.recent(0.3);
        // Two silent passes would be equal too, so there must be sound before the comparison means
        // anything.
        ASSERT_GT(rmsOf(heard), 0.1);
        if (run_ == 0) {
            first = heard;
        } else {
            EXPECT_EQ(heard, first);
        }
        w.removeImmediately(s.gameObject());
    }
}

// Clips hold the 16-bit samples the device is given: levels beyond full scale are
// clipped, the rest rounded to the nearest step, and a level reads back within half
// a step.
TEST(AudioClips, LevelsAreKeptAsTheDevicesSixteenBitSamples) {
    struct Case {
        float level;
        std::int16_t sample;
    };
    // Full scale is 32767 on both sides. -0.5 gives -16383.5, rounded away from zero to -16384,
    // and 0.25 gives 8191.75, rounded to 8192. NaN becomes silence.
    const Case cases[] = {{-2.0f, -32767}, {-1.0f, -32767},      {-0.5f, -16384},
                          {0.0f, 0},       {1.0f / 32767.0f, 1}, {0.25f, 8192},
                          {1.0f, 32767},   {3.0f, 32767},        {std::nanf(""), 0}};
    std::vector<float> levels;
    for (const Case& c : cases) {
        EXPECT_EQ(engine::AudioClip::toSample(c.level), c.sample) << c.level;
        levels.push_back(c.level);
    }
    engine::AudioClip clip;
    clip.setLevels(levels);
    ASSERT_EQ(clip.samples.size(), levels.size());
    const std::vector<float> back = clip.levels();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(clip.samples[i], cases[i].sample);
        // A level comes back clamped, so 3 returns as 1. NaN is handled separately because
        // std::clamp would pass it through.
        const float heard = std::isnan(levels[i]) ? 0.0f : std::clamp(levels[i], -1.0f, 1.0f);
        EXPECT_NEAR(back[i], heard, 0.5f / 32767.0f) << levels[i];
    }
}

TEST(AudioNull, SourcesReportPlayingForTheLengthOfTheirClip) {
    // There is no fixture here to manage the log echo, so the test turns it off and has to turn it
    // on again at the end.
    engine::log::setEcho(false);
    audiotest::addTone("t_tone", 440.0f, 1.0);
    engine::Audio audio(engine::AudioBackend::Null);
    engine::World world;
    world.addService(&audio);
    auto& s = world.createObject("S").addComponent<engine::AudioSource>();
    s.clip = "t_tone";
    s.play();
    for (int i = 0; i < 30; ++i) {
        world.frame(kFrame);
    }
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.5f, 0.02f);
    // With the 30 frames before, this makes 66 frames or 1.1 seconds, just past the end of the
    // one-second clip.
    for (int i = 0; i < 36; ++i) {
        world.frame(kFrame);
    }
    EXPECT_FALSE(s.isPlaying());
    engine::log::setEcho(true);
}

TEST(AudioEngine, HeadlessEngineHearsTheGamesMusicOnItsLoopbackDevice) {
    engine::log::setEcho(false);
    game::startUp();
    engine::EngineOptions o;
    o.memoryPrefs = true;
    engine::Engine eng(o);
    ASSERT_EQ(eng.audio().backend(), engine::AudioBackend::Loopback);
    auto& s = eng.world().createObject("Music").addComponent<engine::AudioSource>();
    s.clip = "Music";
    s.loop = true;
    s.play();
    // Two seconds are run and only the second one is measured, so a quiet start to the music
    // doesn't matter.
    for (int i = 0; i < 120; ++i) {
        eng.frame();
    }
    EXPECT_TRUE(s.isPlaying());
    EXPECT_GT(eng.audio().rms(1.0), 0.05);
    engine::log::setEcho(true);
}

} // namespace

namespace {

TEST_F(AudioTest, SourceStaysWithTheServiceItPlaysThroughWhenAnotherOneOpens) {
    auto& s = source("t_long");
    s.play();
    {
        // The newer service becomes current() as soon as it is constructed, yet the stop and
        // restart below must still go through the first one. The inner scope ends the newer
        // service before the source is removed.
        engine::Audio other(engine::AudioBackend::Null);
        EXPECT_EQ(engine::Audio::current(), &other);
        world.frame(kFrame);
        s.stop();
        s.play();
        run(0.2);
        EXPECT_GT(audio.rms(0.1), 0.3) << "still heard through the first service";
    }
    world.removeImmediately(s.gameObject()); // detaches from the first service
    run(0.1);
    EXPECT_LT(audio.rms(0.05), 1e-4);
}

TEST(AudioDevice, WithoutASoundCardTheServiceRunsSilentlyAfterOneWarning) {
    engine::log::setEcho(false);
    engine::log::startCapture();
    engine::Audio audio(engine::AudioBackend::Device);
    const auto lines = engine::log::stopCapture();
    // The echo is restored here because the skip below leaves the test early.
    engine::log::setEcho(true);
    if (audio.backend() == engine::AudioBackend::Device) {
        GTEST_SKIP() << "this machine has a sound device";
    }
    EXPECT_EQ(audio.backend(), engine::AudioBackend::Null);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("no audio output device"), std::string::npos);
    audiotest::addTone("t_tone", 440.0f, 1.0);
    engine::World world;
    world.addService(&audio);
    auto& s = world.createObject("S").addComponent<engine::AudioSource>();
    s.clip = "t_tone";
    s.play();
    world.frame(audiotest::kFrame);
    EXPECT_TRUE(s.isPlaying());
}

} // namespace

namespace {

TEST_F(AudioTest, AnimationEventPlaysTheSourceOnItsObject) {
    engine::registerAnimationTypes();
    engine::registerAudioTypes();
    ASSERT_EQ(engine::AnimationLibrary::get().addFromText("t_step", R"({
      "format": "mazewing-animation", "version": 1,
      "clips": {"Step": {"length": 1, "events": [{"time": 0.5, "function": "Play"}]}}})"),
              "");
    engine::AnimationSystem animation;
    world.addService(&animation);
    engine::GameObject& foot = world.createObject("Foot");
    auto& s = source("t_long", &foot);
    auto& player = foot.addComponent<engine::ClipPlayer>();
    player.animations = "t_step";
    player.play("Step");
    // The event lies at 0.5 seconds, so 0.4 stops short of it and the next 0.2 pass it. It names
    // the function Play, which reaches the source on the same object.
    run(0.4);
    EXPECT_FALSE(s.isPlaying());
    run(0.2);
    EXPECT_TRUE(s.isPlaying());
    world.frame(kFrame);
    EXPECT_GT(audio.rms(kFrame), 0.3);
    // The animation system is a local and is destroyed before the fixture's world, so the world
    // has to let go of it first.
    world.removeService(&animation);
}

} // namespace

namespace {

// Scene files set the sources' and animators' fields like any component's.
TEST_F(AudioTest, SceneFileSourcesAndAnimatorsTakeTheirFields) {
    engine::registerAnimationTypes();
    engine::registerAudioTypes();
    engine::AnimationSystem animation;
    world.addService(&animation);
    const auto r = engine::parseSceneText(R"({
      "format": "mazewing-scene", "version": 1,
      "objects": [
        {"name": "Bird", "components": [{"type": "Animator", "fields": {"controller": "bird"}}],
         "children": [{"name": "Body", "children": [
           {"name": "Head"}, {"name": "WingL"}, {"name": "WingR"}, {"name": "Tail"}]}]},
        {"name": "Coins", "children": [
          {"name": "Chime", "active": false, "components": [{"type": "AudioSource",
           "fields": {"clip": "t_tone", "playOnAwake": true, "volume": 0.5, "pitch": 2}}]}]}
      ]})",
                                          "scene.json");
    ASSERT_TRUE(r.scene) << r.error;
    engine::instantiateScene(world, *r.scene, 1);
    auto* bird = world.findObject("Bird")->getComponent<engine::Animator>();
    ASSERT_NE(bird, nullptr);
    bird->setBool("Idle", false);
    bird->setBool("Flying", true);
    run(0.5);
    EXPECT_EQ(bird->currentState(), "Flap");

    engine::GameObject* chime = world.findObject("Chime");
    // The chime is inactive in the scene and has playOnAwake, so this call alone starts it. At
    // pitch 2 its one-second clip lasts 0.5 seconds, and the 0.2 run here stays within that.
    chime->setActive(true);
    run(0.2);
    EXPECT_TRUE(chime->getComponent<engine::AudioSource>()->isPlaying());
    // Amplitude 0.5 times volume 0.5 gives a peak of 0.25, and a sine's RMS is its peak times the
    // square root of a half, here about 0.177.
    EXPECT_NEAR(audio.rms(0.1), 0.5 * 0.5 * std::sqrt(0.5), 0.01);
    // In a window of 0.1 seconds one sign change more or less moves the result by 5 Hz, hence the
    // wide tolerance.
    EXPECT_NEAR(zeroCrossingHz(audio.recent(0.1), audio.sampleRate()), 880.0, 30.0);
    world.removeService(&animation);
}

} // namespace
