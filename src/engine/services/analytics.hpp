#pragma once
// Analytics: named custom events with integer parameters, each answered with a
// result code, and the session record (when the game ran, how many frames, at which
// graphics quality, which version).
//
// The SQLite back-end writes `analytics.db` in the data folder:
//   events(id, time, session, name, params, result)   params as a JSON object in the
//                                                      order the game gave them
//   sessions(session, start, end, frames, quality, version)
// Events of one frame go in one transaction, committed at the end of the frame (as the
// stored prefs are), in WAL mode: a game killed at any moment loses at most the
// events of the frame it was in, and the file stays whole.
//
// The session record only collects once its dependency check (open, integrity check,
// schema migration of the sessions table) has run. The check runs on a worker thread;
// its completion is handed to the main thread, which runs the caller's continuation at
// the start of a later frame (pollCompletions). Nothing else leaves the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class AnalyticsResult { Ok, NotInitialized, AnalyticsDisabled, InvalidData, TooManyRequests };
// "Ok", "NotInitialized", "AnalyticsDisabled", "InvalidData", "TooManyRequests".
const char* analyticsResultName(AnalyticsResult result);

// Parameters in the order they were added.
using EventParams = std::vector<std::pair<std::string, std::int32_t>>;

// Limits of one event and of one frame.
constexpr std::size_t kMaxEventNameLength = 100;
constexpr std::size_t kMaxEventParams = 10;
constexpr int kMaxEventsPerFrame = 100;

// How a dependency check ended.
enum class DependencyStatus { Available, Repaired, Unavailable };
const char* dependencyStatusName(DependencyStatus status);

struct SessionInfo {
    std::string version;
    // The graphics quality, read when the session record starts.
    std::function<int()> quality;
};

// One stored event, as `mazewing analytics list` prints it.
struct StoredEvent {
    std::int64_t id = 0;
    std::string time; // local time, "2026-12-25T10:17:02.123"
    std::string session;
    std::string name;
    EventParams params;
    std::string result;
};

class Analytics {
public:
    virtual ~Analytics() = default;

    virtual AnalyticsResult customEvent(std::string_view name, const EventParams& params) = 0;

    // The session record. checkDependencies starts the check on a worker thread (once;
    // later calls only add their continuation); each continuation runs on the main
    // thread when the check is over, whatever its outcome.
    virtual void checkDependencies(std::function<void(DependencyStatus)> done) = 0;
    virtual void setCollectionEnabled(bool on) = 0;
    virtual bool collectionEnabled() const = 0;
    // The session's identifier, as written with every event.
    virtual const std::string& session() const = 0;

    // The events kept so far, this frame's included, in the order they were sent;
    // optionally of one name only.
    virtual std::vector<StoredEvent> storedEvents(const std::optional<std::string>& name) const = 0;

    // Main thread, start of every frame: runs the continuations of a finished check.
    virtual void pollCompletions() = 0;
    // End of every frame: counts the frame and makes its events permanent.
    virtual void commit() = 0;
};

// The back-end over `file`. `enabled` false answers every event AnalyticsDisabled and
// writes nothing. A file that is not a database is moved aside (as the stored
// settings do) and a fresh one made; a file that cannot be opened at all leaves the
// service answering NotInitialized.
std::unique_ptr<Analytics> openSqliteAnalytics(const std::filesystem::path& file, SessionInfo info,
                                               bool enabled = true);
// Headless: events are answered and kept in memory (for tests and tools).
std::unique_ptr<Analytics> makeMemoryAnalytics(SessionInfo info, bool enabled = true);

// The events of a file in the order they were written, optionally of one name only.
// nullopt with `error` when the file cannot be read; no file at all is no events.
std::optional<std::vector<StoredEvent>> readStoredEvents(const std::filesystem::path& file,
                                                         const std::optional<std::string>& name,
                                                         std::string& error);

// The running engine's analytics; answers NotInitialized before one is installed.
Analytics& analytics();
void installAnalytics(Analytics* service);

} // namespace engine
