/*
 * Checks that a stored preference is accepted only when its MD5 digest matches. Tests write
 * through SecurePrefs, inspect or alter the resulting value, digest and key index through the raw
 * store, then read through SecurePrefs again, where a mismatch must give the caller's fallback.
 * One fixture keeps the entries in memory, the other in an SQLite file that can be closed and
 * reopened. Both must install their store before SecurePrefs is used and uninstall it before it is
 * destroyed. The last group checks which digest secrets are taken from settings files and how many
 * warnings are logged.
 */
#include "game/state/secure_prefs.hpp"

#include "engine/core/config.hpp"
#include "engine/core/log.hpp"
#include "engine/core/md5.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/random.hpp"
#include "engine/storage/prefs_store.hpp"
#include "game/state/keys.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::PrefKind;
using game::SecurePrefs;
namespace keys = game::keys;

// The digest secrets as they were fixed for the first release. Changing them would
// turn every player's stored values into defaults, so they are spelled out here
// rather than taken from the code under test.
constexpr const char* PrivateKey = "mZ9aU4vFo3YiV0xTdL8u";
// The order matters: the "_used_key" entry stores a position in this list, so swapping two items
// would make digests already stored fail.
constexpr const char* KeyList[4] = {"47", "18", "93", "62"};

// Joins kind tag, private key, list key and value text with underscores and hashes the result. For
// the int 42 and index 2 the text is "int_", the private key, "_", KeyList[2] and "_42". The
// caller must pass an index from 0 to 3, as none is checked here.
std::string expectedDigest(std::string_view tag, int index, std::string_view valueText) {
    return engine::md5Hex(std::string(tag) + "_" + PrivateKey + "_" + KeyList[index] + "_" +
                          std::string(valueText));
}

