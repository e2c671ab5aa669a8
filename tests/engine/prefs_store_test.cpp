/*
 * Checks the key-value settings store through its public calls. StoreTest runs the same cases on a
 * memory store and on a SQLite store, each built by a Backend, while SqliteStoreTest opens files
 * in a temporary folder and inspects them through Shell, a separate connection, or as raw bytes. A
 * commit ends a frame: pending writes reach the file there, and edits made by other connections
 * show up after it. Where trouble is expected, the open is wrapped in a log capture, and the test
 * looks at the warnings, the files moved aside and problem(). The last two tests drive the
 * checkpoint worker directly on a raw SQLite connection.
 */
#include "engine/core/log.hpp"
#include "engine/storage/prefs_store.hpp"
#include "engine/storage/sqlite_checkpoint.hpp"
#include "full_disk_vfs.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::PrefKind;
using engine::PrefsStore;

// A fresh folder per test, removed afterwards.
struct TempDir {
    // The process id keeps parallel test runs apart and the serial keeps folders within one run
    // apart: in process 4321 the second folder ends in "4321-1".
    TempDir() {
        static std::atomic<int> serial{0};
        path = fs::temp_directory_path() /
               ("mazewing-settings-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        // A process that died earlier may have had the same id, so whatever it left under this
        // name is cleared first.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, so comparing with non-empty expected bytes also proves that the file exists.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed before the function returns and the store
// can open the file at once. Empty input still creates the file, or cuts an existing one to zero
// length.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A second connection to the store's file, as the sqlite3 shell would make.
class Shell {
public:
    explicit Shell(const fs::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        // Waits up to 1000 ms for a lock held by the store's connection instead of failing at once
        // with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 1000);
    }
    ~Shell() { sqlite3_close(db_); }

    // For statements that must succeed: a failure is reported with the SQL and SQLite's own
    // message, and the test goes on.
    void exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        // SQLite allocates the message, so it must be released with sqlite3_free, which accepts
        // the null left by a success.
        sqlite3_free(error);
    }

    // Returns the result code without checking it, for statements that the table is expected to
    // refuse.
    int tryExec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }

    // The first column of the first row as text; "<none>" for no row.
    std::string text(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        std::string out = "<none>";
        if (sqlite3_step(s) == SQLITE_ROW) {
            // The text belongs to the statement and dies with sqlite3_finalize, so it is copied
            // into the string first. Numbers come back converted, 10 as "10", and an SQL NULL
            // gives a null pointer, which becomes "<null>".
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            out = t ? t : "<null>";
        }
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// ---------------------------------------------------------------------------
// Behaviour both back-ends share.

struct Backend {
    // Becomes the last part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    // Builds a new store for one test; a back-end that needs a file puts it under dir.
    std::function<std::unique_ptr<PrefsStore>(const fs::path& dir)> make;
};

// GoogleTest finds this overload by argument type and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const Backend& c, std::ostream* os) {
    *os << c.name;
}

class StoreTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override { store_ = GetParam().make(dir_.path); }

    // Declared before store_ because members are destroyed in reverse order: the store must close
    // its file before the folder is deleted.
    TempDir dir_;
    std::unique_ptr<PrefsStore> store_;
};

// Without an explicit fallback a missing number reads as 0 and missing text as "". The hasKey
// check comes last to show that reading a key does not create it.
TEST_P(StoreTest, MissingKeysReadAsTheFallback) {
    EXPECT_EQ(store_->getInt("Coin", 5), 5);
    EXPECT_EQ(store_->getFloat("Speed", 2.5f), 2.5f);
    EXPECT_EQ(store_->getString("Name", "none"), "none");
    EXPECT_EQ(store_->getInt("Coin"), 0);
    EXPECT_EQ(store_->getString("Name"), "");
    EXPECT_FALSE(store_->hasKey("Coin"));
}

// The fallbacks passed here (7, 7.0f and "fallback") are not among the tested values, so a lost
// write cannot pass for a correct read.
TEST_P(StoreTest, ValuesReadBackExactly) {
    const float floats[] = {0.0f,
                            -0.0f,
                            1.5f,
                            -1e-30f,
                            3.4028235e38f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min()};
    for (std::int32_t v : {0, -1, 42, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max()}) {
        store_->setInt("i", v);
        EXPECT_EQ(store_->getInt("i", 7), v);
    }
    for (float v : floats) {
        store_->setFloat("f", v);
        const float back = store_->getFloat("f", 7.0f);
        EXPECT_EQ(back, v);
        // -0.0f compares equal to 0.0f, so the comparison above would miss a lost sign.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
    // The text with a zero byte catches a store that measures strings by their terminator, and the
    // one with quotes catches a store that pastes values into its SQL.
    const std::string texts[] = {"",
                                 "Default",
                                 "h\xc3\xa9llo",
                                 std::string("a\0b", 3),
                                 std::string(10000, 'x'),
                                 "'; DROP TABLE prefs; --"};
    for (const std::string& v : texts) {
        store_->setString("s", v);
        EXPECT_EQ(store_->getString("s", "fallback"), v);
    }
}

// An entry has one kind, set by its latest write, and reads never convert: the text "3" is not the
// int 3, and neither is the float 3.0f. Writing another kind to the same key replaces the entry.
TEST_P(StoreTest, ReadsOfAnotherKindGiveTheFallback) {
    store_->setInt("k", 3);
    EXPECT_EQ(store_->getFloat("k", 9.0f), 9.0f);
    EXPECT_EQ(store_->getString("k", "fb"), "fb");
    store_->setString("k", "3");
    EXPECT_EQ(store_->getInt("k", 9), 9);
    store_->setFloat("k", 3.0f);
    EXPECT_EQ(store_->getInt("k", 9), 9);
    EXPECT_EQ(store_->getFloat("k", 9.0f), 3.0f);
}

TEST_P(StoreTest, KeysAreCaseSensitive) {
    store_->setInt("coin", 1);
    store_->setInt("Coin", 2);
    EXPECT_EQ(store_->getInt("coin"), 1);
    EXPECT_EQ(store_->getInt("Coin"), 2);
    EXPECT_FALSE(store_->hasKey("COIN"));
}

// The key "ab" starts with "a", so a delete that matched by prefix would be caught. Deleting a key
// that was never written does nothing.
TEST_P(StoreTest, DeleteRemovesOnlyThatKey) {
    store_->setInt("a", 1);
    store_->setString("ab", "x");
    store_->deleteKey("a");
    store_->deleteKey("never-written");
    EXPECT_FALSE(store_->hasKey("a"));
    EXPECT_EQ(store_->getInt("a", -1), -1);
    EXPECT_TRUE(store_->hasKey("ab"));
}

// Keys are ordered by byte value and not alphabetically: "C" (67) comes before "a" (97), although
// it was written last.
TEST_P(StoreTest, ListIsSortedAndCarriesKinds) {
    store_->setString("b", "text");
    store_->setInt("a", 1);
    store_->setFloat("C", 0.5f);
    store_->setInt("a", 2); // overwrite: still one entry
    const auto entries = store_->list();
    // Stops the test on a wrong count, since the lines below index the entries directly.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "C");
    EXPECT_EQ(entries[0].kind, PrefKind::Float);
    EXPECT_EQ(std::get<float>(entries[0].value), 0.5f);
    EXPECT_EQ(entries[1].key, "a");
    EXPECT_EQ(entries[1].kind, PrefKind::Int);
    EXPECT_EQ(std::get<std::int32_t>(entries[1].value), 2);
    EXPECT_EQ(entries[2].key, "b");
    EXPECT_EQ(entries[2].kind, PrefKind::String);
    EXPECT_EQ(std::get<std::string>(entries[2].value), "text");
}

TEST_P(StoreTest, WritesAreVisibleBeforeAndAfterCommit) {
    store_->setInt("a", 1);
    EXPECT_EQ(store_->getInt("a"), 1);
    store_->commit();
    store_->commit(); // nothing pending: harmless
    EXPECT_EQ(store_->getInt("a"), 1);
    store_->setInt("a", 2);
    EXPECT_EQ(store_->getInt("a"), 2);
}

// Runs each StoreTest case once per back-end, under names such as
// Backends/StoreTest.KeysAreCaseSensitive/Sqlite. The memory back-end ignores the folder.
INSTANTIATE_TEST_SUITE_P(
    Backends, StoreTest,
    testing::Values(Backend{"Memory", [](const fs::path&) { return engine::makeMemoryPrefs(); }},
                    Backend{"Sqlite",
                            [](const fs::path& dir) {
                                return engine::openSqlitePrefs(dir / "prefs.db");
                            }}),
    [](const testing::TestParamInfo<Backend>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// ---------------------------------------------------------------------------
// The SQLite file.

class SqliteStoreTest : public testing::Test {
protected:
    // The database path that the tests below share. Nothing exists there until a test writes it or
    // opens a store on it.
    fs::path file() const { return dir_.path / "prefs.db"; }

    // Files in the folder other than the store and its companions.
    std::vector<fs::path> asideFiles() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir_.path)) {
            // Matches anywhere in the name, so the "-wal" and "-shm" companions moved along with a
            // database are counted too.
            if (e.path().filename().string().find(".corrupt-") != std::string::npos) {
                out.push_back(e.path());
            }
        }
        // Directory order is unspecified. After sorting, a moved database comes before its
        // companions, because its name is a prefix of theirs.
        std::sort(out.begin(), out.end());
        return out;
    }

    TempDir dir_;
};

TEST_F(SqliteStoreTest, ValuesPersistAcrossReopen) {
    {
        auto store = engine::openSqlitePrefs(file());
        store->setInt("Coin", 42);
        store->setFloat("Speed", 1.25f);
        store->setString("StoreBird", "Owl");
        store->commit();
        store->setInt("Level", 5); // left to the destructor's commit
    }
    auto store = engine::openSqlitePrefs(file());
    EXPECT_EQ(store->getInt("Coin"), 42);
    EXPECT_EQ(store->getFloat("Speed"), 1.25f);
    EXPECT_EQ(store->getString("StoreBird"), "Owl");
    EXPECT_EQ(store->getInt("Level"), 5);
}

// The delete comes after the commit and is left to the destructor, so it has to remove a row that
// is already in the file.
TEST_F(SqliteStoreTest, DeletionPersists) {
    {
        auto store = engine::openSqlitePrefs(file());
        store->setInt("a", 1);
        store->setInt("b", 2);
        store->commit();
        store->deleteKey("a");
    }
    auto store = engine::openSqlitePrefs(file());
    EXPECT_FALSE(store->hasKey("a"));
    EXPECT_TRUE(store->hasKey("b"));
}

// The second connection cannot see an open transaction, so it finds no row until the commit, even
// though the store itself already reads 10.
TEST_F(SqliteStoreTest, WritesReachTheFileOnlyAtCommit) {
    auto store = engine::openSqlitePrefs(file());
    Shell shell(file());
    store->setInt("Coin", 10);
    EXPECT_EQ(shell.text("SELECT value FROM prefs WHERE key = 'Coin'"), "<none>");
    store->commit();
    EXPECT_EQ(shell.text("SELECT value FROM prefs WHERE key = 'Coin'"), "10");
    EXPECT_EQ(shell.text("SELECT kind FROM prefs WHERE key = 'Coin'"), "int");
}

// The journal mode is recorded in the database file, so a connection that never set it reports it
// too.
TEST_F(SqliteStoreTest, FileUsesTheWriteAheadLog) {
    auto store = engine::openSqlitePrefs(file());
    Shell shell(file());
    EXPECT_EQ(shell.text("PRAGMA journal_mode"), "wal");
}

TEST_F(SqliteStoreTest, ShellEditsShowFromTheNextFrame) {
    auto store = engine::openSqlitePrefs(file());
    store->setInt("Coin", 10);
    store->commit();
    // This read starts the next frame's transaction and so fixes the snapshot that the store keeps
    // reading after the shell's edit.
    EXPECT_EQ(store->getInt("Coin"), 10);

    Shell shell(file());
    shell.exec("UPDATE prefs SET value = 7 WHERE key = 'Coin'");
    EXPECT_EQ(store->getInt("Coin"), 10); // this frame still reads its own snapshot
    store->commit();
    EXPECT_EQ(store->getInt("Coin"), 7);
}

// In write-ahead mode SQLite refuses to turn a read transaction into a write once another
// connection has committed. Here the store has read, the shell commits 7, and then the store
// writes; the write must still go through, without a warning and without undoing the shell's edit.
TEST_F(SqliteStoreTest, WriteAfterAnotherProgramsEditInTheSameFrameIsKept) {
    auto store = engine::openSqlitePrefs(file());
    store->setInt("Coin", 10);
    store->commit();
    EXPECT_EQ(store->getInt("Coin"), 10); // the frame's transaction starts with a read

    Shell shell(file());
    shell.exec("UPDATE prefs SET value = 7 WHERE key = 'Coin'");
    engine::log::startCapture();
    store->setInt("Hint", 1);
    const auto lines = engine::log::stopCapture();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(lines.empty()) << lines.front().text;
    EXPECT_EQ(store->getInt("Hint"), 1);
    store->commit();

    EXPECT_EQ(shell.text("SELECT value FROM prefs WHERE key = 'Hint'"), "1");
    EXPECT_EQ(shell.text("SELECT value FROM prefs WHERE key = 'Coin'"), "7");
}

// The shell changes only the value column, so the entry keeps its kind while the stored value no
// longer fits it. The fallback -1 differs from each value written to an int or float entry, which
// shows that nothing was converted or cut down.
TEST_F(SqliteStoreTest, MismatchedStoredTypesReadAsFallback) {
    auto store = engine::openSqlitePrefs(file());
    store->setInt("Coin", 10);
    store->setFloat("Speed", 1.5f);
    store->setString("Name", "Bob");
    store->commit();

    Shell shell(file());
    // Each edit is one shell command; the store sees it from the next frame.
    const auto edit = [&](const std::string& sql) {
        shell.exec(sql);
        store->commit();
    };
    edit("UPDATE prefs SET value = 'seven' WHERE key = 'Coin'");
    EXPECT_EQ(store->getInt("Coin", -1), -1);
    edit("UPDATE prefs SET value = 7.5 WHERE key = 'Coin'");
    EXPECT_EQ(store->getInt("Coin", -1), -1);
    // 4294967296 is 2^32; keeping only the low 32 bits would give 0, so reading -1 proves that the
    // range is checked.
    edit("UPDATE prefs SET value = 4294967296 WHERE key = 'Coin'"); // past 32 bits
    EXPECT_EQ(store->getInt("Coin", -1), -1);
    edit("UPDATE prefs SET value = NULL WHERE key = 'Coin'");
    EXPECT_EQ(store->getInt("Coin", -1), -1);
    // A fitting value is read again at once: the earlier mismatches did not remove the entry or
    // change its kind.
    edit("UPDATE prefs SET value = -3 WHERE key = 'Coin'");
    EXPECT_EQ(store->getInt("Coin", -1), -3);

    // A whole number is a number: the shell's "SET value = 2" works on a float entry.
    edit("UPDATE prefs SET value = 2 WHERE key = 'Speed'");
    EXPECT_EQ(store->getFloat("Speed", -1.0f), 2.0f);
    edit("UPDATE prefs SET value = 'fast' WHERE key = 'Speed'");
    EXPECT_EQ(store->getFloat("Speed", -1.0f), -1.0f);
    // 1e300 fits a double but is past the largest float, about 3.4e38, so the fallback is returned
    // and not infinity.
    edit("UPDATE prefs SET value = 1e300 WHERE key = 'Speed'");
    EXPECT_EQ(store->getFloat("Speed", -1.0f), -1.0f);

    edit("UPDATE prefs SET value = 5 WHERE key = 'Name'");
    EXPECT_EQ(store->getString("Name", "fb"), "fb");
    edit("UPDATE prefs SET value = x'426f62' WHERE key = 'Name'"); // a blob
    EXPECT_EQ(store->getString("Name", "fb"), "fb");
}

// The table itself enforces these rules, so a slip in the shell is refused when it is typed. The
// last check shows that the refused statements left the entry as it was.
TEST_F(SqliteStoreTest, KindColumnOnlyTakesTheThreeKinds) {
    auto store = engine::openSqlitePrefs(file());
    store->setInt("Coin", 1);
    store->commit();
    Shell shell(file());
    EXPECT_EQ(shell.tryExec("UPDATE prefs SET kind = 'bool' WHERE key = 'Coin'"),
              SQLITE_CONSTRAINT);
    EXPECT_EQ(shell.tryExec("INSERT INTO prefs(key, kind, value) VALUES(NULL, 'int', 1)"),
              SQLITE_CONSTRAINT);
    EXPECT_EQ(store->getInt("Coin"), 1);
}

TEST_F(SqliteStoreTest, GarbageFileIsMovedAsideAndAFreshStoreStarts) {
    const std::string garbage =
        "this is not a database, just some bytes \x01\x02\x03 " + std::string(5000, '\xAB');
    writeBytes(file(), garbage);
    // The operator += changes the temporary copy of the path, giving "prefs.db-wal". A log left
    // beside the new database would not belong to it, so it has to move away with the old file.
    writeBytes(fs::path(file()) += "-wal", "stale log");

    engine::log::startCapture();
    auto store = engine::openSqlitePrefs(file());
    const auto lines = engine::log::stopCapture();

    // The file, its log and (made by SQLite while looking) its shared-memory index.
    const auto aside = asideFiles();
    ASSERT_GE(aside.size(), 2u);
    // The shortest name sorts first, so this is the database itself and the companions follow it.
    const fs::path moved = aside[0];
    EXPECT_EQ(readBytes(moved), garbage);
    EXPECT_EQ(readBytes(fs::path(moved) += "-wal"), "stale log");

    // One warning covers the whole event and must name both the original path and the new one, so
    // that a player can find the old file.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::log::Level::Warning);
    EXPECT_NE(lines[0].text.find(file().string()), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find(moved.string()), std::string::npos) << lines[0].text;

    store->setInt("Coin", 3);
    store->commit();
    EXPECT_EQ(store->getInt("Coin"), 3);
    Shell shell(file());
    EXPECT_EQ(shell.text("SELECT value FROM prefs WHERE key = 'Coin'"), "3");
}

// The file is a valid database whose prefs table has other columns. It is kept aside with its rows
// intact, and the new store starts empty instead of trying to convert them.
TEST_F(SqliteStoreTest, DatabaseOfAnotherShapeIsMovedAside) {
    {
        // The shell is closed at the end of this block, before the store opens the file and moves
        // it.
        Shell shell(file());
        shell.exec("CREATE TABLE prefs(name TEXT, data BLOB)");
        shell.exec("INSERT INTO prefs VALUES('Coin', 5)");
    }
    engine::log::startCapture();
    auto store = engine::openSqlitePrefs(file());
    engine::log::stopCapture();
    ASSERT_EQ(asideFiles().size(), 1u);
    EXPECT_EQ(store->getInt("Coin", -1), -1);
    store->setInt("Coin", 1);
    EXPECT_EQ(store->getInt("Coin"), 1);

    Shell kept(asideFiles()[0]);
    EXPECT_EQ(kept.text("SELECT data FROM prefs WHERE name = 'Coin'"), "5");
}

TEST_F(SqliteStoreTest, DatabaseWithDamagedPagesIsMovedAside) {
    {
        auto store = engine::openSqlitePrefs(file());
        // 2000 values of 100 bytes take at least 200,000 bytes, so the table spreads far beyond
        // the pages overwritten below.
        for (int i = 0; i < 2000; ++i) {
            store->setString("key" + std::to_string(i), std::string(100, 'v'));
        }
    }
    {
        // Fold the log into the file so that the damage below hits real pages.
        Shell shell(file());
        shell.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        // Leaving write-ahead mode removes the log, so later exactly one file is moved aside, with
        // no companions.
        shell.exec("PRAGMA journal_mode = DELETE");
    }
    std::string bytes = readBytes(file());
    ASSERT_GT(bytes.size(), 8192u);
    // Scribble over the second and third pages (b-tree pages of the table).
    for (std::size_t i = 4096; i < 3 * 4096; ++i) {
        bytes[i] = static_cast<char>(0xFF);
    }
    writeBytes(file(), bytes);

    engine::log::startCapture();
    auto store = engine::openSqlitePrefs(file());
    const auto lines = engine::log::stopCapture();
    ASSERT_EQ(asideFiles().size(), 1u);
    EXPECT_EQ(readBytes(asideFiles()[0]), bytes);
    EXPECT_FALSE(store->hasKey("key1"));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().text.find("damaged"), std::string::npos) << lines.back().text;
}

