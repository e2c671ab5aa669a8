// The sound manager, heard through the audio service's loopback output: named play
// and stop, the two mute groups, the stored switch states applied a tenth of a second
// after creation, and the game's own sound table.

#include "character_harness.hpp"

#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "engine/core/paths.hpp"
#include "engine/audio/synth.hpp"
#include "game/audio/sound_manager.hpp"
#include "game/state/secure_prefs.hpp"

#include <algorithm>
#include <cmath>

namespace {

using chartest::addLevelClip;
using chartest::CharacterTest;
using chartest::fixtures;
using game::Sound;
using game::SoundManager;

// The fixture's five sounds have different levels (0.25, 0.1, 0.3, 0.05 and 0.4), so the measured
// output level alone tells which one is playing.
constexpr float kMusic = 0.25f;
constexpr float kBlip = 0.1f;
constexpr float kZap = 0.6f * 0.5f; // clip level x entry volume
constexpr float kDupA = 0.05f;
constexpr float kDupB = 0.4f;

class Sounds : public CharacterTest {
protected:
    // The clips are registered before any scene is loaded, because the music entry starts playing
    // as soon as its manager is created.
    Sounds() {
        addLevelClip("chartest-music", kMusic, 1.0, true);
        addLevelClip("chartest-blip", kBlip, 3.0, false);
        addLevelClip("chartest-zap", 0.6f, 3.0, false);
        addLevelClip("chartest-dup-a", kDupA, 3.0, false);
        addLevelClip("chartest-dup-b", kDupB, 3.0, false);
    }

    // Called by the tests instead of a common set-up, so that a test can store its switch states
    // before the manager exists to read them.
    void load() {
        loadScene(fixtures() / "sounds.json", 1);
        manager = SoundManager::Instance();
        ASSERT_NE(manager, nullptr);
    }

    engine::Audio& audio() { return eng.audio(); }
    // The level heard over the last `seconds` (root mean square of the output).
    double heard(double seconds = 0.02) { return audio().rms(seconds); }

    // The fixture's order, which the tests rely on: 0 is Music, 1 Blip, 2 Zap, and 3 and 4 are the
    // two entries named Dup.
    Sound& entry(std::size_t i) { return *manager->sounds.at(i); }
    engine::AudioSource& source(std::size_t i) { return *entry(i).source; }

    // A frame is 0.02 s, so the default of 10 frames is 0.2 s, past the moment when the stored
    // switches are applied. The 6 frames used elsewhere make 0.12 s, which also pushes older
    // output out of the 0.02 s that heard() measures.
    void settle(int n = 10) { frames(n); }

