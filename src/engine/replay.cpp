#include "engine/replay.hpp"

#include "engine/engine.hpp"

namespace engine {

const char* gameVersion() {
    return MAZEWING_VERSION;
}

std::string ReplayData::note(const std::string& key, const std::string& fallback) const {
    const auto it = notes.find(key);
    return it == notes.end() ? fallback : it->second;
}

std::vector<std::uint8_t> encodeReplay(const ReplayData&) {
    return {};
}

std::optional<ReplayData> decodeReplay(const std::vector<std::uint8_t>&, std::string& reason) {
    reason = "not written yet";
    return std::nullopt;
}

bool writeReplayFile(const std::filesystem::path& file, const ReplayData&, std::string& error) {
    error = file.string() + ": not written yet";
    return false;
}

std::optional<ReplayData> readReplayFile(const std::filesystem::path& file, std::string& error) {
    error = file.string() + ": not written yet";
    return std::nullopt;
}

ReplayRecorder::ReplayRecorder(Engine& engine) : engine_(engine) {}
ReplayRecorder::~ReplayRecorder() = default;
void ReplayRecorder::setEnabled(bool on) {
    enabled_ = on;
}
std::shared_ptr<ReplayData> ReplayRecorder::snapshot() const {
    return recording_ ? std::make_shared<ReplayData>(*recording_) : nullptr;
}
void ReplayRecorder::inputPhase(std::vector<InputEvent>&, Input&, World&) {}
void ReplayRecorder::sceneActivating(int, bool) {}

ReplayPlayback::ReplayPlayback(Engine& engine) : engine_(engine) {}
ReplayPlayback::~ReplayPlayback() = default;
bool ReplayPlayback::start(std::shared_ptr<const ReplayData>, std::string& error) {
    error = "not written yet";
    return false;
}
void ReplayPlayback::stop() {
    replay_.reset();
}
std::optional<double> ReplayPlayback::nextFrameSeconds() const {
    return std::nullopt;
}
bool ReplayPlayback::step() {
    return false;
}
std::unique_ptr<PrefsStore> ReplayPlayback::makePrefsCopy(const ReplayData&) {
    return makeMemoryPrefs();
}
void ReplayPlayback::inputPhase(std::vector<InputEvent>&, Input&, World&) {}

} // namespace engine
