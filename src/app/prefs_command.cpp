#include "app/prefs_command.hpp"

#include "engine/storage/settings.hpp"
#include "engine/core/text.hpp"
#include "game/state/secure_prefs.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

using game::SecurePrefs;

constexpr std::string_view Usage =
    "usage: mazewing prefs list [--all] | get KEY | set KEY VALUE --int|--float|--string | "
    "delete KEY";

constexpr std::string_view Help =
    "mazewing prefs: look at and change the stored settings (prefs.db in the data folder)\n"
    "\n"
    "  list [--all]   every stored key with its kind, its value and whether its digest\n"
    "                 holds (ok or TAMPERED); --all lists every row as stored,\n"
    "                 digest entries included\n"
    "  get KEY        the value as the game reads it, by the kind stored under KEY, with\n"
    "                 0 or \"\" for a value that fails its digest; a key that is not\n"
    "                 stored prints 0\n"
    "  set KEY VALUE --int|--float|--string\n"
    "                 store VALUE with a fresh digest, as the game would\n"
    "  delete KEY     remove KEY and its digest entries\n"
    "\n"
    "Bad usage exits with status 2.\n";

int usageError(std::string_view problem) {
    std::cerr << "mazewing prefs: " << problem << "; " << Usage << "\n";
    return 2;
}

bool isCompanion(std::string_view key) {
    return key.ends_with(SecurePrefs::CheckSuffix) || key.ends_with(SecurePrefs::UsedKeySuffix);
}

const char* kindName(engine::SettingKind kind) {
    switch (kind) {
    case engine::SettingKind::Int:
        return "int";
    case engine::SettingKind::Float:
        return "float";
    case engine::SettingKind::String:
        return "string";
    }
    return "?";
}

std::string valueText(const engine::SettingEntry& e, bool quoteText) {
    if (const auto* i = std::get_if<std::int32_t>(&e.value)) {
        return std::to_string(*i);
    }
    if (const auto* f = std::get_if<float>(&e.value)) {
        return engine::formatFloat(*f);
    }
    const auto& s = std::get<std::string>(e.value);
    return quoteText ? "\"" + s + "\"" : s;
}

bool digestHolds(const engine::SettingEntry& e) {
    if (const auto* i = std::get_if<std::int32_t>(&e.value)) {
        return SecurePrefs::CheckEncryption(e.key, SecurePrefs::IntTag, std::to_string(*i));
    }
    if (const auto* f = std::get_if<float>(&e.value)) {
        return SecurePrefs::CheckEncryption(e.key, SecurePrefs::FloatTag,
                                            SecurePrefs::FloatText(*f));
    }
    return SecurePrefs::CheckEncryption(e.key, SecurePrefs::StringTag,
                                        std::get<std::string>(e.value));
}

void printTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                line.append(widths[c] - row[c].size() + 2, ' ');
            }
        }
        std::cout << line << "\n";
    }
}

int list(bool all) {
    std::vector<std::vector<std::string>> rows;
    for (const engine::SettingEntry& e : engine::settings().list()) {
        if (all) {
            rows.push_back({e.key, kindName(e.kind), valueText(e, true)});
        } else if (!isCompanion(e.key)) {
            rows.push_back(
                {e.key, kindName(e.kind), valueText(e, true), digestHolds(e) ? "ok" : "TAMPERED"});
        }
    }
    printTable(rows);
    return 0;
}

int get(const std::string& key) {
    const auto entries = engine::settings().list();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const engine::SettingEntry& e) { return e.key == key; });
    const engine::SettingKind kind = it == entries.end() ? engine::SettingKind::Int : it->kind;
    switch (kind) {
    case engine::SettingKind::Int:
        std::cout << SecurePrefs::GetInt(key) << "\n";
        break;
    case engine::SettingKind::Float:
        std::cout << engine::formatFloat(SecurePrefs::GetFloat(key)) << "\n";
        break;
    case engine::SettingKind::String:
        std::cout << SecurePrefs::GetString(key) << "\n";
        break;
    }
    return 0;
}

int set(const std::vector<std::string>& words) {
    // words: everything after "set", the kind flag anywhere among them.
    std::optional<engine::SettingKind> kind;
    std::vector<std::string> positional;
    for (const std::string& w : words) {
        std::optional<engine::SettingKind> flag;
        if (w == "--int") {
            flag = engine::SettingKind::Int;
        } else if (w == "--float") {
            flag = engine::SettingKind::Float;
        } else if (w == "--string") {
            flag = engine::SettingKind::String;
        }
        if (flag) {
            if (kind) {
                return usageError("set takes one of --int, --float, --string, not several");
            }
            kind = flag;
        } else {
            positional.push_back(w);
        }
    }
    if (positional.size() != 2) {
        return usageError("set needs a KEY and a VALUE");
    }
    if (!kind) {
        return usageError("set needs the kind of the value: --int, --float or --string");
    }
    const std::string& key = positional[0];
    const std::string& value = positional[1];
    if (key.empty()) {
        return usageError("the key must not be empty");
    }
    switch (*kind) {
    case engine::SettingKind::Int: {
        const auto v = engine::parseInt32(value);
        if (!v) {
            return usageError("'" + value + "' is not a 32-bit decimal integer");
        }
        SecurePrefs::SetInt(key, *v);
        break;
    }
    case engine::SettingKind::Float: {
        const auto v = engine::parseFloat(value);
        if (!v) {
            return usageError("'" + value + "' is not a number");
        }
        SecurePrefs::SetFloat(key, *v);
        break;
    }
    case engine::SettingKind::String:
        SecurePrefs::SetString(key, value);
        break;
    }
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) {
        return usageError("missing the action");
    }
    const std::string& action = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (action == "--help" || action == "-h" || action == "help") {
        std::cout << Help;
        return 0;
    }
    if (action == "list") {
        if (rest.empty() || (rest.size() == 1 && rest[0] == "--all")) {
            return list(!rest.empty());
        }
        return usageError("list takes only --all");
    }
    if (action == "get") {
        if (rest.size() != 1) {
            return usageError("get needs exactly one KEY");
        }
        return get(rest[0]);
    }
    if (action == "set") {
        return set(rest);
    }
    if (action == "delete") {
        if (rest.size() != 1) {
            return usageError("delete needs exactly one KEY");
        }
        SecurePrefs::DeleteKey(rest[0]);
        return 0;
    }
    return usageError("unknown action '" + action + "'");
}

} // namespace

int runPrefsCommand(const std::vector<std::string>& args) {
    const int status = run(args);
    engine::settings().commit();
    return status;
}
