#include "game/state/replay.hpp"

#include "engine/core/log.hpp"
#include "engine/core/md5.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/text.hpp"
#include "engine/engine.hpp"
#include "engine/physics/physics.hpp"
#include "engine/platform/window.hpp"
#include "engine/replay.hpp"
#include "engine/services/adverts.hpp"
#include "engine/services/analytics.hpp"
#include "game/character/char_collision.hpp"
#include "game/character/char_health.hpp"
#include "game/level/level_scenes.hpp"
#include "game/level/objects.hpp"
#include "game/level/timer.hpp"
#include "game/screens/fade_controller.hpp"
#include "game/state/game_manager.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace game {

// These words are stored as the "result" note and matched again in infoOf, so a changed word makes
// files already written read back as left.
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

// Level 3 won after 41.26 s with 2 of 2 keys, 5 coins, 18 s left and one continue gives "level 3:
// won in 41.3 s, keys 2/2, coins 5, time left 18 s, continued 1x". The text is stored with the
// replay and compared whole in divergence, so any change of wording counts as a difference.
std::string AttemptOutcome::line() const {
    char secondsText[32];
    std::snprintf(secondsText, sizeof secondsText, "%.1f", seconds);
    std::string s = "level " + std::to_string(level) + ": ";
    switch (result) {
    case AttemptResult::Won:
        s += std::string("won in ") + secondsText + " s";
        break;
    case AttemptResult::Lost:
        s += "lost (" + why + ") after " + secondsText + " s";
        break;
    case AttemptResult::Left:
        s += std::string("left after ") + secondsText + " s";
        break;
    }
    s += ", keys " + std::to_string(keys) + "/" + std::to_string(keysNeeded);
    s += ", coins " + std::to_string(coins);
    s += ", time left " + std::to_string(timeLeft) + " s";
    if (continues > 0) {
        s += ", continued " + std::to_string(continues) + "x";
    }
    return s;
}

namespace {

constexpr const char* kExtension = ".mzreplay";

// Takes the raw bits of each float, not rounded text, so a difference in the last bit already
// changes the digest.
void digestVec(std::string& out, const glm::vec3& v) {
    for (int i = 0; i < 3; ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(v[i]);
        out.append(reinterpret_cast<const char*>(&bits), sizeof bits);
    }
}

// Walks parent first, then children in their order, so a renamed, moved, hidden or reordered
// object changes the result.
void digestTree(std::string& out, const engine::GameObject& o) {
    out += o.name();
    out += '|';
    out += o.tag();
    out += o.activeInHierarchy() ? '1' : '0';
    digestVec(out, o.position());
    for (const engine::GameObject* c : o.children()) {
        digestTree(out, *c);
    }
}

// ---------------------------------------------------------------------------
// Watching an attempt: the same observations, at the same moments (after every
// frame), as the player bot's, so a replay's line is the bot's line.

class AttemptWatch {
public:
    // The usual path is Waiting, Shop, Run, Door, Ending, Ended; a loss goes from Run straight to
    // Ending. From Ended, an open shop starts a new attempt, and a continue after a loss leads
    // back to Run.
    enum class Phase { Waiting, Shop, Run, Door, Ending, Ended };

    Phase phase() const { return phase_; }
    const AttemptOutcome& outcome() const { return outcome_; }
    std::uint64_t startFrame() const { return startFrame_; }
    // Ending still counts, because the attempt has not been reported yet and would be lost if the
    // scene went in that one frame. Ended does not, as it has been reported already.
    bool inProgress() const {
        return phase_ == Phase::Shop || phase_ == Phase::Run || phase_ == Phase::Door ||
               phase_ == Phase::Ending;
    }
    void reset() { *this = AttemptWatch(); }

