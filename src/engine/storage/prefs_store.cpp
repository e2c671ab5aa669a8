#include "engine/storage/prefs_store.hpp"

#include "engine/core/log.hpp"
#include "engine/storage/sqlite_checkpoint.hpp"
#include "engine/storage/sqlite_handles.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <system_error>
#include <type_traits>

namespace engine {
namespace {

const char* kindName(PrefKind kind) {
    switch (kind) {
    case PrefKind::Int:
        return "int";
    case PrefKind::Float:
        return "float";
    case PrefKind::String:
        return "string";
    }
    return "string";
}

std::optional<PrefKind> kindFromName(std::string_view name) {
    if (name == "int") {
        return PrefKind::Int;
    }
    if (name == "float") {
        return PrefKind::Float;
    }
    if (name == "string") {
        return PrefKind::String;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Memory

class MemoryPrefs final : public PrefsStore {
public:
    std::int32_t getInt(std::string_view key, std::int32_t fallback) override {
        return get<std::int32_t>(key, fallback);
    }
    float getFloat(std::string_view key, float fallback) override {
        return get<float>(key, fallback);
    }
    std::string getString(std::string_view key, std::string_view fallback) override {
        auto it = values_.find(key);
        if (it == values_.end() || !std::holds_alternative<std::string>(it->second)) {
            return std::string(fallback);
        }
        return std::get<std::string>(it->second);
    }

    void setInt(std::string_view key, std::int32_t value) override { set(key, value); }
    void setFloat(std::string_view key, float value) override { set(key, value); }
    void setString(std::string_view key, std::string_view value) override {
        set(key, std::string(value));
    }

    bool hasKey(std::string_view key) override { return values_.find(key) != values_.end(); }
    void deleteKey(std::string_view key) override {
        if (auto it = values_.find(key); it != values_.end()) {
            values_.erase(it);
        }
    }

    std::vector<PrefEntry> list() override {
        std::vector<PrefEntry> out;
        out.reserve(values_.size());
        for (const auto& [key, value] : values_) {
            out.push_back({key, static_cast<PrefKind>(value.index()), value});
        }
        return out;
    }

    void commit() override {}

private:
    using Value = std::variant<std::int32_t, float, std::string>;

    template <typename T> T get(std::string_view key, T fallback) const {
        auto it = values_.find(key);
        if (it == values_.end() || !std::holds_alternative<T>(it->second)) {
            return fallback;
        }
        return std::get<T>(it->second);
    }
    void set(std::string_view key, Value value) {
        if (auto it = values_.find(key); it != values_.end()) {
            it->second = std::move(value);
        } else {
            values_.emplace(std::string(key), std::move(value));
        }
    }

    std::map<std::string, Value, std::less<>> values_;
};

// ---------------------------------------------------------------------------
// SQLite
//
// One table, easy to inspect and edit with the sqlite3 shell:
//   UPDATE prefs SET value = 7 WHERE key = 'Coin';

// The kind check is spelled with OR: an IN list would make every write build a
// temporary index.
constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS prefs("
    "key TEXT PRIMARY KEY NOT NULL, "
    "kind TEXT NOT NULL CHECK(kind = 'int' OR kind = 'float' OR kind = 'string'), "
    "value)";

using sqlite::Db;
using sqlite::Statement;

// Binds text without copying; the caller steps and resets before the view dies. An
// empty view may have no data pointer, which SQLite would store as NULL.
void bindText(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text(s, index, text.data() != nullptr ? text.data() : "",
                      static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string_view columnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    if (text == nullptr) {
        return {};
    }
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(s, column))};
}

// Resets the statement whatever happens to the step, so that it holds no lock and
// no bound views.
struct StepScope {
    sqlite3_stmt* s;
    ~StepScope() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// Why a file could not serve as the store.
enum class OpenProblem {
    None,
    Damaged,     // not a database, failed its check, or not our schema: move it aside
    Unavailable, // cannot be opened or used right now (locked, no permission to create, ...)
};

struct OpenResult {
    Db db;
    OpenProblem problem = OpenProblem::None;
    std::string reason;
};

bool isDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// SQLite's words for the last failure on db, except that a full disk is called one:
// SQLite reports running out of room outside its own writes (sizing the shared-memory
// file at open, say) as a plain "disk I/O error".
std::string failureText(sqlite3* db) {
    const int primary = sqlite3_extended_errcode(db) & 0xff;
    if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && sqlite3_system_errno(db) == ENOSPC)) {
        return "the disk is full";
    }
    return sqlite3_errmsg(db);
}

// Runs a statement that returns at most a single text cell.
int singleText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    Statement s(raw);
    if (rc != SQLITE_OK) {
        return rc;
    }
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) {
        out = std::string(columnText(s.get(), 0));
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Whether the file holds our table (or nothing yet).
OpenProblem checkSchema(sqlite3* db, std::string& reason) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(
        db, "SELECT name FROM sqlite_master WHERE substr(name, 1, 7) <> 'sqlite_'", -1, &raw,
        nullptr);
    Statement objects(raw);
    if (rc != SQLITE_OK) {
        reason = failureText(db);
        return isDamageCode(rc) ? OpenProblem::Damaged : OpenProblem::Unavailable;
    }
    bool anyObject = false;
    bool hasPrefs = false;
    while ((rc = sqlite3_step(objects.get())) == SQLITE_ROW) {
        anyObject = true;
        hasPrefs = hasPrefs || columnText(objects.get(), 0) == "prefs";
    }
    if (rc != SQLITE_DONE) {
        reason = failureText(db);
        return isDamageCode(rc) ? OpenProblem::Damaged : OpenProblem::Unavailable;
    }
    if (!hasPrefs) {
        if (anyObject) {
            reason = "it holds other tables and no prefs table";
            return OpenProblem::Damaged;
        }
        return OpenProblem::None; // an empty database: the table is created next
    }

    raw = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &raw, nullptr);
    Statement columns(raw);
    if (rc != SQLITE_OK) {
        reason = failureText(db);
        return OpenProblem::Unavailable;
    }
    static constexpr std::string_view expected[] = {"key", "kind", "value"};
    std::size_t count = 0;
    bool keyIsPrimary = false;
    while (sqlite3_step(columns.get()) == SQLITE_ROW) {
        const std::string_view name = columnText(columns.get(), 1);
        if (count >= std::size(expected) || name != expected[count]) {
            reason = "the prefs table has unexpected columns";
            return OpenProblem::Damaged;
        }
        if (count == 0) {
            keyIsPrimary = sqlite3_column_int(columns.get(), 5) == 1;
        }
        ++count;
    }
    if (count != std::size(expected) || !keyIsPrimary) {
        reason = "the prefs table has unexpected columns";
        return OpenProblem::Damaged;
    }
    return OpenProblem::None;
}

OpenResult openDatabase(const std::filesystem::path& file) {
    OpenResult result;
    std::error_code ec;
    const bool existed = std::filesystem::exists(file, ec);

    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    result.db.reset(raw);
    if (rc != SQLITE_OK) {
        // Only SQLite's own verdict makes a file damaged: a file we may not open, or a
        // folder in its place, holds nothing we could know to be broken.
        result.reason = raw != nullptr ? failureText(raw) : sqlite3_errstr(rc);
        if (existed && std::filesystem::is_directory(file, ec)) {
            result.reason = "it is a folder";
        } else if (rc == SQLITE_CANTOPEN && existed) {
            result.reason += " (" + std::string(std::strerror(sqlite3_system_errno(raw))) + ")";
        }
        result.problem = isDamageCode(rc) ? OpenProblem::Damaged : OpenProblem::Unavailable;
        result.db.reset();
        return result;
    }
    sqlite3* db = result.db.get();
    // Until the file has passed its checks, closing must not checkpoint: SQLite would
    // then delete the write-ahead log, which belongs with a damaged file we keep.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Another copy of the game or the sqlite3 shell may hold the file for a moment; a
    // shell edit takes far less than this, so the wait only ever costs a few frames.
    sqlite3_busy_timeout(db, 2000);

    std::string check;
    rc = singleText(db, "PRAGMA quick_check", check);
    if (rc != SQLITE_OK) {
        result.reason = failureText(db);
        result.problem = isDamageCode(rc) ? OpenProblem::Damaged : OpenProblem::Unavailable;
        return result;
    }
    if (check != "ok") {
        result.reason = "integrity check says: " + check;
        result.problem = OpenProblem::Damaged;
        return result;
    }

    result.problem = checkSchema(db, result.reason);
    if (result.problem != OpenProblem::None) {
        return result;
    }

    std::string mode;
    if (singleText(db, "PRAGMA journal_mode = WAL", mode) != SQLITE_OK || mode != "wal") {
        log::info("settings store " + file.string() + ": write-ahead log unavailable (" +
                  sqlite3_errmsg(db) + "), using the default journal");
    }
    std::string ignored;
    singleText(db, "PRAGMA synchronous = NORMAL", ignored);

    rc = singleText(db, CreateTable, ignored);
    if (rc != SQLITE_OK) {
        result.reason = failureText(db);
        result.problem = OpenProblem::Unavailable;
        return result;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return result;
}

std::string localStamp() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::filesystem::path withSuffix(const std::filesystem::path& file, std::string_view suffix) {
    std::filesystem::path out = file;
    out += std::string(suffix);
    return out;
}

constexpr std::string_view Companions[] = {"-wal", "-shm"};

// Moves the file and its companions aside. Returns the new name of the file, or an
// empty path (with the reason) when it could not be moved; nothing is ever removed.
std::filesystem::path moveAside(const std::filesystem::path& file, std::string& error) {
    const std::filesystem::path aside = corruptAsidePath(file, localStamp());
    std::error_code ec;
    // Companions first: a stale write-ahead log left beside a fresh file would be
    // replayed into it.
    for (std::string_view companion : Companions) {
        const std::filesystem::path from = withSuffix(file, companion);
        if (std::filesystem::exists(from, ec)) {
            std::filesystem::rename(from, withSuffix(aside, companion), ec);
            if (ec) {
                error = from.string() + ": " + ec.message();
                return {};
            }
        }
    }
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return {};
    }
    return aside;
}

// Reads and writes between two commits share one transaction: it opens with the
// first access after a commit and ends at the next commit(), once per frame. So a
// frame's reads take the file's locks once, its writes cost one append to the
// write-ahead log, and edits made by another program (the sqlite3 shell) show from
// the next frame on.
class SqlitePrefs final : public PrefsStore {
public:
    SqlitePrefs(Db db, std::filesystem::path file)
        : db_(std::move(db)), file_(std::move(file)), checkpoint_(db_.get(), file_) {}

