/*
 * Answers named game events with a result code and keeps them, either in memory or in an SQLite
 * database. A shared base class judges an event, applies the per-frame limit and hands it to the
 * back-end's store() with the verdict, so events refused as invalid or too many are recorded too.
 * With SQLite, the first write of a frame opens a transaction and commit() closes it. The
 * dependency check runs on a worker thread, and pollCompletions() passes its outcome to the
 * waiting callbacks. That check creates the sessions table, so collection has to be switched on
 * after it has succeeded.
 */
#include "engine/services/analytics.hpp"

#include "engine/core/log.hpp"
#include "engine/storage/prefs_store.hpp"
#include "engine/storage/sqlite_checkpoint.hpp"
#include "engine/storage/sqlite_handles.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <random>
#include <system_error>
#include <thread>

namespace engine {

// These names are also what the result column of a stored event holds, so renaming one makes new
// rows differ from those already in a player's file.
const char* analyticsResultName(AnalyticsResult result) {
    switch (result) {
    case AnalyticsResult::Ok:
        return "Ok";
    case AnalyticsResult::NotInitialized:
        return "NotInitialized";
    case AnalyticsResult::AnalyticsDisabled:
        return "AnalyticsDisabled";
    case AnalyticsResult::InvalidData:
        return "InvalidData";
    case AnalyticsResult::TooManyRequests:
        return "TooManyRequests";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "InvalidData";
}

const char* dependencyStatusName(DependencyStatus status) {
    switch (status) {
    case DependencyStatus::Available:
        return "Available";
    case DependencyStatus::Repaired:
        return "Repaired";
    case DependencyStatus::Unavailable:
        return "Unavailable";
    }
    return "Unavailable";
}

namespace {

std::string localStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The remainder after whole seconds, which strftime cannot print. It is padded to three digits
    // below, so 7 ms gives ".007" and stamps of equal date and second still sort as text.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    char out[40];
    std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms.count()));
    return out;
}

// Joins two 32-bit draws into one 64-bit number and prints it as 16 hex digits, zero-padded so
// that the length is constant. The buffer's 17th byte is for the terminator.
std::string newSessionId() {
    std::random_device device;
    std::uint64_t v = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string paramsJson(const EventParams& params) {
    // nlohmann's object sorts its keys; the game's order is part of the record.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [key, value] : params) {
        // A key given twice keeps its first position and takes the last value: a=1, b=2, a=3 is
        // written as {"a":3,"b":2}. The memory back-end keeps both pairs, as it stores the
        // parameters unconverted.
        j[key] = value;
    }
    return j.dump();
}

// What every back-end checks before an event is kept.
class Common : public Analytics {
public:
    Common(SessionInfo info, bool enabled) : info_(std::move(info)), enabled_(enabled) {}

    // The order of the checks decides the answer: a disabled service says so even if it has no
    // database, and neither of the first two refusals leaves a record. From there on the event
    // reaches store() whatever its result.
    AnalyticsResult customEvent(std::string_view name, const EventParams& params) override {
        if (!enabled_) {
            return AnalyticsResult::AnalyticsDisabled;
        }
        if (!ready()) {
            return AnalyticsResult::NotInitialized;
        }
        AnalyticsResult result = AnalyticsResult::Ok;
        // Lengths are counted in bytes, so a name in UTF-8 with accented letters reaches the limit
        // of 100 with fewer characters. Exactly 100 bytes and exactly 10 parameters still pass.
        if (name.empty() || name.size() > kMaxEventNameLength || params.size() > kMaxEventParams) {
            result = AnalyticsResult::InvalidData;
        }
        for (const auto& [key, value] : params) {
            if (key.empty() || key.size() > kMaxEventNameLength) {
                result = AnalyticsResult::InvalidData;
            }
        }
        // The counter moves only for events that are otherwise valid, because && stops at the
        // first false operand. In one frame the 100th valid event is Ok and the 101st gets
        // TooManyRequests, while malformed ones use up nothing.
        if (result == AnalyticsResult::Ok && ++eventsThisFrame_ > kMaxEventsPerFrame) {
            result = AnalyticsResult::TooManyRequests;
        }
        store(name, params, result);
        return result;
    }