    // After every frame. True when an attempt has just come to its end.
    bool afterFrame(std::uint64_t frame) {
        Objects* hub = Objects::instance.get();
        const double now = engine::time().time;
        // Noted before the early returns below, so it also moves on while an advert shows or no
        // hub exists.
        lastFrameEnd_ = now;
        // Comes before the hub and advert checks, so the end is reported exactly one frame after
        // it was seen, whatever else is happening by then.
        if (phase_ == Phase::Ending) {
            readCounters();
            phase_ = Phase::Ended;
            return true;
        }
        // While an advert shows, the phase stands still. Menus opened or closed behind it are
        // judged once it has gone.
        if (!hub || advertShowing()) {
            return false;
        }
        const bool shop = hub->InGameSkillMenu && hub->InGameSkillMenu->activeInHierarchy();
        switch (phase_) {
        case Phase::Waiting:
            if (shop) {
                begin(frame);
            }
            break;
        case Phase::Ended:
            if (shop) {
                begin(frame); // the next attempt in the same scene
            } else if (!(hub->LoseMenu && hub->LoseMenu->activeInHierarchy()) &&
                       outcome_.result == AttemptResult::Lost && timerRunning(*hub)) {
                // A continue after a loss: the same attempt plays on.
                outcome_.continues += 1;
                // The start time and the hits so far are kept, so the seconds still count from the
                // first start of the countdown, and a second loss lists the earlier hits too.
                phase_ = Phase::Run;
            }
            break;
        case Phase::Shop:
            // Play begins when the countdown is enabled, not when the shop closes. The obstacles
            // are gathered once at this moment.
            if (timerRunning(*hub)) {
                playStart_ = now;
                collectObstacles(*hub);
                phase_ = Phase::Run;
            }
            break;
        case Phase::Run: {
            if (hub->YOUWINMenu && hub->YOUWINMenu->activeInHierarchy()) {
                outcome_.seconds = now - playStart_;
                end(AttemptResult::Won, "");
                break;
            }
            FadeController* fade = FadeController::instance.get();
            // The fade out of the level fixes the time. The win menu that follows completes the
            // result but no longer touches the seconds, and from here on hits and the lose menu
            // are not looked at.
            if (fade && fade->Fade_From_To == "EndLevel") {
                outcome_.seconds = now - playStart_;
                phase_ = Phase::Door;
                break;
            }
            // Must run before the lose menu is checked, or the hit that ended the attempt would be
            // absent from the reason.
            watchHits(*hub);
            if (hub->LoseMenu && hub->LoseMenu->activeInHierarchy()) {
                outcome_.seconds = now - playStart_;
                auto* timer = hub->gameObject().getComponent<Timer>();
                // An empty countdown gives "time out" and any other loss "lose menu". With hits on
                // a Saw and then a Spike the text becomes "lose menu, hit by Saw, Spike".
                std::string why = timer && timer->_Time <= 0 ? "time out" : "lose menu";
                if (!hits_.empty()) {
                    why += ", hit by";
                    for (std::size_t i = 0; i < hits_.size(); ++i) {
                        why += (i ? ", " : " ") + hits_[i];
                    }
                }
                end(AttemptResult::Lost, why);
            }
            break;
        }
        case Phase::Door:
            if (hub->YOUWINMenu && hub->YOUWINMenu->activeInHierarchy()) {
                end(AttemptResult::Won, "");
            }
            break;
        case Phase::Ending:
            break;
        }
        return false;
    }

    // The counters as they are now (an attempt cut short).
    void readCounters() {
        Objects* hub = Objects::instance.get();
        // Whatever cannot be found leaves its counters at the values last read, or at their
        // defaults.
        if (!hub) {
            return;
        }
        engine::GameObject* character = hub->_character.get();
        if (auto* pickups = character ? character->getComponent<CharCollision>() : nullptr) {
            outcome_.keys = pickups->keys;
            outcome_.keysNeeded = pickups->currentLevelKeys;
        }
        if (auto* timer = hub->gameObject().getComponent<Timer>()) {
            outcome_.timeLeft = std::max(0, timer->_Time);
        }
        if (GameManager* manager = GameManager::instance.get()) {
            outcome_.coins = manager->currentCoin;
        }
    }

    // For an attempt that stops without a win or a loss. In Ending the result and seconds are
    // already settled, so only the counters are read; in Shop the seconds stay 0, since play never
    // began.
    void cutShort() {
        if (phase_ == Phase::Run || phase_ == Phase::Door || phase_ == Phase::Shop) {
            // As of the last frame's end: a scene activation inside a frame sees the
            // clock already moved on for a frame that is not the attempt's.
            if (phase_ != Phase::Shop) {
                outcome_.seconds = lastFrameEnd_ - playStart_;
            }
            outcome_.result = AttemptResult::Left;
            outcome_.why.clear();
        }
        readCounters();
    }

private:
    static bool advertShowing() { return engine::adverts().showing() != nullptr; }
    static bool timerRunning(Objects& hub) {
        auto* timer = hub.gameObject().getComponent<Timer>();
        return timer && timer->enabled();
    }

    // Clears everything the previous attempt left behind. Health starts from 1.0, so the first
    // drop below full is already seen as a hit.
    void begin(std::uint64_t frame) {
        outcome_ = AttemptOutcome{};
        outcome_.level = SecurePrefs::GetInt(keys::CurrentLevel, keys::CurrentLevelDefault);
        startFrame_ = frame;
        hits_.clear();
        obstacles_.clear();
        lastHealth_ = 1.0f;
        phase_ = Phase::Shop;
    }

    void end(AttemptResult result, std::string why) {
        outcome_.result = result;
        outcome_.why = std::move(why);
        phase_ = Phase::Ending; // the counters are read after one more frame
    }

    // Holds references, not bare pointers, so obstacles destroyed during the attempt can be
    // skipped later. An object with two colliders is listed twice, which does not alter which one
    // is nearest.
    void collectObstacles(Objects& hub) {
        obstacles_.clear();
        engine::GameObject* levelObject = hub.currentLevel.get();
        if (!levelObject) {
            return;
        }
        std::vector<engine::Collider*> colliders;
        levelObject->getComponentsInChildren<engine::Collider>(colliders);
        for (engine::Collider* c : colliders) {
            if (c->gameObject().compareTag("Obstacle")) {
                obstacles_.emplace_back(&c->gameObject());
            }
        }
    }

    // What hurt the character at each hit: the obstacle nearest to it.
    void watchHits(Objects& hub) {
        engine::GameObject* character = hub._character.get();
        CharHealth* health = healthOf(character);
        if (!health) {
            return;
        }
        // The small margin keeps float rounding from counting as a hit. A fall from 1.0 to 0.75
        // adds a name; a rise back to 1.0 only moves the mark for the next comparison.
        if (health->health < lastHealth_ - 1e-4f) {
            hits_.push_back(nearestName(obstacles_, character->position()));
        }
        lastHealth_ = health->health;
    }

