/*
 * Turns the words after `mazewing prefs` into one action on the stored prefs. Parsing and running
 * are separate steps: CLI11 callbacks fill a PrefsOptions and throw app::UsageError on bad usage,
 * and runPrefsCommand later acts on that struct, so a mistyped command leaves the store as it was.
 * Single values are read and written through SecurePrefs, which keeps their digests in step, while
 * the listing walks the raw entries of engine::prefs(). Changes are committed at the end of the
 * run, and the store's problem text, read before and after, decides the exit code.
 */
#include "app/prefs_command.hpp"

#include "app/cli.hpp"
#include "engine/core/text.hpp"
#include "engine/storage/prefs_store.hpp"
#include "game/state/keys.hpp"
#include "game/state/secure_prefs.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

namespace {

using game::SecurePrefs;

// Picks out the rows that serve the digests rather than hold a setting. Two of the tests go by
// suffix, so a setting whose own name ended that way would be dropped from the plain listing as
// well.
bool isCompanion(std::string_view key) {
    return key.ends_with(SecurePrefs::CheckSuffix) || key.ends_with(SecurePrefs::UsedKeySuffix) ||
           key == SecurePrefs::WriterEntry;
}

const char* kindName(engine::PrefKind kind) {
    switch (kind) {
    case engine::PrefKind::Int:
        return "int";
    case engine::PrefKind::Float:
        return "float";
    case engine::PrefKind::String:
        return "string";
    }
    return "?";
}

// The form depends on the alternative held in the variant, not on e.kind. Quotes go around strings
// alone, which tells the text "5" from the number 5 in the table; characters inside the string are
// not escaped.
std::string valueText(const engine::PrefEntry& e, bool quoteText) {
    if (const auto* i = std::get_if<std::int32_t>(&e.value)) {
        return std::to_string(*i);
    }
    if (const auto* f = std::get_if<float>(&e.value)) {
        return engine::formatFloat(*f);
    }
    const auto& s = std::get<std::string>(e.value);
    return quoteText ? "\"" + s + "\"" : s;
}

// Checks the entry's digest against its key, a tag for its type and its value as text. Floats go
// through SecurePrefs::FloatText here, not the engine::formatFloat used for display: the text has
// to be the one the digest was made from, or an untouched value would be reported as tampered.
bool digestHolds(const engine::PrefEntry& e) {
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

// Works in two passes, because a column's width is known only after its last row. A 4-byte cell in
// a column 8 wide gets 8 - 4 + 2 = 6 blanks, so columns stand at least two blanks apart.
void printTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length: the vector grows to the longest row and never shrinks, and
        // new columns start at width 0.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // The last cell is not padded, which keeps trailing blanks out of the output.
            if (c + 1 < row.size()) {
                line.append(widths[c] - row[c].size() + 2, ' ');
            }
        }
        std::cout << line << "\n";
    }
}

// With `all` a row has three columns and no verdict; otherwise companions are skipped and a fourth
// column tells whether the digest holds. A tampered row does not change the exit code.
int list(bool all) {
    std::vector<std::vector<std::string>> rows;
    for (const engine::PrefEntry& e : engine::prefs().list()) {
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

// SecurePrefs has one getter per type, so the kind is first looked up in the raw entries. A key
// that is not stored is read as an Int and prints whatever GetInt gives for it.
int get(const std::string& key) {
    const auto entries = engine::prefs().list();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const engine::PrefEntry& e) { return e.key == key; });
    const engine::PrefKind kind = it == entries.end() ? engine::PrefKind::Int : it->kind;
    switch (kind) {
    case engine::PrefKind::Int:
        std::cout << SecurePrefs::GetInt(key) << "\n";
        break;
    case engine::PrefKind::Float:
        std::cout << engine::formatFloat(SecurePrefs::GetFloat(key)) << "\n";
        break;
    case engine::PrefKind::String:
        std::cout << SecurePrefs::GetString(key) << "\n";
        break;
    }
    return 0;
}