    SoundManager* manager = nullptr;
};

TEST_F(Sounds, EveryEntryGetsItsOwnSourceOnTheManagersObject) {
    load();
    ASSERT_EQ(manager->sounds.size(), 5u);
    const auto sources = manager->gameObject().getComponents<engine::AudioSource>();
    ASSERT_EQ(sources.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // Sources are compared by position, so they must also have been added in the order of the
        // table.
        EXPECT_EQ(entry(i).source.get(), sources[i]);
    }
    EXPECT_EQ(source(0).clip, "chartest-music");
    EXPECT_TRUE(source(0).loop);
    EXPECT_EQ(source(2).volume, 0.5f);
    EXPECT_FALSE(source(2).loop);
    EXPECT_TRUE(source(0).isPlaying()); // music plays from creation
    EXPECT_FALSE(source(1).isPlaying());
    settle();
    EXPECT_NEAR(heard(), kMusic, 0.01);
}

TEST_F(Sounds, ASecondManagerInTheSceneRemovesItself) {
    load();
    // The duplicate is looked for only after a frame has run, and the first manager must still be
    // the registered instance.
    frame();
    EXPECT_EQ(find("Second SoundManager"), nullptr);
    EXPECT_EQ(SoundManager::Instance(), manager);
}

TEST_F(Sounds, WithMusicSwitchedOffTheMusicIsHeardForAtMostATenthOfASecond) {
    game::SecurePrefs::SetInt("MusicState", 0);
    load();
    frames(30); // 0.6 s
    const std::vector<float> out = audio().recent(0.6);
    ASSERT_FALSE(out.empty());
    // Searching backwards finds the last audible sample, and base() then points one past it, so
    // the distance counts both ends. With audible samples 2 to 5, base() is at 6 and the distance
    // is 4; dividing by the sample rate gives seconds.
    const auto lastLoud =
        std::find_if(out.rbegin(), out.rend(), [](float s) { return std::abs(s) > 1e-4f; });
    ASSERT_NE(lastLoud, out.rend()) << "the music was never heard";
    const auto firstLoud =
        std::find_if(out.begin(), out.end(), [](float s) { return std::abs(s) > 1e-4f; });
    const double audible =
        static_cast<double>(std::distance(firstLoud, lastLoud.base())) / audio().sampleRate();
    // The lower bound shows that the mute comes with a delay and not at creation. The upper one
    // allows a millisecond over the tenth of a second.
    EXPECT_GT(audible, 0.05);
    EXPECT_LE(audible, 0.1 + 1e-3);
    // Measures the second half of the 0.6 s run, well after the mute has been applied.
    EXPECT_LT(heard(0.3), 1e-4);
    // Muting does not stop it: it plays on silently and is heard when unmuted.
    EXPECT_TRUE(source(0).isPlaying());
    EXPECT_TRUE(source(0).mute);
    manager->Unmute("Music");
    settle(6);
    EXPECT_NEAR(heard(), kMusic, 0.01);
}

TEST_F(Sounds, TheStoredSwitchesMuteTheirOwnGroupsOnly) {
    game::SecurePrefs::SetInt("SoundState", 0);
    load();
    settle();
    EXPECT_FALSE(source(0).mute);
    // Entries 1 to 4 form the "Sounds" group; only the music at index 0 lies outside it.
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_TRUE(source(i).mute) << entry(i).name;
    }
    manager->Play("Blip"); // Play does not look at the mute
    settle(6);
    EXPECT_TRUE(source(1).isPlaying());
    // The level is that of the music alone, so Blip runs without adding to the output.
    EXPECT_NEAR(heard(), kMusic, 0.01);
}

TEST_F(Sounds, BothSwitchesOnChangeNothing) {
    load();
    settle();
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(source(i).mute);
    }
}

TEST_F(Sounds, ToggleMuteFlipsEachEntryOfTheGroupByItself) {
    load();
    // With the music stopped, the level measured below comes from the effects alone.
    manager->Stop("Music");
    // An uneven start separates flipping each entry from setting the group to one common state:
    // after the toggle Blip is audible and entries 2 to 4 are muted.
    source(1).mute = true; // Blip muted, the rest not
    manager->ToggleMute("Sounds");
    EXPECT_FALSE(source(1).mute);
    EXPECT_TRUE(source(2).mute);
    EXPECT_TRUE(source(3).mute);
    EXPECT_TRUE(source(4).mute);
    EXPECT_FALSE(source(0).mute); // the music is not in the group
    manager->Play("Blip");
    manager->Play("Zap");
    settle(6);
    EXPECT_NEAR(heard(), kBlip, 0.005); // only Blip is heard
    manager->ToggleMute("Sounds");
    settle(6);
    EXPECT_TRUE(source(1).mute);
    // Zap is not played again here. It kept running while muted, so the second toggle makes it
    // audible at 0.6 x 0.5 = 0.3.
    EXPECT_NEAR(heard(), kZap, 0.005);
}

TEST_F(Sounds, TwoEntriesWithOneNamePlayAndStopTheFirstAndMuteTogether) {
    load();
    manager->Stop("Music");
    manager->Play("Dup");
    settle(6);
    EXPECT_TRUE(source(3).isPlaying());
    EXPECT_FALSE(source(4).isPlaying());
    // The first Dup has level 0.05 and the second 0.4, so starting the wrong one, or both, would
    // fall far outside the tolerance.
    EXPECT_NEAR(heard(), kDupA, 0.005);
    // Play and Stop pick the first entry with a name, but muting goes by group and so reaches
    // both.
    manager->JustMute("Sounds");
    EXPECT_TRUE(source(3).mute);
    EXPECT_TRUE(source(4).mute);
    manager->Unmute("Sounds");
    EXPECT_FALSE(source(3).mute);
    EXPECT_FALSE(source(4).mute);
    manager->Stop("Dup");
    settle(6);
    EXPECT_FALSE(source(3).isPlaying());
    EXPECT_LT(heard(), 1e-4);
}

