#include "engine/storage/settings.hpp"

#include "engine/core/log.hpp"

#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <system_error>

namespace engine {
namespace {

const char* kindName(SettingKind kind) {
    switch (kind) {
    case SettingKind::Int:
        return "int";
    case SettingKind::Float:
        return "float";
    case SettingKind::String:
        return "string";
    }
    return "string";
}

std::optional<SettingKind> kindFromName(std::string_view name) {
    if (name == "int") {
        return SettingKind::Int;
    }
    if (name == "float") {
        return SettingKind::Float;
    }
    if (name == "string") {
        return SettingKind::String;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Memory

class MemorySettings final : public SettingsStore {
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

    std::vector<SettingEntry> list() override {
        std::vector<SettingEntry> out;
        out.reserve(values_.size());
        for (const auto& [key, value] : values_) {
            out.push_back({key, static_cast<SettingKind>(value.index()), value});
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

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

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
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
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
        reason = sqlite3_errmsg(db);
        return isDamageCode(rc) ? OpenProblem::Damaged : OpenProblem::Unavailable;
    }
    bool anyObject = false;
    bool hasPrefs = false;
    while ((rc = sqlite3_step(objects.get())) == SQLITE_ROW) {
        anyObject = true;
        hasPrefs = hasPrefs || columnText(objects.get(), 0) == "prefs";
    }
    if (rc != SQLITE_DONE) {
        reason = sqlite3_errmsg(db);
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
        reason = sqlite3_errmsg(db);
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
        result.reason = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        result.problem = existed ? OpenProblem::Damaged : OpenProblem::Unavailable;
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
        result.reason = sqlite3_errmsg(db);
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
        result.reason = sqlite3_errmsg(db);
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
class SqliteSettings final : public SettingsStore {
public:
    SqliteSettings(Db db, std::filesystem::path file)
        : db_(std::move(db)), file_(std::move(file)) {}

    ~SqliteSettings() override { commit(); }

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
        std::int32_t out = fallback;
        read(key, SettingKind::Int, [&](sqlite3_stmt* s) {
            if (auto v = intValue(s, 1)) {
                out = *v;
            }
        });
        return out;
    }

    float getFloat(std::string_view key, float fallback) override {
        float out = fallback;
        read(key, SettingKind::Float, [&](sqlite3_stmt* s) {
            if (auto v = floatValue(s, 1)) {
                out = *v;
            }
        });
        return out;
    }

    std::string getString(std::string_view key, std::string_view fallback) override {
        std::string out(fallback);
        read(key, SettingKind::String, [&](sqlite3_stmt* s) {
            if (sqlite3_column_type(s, 1) == SQLITE_TEXT) {
                out = std::string(columnText(s, 1));
            }
        });
        return out;
    }

    void setInt(std::string_view key, std::int32_t value) override {
        write(key, SettingKind::Int, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 3, value); });
    }
    void setFloat(std::string_view key, float value) override {
        // SQLite keeps NaN as NULL, which reads back as the fallback.
        write(key, SettingKind::Float,
              [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 3, static_cast<double>(value)); });
    }
    void setString(std::string_view key, std::string_view value) override {
        write(key, SettingKind::String, [&](sqlite3_stmt* s) { bindText(s, 3, value); });
    }

    bool hasKey(std::string_view key) override {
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
        sqlite3_stmt* s = delete_.get();
        StepScope scope{s};
        bindText(s, 1, key);
        stepWrite(s, "delete", key);
    }

    std::vector<SettingEntry> list() override {
        std::vector<SettingEntry> out;
        sqlite3_stmt* s = list_.get();
        StepScope scope{s};
        int rc = stepRead(s);
        for (; rc == SQLITE_ROW; rc = sqlite3_step(s)) {
            const auto kind = kindFromName(columnText(s, 1));
            if (!kind) {
                continue;
            }
            SettingEntry entry{std::string(columnText(s, 0)), *kind, {}};
            // A value that does not fit its kind lists as the kind's empty value, as
            // reads would see it.
            switch (*kind) {
            case SettingKind::Int:
                entry.value = intValue(s, 2).value_or(0);
                break;
            case SettingKind::Float:
                entry.value = floatValue(s, 2).value_or(0.0f);
                break;
            case SettingKind::String:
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
        return out;
    }

    void commit() override {
        if (sqlite3_get_autocommit(db_.get()) != 0) {
            return; // nothing read or written since the last commit
        }
        sqlite3_stmt* s = commit_.get();
        StepScope scope{s};
        if (sqlite3_step(s) != SQLITE_DONE) {
            // Still in the transaction (the file was busy for too long): the next
            // frame's commit tries again.
            report("commit", {});
            return;
        }
        wroteSinceCommit_ = false;
    }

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

    template <typename OnRow> void read(std::string_view key, SettingKind kind, OnRow onRow) {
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

    template <typename BindValue>
    void write(std::string_view key, SettingKind kind, BindValue bindValue) {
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
            commit();
            rc = begin() ? sqlite3_step(s) : SQLITE_ERROR;
        }
        if (rc != SQLITE_DONE) {
            report(what, key);
            return false;
        }
        wroteSinceCommit_ = true;
        failing_ = false;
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

    // One warning per run of failures, not one per access of every frame.
    void report(std::string_view what, std::string_view key) {
        if (failing_) {
            return;
        }
        failing_ = true;
        std::string line = "settings store " + file_.string() + ": cannot " + std::string(what);
        if (!key.empty()) {
            line += " '" + std::string(key) + "'";
        }
        line += ": ";
        line += sqlite3_errmsg(db_.get());
        log::warning(line);
    }

    Db db_;
    std::filesystem::path file_;
    // Declared after db_ so that they are finalized before it closes.
    Statement get_, put_, has_, delete_, list_, begin_, commit_;
    bool wroteSinceCommit_ = false;
    bool failing_ = false;
};

std::unique_ptr<SettingsStore> tryStore(const std::filesystem::path& file, OpenResult& result) {
    result = openDatabase(file);
    if (result.problem != OpenProblem::None) {
        return nullptr;
    }
    auto store = std::make_unique<SqliteSettings>(std::move(result.db), file);
    if (!store->prepareStatements()) {
        result.problem = OpenProblem::Unavailable;
        result.reason = "cannot prepare its statements";
        return nullptr;
    }
    return store;
}

std::unique_ptr<SettingsStore> memoryInstead(const std::filesystem::path& file,
                                             std::string_view why) {
    log::warning("settings store " + file.string() + " " + std::string(why) +
                 "; settings will not be kept after this run");
    return makeMemorySettings();
}

SettingsStore*& installedStore() {
    static SettingsStore* store = nullptr;
    return store;
}

} // namespace

std::unique_ptr<SettingsStore> makeMemorySettings() {
    return std::make_unique<MemorySettings>();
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

std::unique_ptr<SettingsStore> openSqliteSettings(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
    }

    OpenResult result;
    if (auto store = tryStore(file, result)) {
        return store;
    }
    if (result.problem == OpenProblem::Unavailable) {
        return memoryInstead(file, "cannot be opened (" + result.reason + ")");
    }

    // Damaged: keep it for inspection and start over.
    result.db.reset();
    std::string error;
    const std::filesystem::path aside = moveAside(file, error);
    if (aside.empty()) {
        return memoryInstead(file, "is damaged (" + result.reason +
                                       ") and could not be moved aside (" + error + ")");
    }
    log::warning("settings store " + file.string() + " is damaged (" + result.reason +
                 "); moved it to " + aside.string() + " and started a fresh one");

    if (auto store = tryStore(file, result)) {
        return store;
    }
    return memoryInstead(file, "cannot be created (" + result.reason + ")");
}

SettingsStore& settings() {
    if (SettingsStore* store = installedStore()) {
        return *store;
    }
    static const std::unique_ptr<SettingsStore> fallback = makeMemorySettings();
    return *fallback;
}

void installSettings(SettingsStore* store) {
    installedStore() = store;
}

} // namespace engine