// Owns a directory for the length of a scope: made empty on construction, removed with its
// contents on destruction.
struct TempDir {
    TempDir() {
        // The counter separates directories within one process and the process id separates test
        // processes running side by side.
        static std::atomic<int> serial{0};
        path = fs::temp_directory_path() /
               ("mazewing-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        // A process id can come round again, so remains of an earlier run under the same name are
        // cleared first.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

class SecurePrefsTest : public testing::Test {
protected:
    void SetUp() override {
        engine::installPrefs(store_.get());
        // A fixed seed makes draws from the engine's generator repeat from run to run, so a
        // failure can be reproduced.
        engine::random().seed(20240601);
    }
    // Runs before the fixture's members are destroyed, so the installed pointer is cleared while
    // the store still exists.
    void TearDown() override { engine::installPrefs(nullptr); }

    engine::PrefsStore& store() { return *store_; }

    // The store's entries but the one naming the keys that wrote it.
    std::vector<engine::PrefEntry> keyEntries() {
        // Without this filter the entry counts in the tests would include the writer entry, giving
        // four instead of three after a single write.
        auto entries = store_->list();
        std::erase_if(entries, [](const auto& e) { return e.key == SecurePrefs::WriterEntry; });
        return entries;
    }

    // GoogleTest builds a new fixture object for each test, so every test here starts with an
    // empty store.
    std::unique_ptr<engine::PrefsStore> store_ = engine::makeMemoryPrefs();
};

TEST_F(SecurePrefsTest, FreshInstallReadsEveryDefault) {
    // Only integer keys whose default is not zero are listed; a name not found here is expected to
    // default to 0.
    const std::map<std::string, std::int32_t> nonZero = {
        {"Level", 3}, {"CurrentLevel", 1}, {"Quality", 2}, {"MusicState", 1}, {"SoundState", 1}};
    std::set<std::string> names;
    for (const keys::Key& key : keys::all) {
        // A set keeps each name once, so two keys sharing a name could not both count towards the
        // 22 below.
        names.insert(key.name);
        if (key.kind == keys::Kind::Int) {
            const auto it = nonZero.find(key.name);
            const std::int32_t expected = it == nonZero.end() ? 0 : it->second;
            EXPECT_EQ(key.intDefault, expected) << key.name;
            EXPECT_EQ(SecurePrefs::GetInt(key.name, key.intDefault), expected) << key.name;
        } else {
            EXPECT_STREQ(key.textDefault, "") << key.name;
            EXPECT_EQ(SecurePrefs::GetString(key.name, key.textDefault), "") << key.name;
        }
    }
    EXPECT_EQ(names.size(), 22u);
    EXPECT_EQ(SecurePrefs::GetString(SecurePrefs::ItemsKey(0), keys::ItemsDefault), "");
    EXPECT_TRUE(store().list().empty()) << "reads must not write";
}

// One write and the three entries it leaves, checked against a digest computed here.
struct WriteCase {
    const char* name;
    std::function<void(const std::string& key)> write;
    PrefKind kind;
    std::string_view tag;
    // The value as it is spelled in the digest, which for floats is not the stored number: 1.5 is
    // hashed as "1500".
    std::string valueText;
    // Reads with a fallback different from the written value, so a rejected entry cannot pass for
    // a good one.
    std::function<bool(const std::string& key)> readsBack;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case name instead of
// the bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class SecurePrefsWriteTest : public SecurePrefsTest,
                             public testing::WithParamInterface<WriteCase> {};

TEST_P(SecurePrefsWriteTest, LeavesValueDigestAndIndex) {
    const WriteCase& c = GetParam();
    const std::string key = "K";
    c.write(key);

    const auto entries = keyEntries();
    // Fatal on a mismatch, because the lines below index the three entries directly.
    ASSERT_EQ(entries.size(), 3u);
    // Sorted: K, K_encryption_check, K_used_key.
    EXPECT_EQ(entries[0].key, "K");
    EXPECT_EQ(entries[0].kind, c.kind);
    EXPECT_EQ(entries[1].key, "K_encryption_check");
    EXPECT_EQ(entries[1].kind, PrefKind::String);
    EXPECT_EQ(entries[2].key, "K_used_key");
    // Also fatal, since std::get throws if the entry holds another type.
    ASSERT_EQ(entries[2].kind, PrefKind::Int);

    const std::int32_t index = std::get<std::int32_t>(entries[2].value);
    // The range must hold before the index is used to pick from KeyList in expectedDigest.
    ASSERT_GE(index, 0);
    ASSERT_LE(index, 3);
    EXPECT_EQ(std::get<std::string>(entries[1].value), expectedDigest(c.tag, index, c.valueText));
    EXPECT_TRUE(c.readsBack(key));
}

// The float cases pin down the digest text. -0.0005 times 1000 is -0.5, and floor gives -1 where
// truncation would give 0. 12345.678 becomes 12345678, which is written in exponent form. The
// value itself is stored unscaled, so it must read back exactly.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SecurePrefsWriteTest,
    testing::Values(
        WriteCase{"Int", [](const std::string& k) { SecurePrefs::SetInt(k, 42); }, PrefKind::Int,
                  "int", "42",
                  [](const std::string& k) { return SecurePrefs::GetInt(k, -1) == 42; }},
        WriteCase{"NegativeInt", [](const std::string& k) { SecurePrefs::SetInt(k, -7); },
                  PrefKind::Int, "int", "-7",
                  [](const std::string& k) { return SecurePrefs::GetInt(k, 0) == -7; }},
        WriteCase{"Text", [](const std::string& k) { SecurePrefs::SetString(k, "Default"); },
                  PrefKind::String, "string", "Default",
                  [](const std::string& k) { return SecurePrefs::GetString(k, "x") == "Default"; }},
        WriteCase{"EmptyText", [](const std::string& k) { SecurePrefs::SetString(k, ""); },
                  PrefKind::String, "string", "",
                  [](const std::string& k) { return SecurePrefs::GetString(k, "x").empty(); }},
        // Numbers go in as floor(value * 1000) in the game's float text.
        WriteCase{"Float", [](const std::string& k) { SecurePrefs::SetFloat(k, 1.5f); },
                  PrefKind::Float, "float", "1500",
                  [](const std::string& k) { return SecurePrefs::GetFloat(k, 0.0f) == 1.5f; }},
        WriteCase{"SmallNegativeFloat",
                  [](const std::string& k) { SecurePrefs::SetFloat(k, -0.0005f); }, PrefKind::Float,
                  "float", "-1",
                  [](const std::string& k) { return SecurePrefs::GetFloat(k, 0.0f) == -0.0005f; }},
        WriteCase{
            "LargeFloat", [](const std::string& k) { SecurePrefs::SetFloat(k, 12345.678f); },
            PrefKind::Float, "float", "1.2345678E+07",
            [](const std::string& k) { return SecurePrefs::GetFloat(k, 0.0f) == 12345.678f; }}),
    [](const testing::TestParamInfo<WriteCase>& caseInfo) {
        // Becomes the suffix of the test's name, so case names must be unique and made of letters,
        // digits or underscores.
        return std::string(caseInfo.param.name);
    });

TEST_F(SecurePrefsTest, IndexIsDrawnAnewAtEachWriteAndEveryOneIsValid) {
    std::set<std::string> digests;
    std::array<int, 4> seen{};
    for (int n = 0; n < 400; ++n) {
        SecurePrefs::SetInt("Coin", 42);
        // The fallback -1 lies outside the valid range, so a missing index entry fails the next
        // check.
        const std::int32_t index = store().getInt("Coin_used_key", -1);
        ASSERT_GE(index, 0);
        ASSERT_LE(index, 3);
        ++seen[static_cast<std::size_t>(index)];
        digests.insert(store().getString("Coin_encryption_check"));
        ASSERT_EQ(SecurePrefs::GetInt("Coin", -1), 42);
    }
    // The value stays 42 throughout, so the digests can differ only by list key: four distinct
    // ones mean all four keys were used.
    EXPECT_EQ(digests.size(), 4u);
    for (int count : seen) {
        // With 400 even draws the standard deviation of a count is about 8.7, so 60 lies more than
        // four deviations below the mean.
        EXPECT_GT(count, 60); // 100 expected each
    }
}

TEST_F(SecurePrefsTest, EditedIntReadsAsDefaultUntilWrittenAgain) {
    SecurePrefs::SetInt(keys::Coin, 42);
    // Writing through the raw store changes the value but leaves the digest made for 42.
    store().setInt(keys::Coin, 9999);
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, keys::CoinDefault), 0);
    // A second fallback shows that the caller's own default comes back, not a fixed zero.
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, 5), 5);
    SecurePrefs::SetInt(keys::Coin, 9999);
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, 5), 9999);
}

