#pragma once
// Replays on the command line:
//   mazewing replays list                      the stored replays (level, date, result, time left)
//   mazewing --replay FILE [--headless] [--speed X]   plays one back
//   mazewing --autoplay ... --record FILE      the bot's attempt also goes to FILE

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace engine {
class Engine;
}

struct ReplaysOptions {
    bool chosen = false; // `replays` was given
    bool list = false;
};

// The game's replay flags (options of the top-level command).
struct ReplayFlags {
    std::string play;   // --replay FILE
    double speed = 1.0; // --speed X
    bool speedGiven = false;
    std::string record; // --record FILE
};

void addReplaysCommand(CLI::App& app, ReplaysOptions& o);
void addReplayFlags(CLI::App& app, ReplayFlags& o);

// `replays list`: 0, or 1 when the folder cannot be read.
int runReplaysCommand(const ReplaysOptions& o, std::ostream& out, std::ostream& err);

// Plays FILE in `eng` (its build list loaded) to its end. Headless, the end's result
// line goes to `out`. 0 when it played to its end (or its window was closed); 1 when
// the file is refused (the reason, naming the file, goes to `err`) or the replay did
// not reach the end its recording noted.
int runReplay(engine::Engine& eng, const ReplayFlags& flags, bool headless, std::ostream& out,
              std::ostream& err);