// SQLite treats a zero-length file as a new, empty database, so there is nothing to move aside and
// nothing to warn about.
TEST_F(SqliteStoreTest, EmptyFileIsAFreshStoreNotDamage) {
    writeBytes(file(), "");
    engine::log::startCapture();
    auto store = engine::openSqlitePrefs(file());
    const auto lines = engine::log::stopCapture();
    EXPECT_TRUE(asideFiles().empty());
    EXPECT_TRUE(lines.empty());
    store->setInt("a", 1);
    EXPECT_EQ(store->getInt("a"), 1);
}

TEST_F(SqliteStoreTest, MissingFolderIsCreated) {
    const fs::path nested = dir_.path / "a" / "b" / "prefs.db";
    {
        auto store = engine::openSqlitePrefs(nested);
        store->setInt("x", 9);
    }
    EXPECT_TRUE(fs::exists(nested));
    // The block above has closed the first store, so this value comes from the file.
    EXPECT_EQ(engine::openSqlitePrefs(nested)->getInt("x"), 9);
}

TEST_F(SqliteStoreTest, UnusablePlaceFallsBackToMemoryWithAWarning) {
    // A regular file where the folder should be: nothing can be created under it.
    writeBytes(dir_.path / "blocker", "x");
    engine::log::startCapture();
    auto store = engine::openSqlitePrefs(dir_.path / "blocker" / "prefs.db");
    const auto lines = engine::log::stopCapture();
    // The caller gets a working store even here, so the game needs no null check; its values
    // simply last only as long as the run.
    ASSERT_NE(store, nullptr);
    store->setInt("a", 4);
    EXPECT_EQ(store->getInt("a"), 4);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::log::Level::Warning);
    EXPECT_EQ(readBytes(dir_.path / "blocker"), "x");
}

