/*
 * Keeps integers, floats and strings in the engine's preference store, pairing each saved value
 * with an MD5 digest so that a value whose digest no longer matches reads as the caller's default.
 * A setter writes the plain value first, then SaveEncryption adds two companion entries: the
 * digest and the index of the key text mixed into it. A getter reads the plain value and has
 * CheckEncryption rebuild the digest from it. The secrets are taken from the engine configuration
 * on first use and stay fixed for the run. One more entry identifies the secrets used for saving,
 * so that first use can warn when the store belongs to others.
 */
#include "game/state/secure_prefs.hpp"

#include "game/state/keys.hpp"

#include "engine/core/config.hpp"
#include "engine/core/log.hpp"
#include "engine/core/md5.hpp"
#include "engine/core/random.hpp"
#include "engine/core/text.hpp"
#include "engine/storage/prefs_store.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace game {
namespace {

bool isPrivateKey(std::string_view text) {
    return text.size() == 20 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               // isalnum follows the current C locale, which may accept bytes from 0x80 up; the
               // second test limits the text to ASCII.
               return std::isalnum(c) != 0 && c < 0x80;
           });
}

bool isKeyEntry(std::string_view text) {
    return text.size() == 2 && std::isdigit(static_cast<unsigned char>(text[0])) != 0 &&
           std::isdigit(static_cast<unsigned char>(text[1])) != 0;
}

std::string joined(std::string_view key, std::string_view suffix) {
    std::string out;
    out.reserve(key.size() + suffix.size());
    out += key;
    out += suffix;
    return out;
}

// Joins type tag, private key, chosen key text and value with underscores and hashes the result;
// index 2 takes the third key text, and a value of 5 ends the text in "_5". Callers must pass an
// index within the key list. Changing the order or the separators would make every digest already
// stored fail.
std::string digestWith(const DigestSecrets& secrets, std::string_view typeTag,
                       std::string_view valueText, int index) {
    std::string text;
    text.reserve(typeTag.size() + secrets.privateKey.size() + valueText.size() + 8);
    text += typeTag;
    text += '_';
    text += secrets.privateKey;
    text += '_';
    text += secrets.keys[static_cast<std::size_t>(index)];
    text += '_';
    text += valueText;
    return SecurePrefs::Md5(text);
}

std::string digestOf(std::string_view typeTag, std::string_view valueText, int index) {
    return digestWith(SecurePrefs::Secrets(), typeTag, valueText, index);
}

// Whether a stored entry's digest holds under `secrets`.
bool entryHolds(engine::PrefsStore& store, const engine::PrefEntry& e,
                const DigestSecrets& secrets) {
    // The tag and text must be formed exactly as the setter for that type forms them, or an intact
    // entry would not match.
    std::string_view tag = SecurePrefs::StringTag;
    std::string text;
    if (const auto* i = std::get_if<std::int32_t>(&e.value)) {
        tag = SecurePrefs::IntTag;
        text = std::to_string(*i);
    } else if (const auto* f = std::get_if<float>(&e.value)) {
        tag = SecurePrefs::FloatTag;
        text = SecurePrefs::FloatText(*f);
    } else {
        text = std::get<std::string>(e.value);
    }
    const std::int32_t index = store.getInt(joined(e.key, SecurePrefs::UsedKeySuffix), 0);
    if (index < 0 || index >= static_cast<std::int32_t>(secrets.keys.size())) {
        return false;
    }
    return store.getString(joined(e.key, SecurePrefs::CheckSuffix)) ==
           digestWith(secrets, tag, text, index);
}

} // namespace

// The order of the keys counts, as it must: stored entries refer to a key text by its index, so a
// reordered list no longer fits them.
std::string SecurePrefs::WriterDigest(const DigestSecrets& secrets) {
    std::string text = "writer_" + secrets.privateKey;
    for (const std::string& k : secrets.keys) {
        text += "_" + k;
    }
    // Half the digest: enough to tell key sets apart, and says nothing of them.
    return Md5(text).substr(0, 16);
}

// Returns true only if the store names another writer, holds at least one value, and no value
// passes under the given secrets; a single match ends the search silently. The secrets come as a
// parameter because this runs while Secrets() is still initialising its static, which must not be
// entered again.
bool SecurePrefs::WarnIfWrittenWithOtherKeys(const DigestSecrets& secrets) {
    engine::PrefsStore& store = engine::prefs();
    const std::string writer = store.getString(WriterEntry);
    if (writer.empty() || writer == WriterDigest(secrets)) {
        return false;
    }
    int values = 0;
    for (const engine::PrefEntry& e : store.list()) {
        // Companion entries hold no value of their own. Two saved values make seven entries with
        // their digests, indices and the writer entry, yet count as 2.
        if (e.key == WriterEntry || e.key.ends_with(CheckSuffix) ||
            e.key.ends_with(UsedKeySuffix)) {
            continue;
        }
        if (entryHolds(store, e, secrets)) {
            return false;
        }
        ++values;
    }
    if (values == 0) {
        return false;
    }
    engine::log::warning(
        "stored settings: all " + std::to_string(values) +
        " stored values were written with another \"privateKey\" or \"keys\" than the "
        "settings file gives, so they read as defaults; they are left as they are and read "
        "again once the settings file gives the keys that wrote them");
    return true;
}

const DigestSecrets& builtInDigestSecrets() {
    // Also in assets/settings.json; a test keeps the two equal.
    static const DigestSecrets secrets{"mZ9aU4vFo3YiV0xTdL8u", {"47", "18", "93", "62"}};
    return secrets;
}