    // The character's health, looked for again only after its object or the world's
    // components changed (a component search costs a type test for each).
    CharHealth* healthOf(engine::GameObject* character) {
        if (!character) {
            return nullptr;
        }
        const std::uint64_t structure = character->world().structureVersion();
        CharHealth* kept = health_.get();
        // Any of three things forces a new search: the kept reference is empty, the character is
        // another object, or the world's structure has changed. A character without health is
        // therefore searched on each call.
        if (!kept || character != healthFor_ || structure != healthStructure_) {
            healthFor_ = character;
            healthStructure_ = structure;
            kept = character->getComponent<CharHealth>();
            health_ = engine::Ref<CharHealth>(kept);
        }
        return kept;
    }

    Phase phase_ = Phase::Waiting;
    AttemptOutcome outcome_;
    std::uint64_t startFrame_ = 0;
    double playStart_ = 0.0;
    double lastFrameEnd_ = 0.0;
    std::vector<std::string> hits_;
    std::vector<engine::Ref<engine::GameObject>> obstacles_;
    float lastHealth_ = 1.0f;
    // Compared with the current character, never followed, so it may outlive the object it names.
    engine::GameObject* healthFor_ = nullptr;
    std::uint64_t healthStructure_ = 0;
    engine::Ref<CharHealth> health_;
};

// Seventeen significant digits bring a double back exactly, so the stored seconds equal the
// measured ones. The one-decimal text belongs to the result line alone.
std::string secondsText(double seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", seconds);
    return text;
}

// Notes are plain text by key, and infoOf and ReplayPlayer::start read them back under the same
// names. A key changed here has to change there as well.
void writeNotes(engine::ReplayData& replay, const AttemptOutcome& o, std::uint64_t startFrame) {
    auto& n = replay.notes;
    n["level"] = std::to_string(o.level);
    n["result"] = attemptResultName(o.result);
    n["why"] = o.why;
    n["seconds"] = secondsText(o.seconds);
    n["timeLeft"] = std::to_string(o.timeLeft);
    n["keys"] = std::to_string(o.keys);
    n["keysNeeded"] = std::to_string(o.keysNeeded);
    n["coins"] = std::to_string(o.coins);
    n["continues"] = std::to_string(o.continues);
    n["attemptStartFrame"] = std::to_string(startFrame);
    n["line"] = o.line();
    n["recordedAt"] = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
}

// A missing note and one that is not a number both give 0.
int noteInt(const engine::ReplayData& r, const char* key) {
    return engine::parseInt32(r.note(key, "0")).value_or(0);
}

std::string localDate(std::int64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Rebuilds the summary from the notes. Any result other than "won" or "lost", a missing one
// included, counts as left. Whether it is a level's best is told by the file name alone, so a
// replay passed with an empty path is never one.
ReplayInfo infoOf(const engine::ReplayData& r, const std::filesystem::path& file) {
    ReplayInfo info;
    info.file = file;
    info.level = noteInt(r, "level");
    const std::string result = r.note("result");
    info.result = result == "won"    ? AttemptResult::Won
                  : result == "lost" ? AttemptResult::Lost
                                     : AttemptResult::Left;
    info.seconds = std::strtod(r.note("seconds", "0").c_str(), nullptr);
    info.timeLeft = noteInt(r, "timeLeft");
    info.keys = noteInt(r, "keys");
    info.keysNeeded = noteInt(r, "keysNeeded");
    info.coins = noteInt(r, "coins");
    info.continues = noteInt(r, "continues");
    info.recordedAt = std::strtoll(r.note("recordedAt", "0").c_str(), nullptr, 10);
    info.date = localDate(info.recordedAt);
    info.version = r.version;
    info.frames = r.frames.size();
    info.best = file.filename().string().rfind("best-", 0) == 0;
    return info;
}

// Level 7 gives "best-level-07.mzreplay".
std::filesystem::path bestFile(const std::filesystem::path& folder, int level) {
    char name[40];
    std::snprintf(name, sizeof name, "best-level-%02d%s", level, kExtension);
    return folder / name;
}

// Skips the length of the "attempt-" prefix without testing for it, so pass only names that begin
// with it, as lastFiles does. The explicit base 10 keeps leading zeros harmless: "attempt-000042"
// gives 42.
long attemptNumber(const std::filesystem::path& file) {
    return std::strtol(file.stem().string().c_str() + std::strlen("attempt-"), nullptr, 10);
}

// The last attempts, oldest first (attempt-000001, attempt-000002, ...).
std::vector<std::filesystem::path> lastFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With an error code given, a folder that does not exist yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("attempt-", 0) == 0 && entry.path().extension() == kExtension) {
            files.push_back(entry.path());
        }
    }
    // Sorted by number, because by text attempt-1000000 would come before attempt-999999.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return attemptNumber(a) < attemptNumber(b); });
    return files;
}

} // namespace

