/*
 * Builds one audio source per configured entry on the manager's own object, then plays, stops and
 * mutes those sources by entry name or by group. awake fills the source that each entry points at;
 * Play, Stop and forGroup go through that pointer and skip an entry without one. The three mute
 * calls share forGroup, which picks the sources and leaves the change itself to the function
 * passed in.
 */
#include "game/audio/sound_manager.hpp"

#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "game/level/objects.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <vector>

namespace game {

engine::Ref<SoundManager> SoundManager::instance;

namespace {
constexpr const char* kMusic = "Music";
constexpr const char* kSounds = "Sounds";
} // namespace

void SoundManager::awake() {
    // While a first manager lives, a second one has its whole object removed and returns before
    // making sources, so the first stays the shared one.
    if (instance && instance.get() != this) {
        world().remove(gameObject());
        return;
    }
    instance = this;

    for (const engine::Ref<Sound>& ref : sounds) {
        Sound* s = ref.get();
        if (!s) {
            continue;
        }
        auto& source = gameObject().addComponent<engine::AudioSource>();
        s->source = &source;
        source.clip = s->clip;
        source.volume = s->volume;
        source.pitch = s->pitch;
        source.loop = s->loop;
        // Play looks the entry up by name and needs its source, so this comes after the source is
        // stored and set up.
        if (s->playOnAwake) {
            Play(s->name);
        }
    }
    // Scheduled after the loop, since muting an entry works only once its source exists.
    invoke([this] { CheckSoundMute(); }, 0.1);
}

Sound* SoundManager::find(const std::string& name) const {
    for (const engine::Ref<Sound>& ref : sounds) {
        if (Sound* s = ref.get(); s && s->name == name) {
            return s;
        }
    }
    return nullptr;
}

void SoundManager::Play(std::string name) {
    Sound* s = find(name);
    if (!s) {
        engine::log::warning("Sound '" + name + "' doesn't exist!");
        return;
    }
    if (engine::AudioSource* source = s->source.get()) {
        source->play();
    }
}

void SoundManager::Stop(std::string name) {
    Sound* s = find(name);
    if (!s) {
        engine::log::warning("Sound '" + name + "' doesn't exist!");
        return;
    }
    if (engine::AudioSource* source = s->source.get()) {
        source->stop();
    }
}

template <class Fn> void SoundManager::forGroup(const std::string& group, Fn&& fn) {
    const bool music = group == kMusic;
    if (!music && group != kSounds) {
        return;
    }
    for (const engine::Ref<Sound>& ref : sounds) {
        Sound* s = ref.get();
        // Keeps an entry only when being the music matches the group: for "Sounds", music is
        // false, so the entry "Music" gives true != false and is skipped.
        if (!s || (s->name == kMusic) != music) {
            continue;
        }
        if (engine::AudioSource* source = s->source.get()) {
            fn(*source);
        }
    }
    // The coin chimes, the emitters the pickups switch on, are sounds as well.
    const Objects* hub = Objects::instance.get();
    if (!music && hub && hub->coinSoundsParent) {
        std::vector<engine::AudioSource*> chimes;
        hub->coinSoundsParent->getComponentsInChildren<engine::AudioSource>(chimes, true);
        for (engine::AudioSource* chime : chimes) {
            fn(*chime);
        }
    }
}

void SoundManager::JustMute(std::string group) {
    forGroup(group, [](engine::AudioSource& source) { source.mute = true; });
}

void SoundManager::Unmute(std::string group) {
    forGroup(group, [](engine::AudioSource& source) { source.mute = false; });
}

void SoundManager::ToggleMute(std::string group) {
    forGroup(group, [](engine::AudioSource& source) { source.mute = !source.mute; });
}

void SoundManager::CheckSoundMute() {
    // This only mutes: a stored 1 leaves the sources as they are.
    if (SecurePrefs::GetInt(keys::MusicState, keys::MusicStateDefault) == 0) {
        JustMute(kMusic);
    }
    if (SecurePrefs::GetInt(keys::SoundState, keys::SoundStateDefault) == 0) {
        JustMute(kSounds);
    }
}

} // namespace game
