#pragma once
// Frame pacing of the desktop window. The swap normally waits for the display
// (vsync); where it cannot (the driver refuses a swap interval, or accepts one and
// does not wait, as software GL under Xvfb does), the window caps its frames at the
// display's refresh rate by sleeping instead of drawing as fast as the machine
// runs. A still screen (the game paused) is drawn at a lower rate.

#include <cstdint>

namespace engine {

class FramePacer {
public:
    // `refreshHz`: the display's rate (0 or less when unknown: 60). `vsyncAccepted`:
    // whether the driver took the swap interval.
    FramePacer(double refreshHz, bool vsyncAccepted);

    // After a frame is presented, at `now` (seconds on a steady clock): how long to
    // sleep before the next one. `still`: nothing on screen moves by itself.
    double afterPresent(double now, bool still);

    // Whether frames are capped by sleeping (vsync missing or not waiting).
    bool capping() const { return capping_; }
    double refreshHz() const { return 1.0 / period_; }

    // Frames checked before deciding that an accepted swap interval waits.
    static constexpr int kProbeFrames = 30;
    // The rate of a still screen.
    static constexpr double kStillHz = 20.0;

private:
    double period_;
    bool capping_;
    bool probing_;
    int probed_ = 0;
    double probeStart_ = 0;
    double target_ = -1; // when the next frame is due while capping
};

} // namespace engine