    ~SqlitePrefs() override {
        skipCommits_ = 0;
        commit();
        if (!pending_.empty()) {
            log::warning("settings store " + file_.string() + ": " +
                         std::to_string(pending_.size()) +
                         " changes of this run could not be saved (" + problem_ + ")");
        }
    }

    bool prepareStatements() {
        return prepare(get_, "SELECT kind, value FROM prefs WHERE key = ?1") &&
               prepare(put_, "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                             "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, "
                             "value = excluded.value") &&
               prepare(has_, "SELECT 1 FROM prefs WHERE key = ?1") &&
               prepare(delete_, "DELETE FROM prefs WHERE key = ?1") &&
               prepare(list_, "SELECT key, kind, value FROM prefs ORDER BY key") &&
               prepare(begin_, "BEGIN") && prepare(commit_, "COMMIT");
    }

    std::int32_t getInt(std::string_view key, std::int32_t fallback) override {
        if (const auto* p = pendingOf(key)) {
            return pendingValue<std::int32_t>(*p, fallback);
        }
        std::int32_t out = fallback;
        read(key, PrefKind::Int, [&](sqlite3_stmt* s) {
            if (auto v = intValue(s, 1)) {
                out = *v;
            }
        });
        return out;
    }

    float getFloat(std::string_view key, float fallback) override {
        if (const auto* p = pendingOf(key)) {
            return pendingValue<float>(*p, fallback);
        }
        float out = fallback;
        read(key, PrefKind::Float, [&](sqlite3_stmt* s) {
            if (auto v = floatValue(s, 1)) {
                out = *v;
            }
        });
        return out;
    }

