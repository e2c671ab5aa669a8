#pragma once
// `mazewing analytics ...`: the analytics events and the records they make, from
// analytics.db in the data folder.
//   analytics list [--name EVENT]   one JSON object per line, oldest first
//   analytics records               per level: attempts, wins, losses, best time left

#include <iosfwd>
#include <optional>
#include <string>

namespace CLI {
class App;
}

struct AnalyticsOptions {
    enum class Action { None, List, Records };
    bool chosen = false; // `analytics` was given
    Action action = Action::None;
    std::optional<std::string> name; // list --name
};

// Registers `analytics` and its actions on the top-level command.
void addAnalyticsCommand(CLI::App& app, AnalyticsOptions& o);

// Returns the exit code: 0, or 1 when the file cannot be read.
int runAnalyticsCommand(const AnalyticsOptions& o, std::ostream& out, std::ostream& err);
