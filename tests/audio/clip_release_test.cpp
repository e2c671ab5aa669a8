// Clips the library can make again are not kept twice: once the audio service has
// what it plays from (a buffer, or for the silent service only the clip's length),
// the library lets go of the samples, and anyone asking for them later gets them
// made again, the same.

#include "audio_fixture.hpp"

#include "engine/audio/synth.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using audiotest::AudioTest;
using audiotest::kFrame;

// A lazily made tone, counting how often it is made.
void addLazyTone(const std::string& name, float hz, double seconds, std::atomic<int>& makes) {
    engine::AudioClipLibrary::get().addLazy(name, [name, hz, seconds, &makes] {
        ++makes;
        auto clip = std::make_shared<engine::AudioClip>();
        clip->name = name;
        std::vector<float> levels(static_cast<std::size_t>(seconds * clip->sampleRate));
        for (std::size_t i = 0; i < levels.size(); ++i) {
            levels[i] = 0.5f * static_cast<float>(
                                   std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 44100.0));
        }
        clip->setLevels(levels);
        return std::shared_ptr<const engine::AudioClip>(std::move(clip));
    });
}

bool held(const std::string& name) {
    for (const auto& [n, info] : engine::AudioClipLibrary::get().releasable()) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

TEST(AudioClips, ALetGoClipIsMadeAgainTheSameAndKeepsWhatItIs) {
    auto& lib = engine::AudioClipLibrary::get();
    std::atomic<int> makes = 0;
    addLazyTone("t_release", 330.0f, 0.5, makes);
    EXPECT_FALSE(held("t_release")) << "not made yet";
    const auto first = lib.find("t_release");
    ASSERT_NE(first, nullptr);
    const auto info = lib.info("t_release");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(info->sampleCount, first->samples.size());
    EXPECT_DOUBLE_EQ(info->length(), first->length());
    EXPECT_TRUE(held("t_release"));

    lib.release("t_release", info);
    EXPECT_FALSE(held("t_release"));
    EXPECT_EQ(lib.info("t_release"), info) << "what it is stays known without the samples";
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(first->samples.size(), 22050u) << "a holder keeps the samples it has";

    const auto again = lib.find("t_release");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(makes, 2);
    EXPECT_EQ(again->samples, first->samples);
    EXPECT_EQ(lib.info("t_release"), info) << "made again, it is still the same clip";

    // A replacement is another clip: letting go of the old one leaves it alone.
    addLazyTone("t_release", 660.0f, 0.25, makes);
    const auto replaced = lib.info("t_release");
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, info);
    EXPECT_EQ(replaced->sampleCount, 11025u);
    lib.release("t_release", info);
    EXPECT_TRUE(held("t_release"));
    lib.release("t_release", replaced);
    EXPECT_FALSE(held("t_release"));
}

TEST(AudioClips, AClipAddedWholeIsNeverLetGo) {
    audiotest::addTone("t_whole", 440.0f, 0.1);
    auto& lib = engine::AudioClipLibrary::get();
    const auto info = lib.info("t_whole");
    ASSERT_NE(info, nullptr);
    lib.release("t_whole", info);
    const auto clip = lib.find("t_whole");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples.size(), 4410u) << "there is nothing to make it again from";
}

TEST(AudioNull, ASilentServiceTimesClipsWithoutKeepingTheirSamples) {
    engine::log::setEcho(false);
    std::atomic<int> makes = 0;
    addLazyTone("t_null_ahead", 440.0f, 1.0, makes);
    addLazyTone("t_null_played", 440.0f, 0.5, makes);
    // One made ahead of its play, as start-up does, the other on its first play.
    ASSERT_NE(engine::AudioClipLibrary::get().find("t_null_ahead"), nullptr);
    engine::Audio audio(engine::AudioBackend::Null);
    engine::World world;
    world.addService(&audio);
    world.frame(kFrame);
    EXPECT_FALSE(held("t_null_ahead"));
    struct Case {
        const char* clip;
        int framesPlaying; // the clip's length in frames
    };
    for (const Case c : {Case{"t_null_ahead", 60}, Case{"t_null_played", 30}}) {
        SCOPED_TRACE(c.clip);
        auto& s = world.createObject("S").addComponent<engine::AudioSource>();
        s.clip = c.clip;
        s.play();
        world.frame(kFrame);
        EXPECT_FALSE(held(c.clip));
        for (int i = 1; i < c.framesPlaying - 2; ++i) {
            world.frame(kFrame);
        }
        EXPECT_TRUE(s.isPlaying());
        for (int i = 0; i < 4; ++i) {
            world.frame(kFrame);
        }
        EXPECT_FALSE(s.isPlaying());
        world.removeImmediately(s.gameObject());
    }
    EXPECT_EQ(makes, 2) << "each made once";
    engine::log::setEcho(true);
}

