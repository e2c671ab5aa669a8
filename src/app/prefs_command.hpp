#pragma once
// `mazewing prefs ...`: look at and change the stored prefs from the shell.

#include <cstdint>
#include <string>
#include <variant>

namespace CLI {
class App;
}

struct PrefsOptions {
    enum class Action { None, List, Get, Set, Delete };
    bool chosen = false; // `prefs` was given
    Action action = Action::None;
    bool all = false; // list --all
    std::string key;
    std::variant<std::int32_t, float, std::string> value; // set: the checked value
};

// Registers `prefs` and its actions on the top-level command.
void addPrefsCommand(CLI::App& app, PrefsOptions& o);

// Uses the installed prefs store and commits it before returning. Returns the
// process exit code (0; usage errors are found while parsing).
int runPrefsCommand(const PrefsOptions& o);

// Whether the game ever reads or writes `key` (every stored key, the "Items" family).
bool gameUsesKey(const std::string& key);
