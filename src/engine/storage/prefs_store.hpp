#pragma once
// The player's stored prefs (prefs.db): a per-application key-value store of 32-bit
// integers, single-precision numbers and texts, addressed by case-sensitive keys.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

enum class PrefKind { Int, Float, String };

struct PrefEntry {
    std::string key;
    PrefKind kind;
    std::variant<std::int32_t, float, std::string> value;
};

class PrefsStore {
public:
    virtual ~PrefsStore() = default;

    // Reads return the fallback when the key is missing or holds another kind.
    virtual std::int32_t getInt(std::string_view key, std::int32_t fallback = 0) = 0;
    virtual float getFloat(std::string_view key, float fallback = 0.0f) = 0;
    virtual std::string getString(std::string_view key, std::string_view fallback = {}) = 0;

    // A write replaces whatever the key held, of any kind.
    virtual void setInt(std::string_view key, std::int32_t value) = 0;
    virtual void setFloat(std::string_view key, float value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;

    virtual bool hasKey(std::string_view key) = 0;
    virtual void deleteKey(std::string_view key) = 0;

    // Every entry, sorted by key.
    virtual std::vector<PrefEntry> list() = 0;

    // Makes every write so far permanent. The engine calls it at the end of every
    // frame; writes are visible to reads at once either way. Changes that another
    // program makes to a stored file show from the first read after a commit.
    virtual void commit() = 0;

    // Why writes are not reaching permanent storage, in words a player understands
    // ("the disk is full"); empty while everything works. Reads still see every write.
    virtual std::string problem() const { return {}; }

    // A store that could not open its file tries again; the engine calls this at every
    // scene load.
    virtual void reopen() {}
};

// A store held in memory only: the headless back-end for tests and tools.
std::unique_ptr<PrefsStore> makeMemoryPrefs();

// A store in an SQLite file. A file that is not a database, is corrupt or fails its
// integrity check is renamed aside (never deleted) with a log line, and a fresh store
// is created in its place. A file that merely cannot be opened now (no permission, a
// folder in its place, no file handles left) is left alone: the store runs in memory,
// says once what is wrong and where, and tries the file again at each reopen().
// Writes a commit could not save (a full disk) stay readable and are committed again
// at later commits.
std::unique_ptr<PrefsStore> openSqlitePrefs(const std::filesystem::path& file);

// Where openSqlitePrefs moves a damaged store file: "<file>.corrupt-<stamp>", with
// "-2", "-3", ... appended when that name or one of its "-wal"/"-shm" companions is
// taken. The stamp is the local time as YYYYmmdd-HHMMSS.
std::filesystem::path corruptAsidePath(const std::filesystem::path& file, std::string_view stamp);

// The store the game reads and writes. Falls back to a process-wide memory store
// until one is installed. The caller keeps ownership of an installed store.
PrefsStore& prefs();
void installPrefs(PrefsStore* store);

} // namespace engine