    std::string getString(std::string_view key, std::string_view fallback) override {
        if (const auto* p = pendingOf(key)) {
            return pendingValue<std::string>(*p, std::string(fallback));
        }
        std::string out(fallback);
        read(key, PrefKind::String, [&](sqlite3_stmt* s) {
            if (sqlite3_column_type(s, 1) == SQLITE_TEXT) {
                out = std::string(columnText(s, 1));
            }
        });
        return out;
    }

    void setInt(std::string_view key, std::int32_t value) override {
        remember(key, value);
        writeValue(key, value);
    }
    void setFloat(std::string_view key, float value) override {
        // SQLite keeps NaN as NULL, which reads back as the fallback.
        remember(key, std::isnan(value) ? Pending{} : Pending{value});
        writeValue(key, value);
    }
    void setString(std::string_view key, std::string_view value) override {
        remember(key, std::string(value));
        writeValue(key, std::string(value));
    }

    bool hasKey(std::string_view key) override {
        if (const auto* p = pendingOf(key)) {
            return p->has_value();
        }
        sqlite3_stmt* s = has_.get();
        StepScope scope{s};
        bindText(s, 1, key);
        const int rc = stepRead(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            report("read", key);
        }
        return rc == SQLITE_ROW;
    }

    void deleteKey(std::string_view key) override {
        remember(key, Pending{});
        eraseRow(key);
    }

