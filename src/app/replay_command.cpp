/*
 * Registers the command-line options for replays and carries out what they ask for. The two add
 * functions bind callbacks that fill ReplaysOptions or ReplayFlags, so both structs must outlive
 * the parse. runReplaysCommand prints the library in the data folder as a table, and runReplay
 * runs engine frames until the shared ReplayPlayer finishes or the engine quits, then turns the
 * player's state into an exit code. Results go to `out` and complaints to `err`.
 */
#include "app/replay_command.hpp"

#include "app/cli.hpp"
#include "engine/core/paths.hpp"
#include "engine/core/text.hpp"
#include "engine/engine.hpp"
#include "game/screens/replay_controls.hpp"
#include "game/state/replay.hpp"

#include <CLI/CLI.hpp>

#include <iomanip>
#include <memory>
#include <ostream>

namespace {
constexpr const char* kReplaysUsage = "usage: mazewing replays list\n";
}

void addReplaysCommand(CLI::App& app, ReplaysOptions& o) {
    CLI::App* replays =
        app.add_subcommand("replays", "the recorded attempts kept in the data folder (replays/)");
    app::setSynopsis(*replays, kReplaysUsage);
    replays->callback([&o] { o.chosen = true; });
    auto stray = std::make_shared<std::string>();
    replays->add_option("ACTION", *stray)->group("");
    // `replays` alone asks for 'list', `replays foo` is an unknown action, and with `list` seen
    // the word foo gives "list does not take 'foo'". The shared_ptr keeps the word alive after
    // this function returns.
    replays->parse_complete_callback([replays, stray] {
        if (stray->empty() && replays->get_subcommands().empty()) {
            throw app::UsageError("replays needs 'list'");
        }
        if (!stray->empty()) {
            throw app::UsageError(replays->get_subcommands().empty()
                                      ? "unknown action '" + *stray + "'"
                                      : replays->get_subcommands().front()->get_name() +
                                            " does not take '" + *stray + "'");
        }
    });
    CLI::App* list = replays->add_subcommand(
        "list", "the last ten attempts, newest first, then each level's best");
    list->callback([&o] { o.list = true; });
}

void addReplayFlags(CLI::App& app, ReplayFlags& o) {
    const std::string group = "Replays";
    app::addChecked(app, "--replay", "FILE",
                    "play a recorded attempt back (with --headless: print its result line)",
                    "a replay file",
                    [&o](const std::string& v) {
                        o.play = v;
                        return !v.empty();
                    })
        ->group(group);
    app::addChecked(app, "--speed", "X", "with --replay: playback speed in a window (default 1)",
                    "a speed from 0.1 to 16",
                    [&o](const std::string& v) {
                        const auto x = engine::parseFloat(v);
                        // Written as !(x >= 0.1f) so that NaN is refused too: comparisons with NaN
                        // are false, so `x < 0.1f` would let it through. Both ends of the range
                        // are accepted.
                        if (!x || !(*x >= 0.1f) || *x > 16.0f) {
                            return false;
                        }
                        o.speed = static_cast<double>(*x);
                        // Lets a reader of the flags tell an explicit `--speed 1` from the default
                        // of 1.
                        o.speedGiven = true;
                        return true;
                    })
        ->group(group);
    app::addChecked(app, "--record", "FILE",
                    "with --autoplay: also write the bot's attempt to FILE (the last one, "
                    "for several levels)",
                    "a file name",
                    [&o](const std::string& v) {
                        o.record = v;
                        return !v.empty();
                    })
        ->group(group);
}

int runReplaysCommand(const ReplaysOptions&, std::ostream& out, std::ostream& err) {
    game::ReplayLibrary library(engine::paths::data() / "replays");
    // The error_code overloads keep file system errors from being thrown. A folder that does not
    // exist passes this test and is left to library.list.
    std::error_code ec;
    if (std::filesystem::exists(library.folder(), ec) &&
        !std::filesystem::is_directory(library.folder(), ec)) {
        err << "mazewing: replays: " << library.folder().string() << " is not a folder\n";
        return 1;
    }
    std::vector<std::string> refused;
    // Refused files are reported one by one on `err` but do not change the exit code; the others
    // are still listed.
    const std::vector<game::ReplayInfo> all = library.list(&refused);
    for (const std::string& why : refused) {
        err << "mazewing: replays: " << why << " (left out)\n";
    }
    if (all.empty()) {
        out << "no replays in " << library.folder().string() << "\n";
        return 0;
    }
    out << "kept    level  date              result  time left  file\n";
    for (const game::ReplayInfo& r : all) {
        // The widths 8, 7, 18, 8 and 11 match the columns of the heading above and must change
        // with it. setw holds for one item only, which is why the time and its unit are joined
        // first: "12 s" is then padded to 11 as a whole.
        out << std::left << std::setw(8) << (r.best ? "best" : "last") << std::setw(7) << r.level
            << std::setw(18) << r.date << std::setw(8) << game::attemptResultName(r.result)
            << std::setw(11) << (std::to_string(r.timeLeft) + " s") << r.file.filename().string()
            << "\n";
    }
    return 0;
}

int runReplay(engine::Engine& eng, const ReplayFlags& flags, bool headless, std::ostream& out,
              std::ostream& err) {
    game::ReplayPlayer& player = game::ReplayPlayer::shared();
    std::string error;
    if (!player.start(flags.play, error)) {
        err << "mazewing: --replay: " << error << "\n";
        return 1;
    }
    player.setSpeed(flags.speed);
    if (!headless) {
        // In a window the replay plays under its controls (label, progress, pause, exit).
        game::ReplayControls::open(game::ReplayControls::End::Quit);
    }
    // Nothing in this loop moves the replay directly; eng.frame() has to advance the shared
    // player, or the loop would run until the engine quits.
    while (player.playing() && !eng.quitting()) {
        eng.frame();
    }
    // Still playing means that the loop ended because the engine quit, so the recorded end is not
    // compared.
    if (player.playing()) {
        player.stop(); // the window was closed: the player has seen enough
        return 0;
    }
    // Comes before the result line, so a replay that broke off prints no result.
    if (!player.error().empty()) {
        err << "mazewing: --replay: " << player.error() << "\n";
        return 1;
    }
    if (headless) {
        out << player.resultLine() << std::endl;
    }
    // Checked after the result line is out: a headless run that diverged prints its result and
    // still exits with 1.
    if (const std::string differs = player.divergence(); !differs.empty()) {
        err << "mazewing: --replay: " << flags.play
            << ": the replay did not reach the recorded end: " << differs << "\n";
        return 1;
    }
    return 0;
}
