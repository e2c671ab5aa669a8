#pragma once
// Tamper-evident stored prefs. Each value is stored in the clear under its key K,
// with two companion entries:
//   K + "_encryption_check"  the MD5 digest (32 lower-case hex digits) of
//                            tag + "_" + privateKey + "_" + keys[i] + "_" + value text
//   K + "_used_key"          i, the index (0..3) of the entry of keys that was used
// A value whose digest does not match reads as the caller's default. Nothing is
// hidden: the digest only shows that the value was edited outside the game.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class Config;
}

namespace game {

// The constant texts that go into every digest. They must never change between
// versions: every stored value would read as its default.
struct DigestSecrets {
    std::string privateKey;          // 20 letters and digits
    std::array<std::string, 4> keys; // two decimal digits each
    friend bool operator==(const DigestSecrets&, const DigestSecrets&) = default;
};

// The secrets as shipped in assets/settings.json, used when the settings lack them.
const DigestSecrets& builtInDigestSecrets();
// The secrets named by the settings ("privateKey", "keys"); the built-in ones, with
// a warning, when they are missing or malformed.
DigestSecrets digestSecretsFrom(const engine::Config& config);

class SecurePrefs {
public:
    static constexpr std::string_view IntTag = "int";
    static constexpr std::string_view FloatTag = "float";
    static constexpr std::string_view StringTag = "string";
    static constexpr std::string_view CheckSuffix = "_encryption_check";
    static constexpr std::string_view UsedKeySuffix = "_used_key";
    // Holds a digest of the private key and key list that last wrote the store (never
    // the keys themselves), so that a store read with other keys can be told from a
    // tampered one.
    static constexpr std::string_view WriterEntry = "SecurePrefs_writer";

    static void SetInt(std::string_view key, std::int32_t value);
    static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue);
    static std::int32_t GetInt(std::string_view key);

    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue);
    static std::string GetString(std::string_view key);

    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue);
    static float GetFloat(std::string_view key);

    // Whether K itself is stored (its companions are not looked at).
    static bool HasKey(std::string_view key);
    // Removes K and both companions.
    static void DeleteKey(std::string_view key);

    // "Items" + i in decimal: the key of the i-th owned store item.
    static std::string ItemsKey(int i);

    // The value text that goes into a float's digest: floor(value * 1000) as the
    // game prints floats (1.5 gives "1500").
    static std::string FloatText(float value);

    // The steps of a write and a read.
    static std::string Md5(std::string_view text);
    static void SaveEncryption(std::string_view key, std::string_view typeTag,
                               std::string_view valueText);
    static bool CheckEncryption(std::string_view key, std::string_view typeTag,
                                std::string_view valueText);

    // The secrets in use: read from the settings at first use, then kept.
    static const DigestSecrets& Secrets();
    // The text stored under WriterEntry for these keys.
    static std::string WriterDigest(const DigestSecrets& secrets);
    // Warns (once, when called once at start) when the store holds values, every one
    // of them fails its digest and they were written with keys other than `secrets`.
    // Changes nothing. Returns whether it warned.
    static bool WarnIfWrittenWithOtherKeys(const DigestSecrets& secrets);
};

} // namespace game