// A fixed stamp keeps the clock out of the test. The function only picks a name and does not
// create the file, so the name counts as taken once something is written there.
TEST_F(SqliteStoreTest, AsideNameCountsUpWhenTaken) {
    const std::string stamp = "20240102-030405";
    const fs::path first = engine::corruptAsidePath(file(), stamp);
    EXPECT_EQ(first.filename(), "prefs.db.corrupt-20240102-030405");
    writeBytes(first, "old");
    const fs::path second = engine::corruptAsidePath(file(), stamp);
    EXPECT_EQ(second.filename(), "prefs.db.corrupt-20240102-030405-2");
    // A leftover companion also takes the name.
    writeBytes(fs::path(second) += "-wal", "old log");
    EXPECT_EQ(engine::corruptAsidePath(file(), stamp).filename(),
              "prefs.db.corrupt-20240102-030405-3");
}

TEST_F(SqliteStoreTest, SecondDamagedFileInTheSameSecondGetsItsOwnName) {
    for (int n = 0; n < 2; ++n) {
        writeBytes(file(), "garbage number " + std::to_string(n) + std::string(200, '#'));
        engine::log::startCapture();
        // The returned store is a temporary and closes at the end of this statement, so the next
        // pass can overwrite the fresh database with new garbage.
        engine::openSqlitePrefs(file());
        engine::log::stopCapture();
    }
    // Whether or not the clock ticked over between the two, neither file was lost.
    const auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 2u);
    // The first 16 bytes end with the digit that tells the two files apart. A set is compared
    // because the order of the names does not matter.
    std::set<std::string> contents{readBytes(aside[0]).substr(0, 16),
                                   readBytes(aside[1]).substr(0, 16)};
    EXPECT_EQ(contents, (std::set<std::string>{"garbage number 0", "garbage number 1"}));
}