    void checkDependencies(std::function<void(DependencyStatus)> done) override {
        if (done) {
            continuations_.push_back(std::move(done));
        }
        // The worker is joinable from its start until pollCompletions() joins it, and checked_ is
        // true from then on. Together they keep a second check from ever starting.
        if (!worker_.joinable() && !checked_) {
            worker_ = std::thread([this] {
                // The status is stored before the flag, so whoever sees finished_ true also reads
                // the final status.
                status_.store(static_cast<int>(runCheck()));
                finished_.store(true);
            });
        }
    }

    void pollCompletions() override {
        // Joining only once the flag is up keeps a frame from waiting for a long integrity check;
        // at that point the thread has nothing left to do but return.
        if (worker_.joinable() && finished_.load()) {
            worker_.join();
            checked_ = true;
        }
        // checked_ stays true, so a callback added after the check is over runs at the next poll
        // with the same status.
        if (!checked_ || continuations_.empty()) {
            return;
        }
        const auto status = static_cast<DependencyStatus>(status_.load());
        // The list is emptied before the callbacks run. One that calls checkDependencies() again
        // then adds to the fresh list, which the next poll handles, instead of growing the vector
        // being looped over.
        auto now = std::move(continuations_);
        continuations_.clear();
        for (auto& fn : now) {
            fn(status);
        }
    }

    void setCollectionEnabled(bool on) override {
        // Only a change from off to on starts a session record; repeating the call does nothing.
        // Switching off leaves the row as it was last written.
        if (on && !collecting_) {
            collecting_ = true;
            startSession();
        } else if (!on) {
            collecting_ = false;
        }
    }
    bool collectionEnabled() const override { return collecting_; }
    const std::string& session() const override { return session_; }

    void commit() override {
        eventsThisFrame_ = 0;
        // Counted before the flush, so that a session update written now includes the frame that
        // is ending. Frames count from construction, whether or not collection is on.
        ++frames_;
        flush(false);
    }

protected:
    // Waits for a check still running: its thread touches this object.
    void joinWorker() {
        if (worker_.joinable()) {
            worker_.join();
        }
    }

    virtual bool ready() const = 0;
    virtual void store(std::string_view name, const EventParams& params,
                       AnalyticsResult result) = 0;
    // Worker thread: must not touch anything the main thread uses.
    virtual DependencyStatus runCheck() = 0;
    // Called on the main thread when collection goes from off to on; the base class does not learn
    // whether a record was made.
    virtual void startSession() = 0;
    virtual void flush(bool closing) = 0;

    SessionInfo info_;
    bool enabled_;
    std::string session_ = newSessionId();
    // Taken at construction, so the session's start is when the service was made and not when
    // collection was switched on.
    std::string started_ = localStamp();
    std::uint64_t frames_ = 0;
    bool collecting_ = false;

private:
    int eventsThisFrame_ = 0;
    std::vector<std::function<void(DependencyStatus)>> continuations_;
    std::thread worker_;
    std::atomic<bool> finished_{false};
    // Holds a DependencyStatus as an int. It is read only after checked_ is set, so the initial
    // value is not reported as an outcome.
    std::atomic<int> status_{static_cast<int>(DependencyStatus::Unavailable)};
    bool checked_ = false;
};

// ---------------------------------------------------------------------------

class MemoryAnalytics final : public Common {
public:
    using Common::Common;
    ~MemoryAnalytics() override { joinWorker(); }

