#pragma once
// Wall-clock costs of whole frames and of scene loads: what `--frame-stats` prints
// and what the frame benchmarks compare against. Off until enabled, so a long
// session keeps no samples.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace engine {

class FrameStats {
public:
    void enable(bool on = true) { enabled_ = on; }
    bool enabled() const { return enabled_; }

    // One whole frame; `heldLoad` when a scene was put in place during it (those
    // frames measure the load, not play, and are left out).
    void addFrame(std::int64_t ns, bool heldLoad);
    // Reading, checking and building the scene of build index `scene`.
    void addLoad(int scene, std::int64_t ns);
    void clear();

    struct Summary {
        double meanUs = 0.0;
        double medianUs = 0.0;
        double p99Us = 0.0; // nearest rank
        std::size_t frames = 0;
    };
    // Frames counted once the first scene has loaded.
    Summary frames() const;
    struct Load {
        int scene = 0;
        double ms = 0.0;
    };
    const std::vector<Load>& loads() const { return loads_; }

    // "frame: mean 95.2 us, median 88.0 us, p99 210.4 us over 5120 frames", then
    // one "load: scene 5 in 172.3 ms" per load, in order.
    void write(std::ostream& out) const;

    // The moment (steady clock) the first frame was shown on screen; later calls
    // keep the first.
    void addFirstFrameShown(std::int64_t steadyNs);
    // Milliseconds from the process's start (its static initialisation, once the
    // loader has mapped the libraries) to the first frame shown; negative when none was.
    double firstFrameMs() const;
    // The process's peak resident memory (VmHWM) in KiB; 0 where the system does not say.
    static std::int64_t peakMemoryKiB();
    // "start: first frame drawn in 287.4 ms" (when one was drawn), then
    // "memory: peak 131072 KiB": the costs of the whole run, printed before write().
    void writeStartAndMemory(std::ostream& out) const;

private:
    bool enabled_ = false;
    std::int64_t firstShownNs_ = -1;
    std::vector<std::int64_t> frameNs_;
    std::vector<Load> loads_;
};

} // namespace engine
