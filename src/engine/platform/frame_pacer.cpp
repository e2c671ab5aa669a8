#include "engine/platform/frame_pacer.hpp"

#include <algorithm>

namespace engine {

FramePacer::FramePacer(double refreshHz, bool vsyncAccepted)
    : period_(1.0 / (refreshHz > 0 ? refreshHz : 60.0)), capping_(!vsyncAccepted),
      probing_(vsyncAccepted) {}

double FramePacer::afterPresent(double now, bool still) {
    if (probing_) {
        if (probed_ == 0) {
            probeStart_ = now;
        }
        if (++probed_ > kProbeFrames) {
            // A waiting swap takes about a period per frame; one that returns at
            // once (or a display far faster than it says) shows in the average.
            const double average = (now - probeStart_) / kProbeFrames;
            capping_ = average < 0.5 * period_;
            probing_ = false;
        }
    }
    const double period = still ? std::max(period_, 1.0 / kStillHz) : period_;
    double sleep = 0;
    if (capping_ || still) {
        // Each frame is due a period after the last one was, so that sleeps do not
        // add up to drift. A frame later than its due time is not held; one more
        // than a period late starts the schedule again from now, rather than
        // making up for it with a burst of short frames.
        target_ = target_ < 0 ? now : target_ + period;
        if (now < target_) {
            sleep = target_ - now;
        } else if (now - target_ > period) {
            target_ = now;
        }
    } else {
        target_ = -1;
    }
    return sleep;
}

} // namespace engine
