#pragma once
// The mazewing command line, on CLI11.
//
// Everything the command line can ask for lands in one `Options`. Each command has
// its own options struct and its own function that registers its flags; to add a
// flag, add a field to the struct and one `add_flag`/`addChecked` line to its
// function. To add a command (`mazewing NAME ...`): a struct in its own header, a
// field for it in `Options`, an `add...Command(CLI::App&, ...)` in its own .cpp, one
// call in `addCommands` (cli.cpp) and its dispatch in main.cpp.
//
// Flags of the game itself (the window, headless runs, the player bot) are options
// of the top-level command; `--data-dir` is shared by every command. Options may
// come in any position, before or after a command and its words, and `--name=value`
// works as well as `--name value`.

#include "app/analytics_command.hpp"
#include "app/prefs_command.hpp"
#include "app/replay_command.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The game: the window or a headless run of a scene.
struct GameOptions {
    bool headless = false;
    std::optional<int> scene;
    std::optional<std::uint64_t> frames;
    double dt = 1.0 / 60.0;
    std::vector<double> dtCycle; // --dt A,B,...: frame times taking turns
    std::optional<std::uint64_t> seed;
    std::string dumpScene;
    std::string inputScript;                      // headless touches, mouse and keys
    std::string screenshot;                       // PNG of a drawn frame
    std::optional<std::uint64_t> screenshotFrame; // 1 = the first frame; default the last
    int width = 540, height = 960;                // window or offscreen picture size
    bool sizeGiven = false;
    std::optional<int> quality;
    bool offline = false; // the device reports no connection
    bool frameStats = false; // frame and scene-load wall times at the end
};

// `--autoplay`: the player bot instead of a player.
struct AutoplayOptions {
    bool on = false;
    std::vector<int> levels;   // --level; empty: the stored one
    bool cameraReport = false; // what the character camera showed
    int hints = 0;             // --hints: hint presses when each run starts
    double birdSeconds = 0.0;  // --bird: seconds of flight in the view from above
    bool skipAds = false;      // taps SKIP on interstitials
    bool continueAfterLoss = false; // watches the rewarded advert after a loss
};

struct Options {
    std::string dataDir;
    GameOptions game;
    AutoplayOptions autoplay;
    PrefsOptions prefs; // `mazewing prefs ...`
    AnalyticsOptions analytics; // `mazewing analytics ...`
    ReplaysOptions replays;     // `mazewing replays ...`
    ReplayFlags replay;         // --replay, --speed, --record
};

// Registers the flags and commands of `mazewing` on `app`, writing into `o`.
void addCommands(CLI::App& app, Options& o);
void addGameFlags(CLI::App& app, GameOptions& o);
void addAutoplayFlags(CLI::App& app, AutoplayOptions& o);

// A flag with one value that `accept` checks and stores; it returns false for a value
// it refuses, and the error then reads "NAME needs NEEDS, got 'VALUE'". `valueName`
// is the placeholder shown in the help (N, FILE, WxH).
CLI::Option* addChecked(CLI::App& app, const std::string& name, const std::string& valueName,
                        const std::string& meaning, const std::string& needs,
                        std::function<bool(const std::string&)> accept);

// The synopsis `command` shows in its help and after a usage error, in place of the
// one CLI11 makes ("usage: mazewing prefs list [--all] | get KEY ...\n").
void setSynopsis(CLI::App& command, std::string text);

// A usage error found after parsing: thrown from a command's callback or checks, it
// is reported like CLI11's own errors (message, synopsis, where to find help).
struct UsageError : CLI::ParseError {
    explicit UsageError(const std::string& what)
        : CLI::ParseError("UsageError", what, CLI::ExitCodes::ValidationError) {}
};

// Parses argv into `o`. Returns the exit status when the command should stop here
// (0 after --help or --version, 2 after a usage error, which goes to `err`).
std::optional<int> parseCommandLine(int argc, const char* const* argv, Options& o,
                                    std::ostream& out, std::ostream& err);

// Reports a usage error found later (a scene number beyond the build, an unreadable
// input script) in the same form; returns 2.
int usageError(const std::string& what, std::ostream& err);

} // namespace app
