#pragma once
// Audio: sources that play named clips, a listener, and the audio service that
// mixes them (OpenAL Soft behind this header).
//
// An AudioSource plays one clip from the clip library (audio_clip.hpp) with its own
// volume, pitch, loop and mute. Its public fields may be changed at any time; the
// service applies them at the end of every frame (and at once on play()). A source
// that stops being live (switched off, or its object hidden) stops playing; with
// playOnAwake it starts again each time it becomes live, so an object that "sounds
// when switched on" is a source with playOnAwake.
//
// Sounds are 2D by default (heard the same wherever they are). A source with
// `spatial` is placed at its object and heard from the first live AudioListener
// (usually on the active camera), fading with distance between minDistance and
// maxDistance.
//
// The service (Audio) has three back-ends:
//   Device   -- the default output device. When there is none (no sound card) it
//               falls back to Null with one warning, and the game runs on.
//   Loopback -- for tests and headless runs: nothing reaches a speaker; every frame
//               renders exactly the frame's real duration of samples, so what was
//               heard can be measured (rms(), recent()) and is the same on every run.
//   Null     -- plays nothing; sources still report isPlaying() for the length of
//               their clip.
// The engine creates the service (Loopback when headless, Device otherwise).

#include "engine/audio/audio_clip.hpp"
#include "engine/scene/world.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Audio;

class AudioSource : public Component {
public:
    ~AudioSource() override;

    std::string clip;          // name in the clip library
    float volume = 1.0f;       // 0..1
    float pitch = 1.0f;        // playback rate; 2 = an octave up
    bool loop = false;         // repeat until stopped
    bool mute = false;         // muted sources keep playing silently
    bool playOnAwake = false;  // play each time the source becomes live
    bool spatial = false;      // placed in the world instead of 2D
    float minDistance = 1.0f;  // spatial: full volume up to here
    float maxDistance = 50.0f; // spatial: no further fading beyond here

    // Starts the clip from its beginning (restarting it when it plays). Nothing
    // happens, with a warning, when the clip does not exist; nothing at all when
    // the source is not live.
    void play();
    void stop();
    bool isPlaying() const;
    // Seconds into the clip (0 when stopped).
    float time() const;

    // Scene-data operations: "Play", "Stop".
    void Play() { play(); }
    void Stop() { stop(); }

protected:
    void becameLive() override;
    void stoppedLive() override;
    void removed() override;

private:
    friend class Audio;
    // The service playing this source (set while attached), else the current one.
    Audio* service() const;
    Audio* service_ = nullptr;
    std::uint32_t voice_ = 0; // the service's voice, 0 = none
};

class AudioListener : public Component {
public:
    ~AudioListener() override;

protected:
    void becameLive() override;
    void stoppedLive() override;

private:
    friend class Audio;
    Audio* service_ = nullptr; // where it is registered
};

enum class AudioBackend { Device, Loopback, Null };

class Audio : public Service {
public:
    explicit Audio(AudioBackend backend, int sampleRate = 44100);
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // The service sources play through (the most recently created one).
    static Audio* current();

    // What is actually in use (Device falls back to Null without a device).
    AudioBackend backend() const { return backend_; }
    int sampleRate() const { return sampleRate_; }

    // Whether the clip library is let go of a clip's samples once this service holds
    // what it plays the clip from (its buffer, or for Null only the clip's length).
    // On by default for Device and Null: a player's run has one service, and the
    // samples would otherwise be held twice. Off for Loopback, whose headless runs and
    // tools make a new service for every level: each would make every clip again.
    void setLetsClipsGo(bool on) { letsClipsGo_ = on; }
    bool letsClipsGo() const { return letsClipsGo_; }

    // Overall volume, 0..1.
    void setMasterVolume(float v);
    float masterVolume() const { return master_; }

    // Loopback: renders `seconds` more output now, as a frame does.
    void render(double seconds);
    // Loopback: the last `seconds` of output (mono), oldest first; the RMS level of
    // the same window. Output older than `historySeconds` is forgotten.
    std::vector<float> recent(double seconds) const;
    double rms(double seconds) const;
    std::uint64_t renderedSamples() const { return rendered_; }
    void setHistorySeconds(double seconds);

    // Frame hooks: sources' settings are applied and (loopback) the frame's
    // duration is rendered at the end of every frame.
    void endFrame(World& world) override;

    // Internal (AudioSource / AudioListener).
    void attach(AudioSource& s);
    void detach(AudioSource& s);
    void play(AudioSource& s);
    void stop(AudioSource& s);
    bool isPlaying(const AudioSource& s) const;
    float time(const AudioSource& s) const;
    void listenerChanged(AudioListener* l, bool live);

private:
    struct Impl;
    struct Voice;
    Voice* voice(const AudioSource& s) const;
    void apply(Voice& v, AudioSource& s);
    void applyListener();
    void advanceNull(double seconds);
    // Lets the clip library go of the samples of clips made since the last look.
    void takeMadeClips();

    std::unique_ptr<Impl> impl_;
    AudioBackend backend_;
    bool letsClipsGo_ = true;
    int sampleRate_;
    float master_ = 1.0f;
    std::uint64_t rendered_ = 0;
    std::int64_t lastRealNs_ = -1;
    double pendingSamples_ = 0.0;
    std::vector<AudioListener*> listeners_;
};

// Registers AudioSource and AudioListener with the type registry.
void registerAudioTypes();

} // namespace engine