// ---------------------------------------------------------------------------
// The store the game uses.

TEST(InstalledPrefs, InstalledStoreIsUsedUntilRemoved) {
    auto mine = engine::makeMemoryPrefs();
    engine::installPrefs(mine.get());
    engine::prefs().setInt("installed", 1);
    EXPECT_EQ(mine->getInt("installed"), 1);
    // installPrefs was given a plain pointer while `mine` keeps ownership, so the store is
    // uninstalled before it is destroyed. From then on prefs() gives a different store without the
    // key.
    engine::installPrefs(nullptr);
    EXPECT_NE(&engine::prefs(), mine.get());
    EXPECT_FALSE(engine::prefs().hasKey("installed"));
}

// ---------------------------------------------------------------------------
// A file that cannot be opened is not a damaged file

int warnings(const std::vector<engine::log::Captured>& lines) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const auto& l) {
        return l.level == engine::log::Level::Warning;
    }));
}

TEST_F(SqliteStoreTest, AFolderInTheFilesPlaceIsLeftAloneAndTheFileIsTriedAgainLater) {
    fs::create_directories(file());
    writeBytes(file() / "keep.txt", "mine");

    engine::log::startCapture();
    auto store = engine::openSqlitePrefs(file());
    store->setInt("Coin", 30);
    store->commit();
    store->reopen(); // still a folder
    store->commit();
    const auto lines = engine::log::stopCapture();

    EXPECT_TRUE(asideFiles().empty());
    EXPECT_EQ(readBytes(file() / "keep.txt"), "mine");
    // The open and the reopen both fail for the same reason, yet the log gets one warning, while
    // problem() keeps reporting the state.
    ASSERT_EQ(warnings(lines), 1);
    EXPECT_NE(lines[0].text.find(file().string()), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find("is a folder"), std::string::npos) << lines[0].text;
    EXPECT_NE(store->problem().find("cannot be opened"), std::string::npos) << store->problem();
    EXPECT_EQ(store->getInt("Coin"), 30); // the run goes on in memory

    // Once the way is clear, the store moves to the file and keeps what the run wrote.
    fs::remove_all(file());
    store->reopen();
    EXPECT_EQ(store->problem(), "");
    EXPECT_EQ(store->getInt("Coin"), 30);
    store->setInt("Hint", 2);
    store->commit();
    // Closes the store first, so that the values below can come only from the file.
    store.reset();
    auto again = engine::openSqlitePrefs(file());
    EXPECT_EQ(again->getInt("Coin"), 30);
    EXPECT_EQ(again->getInt("Hint"), 2);
}