TEST_F(SecurePrefsTest, EditedTextAndNumberReadAsDefault) {
    SecurePrefs::SetString(keys::StoreBird, "Default");
    store().setString(keys::StoreBird, "GoldenEagle");
    EXPECT_EQ(SecurePrefs::GetString(keys::StoreBird, "fb"), "fb");

    SecurePrefs::SetFloat("Volume", 1.5f);
    // The digest still covers "1500", while the edited number would be hashed as "1600".
    store().setFloat("Volume", 1.6f);
    EXPECT_EQ(SecurePrefs::GetFloat("Volume", -1.0f), -1.0f);
}

TEST_F(SecurePrefsTest, DeletingOnlyTheDigestMakesTheValueReadAsDefault) {
    SecurePrefs::SetInt(keys::Level, 12);
    store().deleteKey("Level_encryption_check");
    // The value entry is still there, so presence and validity give different answers for the same
    // key.
    EXPECT_TRUE(SecurePrefs::HasKey(keys::Level));
    EXPECT_EQ(SecurePrefs::GetInt(keys::Level, keys::LevelDefault), 3);
}

TEST_F(SecurePrefsTest, StoredZeroIsAValidValue) {
    SecurePrefs::SetInt(keys::Coin, 0);
    // The fallback differs from zero, so a result of 0 proves that the stored value was accepted
    // and not taken for a missing one.
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, 5), 0);
    SecurePrefs::SetString(keys::StoreCharacter, "");
    EXPECT_EQ(SecurePrefs::GetString(keys::StoreCharacter, "Default"), "");
}

