/*
 * Runs video adverts against a clock fed by tick() and tells registered listeners what happens. A
 * show() or skip() call changes the state at once but only queues its call-backs, and the next
 * tick() delivers them, so nothing is heard unless tick() keeps being called. One back-end plays
 * timed adverts, holding the world's time scale and the master volume at zero meanwhile; the other
 * answers immediately without showing anything. Callers reach the service through adverts(), which
 * falls back to a built-in instance until one is installed.
 */
#include "engine/services/adverts.hpp"

#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace engine {

const char* showResultName(ShowResult result) {
    switch (result) {
    case ShowResult::Failed:
        return "Failed";
    case ShowResult::Skipped:
        return "Skipped";
    case ShowResult::Finished:
        return "Finished";
    }
    return "Failed";
}

int AdvertShowing::secondsLeft() const {
    // The small allowance absorbs rounding in the summed frame times: 3.0000000001 s left still
    // reads 3, not 4. The clamp covers a last frame that overshoots the length.
    return std::max(0, static_cast<int>(std::ceil(length - elapsed - 1e-9)));
}

void Adverts::addListener(AdvertListener* listener) {
    // Null and repeated pointers are dropped, so a listener hears each event once. The list does
    // not own its listeners; each must be removed before it is destroyed.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void Adverts::removeListener(AdvertListener* listener) {
    std::erase(listeners_, listener);
}

Reachability Adverts::reachability() const {
    return offline_ ? Reachability::NotReachable : Reachability::ReachableViaLocalAreaNetwork;
}

// A listener may add or remove listeners from inside a call-back: each runs on a
// copy, and one removed meanwhile is skipped.
template <class Fn> void Adverts::each(Fn&& fn) {
    // A listener added during a call-back is not in the copy and hears only later notifications.
    const std::vector<AdvertListener*> copy = listeners_;
    for (AdvertListener* l : copy) {
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) {
            fn(*l);
        }
    }
}

void Adverts::notifyReady(std::string_view placement) {
    each([&](AdvertListener& l) { l.onAdvertReady(placement); });
}
void Adverts::notifyError(std::string_view message) {
    each([&](AdvertListener& l) { l.onAdvertError(message); });
}
void Adverts::notifyStarted(std::string_view placement) {
    each([&](AdvertListener& l) { l.onAdvertStarted(placement); });
}
void Adverts::notifyFinished(std::string_view placement, ShowResult result) {
    each([&](AdvertListener& l) { l.onAdvertFinished(placement, result); });
}

namespace {

// Call-backs wait for the next tick, so that a caller of show() never hears back
// from inside its own call.
class Queued : public Adverts {
protected:
    void later(std::function<void()> fn) { queue_.push_back(std::move(fn)); }
    void deliver() {
        // Swapping first means a call-back that queues another one does not grow the vector being
        // walked; the new one waits for the next deliver().
        std::vector<std::function<void()>> now;
        now.swap(queue_);
        for (auto& fn : now) {
            fn();
        }
    }

    std::vector<std::function<void()>> queue_;
};

struct PlacementKind {
    // Times are in seconds; a negative skipAfter means Skip is never offered.
    double length;
    double skipAfter;
    bool closeButton;
    bool rewarded;
};

std::optional<PlacementKind> placementKind(std::string_view placement) {
    if (placement == "video") {
        return PlacementKind{5.0, 3.0, false, false};
    }
    if (placement == "video10s") {
        return PlacementKind{10.0, 3.0, false, false};
    }
    if (placement == "rewardedVideo") {
        return PlacementKind{15.0, -1.0, true, true};
    }
    return std::nullopt;
}

class HouseAdverts final : public Queued {
public:
    void initialize(std::string_view gameId, bool testMode) override {
        // A repeated call must not push back the ready times or interrupt a showing.
        if (initialized_) {
            return;
        }
        initialized_ = true;
        log::info("adverts: house adverts for game '" + std::string(gameId) + "'" +
                  (testMode ? " (test mode)" : ""));
        // Each name here must also be known to placementKind(), because show() dereferences its
        // result unchecked.
        for (const char* p : {"video", "video10s", "rewardedVideo"}) {
            readyAt_[p] = clock_ + kReadyDelay;
            announced_[p] = false;
        }
    }
    bool isInitialized() const override { return initialized_; }

    bool isReady(std::string_view placement) const override {
        // One advert at a time: while one is showing, no placement is ready.
        if (!initialized_ || showing_) {
            return false;
        }
        auto it = readyAt_.find(placement);
        return it != readyAt_.end() && clock_ >= it->second;
    }

