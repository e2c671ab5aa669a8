/*
 * Turns the `analytics` command line into an AnalyticsOptions and then carries it out. During
 * parsing the callbacks only fill in that struct or throw a usage error. runAnalyticsCommand works
 * from the finished struct: it loads the stored events once and prints them as JSON lines or as a
 * table per level.
 */
#include "app/analytics_command.hpp"

#include "app/cli.hpp"
#include "engine/core/paths.hpp"
#include "engine/services/analytics.hpp"
#include "game/services/level_records.hpp"

#include <nlohmann/json.hpp>

#include <CLI/CLI.hpp>

#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>

namespace {

constexpr const char* kAnalyticsUsage = "usage: mazewing analytics list [--name EVENT] | records\n";

// {"time": "...", "name": "...", "params": {"Level: ": 4}, "result": "Ok"}
std::string eventLine(const engine::StoredEvent& e) {
    auto quoted = [](const std::string& s) { return nlohmann::json(s).dump(); };
    // Joined by hand because a json object would sort the names and merge repeated ones; this way
    // the parameters keep their stored order.
    std::string params = "{";
    for (std::size_t i = 0; i < e.params.size(); ++i) {
        params +=
            (i ? ", " : "") + quoted(e.params[i].first) + ": " + std::to_string(e.params[i].second);
    }
    params += "}";
    return "{\"time\": " + quoted(e.time) + ", \"name\": " + quoted(e.name) +
           ", \"params\": " + params + ", \"result\": " + quoted(e.result) + "}";
}

} // namespace

// The callbacks hold a reference to `o`, so it has to outlive the parsing of `app`.
void addAnalyticsCommand(CLI::App& app, AnalyticsOptions& o) {
    CLI::App* analytics = app.add_subcommand(
        "analytics", "the analytics events the game sent (analytics.db in the data folder)");
    app::setSynopsis(*analytics, kAnalyticsUsage);
    analytics->callback([&o] { o.chosen = true; });
    // Takes a word that is no action, so the error can name it. The option writes here after this
    // function has returned; the callback's copy of the pointer keeps the string alive.
    auto stray = std::make_shared<std::string>();
    analytics->add_option("ACTION", *stray)->group("");
    analytics->parse_complete_callback([analytics, stray] {
        if (stray->empty() && analytics->get_subcommands().empty()) {
            throw app::UsageError("analytics needs 'list' or 'records'");
        }
        if (!stray->empty()) {
            // "foo" alone gives "unknown action 'foo'"; with `list` parsed as well, "list does not
            // take 'foo'".
            throw app::UsageError(analytics->get_subcommands().empty()
                                      ? "unknown action '" + *stray + "'"
                                      : analytics->get_subcommands().front()->get_name() +
                                            " does not take '" + *stray + "'");
        }
    });
    CLI::App* list = analytics->add_subcommand(
        "list", "every stored event, oldest first, one JSON object a line");
    list->add_option_function<std::string>(
            "--name",
            [&o](const std::string& v) {
                if (v.empty()) {
                    throw app::UsageError("--name needs an event name");
                }
                o.name = v;
            },
            "only the events of this name")
        ->type_name("EVENT");
    list->callback([&o] { o.action = AnalyticsOptions::Action::List; });
    CLI::App* records = analytics->add_subcommand(
        "records", "per level: attempts, wins, losses and the best time left at a win");
    records->callback([&o] { o.action = AnalyticsOptions::Action::Records; });
}

int runAnalyticsCommand(const AnalyticsOptions& o, std::ostream& out, std::ostream& err) {
    std::string error;
    // Only `list` sets a name, so the records are worked out without that filter.
    const auto events =
        engine::readStoredEvents(engine::paths::data() / "analytics.db", o.name, error);
    if (!events) {
        err << "mazewing: analytics: " << error << "\n";
        return 1;
    }
    if (o.action == AnalyticsOptions::Action::List) {
        for (const engine::StoredEvent& e : *events) {
            out << eventLine(e) << "\n";
        }
        return 0;
    }
    out << "level  attempts  wins  losses  best time left\n";
    for (const game::LevelRecord& r : game::levelRecords(*events)) {
        // setw holds for one value, so each column sets its own width, matching its heading plus
        // the gap: "level" and two spaces make 7.
        out << std::left << std::setw(7) << r.level << std::setw(10) << r.attempts << std::setw(6)
            << r.wins << std::setw(8) << r.losses
            << (r.bestTimeLeft ? std::to_string(*r.bestTimeLeft) + " s" : std::string("-")) << "\n";
    }
    return 0;
}