// The alternative held by the variant picks the setter, so the stored kind follows the flag given
// on the command line and not the kind the key had before.
int set(const std::string& key, const std::variant<std::int32_t, float, std::string>& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        SecurePrefs::SetInt(key, *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
        SecurePrefs::SetFloat(key, *f);
    } else {
        SecurePrefs::SetString(key, std::get<std::string>(value));
    }
    return 0;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts are needed: std::tolower is undefined for negative values other than
               // EOF, and a plain char may be negative.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A mistyped key reads as 0 and writes a value nothing reads: say so, without
// refusing (a key from another version of the game is still worth a look).
void warnIfUnused(const std::string& key) {
    if (gameUsesKey(key)) {
        return;
    }
    std::cerr << "mazewing prefs: warning: the game never uses the key '" << key << "'";
    // Suggests a key that differs in letter case alone, and stops at the first one found. A
    // missing or extra letter gets the warning without a suggestion.
    for (const game::keys::Key& k : game::keys::all) {
        if (sameIgnoringCase(k.name, key)) {
            std::cerr << "; did you mean '" << k.name << "'?";
            break;
        }
    }
    std::cerr << "\n";
}

constexpr const char* kSynopsis =
    "usage: mazewing prefs list [--all] | get KEY | set KEY VALUE --int|--float|--string | "
    "delete KEY\n";

// The get, set and delete actions share o.key. CLI11 keeps a reference to it, so `o` has to
// outlive the parse.
void addKey(CLI::App& action, PrefsOptions& o) {
    action.add_option("KEY", o.key, "a stored key, as the game names it (Coin, Level, Items0)")
        ->required();
}

// VALUE is taken as plain text and converted in the callback, since its type depends on a flag
// that may come before or after it.
void addSet(CLI::App& prefs, PrefsOptions& o) {
    CLI::App* set = prefs.add_subcommand("set", "store VALUE under KEY with a fresh digest, as "
                                                "the game would");
    addKey(*set, o);
    // Held by shared_ptr because CLI11 writes to these after addSet has returned; the callback's
    // copies keep them alive until then.
    auto value = std::make_shared<std::string>();
    set->add_option("VALUE", *value, "the value; a negative number may follow --")->required();
    auto kinds = std::make_shared<std::array<bool, 3>>();
    set->add_flag("--int", (*kinds)[0], "VALUE is a 32-bit decimal integer");
    set->add_flag("--float", (*kinds)[1], "VALUE is a number");
    set->add_flag("--string", (*kinds)[2], "VALUE is text");
    set->callback([&o, value, kinds] {
        o.action = PrefsOptions::Action::Set;
        // Counting the flags lets none and several get different messages: `--int --float` counts
        // 2 and is refused below.
        const auto given = std::count(kinds->begin(), kinds->end(), true);
        if (given == 0) {
            throw app::UsageError("set needs the kind of the value: --int, --float or --string");
        }
        if (given > 1) {
            throw app::UsageError("set takes one of --int, --float, --string, not several");
        }
        // required() asks for the argument to be present, not for it to hold text, so an empty key
        // is caught here.
        if (o.key.empty()) {
            throw app::UsageError("the key must not be empty");
        }
        if ((*kinds)[0]) {
            // Converted while parsing, so that a value such as 2147483648, one above the 32-bit
            // maximum, ends as a usage error before the store is involved.
            const auto v = engine::parseInt32(*value);
            if (!v) {
                throw app::UsageError("'" + *value + "' is not a 32-bit decimal integer");
            }
            o.value = *v;
        } else if ((*kinds)[1]) {
            const auto v = engine::parseFloat(*value);
            if (!v) {
                throw app::UsageError("'" + *value + "' is not a number");
            }
            o.value = *v;
        } else {
            // Text is kept as typed: `set KEY 5 --string` stores the string "5", not a number.
            o.value = *value;
        }
    });
}

} // namespace

