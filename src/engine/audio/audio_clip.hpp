#pragma once
// Audio clips: mono sample data kept in one library by name. Clips are immutable
// once added, so the mixer and worker threads may read them. The game's clips are
// synthesized at start-up (synth.hpp); an audio source names its clip.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    // Mono, 16 bits: the form the device is given, so a clip costs half what floats
    // would and its buffer is filled straight from it.
    std::vector<std::int16_t> samples;
    bool loop = false; // written to loop seamlessly (music)

    double length() const {
        return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
    }

    // A -1 ... 1 level as a stored sample (clamped, rounded to the nearest step).
    static std::int16_t toSample(float level);
    static float toLevel(std::int16_t sample) { return static_cast<float>(sample) / 32767.0f; }
    // The samples from, and as, -1 ... 1 levels.
    void setLevels(const std::vector<float>& levels);
    std::vector<float> levels() const;
};

class AudioClipLibrary {
public:
    static AudioClipLibrary& get();

    using Maker = std::function<std::shared_ptr<const AudioClip>()>;

    // Adds or replaces a clip under its name.
    void add(std::shared_ptr<const AudioClip> clip);
    // Adds or replaces a clip that is made when it is first asked for (once, even
    // when several threads ask at the same time).
    void addLazy(std::string name, Maker make);
    // The clip (made now if it is lazy and not made yet), or nullptr.
    std::shared_ptr<const AudioClip> find(std::string_view name) const;
    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;
    std::size_t size() const;

private:
    struct Entry {
        std::mutex mutex;
        std::shared_ptr<const AudioClip> clip;
        Maker make;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Entry>> clips_;
};

} // namespace engine