    void show(std::string_view placement) override {
        // The queued call-backs outlive this call, so they capture an owned string, not the
        // caller's view.
        const std::string name(placement);
        if (!isReady(placement)) {
            later([this, name] { notifyError("placement '" + name + "' is not ready"); });
            return;
        }
        const PlacementKind kind = *placementKind(placement);
        AdvertShowing s;
        s.placement = name;
        s.rewarded = kind.rewarded;
        s.length = kind.length;
        s.skipAfter = kind.skipAfter;
        s.closeButton = kind.closeButton;
        s.serial = ++serial_;
        showing_ = s;
        // The game stops behind the advert and the sound goes quiet at once.
        world_ = World::current();
        // With no current world, the first tick() stops the world it is given instead.
        if (world_) {
            savedScale_ = world_->time().timeScale;
            world_->time().timeScale = 0.0f;
        }
        if (Audio* audio = Audio::current()) {
            savedVolume_ = audio->masterVolume();
            audio->setMasterVolume(0.0f);
        }
        started_ = true;
        later([this, name] { notifyStarted(name); });
    }

    const AdvertShowing* showing() const override { return showing_ ? &*showing_ : nullptr; }

    void skip() override {
        // "video" ignores this at 2.9 s and ends from 3.0 s on; "rewardedVideo" has no skip time
        // but can be closed from the start through closeButton.
        if (showing_ && (showing_->canSkip() || showing_->closeButton)) {
            end(ShowResult::Skipped);
        }
    }

    void tick(World& world, double realSeconds) override {
        clock_ += realSeconds;
        if (started_ && showing_) {
            // The frame it was asked for in does not count.
            started_ = false;
            if (!world_) {
                world_ = &world;
                savedScale_ = world.time().timeScale;
                world.time().timeScale = 0.0f;
            }
        } else if (showing_) {
            showing_->elapsed += realSeconds;
            // Checked before the length, so losing the connection on the very last frame still
            // counts as a failure.
            if (offline()) {
                end(ShowResult::Failed);
            } else if (showing_->elapsed >= showing_->length - 1e-9) {
                end(ShowResult::Finished);
            }
        }
        for (auto& [name, at] : readyAt_) {
            // A placement that becomes ready during a showing is announced once that showing has
            // ended, and only once until it is shown again.
            if (!announced_[name] && clock_ >= at && !showing_) {
                announced_[name] = true;
                later([this, n = name] { notifyReady(n); });
            }
        }
        // Delivering last lets an ending and any ready notices from this tick go out in the same
        // frame, the ending first.
        deliver();
    }

    const char* backendName() const override { return "house"; }

private:
    void end(ShowResult result) {
        // Copied before the reset below destroys the showing it comes from.
        const std::string name = showing_->placement;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", showing_->elapsed);
        log::info("adverts: '" + name + "' " + showResultName(result) + " after " + seconds + " s");
        showing_.reset();
        // The world may have been replaced during the advert; the stored pointer is used only if
        // it is still the current one.
        if (world_ && World::current() == world_) {
            world_->time().timeScale = savedScale_;
        }
        if (Audio* audio = Audio::current()) {
            audio->setMasterVolume(savedVolume_);
        }
        world_ = nullptr;
        started_ = false;
        // The wait restarts from the end of the showing: closed at clock 20.0, the placement is
        // ready again at 20.5.
        readyAt_[name] = clock_ + kReadyDelay;
        announced_[name] = false;
        later([this, name, result] { notifyFinished(name, result); });
    }

    bool initialized_ = false;
    double clock_ = 0.0;
    std::map<std::string, double, std::less<>> readyAt_;
    std::map<std::string, bool, std::less<>> announced_;
    std::optional<AdvertShowing> showing_;
    bool started_ = false;
    std::uint64_t serial_ = 0;
    World* world_ = nullptr;
    float savedScale_ = 1.0f;
    float savedVolume_ = 1.0f;
};

// Keeps no clock and never sends a ready notice, so callers have to ask isReady(), which holds for
// the non-rewarded placements as soon as initialize() has run.
class NoAdverts final : public Queued {
public:
    void initialize(std::string_view, bool) override { initialized_ = true; }
    bool isInitialized() const override { return initialized_; }
    bool isReady(std::string_view placement) const override {
        const auto kind = placementKind(placement);
        return initialized_ && kind && !kind->rewarded;
    }
    void show(std::string_view placement) override {
        const std::string name(placement);
        if (!isReady(placement)) {
            later([this, name] { notifyError("placement '" + name + "' is not ready"); });
            return;
        }
        // An ad-free game: the interstitial is over before it began.
        later([this, name] {
            // Both call-backs run back to back in one tick, with showing() null throughout.
            notifyStarted(name);
            notifyFinished(name, ShowResult::Finished);
        });
    }
    void tick(World&, double) override { deliver(); }
    const char* backendName() const override { return "none"; }

private:
    bool initialized_ = false;
};

// Not owned: whoever installs a service must install another or null before destroying it.
Adverts* installed = nullptr;

} // namespace

std::unique_ptr<Adverts> makeAdverts(std::string_view backend) {
    if (backend == "house") {
        return std::make_unique<HouseAdverts>();
    }
    if (backend == "none") {
        return std::make_unique<NoAdverts>();
    }
    return nullptr;
}

Adverts& adverts() {
    if (installed) {
        return *installed;
    }
    // Built on first use. Listeners and state given to it do not carry over to a service installed
    // later.
    static HouseAdverts fallback;
    return fallback;
}

void installAdverts(Adverts* service) {
    installed = service;
}

} // namespace engine