    std::vector<PrefEntry> list() override {
        std::vector<PrefEntry> out;
        sqlite3_stmt* s = list_.get();
        StepScope scope{s};
        int rc = stepRead(s);
        for (; rc == SQLITE_ROW; rc = sqlite3_step(s)) {
            const auto kind = kindFromName(columnText(s, 1));
            if (!kind) {
                continue;
            }
            PrefEntry entry{std::string(columnText(s, 0)), *kind, {}};
            // A value that does not fit its kind lists as the kind's empty value, as
            // reads would see it.
            switch (*kind) {
            case PrefKind::Int:
                entry.value = intValue(s, 2).value_or(0);
                break;
            case PrefKind::Float:
                entry.value = floatValue(s, 2).value_or(0.0f);
                break;
            case PrefKind::String:
                entry.value = sqlite3_column_type(s, 2) == SQLITE_TEXT
                                  ? std::string(columnText(s, 2))
                                  : std::string();
                break;
            }
            out.push_back(std::move(entry));
        }
        if (rc != SQLITE_DONE) {
            report("list", {});
        }
        if (!pending_.empty()) {
            mergePending(out);
        }
        return out;
    }

    void commit() override {
        if (pending_.empty()) {
            if (sqlite3_get_autocommit(db_.get()) == 0) {
                finishTransaction(); // reads only
            }
            return;
        }
        // A failed save is tried again now and then, not at every frame: on a full
        // disk every try writes and throws away a journal.
        if (skipCommits_ > 0) {
            --skipCommits_;
            return;
        }
        // SQLite rolls a transaction back when a write or the commit hits a full disk;
        // the writes it dropped are still here, so write them again.
        if (replay_ || sqlite3_get_autocommit(db_.get()) != 0) {
            if (sqlite3_get_autocommit(db_.get()) == 0) {
                sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
            replay_ = false;
            for (const auto& entry : pending_) {
                const std::string& key = entry.first;
                if (!entry.second) {
                    eraseRow(key);
                } else {
                    std::visit([&](const auto& v) { writeValue(key, v); }, *entry.second);
                }
                if (replay_) {
                    break;
                }
            }
        }
        if (!replay_ && finishTransaction()) {
            pending_.clear();
            wroteSinceCommit_ = false;
            if (!problem_.empty()) {
                log::info("settings store " + file_.string() + ": saved again");
                problem_.clear();
            }
            reported_.clear();
            return;
        }
        if (sqlite3_get_autocommit(db_.get()) == 0) {
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        replay_ = true;
        skipCommits_ = RetryEvery;
    }

    std::string problem() const override { return problem_; }

private:
    bool prepare(Statement& into, const char* sql) {
        sqlite3_stmt* raw = nullptr;
        const int rc =
            sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        into.reset(raw);
        return rc == SQLITE_OK;
    }

    static std::optional<std::int32_t> intValue(sqlite3_stmt* s, int column) {
        if (sqlite3_column_type(s, column) != SQLITE_INTEGER) {
            return std::nullopt;
        }
        const sqlite3_int64 v = sqlite3_column_int64(s, column);
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(v);
    }

    // Whole numbers count as numbers too, so that "SET value = 2" from the shell works
    // on a float entry.
    static std::optional<float> floatValue(sqlite3_stmt* s, int column) {
        const int type = sqlite3_column_type(s, column);
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
            return std::nullopt;
        }
        const double v = sqlite3_column_double(s, column);
        if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) {
            return std::nullopt;
        }
        return static_cast<float>(v);
    }

