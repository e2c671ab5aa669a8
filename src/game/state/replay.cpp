#include "game/state/replay.hpp"

#include "engine/core/paths.hpp"
#include "engine/replay.hpp"

namespace game {

const char* attemptResultName(AttemptResult result) {
    switch (result) {
    case AttemptResult::Won:
        return "won";
    case AttemptResult::Lost:
        return "lost";
    case AttemptResult::Left:
        break;
    }
    return "left";
}

struct ReplayLibrary::Writer {};

ReplayLibrary::ReplayLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}
ReplayLibrary::~ReplayLibrary() = default;
ReplayLibrary& ReplayLibrary::shared() {
    static ReplayLibrary library(engine::paths::data() / "replays");
    return library;
}
std::vector<ReplayInfo> ReplayLibrary::list() {
    return {};
}
std::optional<ReplayInfo> ReplayLibrary::best(int) {
    return std::nullopt;
}
std::optional<ReplayInfo> ReplayLibrary::newest() {
    return std::nullopt;
}
void ReplayLibrary::keep(std::shared_ptr<const engine::ReplayData>, bool) {}
void ReplayLibrary::waitForWrites() {}

std::optional<ReplayInfo> readReplayInfo(const std::filesystem::path& file, std::string& error) {
    error = file.string() + ": not written yet";
    return std::nullopt;
}

struct ReplayPlayer::Impl {
    ReplayInfo info;
};

ReplayPlayer::ReplayPlayer() : impl_(std::make_unique<Impl>()) {}
ReplayPlayer& ReplayPlayer::shared() {
    static ReplayPlayer player;
    return player;
}
bool ReplayPlayer::start(const std::filesystem::path& file, std::string& error) {
    error = file.string() + ": not written yet";
    return false;
}
bool ReplayPlayer::startLastAttempt(std::string& error) {
    error = "no attempt yet";
    return false;
}
bool ReplayPlayer::start(std::shared_ptr<const engine::ReplayData>, std::string& error) {
    error = "not written yet";
    return false;
}
bool ReplayPlayer::playing() const {
    return false;
}
bool ReplayPlayer::paused() const {
    return false;
}
void ReplayPlayer::setPaused(bool) {}
void ReplayPlayer::setSpeed(double) {}
double ReplayPlayer::speed() const {
    return 1.0;
}
void ReplayPlayer::stop() {}
std::uint64_t ReplayPlayer::framesPlayed() const {
    return 0;
}
std::uint64_t ReplayPlayer::frameCount() const {
    return 0;
}
float ReplayPlayer::progress() const {
    return 0.0f;
}
const ReplayInfo& ReplayPlayer::info() const {
    return impl_->info;
}
bool ReplayPlayer::finished() const {
    return false;
}
void ReplayPlayer::setOnFinished(std::function<void()>) {}
std::string ReplayPlayer::resultLine() const {
    return {};
}

struct AttemptRecorder::Impl {};

AttemptRecorder::AttemptRecorder() : impl_(std::make_unique<Impl>()) {}
AttemptRecorder& AttemptRecorder::shared() {
    static AttemptRecorder recorder;
    return recorder;
}
void AttemptRecorder::attach(engine::Engine&) {}
void AttemptRecorder::detach() {}
void AttemptRecorder::setEnabled(bool) {}
bool AttemptRecorder::enabled() const {
    return false;
}
void AttemptRecorder::setLibrary(ReplayLibrary*) {}
void AttemptRecorder::alsoWriteTo(std::filesystem::path) {}
std::shared_ptr<const engine::ReplayData> AttemptRecorder::lastAttempt() const {
    return nullptr;
}

} // namespace game