// References whose object is gone are passed over. With none left the answer is "something", and
// of two equally near objects the first listed wins.
std::string nearestName(const std::vector<engine::Ref<engine::GameObject>>& objects, glm::vec3 at) {
    std::string nearest = "something";
    float best = std::numeric_limits<float>::max();
    for (const auto& ref : objects) {
        if (const engine::GameObject* o = ref.get()) {
            const float d = glm::distance(o->position(), at);
            if (d < best) {
                best = d;
                nearest = o->name();
            }
        }
    }
    return nearest;
}

// The character's position goes in first, then the whole tree of the current level. Recording and
// playback both call this, so what it covers has to be the same for both.
std::string levelStateDigest() {
    std::string bytes;
    Objects* hub = Objects::instance.get();
    if (hub) {
        if (const engine::GameObject* character = hub->_character.get()) {
            bytes += "character";
            digestVec(bytes, character->position());
        }
        if (const engine::GameObject* level = hub->currentLevel.get()) {
            digestTree(bytes, *level);
        }
    }
    return engine::md5Hex(bytes);
}

// Reads the whole file, frames included, and keeps only the summary.
std::optional<ReplayInfo> readReplayInfo(const std::filesystem::path& file, std::string& error) {
    const std::optional<engine::ReplayData> replay = engine::readReplayFile(file, error);
    if (!replay) {
        return std::nullopt;
    }
    return infoOf(*replay, file);
}

// ---------------------------------------------------------------------------
// The library

struct ReplayLibrary::Writer {
    struct Job {
        // Shared and const: the writer thread reads it while the recorder may still hold it as the
        // last attempt. The notes must be complete before a job is added.
        std::shared_ptr<const engine::ReplayData> replay;
        bool replaceNewest = false;
        std::filesystem::path copyTo; // set: only this file
    };

    explicit Writer(std::filesystem::path dir) : folder(std::move(dir)) {}
    // Waits for the jobs still queued, since run returns only once the queue is empty. Destroying
    // the library can therefore take as long as those writes do.
    ~Writer() {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

    void add(Job job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            // The thread starts with the first job, so a library that is only read never has one.
            // It takes the mutex first and so waits until this block lets go.
            if (!thread.joinable()) {
                thread = std::thread([this] { run(); });
            }
        }
        wake.notify_all();
    }

    void waitIdle() {
        std::unique_lock lock(mutex);
        // The queue is already empty while the last job is being written, so busy must be tested
        // too; otherwise a reader could open a file only half written. With no job ever added this
        // returns at once.
        idle.wait(lock, [this] { return jobs.empty() && !busy; });
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || !jobs.empty(); });
            if (jobs.empty()) {
                return; // quitting with nothing left to write
            }
            Job job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            // The lock is released during the write, so the game's thread can add jobs without
            // waiting for the disk.
            lock.unlock();
            write(job);
            lock.lock();
            busy = false;
            idle.notify_all();
        }
    }

    void write(const Job& job) {
        std::error_code ec;
        std::string error;
        // A copy goes to its own path and takes no part in the numbering, the limit on kept
        // attempts or the level bests.
        if (!job.copyTo.empty()) {
            if (!engine::writeReplayFile(job.copyTo, *job.replay, error)) {
                engine::log::warning(error);
            }
            return;
        }
        std::filesystem::create_directories(folder, ec);
        std::vector<std::filesystem::path> last = lastFiles(folder);
        std::filesystem::path target;
        // Jobs run one after another on a single thread, so a continued attempt finds the file of
        // its earlier ending already there as the newest. In an empty folder it gets a new number
        // instead.
        if (job.replaceNewest && !last.empty()) {
            target = last.back();
        } else {
            // Numbered in order: the next after the newest kept.
            const long number = last.empty() ? 1 : attemptNumber(last.back()) + 1;
            // After attempt-000041 comes attempt-000042. Numbers go on from the newest file and
            // are not reused for the gaps at the front.
            char name[48];
            std::snprintf(name, sizeof name, "attempt-%06ld%s", number, kExtension);
            target = folder / name;
            last.push_back(target);
        }
        if (!engine::writeReplayFile(target, *job.replay, error)) {
            engine::log::warning(error);
            return;
        }
        // The oldest beyond the last ten go.
        while (last.size() > static_cast<std::size_t>(kLastKept)) {
            // Removal errors are ignored. The entry leaves the list either way, so the loop ends,
            // and a file that stayed is listed again at the next write.
            std::filesystem::remove(last.front(), ec);
            last.erase(last.begin());
        }
        // The level's best: won, with more time left than the one kept.
        const engine::ReplayData& r = *job.replay;
        if (r.note("result") != "won") {
            return;
        }
        const int level = noteInt(r, "level");
        const std::filesystem::path best = bestFile(folder, level);
        std::string readError;
        const auto kept = readReplayInfo(best, readError);
        // An equal time keeps the older file: with 18 s kept, a new win needs at least 19 s left.
        if (kept && kept->timeLeft >= noteInt(r, "timeLeft")) {
            return;
        }
        // One that does not read is set aside, not overwritten.
        if (!kept && std::filesystem::exists(best, ec)) {
            std::filesystem::path aside = best;
            aside += ".unreadable";
            std::filesystem::rename(best, aside, ec);
            engine::log::warning(readError + "; set aside as " + aside.filename().string());
        }
        if (!engine::writeReplayFile(best, r, error)) {
            engine::log::warning(error);
        }
    }

    std::filesystem::path folder;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool busy = false;
    bool quit = false;
    std::thread thread;
};