    template <typename OnRow> void read(std::string_view key, PrefKind kind, OnRow onRow) {
        sqlite3_stmt* s = get_.get();
        StepScope scope{s};
        bindText(s, 1, key);
        const int rc = stepRead(s);
        if (rc == SQLITE_ROW) {
            if (columnText(s, 0) == kindName(kind)) {
                onRow(s);
            }
        } else if (rc != SQLITE_DONE) {
            report("read", key);
        }
    }

    using Value = std::variant<std::int32_t, float, std::string>;
    using Pending = std::optional<Value>; // nullopt: deleted

    // Commits to try again after a failed one: about a second of frames.
    static constexpr int RetryEvery = 60;

    const Pending* pendingOf(std::string_view key) const {
        if (pending_.empty()) {
            return nullptr;
        }
        const auto it = pending_.find(key);
        return it == pending_.end() ? nullptr : &it->second;
    }
    template <typename T> static T pendingValue(const Pending& p, T fallback) {
        return p && std::holds_alternative<T>(*p) ? std::get<T>(*p) : fallback;
    }
    void remember(std::string_view key, Pending value) {
        if (auto it = pending_.find(key); it != pending_.end()) {
            it->second = std::move(value);
        } else {
            pending_.emplace(std::string(key), std::move(value));
        }
    }
    void mergePending(std::vector<PrefEntry>& out) const {
        std::map<std::string, PrefEntry, std::less<>> merged;
        for (PrefEntry& e : out) {
            std::string key = e.key;
            merged.emplace(std::move(key), std::move(e));
        }
        for (const auto& [key, value] : pending_) {
            if (!value) {
                merged.erase(key);
            } else {
                merged[key] = {key, static_cast<PrefKind>(value->index()), *value};
            }
        }
        out.clear();
        for (auto& [key, e] : merged) {
            out.push_back(std::move(e));
        }
    }