// The comparison is case-sensitive. Keys outside the table pass if they are the items prefix
// followed by decimal digits: Items12 does, Items1a does not.
bool gameUsesKey(const std::string& key) {
    for (const game::keys::Key& k : game::keys::all) {
        if (key == k.name) {
            return true;
        }
    }
    const std::string_view items = game::keys::Items;
    // The key must be longer than the prefix, because std::all_of is true for an empty range and
    // the bare prefix would pass as an item.
    if (key.size() > items.size() && key.starts_with(items)) {
        return std::all_of(key.begin() + static_cast<std::ptrdiff_t>(items.size()), key.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

void addPrefsCommand(CLI::App& app, PrefsOptions& o) {
    CLI::App* prefs = app.add_subcommand(
        "prefs", "look at and change the stored settings (prefs.db in the data folder)");
    app::setSynopsis(*prefs, kSynopsis);
    prefs->footer("Values go through the same digests as the game's own. Bad usage exits with "
                  "status 2.");
    prefs->callback([&o] { o.chosen = true; });
    // Words that name no action land here, so that the error can say which word.
    auto stray = std::make_shared<std::string>();
    // The empty group hides this catch-all option from the help text.
    prefs->add_option("ACTION", *stray)->group("");
    // Sorts the cases by whether a stray word and an action were seen: `prefs` needs an action,
    // `prefs foo` is an unknown action, and with `list` seen the word foo gives "list does not
    // take 'foo'". The word help counts as a request for help when no action came with it.
    prefs->parse_complete_callback([prefs, stray] {
        if (stray->empty()) {
            if (prefs->get_subcommands().empty()) {
                throw app::UsageError("prefs needs an action: list, get, set or delete");
            }
            return;
        }
        if (*stray == "help" && prefs->get_subcommands().empty()) {
            throw CLI::CallForHelp();
        }
        if (prefs->get_subcommands().empty()) {
            throw app::UsageError("unknown action '" + *stray + "'");
        }
        throw app::UsageError(prefs->get_subcommands().front()->get_name() + " does not take '" +
                              *stray + "'");
    });

    CLI::App* list = prefs->add_subcommand(
        "list", "every stored key with its kind, its value and whether its digest holds (ok "
                "or TAMPERED)");
    list->add_flag("--all", o.all, "every row as stored, digest entries included");
    list->callback([&o] { o.action = PrefsOptions::Action::List; });

    CLI::App* get = prefs->add_subcommand(
        "get", "the value as the game reads it (0 or \"\" when missing or tampered)");
    addKey(*get, o);
    get->callback([&o] { o.action = PrefsOptions::Action::Get; });

    addSet(*prefs, o);

    CLI::App* del = prefs->add_subcommand("delete", "remove KEY and its digest entries");
    addKey(*del, o);
    del->callback([&o] { o.action = PrefsOptions::Action::Delete; });
}

// The order matters: look for a store that failed to open, act, commit, then look again, since a
// failed write shows in the problem text after the commit.
int runPrefsCommand(const PrefsOptions& o) {
    // A store that could not open its file would list nothing and keep nothing.
    if (const std::string problem = engine::prefs().problem();
        o.action != PrefsOptions::Action::None && !problem.empty()) {
        std::cerr << "mazewing prefs: " << problem << "\n";
        return 1;
    }
    int status = 0;
    switch (o.action) {
    case PrefsOptions::Action::List:
        status = list(o.all);
        break;
    case PrefsOptions::Action::Get:
        warnIfUnused(o.key);
        status = get(o.key);
        break;
    case PrefsOptions::Action::Set:
        warnIfUnused(o.key);
        status = set(o.key, o.value);
        break;
    case PrefsOptions::Action::Delete:
        // Unlike get and set, this gives no warning for a key the game does not use.
        SecurePrefs::DeleteKey(o.key);
        break;
    case PrefsOptions::Action::None:
        break;
    }
    // Runs after reading actions too, so the problem check below covers them all.
    engine::prefs().commit();
    if (const std::string problem = engine::prefs().problem(); status == 0 && !problem.empty()) {
        std::cerr << "mazewing prefs: nothing was stored: " << problem << "\n";
        return 1;
    }
    return status;
}