    std::vector<StoredEvent> storedEvents(const std::optional<std::string>& name) const override {
        std::vector<StoredEvent> out;
        for (const StoredEvent& e : events) {
            if (!name || e.name == *name) {
                out.push_back(e);
            }
        }
        return out;
    }

private:
    std::vector<StoredEvent> events;

protected:
    bool ready() const override { return true; }
    void store(std::string_view name, const EventParams& params, AnalyticsResult result) override {
        StoredEvent e;
        // Numbered from 1 without gaps, as SQLite numbers the rows of a new events table.
        e.id = static_cast<std::int64_t>(events.size()) + 1;
        e.time = localStamp();
        e.session = session_;
        e.name = std::string(name);
        e.params = params;
        e.result = analyticsResultName(result);
        events.push_back(std::move(e));
    }
    DependencyStatus runCheck() override { return DependencyStatus::Available; }
    void startSession() override {}
    void flush(bool) override {}
};

// ---------------------------------------------------------------------------
// SQLite

using sqlite::Db;
using sqlite::Statement;

// An INTEGER PRIMARY KEY left out of an INSERT is given one more than the largest id in the table.
// Ordering by id is therefore the order of writing.
constexpr const char* kCreateEvents =
    "CREATE TABLE IF NOT EXISTS events("
    "id INTEGER PRIMARY KEY, time TEXT NOT NULL, session TEXT NOT NULL, "
    "name TEXT NOT NULL, params TEXT NOT NULL, result TEXT NOT NULL)";
// The sessions table belongs to the session record's schema (user_version 1).
constexpr const char* kCreateSessions =
    "CREATE TABLE IF NOT EXISTS sessions("
    "session TEXT PRIMARY KEY NOT NULL, start TEXT NOT NULL, end TEXT NOT NULL, "
    "frames INTEGER NOT NULL, quality INTEGER NOT NULL, version TEXT NOT NULL)";
// Compared with the file's user_version by runCheck(). The events table is outside this number,
// since openForWriting() creates it on its own.
constexpr int kSchemaVersion = 1;