    void writeValue(std::string_view key, std::int32_t value) {
        write(key, PrefKind::Int, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 3, value); });
    }
    void writeValue(std::string_view key, float value) {
        write(key, PrefKind::Float,
              [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 3, static_cast<double>(value)); });
    }
    void writeValue(std::string_view key, const std::string& value) {
        write(key, PrefKind::String, [&](sqlite3_stmt* s) { bindText(s, 3, value); });
    }
    void eraseRow(std::string_view key) {
        sqlite3_stmt* s = delete_.get();
        StepScope scope{s};
        bindText(s, 1, key);
        stepWrite(s, "delete", key);
    }

    bool finishTransaction() {
        if (sqlite3_get_autocommit(db_.get()) != 0) {
            return true;
        }
        sqlite3_stmt* s = commit_.get();
        StepScope scope{s};
        if (sqlite3_step(s) != SQLITE_DONE) {
            report("save", {});
            return false;
        }
        return true;
    }

    template <typename BindValue>
    void write(std::string_view key, PrefKind kind, BindValue bindValue) {
        sqlite3_stmt* s = put_.get();
        StepScope scope{s};
        bindText(s, 1, key);
        bindText(s, 2, kindName(kind));
        bindValue(s);
        stepWrite(s, "write", key);
    }

    // A read works outside a transaction too, so a failed BEGIN only costs speed.
    int stepRead(sqlite3_stmt* s) {
        begin();
        return sqlite3_step(s);
    }

    bool stepWrite(sqlite3_stmt* s, std::string_view what, std::string_view key) {
        int rc = begin() ? sqlite3_step(s) : SQLITE_ERROR;
        // The frame's transaction began with reads, and another program wrote to the
        // file since: our snapshot cannot become a write. Start afresh and retry; none
        // of our own writes are lost, as we had made none in this transaction.
        if (rc != SQLITE_DONE && !wroteSinceCommit_ &&
            sqlite3_extended_errcode(db_.get()) == SQLITE_BUSY_SNAPSHOT) {
            sqlite3_reset(s); // keeps the bindings
            finishTransaction();
            rc = begin() ? sqlite3_step(s) : SQLITE_ERROR;
        }
        if (rc != SQLITE_DONE) {
            report(what, key);
            replay_ = true; // the write stays pending and goes in again at a commit
            return false;
        }
        wroteSinceCommit_ = true;
        return true;
    }

    bool begin() {
        if (sqlite3_get_autocommit(db_.get()) == 0) {
            return true;
        }
        sqlite3_stmt* s = begin_.get();
        StepScope scope{s};
        if (sqlite3_step(s) != SQLITE_DONE) {
            report("begin a transaction", {});
            return false;
        }
        return true;
    }

    // One warning per kind of trouble, not one per access of every frame.
    void report(std::string_view what, std::string_view key) {
        const int code = sqlite3_extended_errcode(db_.get()) & 0xff;
        const std::string reason =
            code == SQLITE_READONLY ? "the file may not be written" : failureText(db_.get());
        const bool writing = what != "read" && what != "list";
        if (writing && problem_.empty()) {
            problem_ = reason;
        }
        if (reason == reported_) {
            return;
        }
        reported_ = reason;
        std::string line = "settings store " + file_.string() + ": cannot " + std::string(what);
        if (!key.empty()) {
            line += " '" + std::string(key) + "'";
        }
        line += ": " + reason;
        if (writing) {
            line += "; what changed is kept while the game runs and saved when it can be";
        }
        log::warning(line);
    }

    Db db_;
    std::filesystem::path file_;
    // Declared after db_ so that they are finalized before it closes.
    Statement get_, put_, has_, delete_, list_, begin_, commit_;
    // The log's checkpoints, off the frame that commits.
    sqlite::BackgroundCheckpoint checkpoint_;
    bool wroteSinceCommit_ = false;
    // Writes since the last commit that saved; reads look here first.
    std::map<std::string, Pending, std::less<>> pending_;
    bool replay_ = false; // some pending writes are not in the open transaction
    int skipCommits_ = 0;
    std::string problem_;  // why the pending writes are not saved yet
    std::string reported_; // the last trouble logged
};

std::unique_ptr<PrefsStore> tryStore(const std::filesystem::path& file, OpenResult& result) {
    result = openDatabase(file);
    if (result.problem != OpenProblem::None) {
        return nullptr;
    }
    auto store = std::make_unique<SqlitePrefs>(std::move(result.db), file);
    if (!store->prepareStatements()) {
        result.problem = OpenProblem::Unavailable;
        result.reason = "cannot prepare its statements";
        return nullptr;
    }
    return store;
}

// The file's store, or nullptr with the reason (its first words "cannot be opened",
// "is damaged", ...) when it cannot serve now.
std::unique_ptr<PrefsStore> openFileStore(const std::filesystem::path& file, std::string& why) {
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
    }

    OpenResult result;
    if (auto store = tryStore(file, result)) {
        return store;
    }
    if (result.problem == OpenProblem::Unavailable) {
        why = "cannot be opened (" + result.reason + ")";
        return nullptr;
    }

    // Damaged: keep it for inspection and start over.
    result.db.reset();
    std::string error;
    const std::filesystem::path aside = moveAside(file, error);
    if (aside.empty()) {
        why = "is damaged (" + result.reason + ") and could not be moved aside (" + error + ")";
        return nullptr;
    }
    log::warning("settings store " + file.string() + " is damaged (" + result.reason +
                 "); moved it to " + aside.string() + " and started a fresh one");

    if (auto store = tryStore(file, result)) {
        return store;
    }
    why = "cannot be created (" + result.reason + ")";
    return nullptr;
}