ReplayLibrary::ReplayLibrary(std::filesystem::path folder)
    : folder_(std::move(folder)), writer_(std::make_unique<Writer>(folder_)) {}

// Defined here, where Writer is a complete type. Destroying the writer finishes the waiting
// writes.
ReplayLibrary::~ReplayLibrary() = default;

namespace {
// Not owned; whoever sets it must keep it alive until it is replaced or cleared.
ReplayLibrary* sharedOverride = nullptr;
}

// The library in the data folder is made at the first call that finds no override.
ReplayLibrary& ReplayLibrary::shared() {
    if (sharedOverride) {
        return *sharedOverride;
    }
    static ReplayLibrary library(engine::paths::data() / "replays");
    return library;
}

void ReplayLibrary::setShared(ReplayLibrary* library) {
    sharedOverride = library;
}

// Returns before anything is on disk; use waitForWrites to be sure of the file. An empty replay is
// ignored.
void ReplayLibrary::keep(std::shared_ptr<const engine::ReplayData> replay, bool replaceNewest) {
    if (replay) {
        writer_->add({std::move(replay), replaceNewest, {}});
    }
}

void ReplayLibrary::writeCopy(std::shared_ptr<const engine::ReplayData> replay,
                              std::filesystem::path file) {
    if (replay) {
        writer_->add({std::move(replay), false, std::move(file)});
    }
}

void ReplayLibrary::waitForWrites() {
    writer_->waitIdle();
}

// Gives the last attempts newest first, then the bests by level. A winning attempt that is also
// its level's best can appear twice, once from each file. Files that do not read are left out, and
// their errors go to refused when it is given.
std::vector<ReplayInfo> ReplayLibrary::list(std::vector<std::string>* refused) {
    waitForWrites();
    std::vector<ReplayInfo> out;
    std::string error;
    const auto add = [&](const std::filesystem::path& file) {
        if (auto info = readReplayInfo(file, error)) {
            out.push_back(std::move(*info));
        } else if (refused) {
            refused->push_back(error);
        }
    };
    const std::vector<std::filesystem::path> last = lastFiles(folder_);
    for (auto it = last.rbegin(); it != last.rend(); ++it) {
        add(*it);
    }
    for (int level = 1; level <= 27; ++level) {
        const std::filesystem::path best = bestFile(folder_, level);
        std::error_code ec;
        // Most levels may have no best yet; without this test each of them would be reported as a
        // refused file.
        if (std::filesystem::exists(best, ec)) {
            add(best);
        }
    }
    return out;
}

std::optional<ReplayInfo> ReplayLibrary::best(int level) {
    waitForWrites();
    std::string error;
    return readReplayInfo(bestFile(folder_, level), error);
}