bool isDamage(int rc) {
    // The low byte of an extended result code is its primary code: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Gives an empty Statement when the SQL does not compile, for example because a table is not there
// yet. Callers test for that and can still ask the connection for the message.
Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return Statement(raw);
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call, which callers depend on when they
// pass temporaries such as localStamp(). A view without a data pointer is bound as "" because NULL
// would break the NOT NULL columns.
void bindText(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text(s, index, text.data() != nullptr ? text.data() : "",
                      static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* s, int column) {
    // The text is fetched before its byte count, since fetching may convert the value and change
    // its length. An SQL NULL comes back as a null pointer and reads as an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// Opens `file` for writing in WAL mode; null with `rc` on failure.
Db openForWriting(const std::filesystem::path& file, int& rc) {
    sqlite3* raw = nullptr;
    rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Taken over before rc is looked at: SQLite usually hands out a connection even when opening
    // fails, and it has to be closed too.
    Db db(raw);
    if (rc != SQLITE_OK) {
        return nullptr;
    }
    sqlite3_busy_timeout(db.get(), 5000);
    // synchronous NORMAL in WAL mode: a commit is in the file's log before the call
    // returns, so a killed game keeps it; only a power cut may lose the last ones.
    rc = sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db.get(), kCreateEvents, nullptr, nullptr, nullptr);
    }
    return rc == SQLITE_OK ? std::move(db) : nullptr;
}

// The events table, in the order written.
bool readEvents(sqlite3* db, const std::optional<std::string>& name, std::vector<StoredEvent>& out,
                std::string& error) {
    Statement s = prepare(db, name ? "SELECT id, time, session, name, params, result FROM "
                                     "events WHERE name = ? ORDER BY id"
                                   : "SELECT id, time, session, name, params, result FROM "
                                     "events ORDER BY id");
    // The statement does not compile if the file has no events table, which reports an error
    // rather than an empty list.
    if (!s) {
        error = sqlite3_errmsg(db);
        return false;
    }
    if (name) {
        bindText(s.get(), 1, *name);
    }
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        StoredEvent e;
        e.id = sqlite3_column_int64(s.get(), 0);
        e.time = columnText(s.get(), 1);
        e.session = columnText(s.get(), 2);
        e.name = columnText(s.get(), 3);
        e.result = columnText(s.get(), 5);
        // With exceptions turned off, malformed JSON gives a discarded value that is not an
        // object. Such an event is still listed, only without parameters, and a value that is not
        // an integer, such as 1.5, is left out.
        const auto params = nlohmann::ordered_json::parse(columnText(s.get(), 4), nullptr, false);
        if (params.is_object()) {
            for (const auto& [key, value] : params.items()) {
                if (value.is_number_integer()) {
                    e.params.emplace_back(key, value.get<std::int32_t>());
                }
            }
        }
        out.push_back(std::move(e));
    }
    // The loop ends on anything but a row, so only SQLITE_DONE means that the table was read to
    // its end. Rows read before a failure stay in out.
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

class SqliteAnalytics final : public Common {
public:
    SqliteAnalytics(std::filesystem::path file, SessionInfo info, bool enabled)
        : Common(std::move(info), enabled), file_(std::move(file)) {
        if (!enabled_) {
            return;
        }
        int rc = SQLITE_OK;
        db_ = openForWriting(file_, rc);
        // A fresh file is made only for damage; a locked or forbidden file stays where it is and
        // the service goes without. The failed attempt has closed its connection by now, so
        // nothing here holds the file while it is renamed.
        if (!db_ && isDamage(rc)) {
            moveAside();
            db_ = openForWriting(file_, rc);
        }
        if (!db_) {
            log::warning("analytics: cannot use " + file_.string() + " (" + sqlite3_errstr(rc) +
                         "); events are not kept");
            return;
        }
        insert_ = prepare(db_.get(), "INSERT INTO events(time, session, name, params, result) "
                                     "VALUES(?, ?, ?, ?, ?)");
        // One commit a frame: the log's checkpoints must not fall on a frame.
        checkpoint_ = std::make_unique<sqlite::BackgroundCheckpoint>(db_.get(), file_);
    }

    ~SqliteAnalytics() override {
        // The worker must end first, as it runs this class's runCheck(). The flush then writes the
        // session's last end time and commits a frame left open, while the connection and the
        // insert statement still exist.
        joinWorker();
        flush(true);
    }

    std::vector<StoredEvent> storedEvents(const std::optional<std::string>& name) const override {
        std::vector<StoredEvent> out;
        if (db_) {
            std::string error;
            // Runs on the connection that writes, so it also sees the rows of the transaction
            // still open. On a read error the caller gets the rows read up to then.
            readEvents(db_.get(), name, out, error);
        }
        return out;
    }

protected:
    // Both are needed: an events table with other columns opens well but leaves the insert
    // statement empty, and events are then answered NotInitialized.
    bool ready() const override { return db_ && insert_; }

    void store(std::string_view name, const EventParams& params, AnalyticsResult result) override {
        if (!begin()) {
            return;
        }
        sqlite3_stmt* s = insert_.get();
        bindText(s, 1, localStamp());
        bindText(s, 2, session_);
        bindText(s, 3, name);
        bindText(s, 4, paramsJson(params));
        bindText(s, 5, analyticsResultName(result));
        const int rc = sqlite3_step(s);
        // The statement is used again for the next event, so it must be reset even after a failed
        // step. Clearing the bindings frees the copied texts.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE) {
            warnOnce(std::string("analytics: an event was not written: ") +
                     sqlite3_errmsg(db_.get()));
        }
    }

    // Of this object it reads only file_, which does not change after construction. Available
    // means the schema was current, Repaired that the sessions table was added just now.
    DependencyStatus runCheck() override {
        // A connection of its own: the main thread's is never shared.
        int rc = SQLITE_OK;
        Db db = openForWriting(file_, rc);
        if (!db) {
            return DependencyStatus::Unavailable;
        }
        Statement check = prepare(db.get(), "PRAGMA integrity_check");
        // A sound database answers with the single row "ok"; otherwise the first row already
        // describes a problem, so one step is enough.
        if (!check || sqlite3_step(check.get()) != SQLITE_ROW ||
            columnText(check.get(), 0) != "ok") {
            return DependencyStatus::Unavailable;
        }
        // Finalizing the statement ends its read, so that it is not still active when the
        // migration begins.
        check.reset();
        Statement version = prepare(db.get(), "PRAGMA user_version");
        int have = 0;
        if (version && sqlite3_step(version.get()) == SQLITE_ROW) {
            have = sqlite3_column_int(version.get(), 0);
        }
        version.reset();
        // A new file has user_version 0 and goes on to the migration. A file with a higher number
        // than ours is accepted as it is.
        if (have >= kSchemaVersion) {
            return DependencyStatus::Available;
        }
        // IMMEDIATE takes the write lock at the start, waiting up to the busy timeout while the
        // main thread's frame holds it. The version number is part of the transaction, so it
        // cannot say 1 without the table being there.
        const std::string migrate = std::string("BEGIN IMMEDIATE; ") + kCreateSessions +
                                    "; PRAGMA user_version=" + std::to_string(kSchemaVersion) +
                                    "; COMMIT;";
        if (sqlite3_exec(db.get(), migrate.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            // sqlite3_exec stops at the first failing statement, which can leave the transaction
            // open. If BEGIN itself failed, this does nothing of consequence.
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return DependencyStatus::Unavailable;
        }
        return DependencyStatus::Repaired;
    }

    // Writes into the frame's open transaction, so the row becomes permanent with that frame's
    // events. The session is the primary key: switching collection off and on again replaces the
    // row, with the same start time.
    void startSession() override {
        if (!ready() || !begin()) {
            return;
        }
        Statement s =
            prepare(db_.get(), "INSERT OR REPLACE INTO sessions(session, start, end, frames, "
                               "quality, version) VALUES(?, ?, ?, ?, ?, ?)");
        // Preparing fails while the sessions table does not exist, that is, before the dependency
        // check has created it.
        if (!s) {
            warnOnce(std::string("analytics: no session record: ") + sqlite3_errmsg(db_.get()));
            return;
        }
        bindText(s.get(), 1, session_);
        bindText(s.get(), 2, started_);
        bindText(s.get(), 3, localStamp());
        sqlite3_bind_int64(s.get(), 4, static_cast<sqlite3_int64>(frames_));
        // Without a quality callback the record holds 0. The value is read once here and later
        // updates leave it alone.
        sqlite3_bind_int(s.get(), 5, info_.quality ? info_.quality() : 0);
        bindText(s.get(), 6, info_.version);
        // Without a row there is nothing to update, so flush() skips the session until this is
        // set.
        if (sqlite3_step(s.get()) == SQLITE_DONE) {
            sessionRow_ = true;
        }
    }

    void flush(bool closing) override {
        if (!ready()) {
            return;
        }
        // The session's end and frame count move on about once a second of frames,
        // and a last time as the game closes.
        if (collecting_ && sessionRow_ && (closing || frames_ - lastSessionUpdate_ >= 60)) {
            lastSessionUpdate_ = frames_;
            // Opens a transaction if the frame had no events, so the update is committed below
            // together with whatever else was written.
            if (begin()) {
                Statement s =
                    prepare(db_.get(), "UPDATE sessions SET end = ?, frames = ? WHERE session = ?");
                if (s) {
                    bindText(s.get(), 1, localStamp());
                    sqlite3_bind_int64(s.get(), 2, static_cast<sqlite3_int64>(frames_));
                    bindText(s.get(), 3, session_);
                    sqlite3_step(s.get());
                }
            }
        }
        if (inTransaction_) {
            // Cleared before the outcome is known, since either the commit or the rollback ends
            // this frame's transaction. After a failed commit the frame's rows are given up, not
            // written again.
            inTransaction_ = false;
            if (sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                warnOnce(std::string("analytics: a frame's events were not kept: ") +
                         sqlite3_errmsg(db_.get()));
                sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
    }

private:
    // Called before each write on the main connection. The flag lets the first write of a frame
    // open the transaction and the later ones join it, as SQLite refuses a BEGIN inside another.
    bool begin() {
        if (inTransaction_) {
            return true;
        }
        if (sqlite3_exec(db_.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            warnOnce(std::string("analytics: ") + sqlite3_errmsg(db_.get()));
            return false;
        }
        inTransaction_ = true;
        return true;
    }

    // One flag serves all messages: after the first warning, later ones are silent even if their
    // cause is different.
    void warnOnce(const std::string& line) {
        if (!warned_) {
            warned_ = true;
            log::warning(line);
        }
    }

    void moveAside() {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        // For analytics.db this gives a name like analytics.db.corrupt-20261225-101702, with -2
        // and so on added if that name or its companions' names are taken.
        const auto aside = corruptAsidePath(file_, stamp);
        std::error_code ec;
        std::filesystem::rename(file_, aside, ec);
        // SQLite finds the log by the database's name plus "-wal". Renamed along with it, the log
        // still belongs to the old file and is not taken for part of the new one. A missing
        // companion only sets ec.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::filesystem::path companion = file_;
            companion += suffix;
            std::filesystem::path target = aside;
            target += suffix;
            std::filesystem::rename(companion, target, ec);
        }
        log::warning("analytics: " + file_.string() + " is not an analytics database; moved to " +
                     aside.string() + " and started afresh");
    }

    std::filesystem::path file_;
    Db db_;
    // Declared after db_, so it is finalized before the connection closes.
    Statement insert_;
    // After db_, so that it stops before the connection closes.
    std::unique_ptr<sqlite::BackgroundCheckpoint> checkpoint_;
    bool inTransaction_ = false;
    bool sessionRow_ = false;
    std::uint64_t lastSessionUpdate_ = 0;
    bool warned_ = false;
};

// Before an engine is running: nothing is initialised.
class Uninitialised final : public Analytics {
public:
    AnalyticsResult customEvent(std::string_view, const EventParams&) override {
        return AnalyticsResult::NotInitialized;
    }
    void checkDependencies(std::function<void(DependencyStatus)>) override {}
    void setCollectionEnabled(bool) override {}
    bool collectionEnabled() const override { return false; }
    const std::string& session() const override { return none_; }
    void pollCompletions() override {}
    void commit() override {}
    std::vector<StoredEvent> storedEvents(const std::optional<std::string>&) const override {
        return {};
    }

private:
    // A member because session() returns a reference, which needs a string that outlives the call.
    std::string none_;
};

// Not owned. Whoever installs a service must install nullptr or another one before destroying it,
// or analytics() hands out a dangling reference.
Analytics* installed = nullptr;

} // namespace

std::unique_ptr<Analytics> openSqliteAnalytics(const std::filesystem::path& file, SessionInfo info,
                                               bool enabled) {
    return std::make_unique<SqliteAnalytics>(file, std::move(info), enabled);
}

std::unique_ptr<Analytics> makeMemoryAnalytics(SessionInfo info, bool enabled) {
    return std::make_unique<MemoryAnalytics>(std::move(info), enabled);
}

// Opens the file read-only, so looking at a file never creates or moves one. In the result, an
// empty list means no events were found, while nullopt means the reading failed.
std::optional<std::vector<StoredEvent>> readStoredEvents(const std::filesystem::path& file,
                                                         const std::optional<std::string>& name,
                                                         std::string& error) {
    std::vector<StoredEvent> out;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return out;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        error = file.string() + ": " + sqlite3_errstr(rc);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db.get(), 5000);
    // A file that is not a database is usually noticed only here, at the first query. The path is
    // put in front of SQLite's message, as readEvents() does not know it.
    if (!readEvents(db.get(), name, out, error)) {
        error = file.string() + ": " + error;
        return std::nullopt;
    }
    return out;
}

Analytics& analytics() {
    if (installed) {
        return *installed;
    }
    // Created at the first call made without an installed service and kept until the program ends,
    // so callers need no null check.
    static Uninitialised none;
    return none;
}

void installAnalytics(Analytics* service) {
    installed = service;
}

} // namespace engine