// Runs in memory while the file cannot be opened and moves over to the file once it
// can. The file is the player's saved progress, so what it holds wins over what this
// run wrote before it opened; keys it lacks are taken from the run.
class WaitingPrefs final : public PrefsStore {
public:
    WaitingPrefs(std::filesystem::path file, std::string why)
        : path_(std::move(file)), why_(std::move(why)), memory_(makeMemoryPrefs()) {
        log::warning("settings store " + path_.string() + " " + why_ +
                     "; the game runs on, without saving, and tries again at the next scene");
    }

    std::int32_t getInt(std::string_view key, std::int32_t fallback) override {
        return store().getInt(key, fallback);
    }
    float getFloat(std::string_view key, float fallback) override {
        return store().getFloat(key, fallback);
    }
    std::string getString(std::string_view key, std::string_view fallback) override {
        return store().getString(key, fallback);
    }
    void setInt(std::string_view key, std::int32_t value) override { store().setInt(key, value); }
    void setFloat(std::string_view key, float value) override { store().setFloat(key, value); }
    void setString(std::string_view key, std::string_view value) override {
        store().setString(key, value);
    }
    bool hasKey(std::string_view key) override { return store().hasKey(key); }
    void deleteKey(std::string_view key) override { store().deleteKey(key); }
    std::vector<PrefEntry> list() override { return store().list(); }
    void commit() override { store().commit(); }

    std::string problem() const override {
        return opened_ ? opened_->problem() : "the settings store " + path_.string() + " " + why_;
    }

    void reopen() override {
        if (opened_) {
            return;
        }
        std::string why;
        auto opened = openFileStore(path_, why);
        if (!opened) {
            return; // said once already
        }
        for (const PrefEntry& e : memory_->list()) {
            if (opened->hasKey(e.key)) {
                continue;
            }
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, std::int32_t>) {
                        opened->setInt(e.key, v);
                    } else if constexpr (std::is_same_v<T, float>) {
                        opened->setFloat(e.key, v);
                    } else {
                        opened->setString(e.key, v);
                    }
                },
                e.value);
        }
        opened->commit();
        log::info("settings store " + path_.string() + " opened; saving again");
        opened_ = std::move(opened);
        memory_.reset();
    }

private:
    PrefsStore& store() { return opened_ ? *opened_ : *memory_; }

    std::filesystem::path path_;
    std::string why_;
    std::unique_ptr<PrefsStore> memory_;
    std::unique_ptr<PrefsStore> opened_;
};

PrefsStore*& installedStore() {
    static PrefsStore* store = nullptr;
    return store;
}

} // namespace

std::unique_ptr<PrefsStore> makeMemoryPrefs() {
    return std::make_unique<MemoryPrefs>();
}

std::filesystem::path corruptAsidePath(const std::filesystem::path& file, std::string_view stamp) {
    const std::string base = ".corrupt-" + std::string(stamp);
    for (int n = 1;; ++n) {
        std::filesystem::path candidate =
            withSuffix(file, n == 1 ? base : base + "-" + std::to_string(n));
        std::error_code ec;
        bool taken = std::filesystem::exists(candidate, ec);
        for (std::string_view companion : Companions) {
            taken = taken || std::filesystem::exists(withSuffix(candidate, companion), ec);
        }
        if (!taken) {
            return candidate;
        }
    }
}

std::unique_ptr<PrefsStore> openSqlitePrefs(const std::filesystem::path& file) {
    std::string why;
    if (auto store = openFileStore(file, why)) {
        return store;
    }
    return std::make_unique<WaitingPrefs>(file, why);
}

PrefsStore& prefs() {
    if (PrefsStore* store = installedStore()) {
        return *store;
    }
    static const std::unique_ptr<PrefsStore> fallback = makeMemoryPrefs();
    return *fallback;
}

void installPrefs(PrefsStore* store) {
    installedStore() = store;
}

} // namespace engine