// An unreadable newest file does not end the search; the next older one is tried.
std::optional<ReplayInfo> ReplayLibrary::newest() {
    waitForWrites();
    const std::vector<std::filesystem::path> last = lastFiles(folder_);
    std::string error;
    for (auto it = last.rbegin(); it != last.rend(); ++it) {
        if (auto info = readReplayInfo(*it, error)) {
            return info;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Recording attempts

struct AttemptRecorder::Impl : engine::Service {
    engine::Engine* engine = nullptr;
    std::unique_ptr<engine::ReplayRecorder> recorder;
    AttemptWatch watch;
    // Kept outside the recorder, so the setting outlasts detach and is applied again by the next
    // attach.
    bool on = true;
    // Tells a library set to null, which means keep no files, from one that was never set.
    bool libraryChosen = false;
    ReplayLibrary* library = nullptr;
    std::filesystem::path alsoTo;
    std::shared_ptr<const engine::ReplayData> last;
    bool keptThisAttempt = false; // the attempt's file exists (a continue replaces it)

    bool memoryOnly = false; // an engine whose stored values live in memory keeps no files

    ReplayLibrary* libraryInUse() {
        if (libraryChosen) {
            return library;
        }
        return memoryOnly ? nullptr : &ReplayLibrary::shared();
    }

    // Called at each end of an attempt, so an attempt continued once comes here twice. The
    // snapshot gets its notes and digest before anything else receives it.
    void keep(const AttemptOutcome& o) {
        std::shared_ptr<engine::ReplayData> replay = recorder->snapshot();
        if (!replay) {
            return;
        }
        writeNotes(*replay, o, watch.startFrame());
        replay->notes["digest"] = levelStateDigest();
        // Set even when no library is in use, so the last attempt can be replayed from memory.
        last = replay;
        if (ReplayLibrary* lib = libraryInUse()) {
            // The flag is still false at the first end, which makes a new file, and true after a
            // continue, which replaces that file.
            lib->keep(replay, keptThisAttempt);
        }
        keptThisAttempt = true;
        if (!alsoTo.empty()) {
            std::string error;
            if (ReplayLibrary* lib = libraryInUse()) {
                // Goes through the library's thread when there is one; otherwise the file is
                // written right here, on the calling thread.
                lib->writeCopy(replay, alsoTo);
            } else if (!engine::writeReplayFile(alsoTo, *replay, error)) {
                engine::log::warning(error);
            }
        }
    }

    // An attempt under way when its scene goes or the game closes.
    void leaveAttempt() {
        // Has to run while the level's objects still exist, as the counters and the digest are
        // read from them. An attempt already reported is not kept a second time.
        if (recorder && recorder->enabled() && watch.inProgress()) {
            watch.cutShort();
            keep(watch.outcome());
        }
        watch.reset();
        keptThisAttempt = false;
    }

    void endFrame(engine::World& world) override {
        if (!recorder || !recorder->enabled() || !recorder->current()) {
            return;
        }
        // A step from Ended to Shop means a new attempt, which needs its own file. A continue goes
        // from Ended to Run and so leaves the flag set.
        const AttemptWatch::Phase before = watch.phase();
        // The watch is given an index, not a count: with 120 frames recorded the latest is frame
        // 119.
        const std::uint64_t frame = recorder->current()->frames.size();
        if (watch.afterFrame(frame == 0 ? 0 : frame - 1)) {
            keep(watch.outcome());
        } else if (before == AttemptWatch::Phase::Ended &&
                   watch.phase() == AttemptWatch::Phase::Shop) {
            keptThisAttempt = false; // a new attempt in the same scene
        }
        (void)world;
    }
};

AttemptRecorder::AttemptRecorder() : impl_(std::make_unique<Impl>()) {}

AttemptRecorder& AttemptRecorder::shared() {
    static AttemptRecorder recorder;
    return recorder;
}

void AttemptRecorder::attach(engine::Engine& eng) {
    // An earlier engine is let go first, with its open attempt kept and its files written.
    detach();
    Impl& m = *impl_;
    m.engine = &eng;
    m.memoryOnly = eng.options().memoryPrefs;
    m.recorder = std::make_unique<engine::ReplayRecorder>(eng);
    m.recorder->setEnabled(m.on);
    m.recorder->setSceneFilter(
        [](int index) { return index >= *levelSceneOf(1) && index <= *levelSceneOf(27); });
    // The captured reference stays valid because Impl lives on the heap for as long as the
    // recorder does.
    m.recorder->setBeforeSceneChange([&m] { m.leaveAttempt(); });
    m.recorder->setFocusProbe([] { return engine::Window::focusLost(); });
    eng.addService(&m);
}

void AttemptRecorder::detach() {
    Impl& m = *impl_;
    if (!m.engine) {
        return;
    }
    // The open attempt needs both the recorder and the world, so it is kept before either is let
    // go. The wait at the end means the library's files have been dealt with when this returns.
    m.leaveAttempt();
    m.engine->world().removeService(&m);
    m.recorder.reset();
    m.engine = nullptr;
    if (ReplayLibrary* lib = m.libraryInUse()) {
        lib->waitForWrites();
    }
}

void AttemptRecorder::setEnabled(bool on) {
    impl_->on = on;
    if (impl_->recorder) {
        impl_->recorder->setEnabled(on);
    }
}

bool AttemptRecorder::enabled() const {
    return impl_->on;
}

// Null turns file keeping off, while lastAttempt goes on working.
void AttemptRecorder::setLibrary(ReplayLibrary* library) {
    impl_->libraryChosen = true;
    impl_->library = library;
}

void AttemptRecorder::alsoWriteTo(std::filesystem::path file) {
    impl_->alsoTo = std::move(file);
}

std::shared_ptr<const engine::ReplayData> AttemptRecorder::lastAttempt() const {
    return impl_->last;
}

// ---------------------------------------------------------------------------
// Playback

struct ReplayPlayer::Impl : engine::Service {
    engine::Engine* engine = nullptr;
    std::unique_ptr<engine::ReplayPlayback> playback;
    // Accepted by start and waiting for the next engine frame, when begin takes it over.
    std::shared_ptr<const engine::ReplayData> pending;
    ReplayInfo info;
    AttemptWatch watch;
    AttemptOutcome outcome;
    std::string error;
    bool active = false; // started, not yet handed back
    bool paused = false;
    bool finished = false;
    std::uint64_t skipTo = 0; // frames before this one play at once
    double speed = 1.0;
    std::function<void()> onFinished;
    std::function<void(const engine::InputEvent&)> live;
    // Recorded time played since this moment is added up in playedSeconds. The two must be reset
    // together, or the pacing goes wrong.
    std::chrono::steady_clock::time_point wallStart;
    double playedSeconds = 0.0;

    void begin() {
        std::shared_ptr<const engine::ReplayData> replay = std::move(pending);
        pending.reset();
        engine::Engine& eng = *engine;
        // Otherwise the replayed level would be recorded as a new attempt. The earlier setting was
        // saved in start.
        AttemptRecorder::shared().setEnabled(false);
        eng.scenes().holdBackgroundLoads(true);
        eng.useStandIns(engine::ReplayPlayback::makePrefsCopy(*replay), eng.makeMemoryAnalytics());
        playback = std::make_unique<engine::ReplayPlayback>(eng);
        playback->setLiveInput(live);
        // The game sees the recorded focus, not the window's.
        engine::Window::setFocusOverride([this]() -> std::optional<bool> {
            return playback ? std::optional<bool>(playback->focusLost()) : std::nullopt;
        });
        watch.reset();
        outcome = AttemptOutcome{};
        eng.addService(this);
        if (!playback->start(replay, error)) {
            error = info.file.string() + ": " + error;
            engine::log::warning(error);
            // Everything set up above is undone here too, so each step added to begin needs its
            // counterpart in handBack.
            handBack();
            return;
        }
        wallStart = std::chrono::steady_clock::now();
        playedSeconds = 0.0;
    }

    void handBack() {
        engine::Engine& eng = *engine;
        eng.world().removeService(this);
        eng.dropStandIns();
        eng.scenes().holdBackgroundLoads(false);
        eng.setFrameSource(nullptr);
        engine::Window::setFocusOverride(nullptr);
        playback.reset();
        AttemptRecorder::shared().setEnabled(recorderOn_);
        active = false;
    }

    std::optional<double> nextFrame() {
        if (pending) {
            begin();
            // A failed begin has already handed back, so there is no frame to give.
            if (!active || !playback) {
                return std::nullopt;
            }
        }
        // Tested before the pause, so a replay paused after its last frame still finishes.
        if (playback && !playback->playing()) {
            finish();
            return std::nullopt;
        }
        if (!playback || paused) {
            return std::nullopt;
        }
        if (skipTo > 0) {
            // The frames up to the one before the target here, that one as this engine
            // frame.
            const std::uint64_t target = std::min<std::uint64_t>(skipTo, playback->frameCount());
            // For a target of 100 this plays frames until 99 are done, and the 100th becomes this
            // engine frame. The largest value, set by skipToEnd, is first cut to the frame count.
            // The playback is tested on every turn in case a step has dropped it.
            while (playback && playback->framesPlayed() + 1 < target) {
                playback->step();
            }
            skipTo = 0;
            wallStart = std::chrono::steady_clock::now();
            playedSeconds = 0.0;
        }
        std::optional<double> seconds = playback ? playback->nextFrameSeconds() : std::nullopt;
        if (seconds && !engine->options().headless && speed > 0.0) {
            // Each frame is due at a point counted from wallStart, so one late sleep does not
            // delay the rest. At speed 2, the frame ending at 2 s of recorded time is due after 1
            // s. A deadline already past does not wait at all.
            playedSeconds += *seconds;
            const auto due =
                wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(playedSeconds / speed));
            std::this_thread::sleep_until(due);
        }
        return seconds;
    }

    // The watch follows the replay after every frame it plays.
    void endFrame(engine::World&) override {
        if (playback) {
            watch.afterFrame(playback->framesPlayed() == 0 ? 0 : playback->framesPlayed() - 1);
        }
    }

    // Between frames, after the last: the world goes back to the player's own values.
    void finish() {
        // An attempt that was recorded as left ends with the frames, still in progress. It is cut
        // short the same way, so that its line can match.
        if (watch.inProgress()) {
            watch.cutShort();
        }
        outcome = watch.outcome();
        // Outcome and digest come from the replayed world, so both are taken before handBack
        // brings the player's values back.
        endDigest = levelStateDigest();
        finished = true;
        handBack();
        if (onFinished) {
            // Called through a copy, because the callback may set another one or start a new
            // replay.
            const std::function<void()> call = onFinished;
            call();
        }
    }

    bool recorderOn_ = true;
    std::uint64_t attemptStart = 0;
    std::string recordedLine;
    std::string recordedDigest;
    std::string endDigest;
};

ReplayPlayer::ReplayPlayer() : impl_(std::make_unique<Impl>()) {}

ReplayPlayer& ReplayPlayer::shared() {
    static ReplayPlayer player;
    return player;
}

bool ReplayPlayer::start(const std::filesystem::path& file, std::string& error) {
    std::optional<engine::ReplayData> replay = engine::readReplayFile(file, error);
    if (!replay) {
        return false;
    }
    auto shared = std::make_shared<const engine::ReplayData>(std::move(*replay));
    const bool ok = start(shared, error);
    if (ok) {
        // Set only after the other start has succeeded, since that one fills info with an empty
        // path.
        impl_->info.file = file;
    } else if (error.rfind(file.string(), 0) != 0) {
        error = file.string() + ": " + error;
    }
    return ok;
}

// Plays from memory, so it also works when no files are kept.
bool ReplayPlayer::startLastAttempt(std::string& error) {
    std::shared_ptr<const engine::ReplayData> last = AttemptRecorder::shared().lastAttempt();
    if (!last) {
        error = "no attempt has been recorded yet";
        return false;
    }
    return start(last, error);
}

// All checks come before the first change, so a refusal leaves the player as it was. True means
// accepted, not begun: a failure in begin shows up later through error and playing.
bool ReplayPlayer::start(std::shared_ptr<const engine::ReplayData> replay, std::string& error) {
    Impl& m = *impl_;
    engine::Engine* eng = engine::Engine::current();
    if (!replay) {
        error = "no replay";
        return false;
    }
    if (!eng) {
        error = "no game is running";
        return false;
    }
    if (m.active) {
        error = "a replay is already playing";
        return false;
    }
    if (replay->version != engine::gameVersion()) {
        error = "recorded by game version " + replay->version + ", this is version " +
                engine::gameVersion();
        return false;
    }
    if (replay->start.buildIndex >= eng->scenes().sceneCount()) {
        error = "its scene (build index " + std::to_string(replay->start.buildIndex) +
                ") is not in this game's build";
        return false;
    }
    if (replay->frames.empty()) {
        error = "it holds no frames";
        return false;
    }
    m.engine = eng;
    m.info = infoOf(*replay, {});
    m.recordedLine = replay->note("line");
    m.recordedDigest = replay->note("digest");
    m.endDigest.clear();
    // A negative note is raised to 0 first, as converting it to unsigned would give a huge frame
    // number.
    m.attemptStart = static_cast<std::uint64_t>(std::max(0, noteInt(*replay, "attemptStartFrame")));
    m.pending = std::move(replay);
    m.error.clear();
    m.active = true;
    m.finished = false;
    m.paused = false;
    m.skipTo = 0;
    // Must be read now, because begin turns the recorder off.
    m.recorderOn_ = AttemptRecorder::shared().enabled();
    // The playback starts between frames: the next engine frame is its first.
    eng->setFrameSource([&m] { return m.nextFrame(); });
    return true;
}

bool ReplayPlayer::playing() const {
    return impl_->active;
}

bool ReplayPlayer::paused() const {
    return impl_->paused;
}

void ReplayPlayer::setPaused(bool paused) {
    Impl& m = *impl_;
    if (m.paused && !paused) {
        // Pacing starts over from here.
        m.wallStart = std::chrono::steady_clock::now();
        m.playedSeconds = 0.0;
    }
    m.paused = paused;
}

void ReplayPlayer::setSpeed(double speed) {
    Impl& m = *impl_;
    // Zero, negative and not-a-number speeds all become 1.0. Pacing restarts because the whole
    // played time is divided by the speed: after 60 s at 1, a change to 2 would put the next
    // deadline 30 s in the past.
    m.speed = speed > 0.0 ? speed : 1.0;
    m.wallStart = std::chrono::steady_clock::now();
    m.playedSeconds = 0.0;
}

double ReplayPlayer::speed() const {
    return impl_->speed;
}

void ReplayPlayer::stop() {
    Impl& m = *impl_;
    if (!m.active) {
        return;
    }
    // Before the first frame nothing has been swapped in, so taking back the frame source is
    // enough. In neither case is the replay marked finished or the finish callback called.
    if (m.pending) {
        m.pending.reset();
        m.engine->setFrameSource(nullptr);
        m.active = false;
        return;
    }
    m.handBack();
}

void ReplayPlayer::skipToEnd() {
    impl_->skipTo = std::numeric_limits<std::uint64_t>::max();
}

void ReplayPlayer::skipTo(std::uint64_t frame) {
    // There is no way back: a target at or before the current frame is ignored. While paused, a
    // skip waits until play resumes.
    if (frame > framesPlayed()) {
        impl_->skipTo = frame;
    }
}

void ReplayPlayer::setLiveInput(std::function<void(const engine::InputEvent&)> live) {
    // Kept for the next playback as well as handed to the running one.
    impl_->live = live;
    if (impl_->playback) {
        impl_->playback->setLiveInput(std::move(live));
    }
}

std::uint64_t ReplayPlayer::framesPlayed() const {
    // The playback is gone after the end, so a finished replay reports its full length and
    // progress stays at 1; a stopped one reports 0.
    return impl_->playback ? impl_->playback->framesPlayed()
                           : (impl_->finished ? impl_->info.frames : 0);
}

std::uint64_t ReplayPlayer::frameCount() const {
    return impl_->info.frames;
}

float ReplayPlayer::progress() const {
    const std::uint64_t n = frameCount();
    return n == 0
               ? 0.0f
               : static_cast<float>(static_cast<double>(framesPlayed()) / static_cast<double>(n));
}

const ReplayInfo& ReplayPlayer::info() const {
    return impl_->info;
}

std::uint64_t ReplayPlayer::attemptStartFrame() const {
    return impl_->attemptStart;
}

const std::string& ReplayPlayer::error() const {
    return impl_->error;
}

bool ReplayPlayer::finished() const {
    return impl_->finished;
}

void ReplayPlayer::setOnFinished(std::function<void()> onFinished) {
    impl_->onFinished = std::move(onFinished);
}

std::string ReplayPlayer::resultLine() const {
    return impl_->outcome.line();
}

const AttemptOutcome& ReplayPlayer::outcome() const {
    return impl_->outcome;
}

const std::string& ReplayPlayer::endDigest() const {
    return impl_->endDigest;
}

// Empty also when the replay has not finished or the recording carries no line or digest to
// compare. The line is checked first, so the digest's message appears only when the lines agree or
// none was recorded.
std::string ReplayPlayer::divergence() const {
    const Impl& m = *impl_;
    if (!m.finished) {
        return {};
    }
    if (!m.recordedLine.empty() && m.recordedLine != m.outcome.line()) {
        return "the attempt ended \"" + m.recordedLine + "\", the replay \"" + m.outcome.line() +
               "\"";
    }
    if (!m.recordedDigest.empty() && m.recordedDigest != m.endDigest) {
        return "the replay left the level's objects elsewhere than the attempt did";
    }
    return {};
}

} // namespace game