TEST_F(SqliteStoreTest, AHealthyFileThatCannotBeOpenedForWantOfFileHandlesKeepsItsValues) {
    {
        auto store = engine::openSqlitePrefs(file());
        store->setInt("Coin", 500);
        store->commit();
    }
    // Read after the store has closed, which makes this the settled content; comparing it later
    // shows that the failed open did not touch the file.
    const std::string before = readBytes(file());

    // No file handle left for this process, as after a leak elsewhere.
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    int highest = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(e.path().filename().string()));
    }
    rlimit tight = limits;
    // The limit is one more than the highest usable number: with 7 as the highest open descriptor
    // it becomes 8, which leaves only gaps below 7 and numbers freed since.
    tight.rlim_cur = static_cast<rlim_t>(highest + 1);
    engine::log::startCapture();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> filler; // the free numbers below the limit, taken
    // Each open takes the lowest free number, so the loop ends with -1 once the gaps are filled
    // and the store cannot get a handle.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) {
        filler.push_back(fd);
    }
    auto store = engine::openSqlitePrefs(file());
    // Goes to memory only. The value differs from the saved 500, so the last check can tell which
    // of the two won.
    store->setInt("Coin", 510);
    store->commit();
    // Handles are given back before the checks, because listing the folder and reading the file
    // each need one.
    for (int fd : filler) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &limits);
    const auto lines = engine::log::stopCapture();

    EXPECT_TRUE(asideFiles().empty());
    EXPECT_EQ(readBytes(file()), before);
    ASSERT_EQ(warnings(lines), 1);
    EXPECT_NE(lines[0].text.find(file().string()), std::string::npos) << lines[0].text;

    // At the next scene load the file opens; its saved progress wins over the run's.
    store->reopen();
    EXPECT_EQ(store->problem(), "");
    EXPECT_EQ(store->getInt("Coin"), 500);
}

