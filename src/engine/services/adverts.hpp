#pragma once
// Video adverts: a placement is asked whether it is ready and then shown; listeners
// hear when a placement is ready, when something went wrong, when a video started and
// how it ended (failed, skipped or watched to the end). Every call-back runs on the
// main thread, inside a frame, and the end of a video is reported only after it has
// closed.
//
// Back-ends (assets/settings.json "adverts"):
//   "house" (default) full-screen adverts the game draws itself. The service keeps the
//           clock and the buttons' state (showing()); the game draws it and presses
//           Skip or Close through skip(). While one plays, the game's time scale is 0
//           and the sound is silent; both come back as it closes.
//           "video" runs 5 s and "video10s" 10 s, both with Skip from 3 s;
//           "rewardedVideo" 15 s with a close button (closing early: skipped, no
//           reward). A placement is
//           ready a moment (kReadyDelay of real time) after initialising and again
//           after each showing.
//   "none"  for an ad-free game: an interstitial ends at once as watched, a rewarded
//           video is never ready.
//
// Reachability: --offline (EngineOptions::offline) or the setting "offline": true make
// the device report no connection. A house advert that loses the connection while it
// plays fails.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class World;

enum class ShowResult { Failed, Skipped, Finished };
const char* showResultName(ShowResult result); // "Failed", "Skipped", "Finished"

enum class Reachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork
};

class AdvertListener {
public:
    virtual ~AdvertListener() = default;
    virtual void onAdvertReady(std::string_view placement) = 0;
    virtual void onAdvertError(std::string_view message) = 0;
    virtual void onAdvertStarted(std::string_view placement) = 0;
    virtual void onAdvertFinished(std::string_view placement, ShowResult result) = 0;
};

// A house advert on screen, for the game to draw.
struct AdvertShowing {
    std::string placement;
    bool rewarded = false;    // "rewardedVideo": closing early gives no reward
    double length = 0.0;      // seconds
    double elapsed = 0.0;     // seconds of real time since it started
    double skipAfter = -1.0;  // Skip is offered from this second on; -1: never
    bool closeButton = false; // a close button is on screen the whole time
    std::uint64_t serial = 0; // rises with every showing
    int secondsLeft() const;  // whole seconds still to run (rounded up)
    bool canSkip() const { return skipAfter >= 0.0 && elapsed >= skipAfter; }
};

class Adverts {
public:
    // Real time a placement takes to become ready.
    static constexpr double kReadyDelay = 0.5;

    virtual ~Adverts() = default;

    virtual void initialize(std::string_view gameId, bool testMode) = 0;
    virtual bool isInitialized() const = 0;
    virtual bool isReady(std::string_view placement) const = 0;
    // Shows the placement when it is ready; otherwise the listeners hear an error.
    virtual void show(std::string_view placement) = 0;

    void addListener(AdvertListener* listener);
    void removeListener(AdvertListener* listener);

    Reachability reachability() const;
    void setOffline(bool offline) { offline_ = offline; }
    bool offline() const { return offline_; }

    // The house advert on screen; nullptr when none is.
    virtual const AdvertShowing* showing() const { return nullptr; }
    // The advert's Skip or close button: ends a skippable or closable advert early
    // (skipped). Does nothing while neither is offered.
    virtual void skip() {}

    // Called by the engine once per frame with the real time that passed.
    virtual void tick(World& world, double realSeconds) = 0;

    // "house" or "none".
    virtual const char* backendName() const = 0;

protected:
    void notifyReady(std::string_view placement);
    void notifyError(std::string_view message);
    void notifyStarted(std::string_view placement);
    void notifyFinished(std::string_view placement, ShowResult result);

private:
    template <class Fn> void each(Fn&& fn);
    std::vector<AdvertListener*> listeners_;
    bool offline_ = false;
};

// A back-end by name; nullptr for an unknown name.
std::unique_ptr<Adverts> makeAdverts(std::string_view backend);

// The running engine's adverts (a "house" service of its own before an engine
// installs one).
Adverts& adverts();
void installAdverts(Adverts* service);

} // namespace engine