TEST_F(SecurePrefsTest, ItemsKeysCarryThePlainDecimalIndex) {
    const std::pair<int, const char*> cases[] = {
        {0, "Items0"}, {1, "Items1"}, {9, "Items9"}, {10, "Items10"}, {123, "Items123"}};
    for (const auto& [index, name] : cases) {
        EXPECT_EQ(SecurePrefs::ItemsKey(index), name);
    }
    SecurePrefs::SetString(SecurePrefs::ItemsKey(9), "Owl");
    SecurePrefs::SetString(SecurePrefs::ItemsKey(10), "Fox");
    EXPECT_EQ(SecurePrefs::GetString("Items9"), "Owl");
    EXPECT_EQ(SecurePrefs::GetString("Items10"), "Fox");
    // Neither a padded number nor a separator may appear in the name, or items already stored
    // would no longer be found.
    EXPECT_FALSE(SecurePrefs::HasKey("Items010"));
    EXPECT_FALSE(SecurePrefs::HasKey("Items_10"));
}

TEST_F(SecurePrefsTest, IndexOutsideTheKeyListFailsTheCheck) {
    // Covers one past the end, one below the start and a value far outside. The digest is
    // untouched, so the index alone must cause the fallback.
    for (std::int32_t index : {4, -1, 1000}) {
        SecurePrefs::SetInt(keys::Hint, 6);
        store().setInt("Hint_used_key", index);
        EXPECT_EQ(SecurePrefs::GetInt(keys::Hint, -1), -1) << index;
    }
}

TEST_F(SecurePrefsTest, MissingIndexMeansTheFirstKey) {
    // Raw writes are used here so that no index entry exists.
    store().setInt(keys::Hint, 6);
    store().setString("Hint_encryption_check", expectedDigest("int", 0, "6"));
    EXPECT_EQ(SecurePrefs::GetInt(keys::Hint, -1), 6);

    // A digest made with the third key fails while the index is absent, because the first key is
    // tried; storing index 2 makes the same digest match.
    store().setString("Hint_encryption_check", expectedDigest("int", 2, "6"));
    EXPECT_EQ(SecurePrefs::GetInt(keys::Hint, -1), -1);
    store().setInt("Hint_used_key", 2);
    EXPECT_EQ(SecurePrefs::GetInt(keys::Hint, -1), 6);
}

TEST_F(SecurePrefsTest, ChangedIndexOrDigestCaseFailsTheCheck) {
    SecurePrefs::SetInt(keys::Coin, 42);
    const std::int32_t index = store().getInt("Coin_used_key");
    // The modulo keeps the wrong index inside the list, for example 3 becomes 0, so the failure
    // comes from the digest and not from the range.
    store().setInt("Coin_used_key", (index + 1) % 4);
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, -1), -1);

    // The right index is put back first, so the letter case of the digest is the only difference
    // left.
    store().setInt("Coin_used_key", index);
    std::string digest = store().getString("Coin_encryption_check");
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    store().setString("Coin_encryption_check", digest);
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, -1), -1);
}

// The same digits under another kind must not be accepted: the kind tag is part of the hashed
// text, so "42" as text and 42 as an int have different digests.
TEST_F(SecurePrefsTest, ReadsUnderAnotherKindGiveTheDefault) {
    SecurePrefs::SetString("Coin", "42");
    EXPECT_EQ(SecurePrefs::GetInt("Coin", 5), 5);
    SecurePrefs::SetInt("Name", 42);
    EXPECT_EQ(SecurePrefs::GetString("Name", "d"), "d");
    EXPECT_EQ(SecurePrefs::GetFloat("Name", -1.0f), -1.0f);
    SecurePrefs::SetFloat("Ratio", 42.0f);
    EXPECT_EQ(SecurePrefs::GetInt("Ratio", -1), -1);
}

TEST_F(SecurePrefsTest, FailedReadsLeaveTheEntriesAlone) {
    SecurePrefs::SetInt(keys::Coin, 42);
    store().setInt(keys::Coin, 7);
    // Taken after the edit, so the comparison shows that a failed read neither repairs nor removes
    // the mismatched entry.
    const auto before = store().list();
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, 0), 0);
    // This key was never written, and reading it must not create an entry for it.
    EXPECT_EQ(SecurePrefs::GetInt(keys::Hint, 0), 0);
    const auto after = store().list();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].key, before[i].key);
        EXPECT_EQ(after[i].value, before[i].value);
    }
}