// ---------------------------------------------------------------------------
// A full disk

TEST_F(SqliteStoreTest, OnAFullDiskReadsSeeTheLatestValuesAndNothingIsLostOnceThereIsRoom) {
    // Declared before the stores, so it is destroyed after them and stays in place for each of
    // their writes.
    test_vfs::FullDisk disk;
    auto store = engine::openSqlitePrefs(file());
    store->setInt("Coin", 10);
    store->setString("StoreBird", "Owl");
    store->setInt("Gone", 1);
    store->commit();
    // The starting values must be safely on disk before it fills up; otherwise the later reads
    // would not mix saved values with unsaved ones.
    ASSERT_EQ(store->problem(), "");

    disk.setFull(true);
    engine::log::startCapture();
    // Many frames of play: coins, a key never stored before, a deletion.
    for (int frame = 0; frame < 200; ++frame) {
        store->setInt("Coin", 10 + frame);
        store->setFloat("Volume", 0.5f);
        // These two changes are made once, early on, and must outlast the 196 commits that follow
        // without being repeated.
        if (frame == 3) {
            store->setString("Items1", "Robot");
            store->deleteKey("Gone");
        }
        store->commit();
        // Checked after each commit: a failed save must not bring back the older value from the
        // file.
        ASSERT_EQ(store->getInt("Coin"), 10 + frame);
    }
    const auto lines = engine::log::stopCapture();
    // Proves that the disk really refused writes, so the checks below do not pass merely because
    // everything was saved.
    EXPECT_GT(disk.failedWrites(), 0);
    EXPECT_EQ(store->getString("Items1"), "Robot");
    EXPECT_EQ(store->getString("StoreBird"), "Owl");
    EXPECT_FLOAT_EQ(store->getFloat("Volume"), 0.5f);
    EXPECT_FALSE(store->hasKey("Gone"));
    EXPECT_TRUE(store->hasKey("Items1"));
    const auto listed = store->list();
    // Counts both keys together: the unsaved Items1 must be listed once, and the deleted Gone,
    // still in the file, must not appear.
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const auto& e) { return e.key == "Items1" || e.key == "Gone"; }),
              1);
    EXPECT_EQ(store->problem(), "the disk is full");
    // 200 frames on a full disk give a single warning, not one per commit.
    ASSERT_EQ(warnings(lines), 1);
    EXPECT_NE(lines[0].text.find("the disk is full"), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find(file().string()), std::string::npos) << lines[0].text;

    // Space comes back: a later commit saves everything.
    disk.setFull(false);
    // The store need not retry at the very next commit, so up to 100 are allowed before problem()
    // has to be empty.
    for (int frame = 0; frame < 100 && !store->problem().empty(); ++frame) {
        store->commit();
    }
    EXPECT_EQ(store->problem(), "");
    store.reset();
    auto again = engine::openSqlitePrefs(file());
    // The last frame was number 199, so the saved value is 10 + 199 = 209.
    EXPECT_EQ(again->getInt("Coin"), 209);
    EXPECT_EQ(again->getString("Items1"), "Robot");
    EXPECT_EQ(again->getString("StoreBird"), "Owl");
    EXPECT_FLOAT_EQ(again->getFloat("Volume"), 0.5f);
    EXPECT_FALSE(again->hasKey("Gone"));
}

} // namespace