// What a Loopback service of its own hears of `clip` over its first 0.3 s.
std::vector<float> heardByAnotherService(const char* clip, bool letsClipsGo) {
    engine::Audio other(engine::AudioBackend::Loopback);
    other.setLetsClipsGo(letsClipsGo);
    engine::World w;
    w.addService(&other);
    auto& t = w.createObject("T").addComponent<engine::AudioSource>();
    t.clip = clip;
    t.play();
    for (int i = 0; i < 18; ++i) {
        w.frame(kFrame);
    }
    std::vector<float> heard = other.recent(0.2);
    w.removeImmediately(t.gameObject());
    return heard;
}

// A Loopback service keeps the library's copy unless told, as a headless run makes a
// service for every level: a second one plays a clip without making it again.
TEST_F(AudioTest, LoopbackServicesKeepTheLibrarysCopyForTheNextOne) {
    std::atomic<int> makes = 0;
    addLazyTone("t_kept", 440.0f, 1.0, makes);
    EXPECT_FALSE(audio.letsClipsGo());
    auto& s = source("t_kept");
    s.play();
    run(0.3);
    EXPECT_TRUE(held("t_kept"));
    const std::vector<float> heard = audio.recent(0.2);
    world.removeImmediately(s.gameObject());

    EXPECT_EQ(heardByAnotherService("t_kept", false), heard);
    EXPECT_EQ(makes, 1) << "made once for both services";
}

// Below, Loopback lets clips go as a device's service does (the same buffer path).
TEST_F(AudioTest, ALetGoClipIsHeardTheSameAgainAndThroughASecondService) {
    audio.setLetsClipsGo(true);
    std::atomic<int> makes = 0;
    addLazyTone("t_heard", 440.0f, 2.0, makes);
    auto& s = source("t_heard");
    s.play();
    run(0.3);
    EXPECT_FALSE(held("t_heard")) << "the buffer has the samples";
    const std::vector<float> heard = audio.recent(0.2);
    EXPECT_GT(audiotest::rmsOf(heard), 0.3);
    s.stop();
    s.play();
    run(0.3);
    EXPECT_EQ(audio.recent(0.2), heard) << "played again from the same buffer";
    EXPECT_EQ(makes, 1);
    world.removeImmediately(s.gameObject());

    // A service of its own has no buffer yet: the clip is made again for it.
    EXPECT_EQ(heardByAnotherService("t_heard", true), heard);
    EXPECT_EQ(makes, 2);
}

TEST_F(AudioTest, AClipMadeAheadGoesToItsBufferAtTheEndOfTheFrame) {
    audio.setLetsClipsGo(true);
    std::atomic<int> makes = 0;
    addLazyTone("t_ahead", 440.0f, 1.0, makes);
    ASSERT_NE(engine::AudioClipLibrary::get().find("t_ahead"), nullptr);
    EXPECT_TRUE(held("t_ahead"));
    world.frame(kFrame);
    EXPECT_FALSE(held("t_ahead"));
    auto& s = source("t_ahead");
    s.play();
    run(0.3);
    EXPECT_GT(audio.rms(0.2), 0.3);
    EXPECT_EQ(makes, 1) << "played from the buffer filled ahead";
}

// A bank's clips, made before loading returns or on their first use, can be let go of
// and come back the same.
TEST(AudioClips, ABanksClipsAreLetGoAndMadeAgainTheSame) {
    engine::log::setEcho(false);
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                      ("mazewing-clip-release-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* file;
        engine::synth::Rendering rendering;
        const char* clip;
    };
    const Case cases[] = {{"now.json", engine::synth::Rendering::Now, "t_bank_now"},
                          {"first.json", engine::synth::Rendering::OnFirstUse, "t_bank_first"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const std::string sound = R"({"tracks": [{"instrument": {"wave": "noise", "decay": 0.05,
          "sustain": 0}, "notes": "x x", "step": 0.1}]})";
        std::ofstream(dir / c.file) << R"({"format": "mazewing-sounds", "version": 1, "sounds": {")"
                                    << c.clip << "\": " << sound << "}}";
        ASSERT_TRUE(engine::synth::loadSoundBank(dir / c.file, c.rendering));
        EXPECT_EQ(held(c.clip), c.rendering == engine::synth::Rendering::Now);
        const auto first = engine::AudioClipLibrary::get().find(c.clip);
        ASSERT_NE(first, nullptr);
        ASSERT_FALSE(first->samples.empty());
        {
            engine::Audio audio(engine::AudioBackend::Null);
            engine::World world;
            world.addService(&audio);
            world.frame(kFrame);
        }
        EXPECT_FALSE(held(c.clip));
        const auto again = engine::AudioClipLibrary::get().find(c.clip);
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again, first) << "made again";
        EXPECT_EQ(again->samples, first->samples);
    }
    std::filesystem::remove_all(dir);
    engine::log::setEcho(true);
}

} // namespace