TEST_F(SecurePrefsTest, HasKeyLooksAtTheValueOnly) {
    // Digest and index are present without a value, which must not count as having the key.
    store().setString("Coin_encryption_check", expectedDigest("int", 0, "0"));
    store().setInt("Coin_used_key", 0);
    EXPECT_FALSE(SecurePrefs::HasKey("Coin"));
    store().setInt("Coin", 3); // no valid digest, but present
    EXPECT_TRUE(SecurePrefs::HasKey("Coin"));
}

TEST_F(SecurePrefsTest, TheWriterEntryTellsTheKeysApartWithoutHoldingThem) {
    SecurePrefs::SetInt("Coin", 1);
    const std::string writer = store().getString(SecurePrefs::WriterEntry);
    EXPECT_EQ(writer, SecurePrefs::WriterDigest(SecurePrefs::Secrets()));
    EXPECT_EQ(writer.size(), 16u);
    EXPECT_EQ(writer.find(PrivateKey), std::string::npos);
    game::DigestSecrets other = SecurePrefs::Secrets();
    // Changing a single list key must change the writer digest, so it covers more than the private
    // key.
    other.keys[0] = "00";
    EXPECT_NE(SecurePrefs::WriterDigest(other), writer);
    // Private key and list keys all differ now, so neither stored value can pass its check.
    other = {"Zz9Yy8Xx7Ww6Vv5Uu4Tt", {"11", "22", "33", "44"}};

    // Read with other keys, every value fails: one warning, nothing changed.
    SecurePrefs::SetString("StoreBird", "Owl");
    const auto before = store().list();
    engine::log::startCapture();
    EXPECT_TRUE(SecurePrefs::WarnIfWrittenWithOtherKeys(other));
    const auto lines = engine::log::stopCapture();
    ASSERT_EQ(lines.size(), 1u);
    // Two values were written, Coin and StoreBird; their digest and index entries and the writer
    // entry are not counted as values.
    EXPECT_NE(lines[0].text.find("all 2 stored values"), std::string::npos) << lines[0].text;
    EXPECT_EQ(store().list().size(), before.size());
    // With the keys that wrote them, or once one value holds, there is nothing to say.
    EXPECT_FALSE(SecurePrefs::WarnIfWrittenWithOtherKeys(SecurePrefs::Secrets()));
}

TEST_F(SecurePrefsTest, DeleteKeyRemovesTheThreeEntriesOnly) {
    SecurePrefs::SetInt("Coin", 1);
    // The name begins with the deleted one, so removing entries by prefix would wrongly take these
    // three as well.
    SecurePrefs::SetInt("Coin2", 2);
    SecurePrefs::DeleteKey("Coin");
    const auto entries = keyEntries();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& e : entries) {
        EXPECT_TRUE(e.key.starts_with("Coin2")) << e.key;
    }
    EXPECT_FALSE(SecurePrefs::HasKey("Coin"));
    EXPECT_EQ(SecurePrefs::GetInt("Coin", 8), 8);
    EXPECT_EQ(SecurePrefs::GetInt("Coin2", 8), 2);
}

// ---------------------------------------------------------------------------
// The SQLite file.

class SecurePrefsFileTest : public testing::Test {
protected:
    void open() {
        // The old store is uninstalled first, since assigning store_ below destroys it.
        engine::installPrefs(nullptr);
        store_ = engine::openSqlitePrefs(file());
        engine::installPrefs(store_.get());
    }
    void close() {
        engine::installPrefs(nullptr);
        store_.reset();
    }
    // Closing again after a test has already closed does no harm: the pointer is cleared twice and
    // resetting an empty unique_ptr does nothing.
    void TearDown() override { close(); }
    fs::path file() const { return dir_.path / "prefs.db"; }

    // Declared before store_, so it is destroyed after it and the directory outlives the open
    // database.
    TempDir dir_;
    std::unique_ptr<engine::PrefsStore> store_;
};

TEST_F(SecurePrefsFileTest, ValuesSurviveReopening) {
    open();
    SecurePrefs::SetInt(keys::Level, 7);
    SecurePrefs::SetString(SecurePrefs::ItemsKey(0), "Default");
    SecurePrefs::SetFloat("Sensitivity", 0.75f);
    store_->commit();
    SecurePrefs::SetInt(keys::Coin, 130); // committed when the store closes
    close();

    open();
    EXPECT_EQ(SecurePrefs::GetInt(keys::Level, keys::LevelDefault), 7);
    EXPECT_EQ(SecurePrefs::GetString("Items0"), "Default");
    // Exact comparison works because 0.75 has an exact binary form.
    EXPECT_EQ(SecurePrefs::GetFloat("Sensitivity"), 0.75f);
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, keys::CoinDefault), 130);
}