// ---------------------------------------------------------------------------
// Checkpoints of the write-ahead log, on a worker instead of inside a commit.

TEST(BackgroundCheckpointTest, AFullLogIsCopiedIntoTheFileByTheWorker) {
    TempDir dir;
    const fs::path file = dir.path / "log.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE t(v BLOB)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    constexpr int Pages = 20;
    {
        // The worker lives only inside this block, so it is gone before the connection is queried
        // for the last time and closed.
        engine::sqlite::BackgroundCheckpoint checkpoint(db, file, Pages);
        // Each commit adds a page or more to the log.
        for (int i = 0; i < 3 * Pages; ++i) {
            ASSERT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES(randomblob(3000))", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
        }
        // The copying happens on another thread, so the count and the file size are settled only
        // after this wait.
        checkpoint.waitIdle();
        EXPECT_GE(checkpoint.done(), 1u);
        // The worker's checkpoint copied at least the pages that asked for it.
        EXPECT_GE(fs::file_size(file), static_cast<std::uintmax_t>(Pages) * 4096u);
    }
    // Every row is there, in the file or its log.
    sqlite3_stmt* s = nullptr;
    // Reading through the connection combines the file with its log, so the count of 60 holds
    // however many pages the worker has copied.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 3 * Pages);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(BackgroundCheckpointTest, CommitsBelowTheLimitLeaveTheFileAlone) {
    TempDir dir;
    const fs::path file = dir.path / "log.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE t(v BLOB)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // SQLite's own automatic checkpoint, set low: the worker's hook replaces it.
    sqlite3_wal_autocheckpoint(db, 10);
    {
        engine::sqlite::BackgroundCheckpoint checkpoint(db, file, 1000);
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES(randomblob(3000))", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
        }
        checkpoint.waitIdle();
        EXPECT_EQ(checkpoint.done(), 0u);
        // Neither the commits nor SQLite's own automatic checkpoint wrote the file.
        EXPECT_LT(fs::file_size(file), 10u * 4096u);
    }
    sqlite3_close(db);
}
