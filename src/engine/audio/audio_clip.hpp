#pragma once
// Audio clips: mono sample data kept in one library by name. Clips are immutable
// once added, so the mixer and worker threads may read them. The game's clips are
// synthesized at start-up (synth.hpp); an audio source names its clip.
//
// A clip that the library can make again (one added lazily) need not keep its
// samples once they have gone where they are played from: the audio service lets
// the library go of them (release) after filling its buffer, or at once when it
// plays nothing. What is left (AudioClipInfo) still times a voice; asking for the
// samples again makes them again, the same as before.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

// Storage in pages of its own, handed back to the system as soon as it is freed.
// Clips are made on the sound thread, in that thread's part of the heap, and let go
// of later from the main thread; memory freed there stays resident (the C library
// gives a thread heap's free end back only in large steps, and its free middle only
// when trimmed). So a clip's samples take pages (its short-lived mixing buffers do not: unmapping
// stalls every thread of the process).
void* allocatePages(std::size_t bytes);
void freePages(void* pages, std::size_t bytes) noexcept;

template <class T> struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <class U> PageAllocator(const PageAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocatePages(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freePages(p, n * sizeof(T)); }
    template <class U> bool operator==(const PageAllocator<U>&) const noexcept { return true; }
};

using ClipSamples = std::vector<std::int16_t, PageAllocator<std::int16_t>>;

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    // Mono, 16 bits: the form the device is given, so a clip costs half what floats
    // would and its buffer is filled straight from it.
    ClipSamples samples;
    bool loop = false; // written to loop seamlessly (music)

    double length() const {
        return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
    }

    // A -1 ... 1 level as a stored sample (clamped, rounded to the nearest step).
    static std::int16_t toSample(float level);
    static float toLevel(std::int16_t sample) { return static_cast<float>(sample) / 32767.0f; }
    // The samples from, and as, -1 ... 1 levels.
    void setLevels(std::span<const float> levels);
    std::vector<float> levels() const;
};

// A clip without its samples: enough to time a voice. Each clip added to the library
// has its own, kept while the clip stays in the library (made again, it keeps it),
// so comparing them tells a clip from the one that replaced it.
struct AudioClipInfo {
    int sampleRate = 44100;
    std::size_t sampleCount = 0;
    bool loop = false;

    double length() const {
        return sampleRate > 0 ? static_cast<double>(sampleCount) / sampleRate : 0.0;
    }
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
    // The clip (made now if it is lazy and not made yet, or made again when its
    // samples were let go), or nullptr.
    std::shared_ptr<const AudioClip> find(std::string_view name) const;
    // What the clip is without its samples (made now if it never was), or nullptr.
    std::shared_ptr<const AudioClipInfo> info(std::string_view name) const;
    // The library need not keep this clip's samples any more: they are dropped when
    // it can make them again and the clip is still the one `which` describes.
    // Whoever still holds the clip keeps them for as long as it does.
    void release(std::string_view name, const std::shared_ptr<const AudioClipInfo>& which);
    // The clips whose samples the library holds and could let go: the names with
    // what they are, in name order.
    std::vector<std::pair<std::string, std::shared_ptr<const AudioClipInfo>>> releasable() const;
    // Goes up whenever a clip is added or made, so a service can tell at a glance
    // whether there is anything new to let go of.
    std::uint64_t changes() const { return changes_.load(std::memory_order_acquire); }
    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;
    std::size_t size() const;

private:
    struct Entry {
        std::mutex mutex;
        std::shared_ptr<const AudioClip> clip; // null until made, and once let go
        Maker make;                            // kept, to make the clip again
        std::shared_ptr<const AudioClipInfo> info;
    };
    // Makes the entry's clip (again) if need be, with the entry's mutex held: true
    // when it did.
    static bool make(Entry& e);
    std::shared_ptr<Entry> entry(std::string_view name) const;
    // The clip and its info under `name` (both null when there is none), the clip
    // made first when `samples` are wanted or the info is not known yet.
    struct Held {
        std::shared_ptr<const AudioClip> clip;
        std::shared_ptr<const AudioClipInfo> info;
    };
    Held hold(std::string_view name, bool samples) const;

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Entry>> clips_;
    mutable std::atomic<std::uint64_t> changes_{0};
};

} // namespace engine