TEST_F(SecurePrefsFileTest, ValueEditedInTheFileReadsAsDefault) {
    open();
    SecurePrefs::SetInt(keys::Coin, 42);
    // The row must be in the file before the second connection can update it.
    store_->commit();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    // Only the value column of the Coin row changes; its digest row still belongs to 42.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET value = 100000 WHERE key = 'Coin'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    store_->commit(); // the next frame
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, keys::CoinDefault), 0);
    close();
    // Reopening repeats the check with a store that has just loaded the edited file.
    open();
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, keys::CoinDefault), 0);
    SecurePrefs::SetInt(keys::Coin, 10); // the next pickup stores a fresh value
    EXPECT_EQ(SecurePrefs::GetInt(keys::Coin, keys::CoinDefault), 10);
}

// ---------------------------------------------------------------------------
// Where the secrets come from.

TEST(DigestSecrets, BuiltInOnesAreTheReleasedOnes) {
    const game::DigestSecrets& builtIn = game::builtInDigestSecrets();
    EXPECT_EQ(builtIn.privateKey, PrivateKey);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(builtIn.keys[i], KeyList[i]);
    }
}

TEST(DigestSecrets, ShippedSettingsCarryTheBuiltInOnes) {
    // Capture starts before the file is loaded, so a warning from loading would fail the test too.
    engine::log::startCapture();
    // The second path does not exist, so the shipped file alone supplies the settings.
    const auto config = engine::Config::fromFiles(engine::paths::assets() / "settings.json",
                                                  "/nonexistent/settings.json");
    const game::DigestSecrets secrets = game::digestSecretsFrom(config);
    const auto lines = engine::log::stopCapture();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(secrets, game::builtInDigestSecrets());
}

TEST(DigestSecrets, MalformedSettingsFallBackToTheBuiltInOnesWithWarnings) {
    TempDir dir;
    // Both settings are bad in every text: missing, too short with one key too few, holding a
    // character that is not allowed, of the wrong type, and too long (21 characters and a
    // three-digit key).
    const std::string files[] = {
        R"({})",
        R"({"privateKey": "tooShort", "keys": ["47", "18", "93"]})",
        R"({"privateKey": "mZ4qT8wLc2RvH7nKpB3!", "keys": ["47", "18", "93", "6x"]})",
        R"({"privateKey": 12, "keys": "47,18,93,62"})",
        R"({"privateKey": "mZ4qT8wLc2RvH7nKpB3xY", "keys": ["47", "18", "93", "620"]})",
    };
    for (const std::string& text : files) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // it is loaded; trunc drops the previous case.
        std::ofstream(dir.path / "settings.json", std::ios::trunc) << text;
        const auto config =
            engine::Config::fromFiles(dir.path / "settings.json", dir.path / "none");
        engine::log::startCapture();
        const game::DigestSecrets secrets = game::digestSecretsFrom(config);
        const auto lines = engine::log::stopCapture();
        EXPECT_EQ(secrets, game::builtInDigestSecrets()) << text;
        // One warning for the private key and one for the key list.
        EXPECT_EQ(lines.size(), 2u) << text;
    }
}

TEST(DigestSecrets, WellFormedSettingsAreUsed) {
    TempDir dir;
    // Twenty letters and digits with four two-digit keys are accepted. "00" must keep its leading
    // zero, which it does because the keys are handled as text.
    std::ofstream(dir.path / "settings.json")
        << R"({"privateKey": "ABCDEFGHIJ0123456789", "keys": ["00", "11", "22", "33"]})";
    const auto config = engine::Config::fromFiles(dir.path / "settings.json", dir.path / "none");
    const game::DigestSecrets secrets = game::digestSecretsFrom(config);
    EXPECT_EQ(secrets.privateKey, "ABCDEFGHIJ0123456789");
    EXPECT_EQ(secrets.keys, (std::array<std::string, 4>{"00", "11", "22", "33"}));
}

} // namespace