TEST_F(Sounds, PlayingTheMusicAgainRestartsItFromTheBeginning) {
    load();
    frames(25); // half a second into the music
    EXPECT_GT(source(0).time(), 0.4f);
    manager->Play("Music");
    // Read straight after Play with no frame in between, so the position must already be back near
    // zero from about 0.5 s.
    EXPECT_LT(source(0).time(), 0.05f);
    EXPECT_TRUE(source(0).isPlaying());
}

TEST_F(Sounds, AnUnknownNameOnlyWarns) {
    load();
    // Capturing starts after the load, so the count of two lines covers just the two calls below.
    engine::log::startCapture();
    manager->Play("Nope");
    manager->Stop("music");
    const auto lines = engine::log::stopCapture();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, engine::log::Level::Warning);
    EXPECT_EQ(lines[0].text, "Sound 'Nope' doesn't exist!");
    EXPECT_EQ(lines[1].text, "Sound 'music' doesn't exist!");
    EXPECT_TRUE(source(0).isPlaying()); // "music" is not "Music"
}

TEST_F(Sounds, AnyOtherGroupWordChangesNothing) {
    load();
    // Group words are compared exactly: other capitals, a trailing space or an empty word match
    // neither "Music" nor "Sounds".
    for (const char* word : {"music", "sounds", "All", "", "Music "}) {
        manager->JustMute(word);
        manager->ToggleMute(word);
    }
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(source(i).mute) << entry(i).name;
    }
}

TEST_F(Sounds, TheOperationsAreCallableFromSceneData) {
    load();
    EXPECT_TRUE(engine::invokeMethod(*manager, "JustMute", "Music"));
    EXPECT_TRUE(source(0).mute);
    EXPECT_TRUE(engine::invokeMethod(*manager, "Play", "Blip"));
    EXPECT_TRUE(source(1).isPlaying());
    EXPECT_TRUE(engine::invokeMethod(*manager, "Stop", "Blip"));
    EXPECT_FALSE(source(1).isPlaying());
}

TEST_F(Sounds, EachSceneHasItsOwnManager) {
    load();
    // The scene number and a handle are taken now, because the plain manager pointer must not be
    // followed once the next load has destroyed its object.
    const int firstScene = manager->gameObject().scene();
    const engine::Ref<SoundManager> first(manager);
    loadScene(fixtures() / "sounds.json", 2);
    SoundManager* second = SoundManager::Instance();
    ASSERT_NE(second, nullptr);
    // The first manager went with its scene; its handle says so, whatever address the
    // new one was given.
    EXPECT_FALSE(first);
    EXPECT_TRUE(engine::Ref<SoundManager>(second));
    EXPECT_NE(second->gameObject().scene(), firstScene);
    EXPECT_EQ(find("Second SoundManager"), nullptr);
}

// ---------------------------------------------------------------------------

TEST_F(Sounds, TheGamesSoundTableHasEveryNameWithASynthesizedClip) {
    // The sound bank is loaded first, since the loop below looks up every entry's clip in the
    // library. The fixture scene is not used here; the table comes from the game's own template.
    ASSERT_TRUE(engine::synth::loadSoundBank(engine::paths::assets() / "sounds.json", false));
    engine::GameObject* made = engine::instantiateTemplate(world(), "sound_manager");
    ASSERT_NE(made, nullptr);
    auto* table = made->getComponent<SoundManager>();
    ASSERT_NE(table, nullptr);
    const std::vector<std::string> names{"Music",    "Win",      "Lose",    "DoSpin",
                                         "Dash",     "TakeCoin", "TakeKey", "TakeTime",
                                         "TakeHint", "Heal",     "Hit"};
    // Equal sizes are required before the loop, which indexes both lists together and so also
    // fixes the order of the entries.
    ASSERT_EQ(table->sounds.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Sound& s = *table->sounds[i];
        EXPECT_EQ(s.name, names[i]);
        EXPECT_NE(engine::AudioClipLibrary::get().find(s.clip), nullptr) << s.clip;
        EXPECT_EQ(s.loop, s.name == "Music") << s.name;
        // Nothing may start by itself here, unlike the fixture's music, so the sound heard at the
        // end comes from the Play call.
        EXPECT_FALSE(s.playOnAwake) << s.name;
        EXPECT_GT(s.volume, 0.0f);
    }
    table->Play("TakeCoin");
    settle(5);
    // Five frames are 0.1 s, so the window covers the time since Play. A synthesized clip has no
    // fixed level to compare with, hence just a low floor.
    EXPECT_GT(heard(0.1), 0.01);
}

} // namespace
