#pragma once
// Every sound and the music, played and muted by name. The manager's entries are
// `Sound` records set in the scene; at creation each gets its own audio source on
// the manager's object. Two groups mute together: "Music" (every entry named exactly
// "Music") and "Sounds" (every other entry). The stored switch states
// ("MusicState", "SoundState") are applied 0.1 seconds after creation.

#include "engine/scene/ref.hpp"
#include "engine/scene/world.hpp"

#include <string>
#include <vector>

namespace engine {
class AudioSource;
}

namespace game {

// One named entry. Scene data: a component on a child of the manager's object,
// listed in the manager's `sounds`.
class Sound : public engine::Component {
public:
    // The name callers play it by, compared exactly.
    std::string name;
    // The clip's name in the clip library.
    std::string clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = false;
    // Made by the manager at creation, on the manager's object.
    engine::Ref<engine::AudioSource> source;
};

class SoundManager : public engine::Behaviour {
public:
    // The entries, in configured order.
    std::vector<engine::Ref<Sound>> sounds;

    // The shared instance.
    static SoundManager* Instance() { return instance.get(); }
    static engine::Ref<SoundManager> instance;

    void awake() override;

    // Starts the first entry with that name from its beginning.
    void Play(std::string name);
    // Stops the first entry with that name.
    void Stop(std::string name);
    // "Music" or "Sounds"; any other word changes nothing.
    void JustMute(std::string group);
    void Unmute(std::string group);
    // Flips the mute of every entry of the group, each by itself.
    void ToggleMute(std::string group);
    // Mutes the groups whose stored switch is off.
    void CheckSoundMute();

private:
    Sound* find(const std::string& name) const;
    template <class Fn> void forGroup(const std::string& group, Fn&& fn);
};

} // namespace game
