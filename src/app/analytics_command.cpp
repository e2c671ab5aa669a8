#include "app/analytics_command.hpp"

#include "engine/paths.hpp"
#include "engine/services/analytics.hpp"
#include "game/services/level_records.hpp"

#include <nlohmann/json.hpp>

#include <iomanip>
#include <optional>
#include <ostream>

namespace {

constexpr const char* kAnalyticsUsage =
    "usage: mazewing [--data-dir DIR] analytics list [--name EVENT]\n"
    "       mazewing [--data-dir DIR] analytics records\n";

// {"time": "...", "name": "...", "params": {"Level: ": 4}, "result": "Ok"}
std::string eventLine(const engine::StoredEvent& e) {
    auto quoted = [](const std::string& s) { return nlohmann::json(s).dump(); };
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

int runAnalyticsCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    if (args.empty() || (args[0] != "list" && args[0] != "records")) {
        err << "mazewing: analytics needs 'list' or 'records'\n" << kAnalyticsUsage;
        return 2;
    }
    std::optional<std::string> name;
    if (args[0] == "list") {
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--name" && i + 1 < args.size() && !args[i + 1].empty()) {
                name = args[++i];
            } else {
                err << "mazewing: analytics list: unexpected '" << args[i] << "'\n"
                    << kAnalyticsUsage;
                return 2;
            }
        }
    } else if (args.size() > 1) {
        err << "mazewing: analytics records: unexpected '" << args[1] << "'\n" << kAnalyticsUsage;
        return 2;
    }
    std::string error;
    const auto events =
        engine::readStoredEvents(engine::paths::data() / "analytics.db", name, error);
    if (!events) {
        err << "mazewing: analytics: " << error << "\n";
        return 1;
    }
    if (args[0] == "list") {
        for (const engine::StoredEvent& e : *events) {
            out << eventLine(e) << "\n";
        }
        return 0;
    }
    out << "level  attempts  wins  losses  best time left\n";
    for (const game::LevelRecord& r : game::levelRecords(*events)) {
        out << std::left << std::setw(7) << r.level << std::setw(10) << r.attempts << std::setw(6)
            << r.wins << std::setw(8) << r.losses
            << (r.bestTimeLeft ? std::to_string(*r.bestTimeLeft) + " s" : std::string("-")) << "\n";
    }
    return 0;
}