// The two settings fall back separately, so a configured private key can end up combined with the
// built-in keys.
DigestSecrets digestSecretsFrom(const engine::Config& config) {
    const DigestSecrets& builtIn = builtInDigestSecrets();
    DigestSecrets out = builtIn;

    const auto privateKey = config.string("privateKey");
    if (privateKey && isPrivateKey(*privateKey)) {
        out.privateKey = *privateKey;
    } else {
        engine::log::warning("settings: \"privateKey\" is missing or not 20 letters and digits; "
                             "using the built-in one");
    }

    const auto keys = config.strings("keys");
    // The size is compared before copying so the copy stays within the destination; one malformed
    // text rejects the whole list.
    if (keys && keys->size() == out.keys.size() &&
        std::all_of(keys->begin(), keys->end(), isKeyEntry)) {
        std::copy(keys->begin(), keys->end(), out.keys.begin());
    } else {
        engine::log::warning("settings: \"keys\" is missing or not four texts of two digits; "
                             "using the built-in ones");
    }
    return out;
}

const DigestSecrets& SecurePrefs::Secrets() {
    // Runs once, so the configuration must be ready before the first call, and later changes to it
    // have no effect here. SaveEncryption calls this before it touches the writer entry, so the
    // warning still sees the earlier writer.
    static const DigestSecrets secrets = [] {
        DigestSecrets s = digestSecretsFrom(engine::Config::get());
        WarnIfWrittenWithOtherKeys(s);
        return s;
    }();
    return secrets;
}

std::string SecurePrefs::Md5(std::string_view text) {
    return engine::md5Hex(text);
}

void SecurePrefs::SaveEncryption(std::string_view key, std::string_view typeTag,
                                 std::string_view valueText) {
    const DigestSecrets& secrets = Secrets();
    const int index = engine::random().range(0, static_cast<int>(secrets.keys.size()));
    engine::PrefsStore& store = engine::prefs();
    store.setString(joined(key, CheckSuffix), digestOf(typeTag, valueText, index));
    // Must be the same index the digest was made with, since CheckEncryption picks the key text by
    // it.
    store.setInt(joined(key, UsedKeySuffix), index);
    const std::string writer = WriterDigest(secrets);
    if (store.getString(WriterEntry) != writer) {
        store.setString(WriterEntry, writer);
    }
}

bool SecurePrefs::CheckEncryption(std::string_view key, std::string_view typeTag,
                                  std::string_view valueText) {
    engine::PrefsStore& store = engine::prefs();
    const std::int32_t index = store.getInt(joined(key, UsedKeySuffix), 0);
    // An index outside the key list can only come from an edit outside the game:
    // treat it like any other failed check, so the value reads as the default.
    if (index < 0 || index >= static_cast<std::int32_t>(Secrets().keys.size())) {
        return false;
    }
    // A missing digest reads as empty text, which never equals a digest.
    return store.getString(joined(key, CheckSuffix)) == digestOf(typeTag, valueText, index);
}

void SecurePrefs::SetInt(std::string_view key, std::int32_t value) {
    engine::prefs().setInt(key, value);
    SaveEncryption(key, IntTag, std::to_string(value));
}

std::int32_t SecurePrefs::GetInt(std::string_view key, std::int32_t defaultValue) {
    // The 0 only feeds the check: for a key never saved the digest is missing, the check fails and
    // defaultValue is returned.
    const std::int32_t value = engine::prefs().getInt(key, 0);
    return CheckEncryption(key, IntTag, std::to_string(value)) ? value : defaultValue;
}

std::int32_t SecurePrefs::GetInt(std::string_view key) {
    return GetInt(key, 0);
}

void SecurePrefs::SetString(std::string_view key, std::string_view value) {
    engine::prefs().setString(key, value);
    SaveEncryption(key, StringTag, value);
}

std::string SecurePrefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::string value = engine::prefs().getString(key, {});
    if (CheckEncryption(key, StringTag, value)) {
        return value;
    }
    return std::string(defaultValue);
}

std::string SecurePrefs::GetString(std::string_view key) {
    return GetString(key, {});
}

void SecurePrefs::SetFloat(std::string_view key, float value) {
    engine::prefs().setFloat(key, value);
    SaveEncryption(key, FloatTag, FloatText(value));
}

float SecurePrefs::GetFloat(std::string_view key, float defaultValue) {
    const float value = engine::prefs().getFloat(key, 0.0f);
    return CheckEncryption(key, FloatTag, FloatText(value)) ? value : defaultValue;
}

float SecurePrefs::GetFloat(std::string_view key) {
    return GetFloat(key, 0.0f);
}

// Looks at the plain entry alone, so it can be true while a getter still returns the default.
bool SecurePrefs::HasKey(std::string_view key) {
    return engine::prefs().hasKey(key);
}

// All three entries go together. If the companions of a saved 0 stayed behind, GetInt(key, 5)
// would read the missing value as 0, find its digest matching and return 0 instead of 5.
void SecurePrefs::DeleteKey(std::string_view key) {
    engine::PrefsStore& store = engine::prefs();
    store.deleteKey(key);
    store.deleteKey(joined(key, CheckSuffix));
    store.deleteKey(joined(key, UsedKeySuffix));
}

std::string SecurePrefs::ItemsKey(int i) {
    return keys::Items + std::to_string(i);
}

// Digests cover whole thousandths, rounded down: 1.5 becomes 1500, and -1.2345 becomes -1235.
// Getters still return the stored float itself, not this rounded form.
std::string SecurePrefs::FloatText(float value) {
    // In single precision throughout, as the value was stored.
    return engine::formatFloat(std::floor(value * 1000.0f));
}

} // namespace game
