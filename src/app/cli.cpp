/*
 * Builds the mazewing command line on CLI11, parses argv into one Options and turns a mistake into
 * a message, a synopsis and an exit status. addCommands installs the formatter first, and then
 * each flag registers a callback that writes through a reference, so the Options must outlive the
 * parse. Checks of one value run inside those callbacks, while checks between flags wait until all
 * are read. Both throw UsageError, a kind of CLI::ParseError, so one handler reports them together
 * with CLI11's own errors. Errors found after parsing go through usageError, which rebuilds the
 * same commands to print the same form.
 */
#include "app/cli.hpp"

#include "app/autoplay.hpp"
#include "engine/core/text.hpp"

#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <utility>

#ifndef MAZEWING_VERSION
// Stands in when the build defines no version, so that --version still has something to print.
#define MAZEWING_VERSION "unknown"
#endif

namespace app {

namespace {

// The group of the options every command takes; all others belong to the game.
constexpr const char* kSharedGroup = "Every command";

// CLI11's help, with our own synopsis where a command has one and GNU's lower-case
// "usage:".
class Formatter : public CLI::Formatter {
public:
    // label() replaces a word that CLI11 looks up by its own default text, so the first argument
    // must match that text exactly; a misspelt one changes nothing.
    Formatter() {
        label("Usage", "usage");
        label("SUBCOMMAND", "COMMAND");
        label("SUBCOMMANDS", "COMMANDS");
        label("Subcommands", "Commands");
        column_width(28);
    }
    // The text is filed under the command's address, and a second call for the same command
    // replaces the first.
    void setSynopsis(const CLI::App* command, std::string text) {
        synopses_[command] = std::move(text);
    }
    // What a flag's value must be ("a frame count (0 or more)"), for the error when
    // the value is missing.
    void setNeeds(const std::string& flag, std::string needs) { needs_[flag] = std::move(needs); }
    // A flag that was never given to setNeeds gets the general words "a value".
    std::string needs(const std::string& flag) const {
        const auto it = needs_.find(flag);
        return it == needs_.end() ? "a value" : it->second;
    }
    // CLI11 calls this while it builds the help, and report() calls it directly. A stored synopsis
    // is returned as it stands and the name is ignored, so the text must bring its own "usage:"
    // and its closing line break.
    std::string make_usage(const CLI::App* command, std::string name) const override {
        const auto it = synopses_.find(command);
        if (it == synopses_.end()) {
            return CLI::Formatter::make_usage(command, std::move(name));
        }
        return it->second;
    }

private:
    // The pointers serve as keys only and are not followed here.
    std::map<const CLI::App*, std::string> synopses_;
    // Keyed by flag name alone: two commands that share this formatter and a flag name also share
    // the text, and the last one set wins.
    std::map<std::string, std::string> needs_;
};

// The innermost command named so far ("mazewing prefs set"), for help after an error.
const CLI::App& innermost(const CLI::App& app, std::string& path) {
    path = app.get_name();
    const CLI::App* at = &app;
    // get_subcommands() lists the commands parsed so far, not those registered. An error before
    // any command was read therefore stays at the top level.
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().front();
        path += " " + at->get_name();
    }
    return *at;
}

// CLI11's own wording where a plainer one exists.
std::string plain(const CLI::App& command, const std::string& what) {
    // Matches CLI11's complaint about a missing value and captures the flag: "--frames: 1 required
    // N missing" becomes "--frames needs a frame count (0 or more)". Any other message passes
    // through unchanged. The pattern is static so that it is compiled once.
    static const std::regex missing(R"(^(\S+): \d+ required \S+ missing$)");
    std::smatch m;
    if (std::regex_match(what, m, missing)) {
        // The cast gives null if the command uses some other formatter, and the general words are
        // used then.
        const auto f = std::dynamic_pointer_cast<Formatter>(command.get_formatter());
        return m[1].str() + " needs " + (f ? f->needs(m[1].str()) : std::string("a value"));
    }
    return what;
}

// Prints the message, the synopsis and the pointer to --help, all for the innermost command. No
// line break is added after the synopsis, which is why it has to end with one.
void report(const CLI::App& app, const std::string& what, std::ostream& err) {
    std::string path;
    const CLI::App& command = innermost(app, path);
    err << "mazewing: " << plain(command, what) << "\n";
    if (auto f = std::dynamic_pointer_cast<Formatter>(command.get_formatter())) {
        err << f->make_usage(&command, path);
    }
    err << "Try '" << path << " --help' for more information.\n";
}

// Checks between flags, once all are read.
void checkCombinations(const CLI::App& app, const Options& o) {
    if (!app.get_subcommands().empty()) {
        const std::string command = app.get_subcommands().front()->get_name();
        // Fallthrough lets a command accept the top level's flags, so "mazewing prefs list
        // --headless" parses without complaint and has to be refused here. The loop sees the top
        // level's options only, so a command's own flags are not affected.
        for (const CLI::Option* opt : app.get_options()) {
            if (opt->count() > 0 && opt->get_group() != kSharedGroup) {
                throw UsageError(opt->get_name() + " is a flag of the game, not of '" + command +
                                 "'");
            }
        }
    }
    if (!o.autoplay.levels.empty() && !o.autoplay.on) {
        throw UsageError("--level needs --autoplay");
    }
    if (o.autoplay.cameraReport && !o.autoplay.on) {
        throw UsageError("--camera-report needs --autoplay");
    }
    // Use is judged by the value, not by whether the flag was typed: --hints 0 equals the default
    // and passes without --autoplay. --bird refuses 0, so a given flight time is always noticed.
    // When both are set, the message names --hints.
    if ((o.autoplay.hints > 0 || o.autoplay.birdSeconds > 0.0) && !o.autoplay.on) {
        throw UsageError(std::string(o.autoplay.hints > 0 ? "--hints" : "--bird") +
                         " needs --autoplay");
    }
    if (o.autoplay.skipAds && !o.autoplay.on) {
        throw UsageError("--skip-ads needs --autoplay");
    }
    if (o.autoplay.continueAfterLoss && !o.autoplay.on) {
        throw UsageError("--continue needs --autoplay");
    }
    if (o.replay.speedGiven && o.replay.play.empty()) {
        throw UsageError("--speed needs --replay FILE");
    }
    if (!o.replay.record.empty() && !o.autoplay.on) {
        throw UsageError("--record needs --autoplay");
    }
    // Together with the check above, this also keeps --record and --replay apart: without
    // --autoplay the first refuses the pair, and with it this one does.
    if (!o.replay.play.empty() && (o.autoplay.on || !o.game.inputScript.empty())) {
        throw UsageError(std::string("--replay plays recorded input: it does not go with ") +
                         (o.autoplay.on ? "--autoplay" : "--input"));
    }
    if (o.game.screenshotFrame && o.game.screenshot.empty()) {
        throw UsageError("--screenshot-frame needs --screenshot FILE");
    }
}

} // namespace

// Does nothing unless the command already uses our formatter, so call it after the formatter is
// set.
void setSynopsis(CLI::App& command, std::string text) {
    if (auto f = std::dynamic_pointer_cast<Formatter>(command.get_formatter())) {
        f->setSynopsis(&command, std::move(text));
    }
}

CLI::Option* addChecked(CLI::App& app, const std::string& name, const std::string& valueName,
                        const std::string& meaning, const std::string& needs,
                        std::function<bool(const std::string&)> accept) {
    // The same words serve two errors: the formatter uses them when the value is missing, the
    // callback below when the value is refused.
    if (auto f = std::dynamic_pointer_cast<Formatter>(app.get_formatter())) {
        f->setNeeds(name, needs);
    }
    // The callback runs during the parse, long after this function has returned, so it holds its
    // own copies of the strings; references to the parameters would dangle.
    return app
        .add_option_function<std::string>(
            name,
            [name, needs, accept = std::move(accept)](const std::string& value) {
                if (!accept(value)) {
                    throw UsageError(name + " needs " + needs + ", got '" + value + "'");
                }
            },
            meaning)
        ->type_name(valueName);
}

void addGameFlags(CLI::App& app, GameOptions& o) {
    const std::string group = "The game";
    app.add_flag("--headless", o.headless,
                 "no window, no sound device; frames of --dt as fast as they run")
        ->group(group);
    addChecked(app, "--scene", "N",
               "start in the scene with build index N (default: the stored level's)",
               "a build index (0 or more)",
               [&o](const std::string& v) {
                   // Only the lower bound can be checked here. The number of scenes is known once
                   // the build list is loaded, and main compares against it then.
                   const auto n = engine::parseInt32(v);
                   if (!n || *n < 0) {
                       return false;
                   }
                   o.scene = *n;
                   return true;
               })
        ->group(group);
    addChecked(app, "--frames", "N", "stop after N frames (default: run until closed)",
               "a frame count (0 or more)",
               [&o](const std::string& v) {
                   // Read as signed so that a negative number can be refused; cast straight to
                   // unsigned, -1 would become an enormous frame count.
                   const auto n = engine::parseInt64(v);
                   if (!n || *n < 0) {
                       return false;
                   }
                   o.frames = static_cast<std::uint64_t>(*n);
                   return true;
               })
        ->group(group);
    addChecked(app, "--dt", "SECONDS[,...]",
               "headless frame time (default 1/60); several, comma-separated, take turns "
               "(an uneven frame rate)",
               "a frame time in seconds from 0.001 to 1 (or several, separated by commas)",
               [&o](const std::string& v) {
                   std::vector<double> times;
                   std::size_t from = 0;
                   for (;;) {
                       const std::size_t comma = v.find(',', from);
                       // Without a further comma, comma is npos and the count is huge, which
                       // substr cuts to the rest of the text. For "0.016,0.033" the first pass
                       // takes "0.016" and moves from to 6, and the second takes "0.033" and ends
                       // the loop.
                       const auto x = engine::parseFloat(v.substr(from, comma - from));
                       // Below a millisecond a level's minutes take so many frames that a
                       // bot run would seem never to end.
                       if (!x || !(*x >= 0.001f) || *x > 1.0f) {
                           // The lower bound is written as a negated comparison so that NaN, which
                           // fails every comparison, is refused too.
                           return false;
                       }
                       times.push_back(static_cast<double>(*x));
                       if (comma == std::string::npos) {
                           break;
                       }
                       from = comma + 1;
                   }
                   o.dt = times.front();
                   // The cycle is filled only for several times: "0.01,0.03" sets dt to 0.01 and
                   // the cycle to both, while "0.02" sets dt and leaves the cycle empty.
                   o.dtCycle = times.size() > 1 ? times : std::vector<double>{};
                   return true;
               })
        ->group(group);
    addChecked(app, "--seed", "N", "seed of the random source (default: from the clock)",
               "a whole number (0 or more)",
               [&o](const std::string& v) {
                   const auto n = engine::parseInt64(v);
                   if (!n || *n < 0) {
                       return false;
                   }
                   o.seed = static_cast<std::uint64_t>(*n);
                   return true;
               })
        ->group(group);
    addChecked(app, "--dump-scene", "FILE", "at exit, write the active scene's tree as JSON",
               "a file name",
               [&o](const std::string& v) {
                   // Stored before the check, but a refused value ends the parse with an error, so
                   // the empty name is not used.
                   o.dumpScene = v;
                   return !v.empty();
               })
        ->group(group);
    addChecked(app, "--input", "FILE", "play a scripted input file (touches, mouse, keys)",
               "an input script file",
               [&o](const std::string& v) {
                   o.inputScript = v;
                   return !v.empty();
               })
        ->group(group);
    addChecked(app, "--screenshot", "FILE", "write a PNG of a drawn frame (works with no display)",
               "a file name",
               [&o](const std::string& v) {
                   o.screenshot = v;
                   return !v.empty();
               })
        ->group(group);
    addChecked(app, "--screenshot-frame", "N", "the frame --screenshot takes (default: the last)",
               "a frame number (1 or more)",
               [&o](const std::string& v) {
                   // Frames count from 1 here, so 0 is refused. Leaving the flag out keeps the
                   // optional empty, which stands for the last frame.
                   const auto n = engine::parseInt64(v);
                   if (!n || *n < 1) {
                       return false;
                   }
                   o.screenshotFrame = static_cast<std::uint64_t>(*n);
                   return true;
               })
        ->group(group);
    addChecked(app, "--size", "WxH", "window or picture size in pixels (default 540x960)",
               "WIDTHxHEIGHT in pixels (1 to 8192 each)",
               [&o](const std::string& text) {
                   const auto x = text.find('x');
                   if (x == std::string::npos) {
                       return false;
                   }
                   const auto w = engine::parseInt32(text.substr(0, x));
                   const auto h = engine::parseInt32(text.substr(x + 1));
                   if (!w || !h || *w < 1 || *h < 1 || *w > 8192 || *h > 8192) {
                       return false;
                   }
                   // Written only after both halves have passed, so a bad height can't leave a new
                   // width behind.
                   o.width = *w;
                   o.height = *h;
                   // Tells an explicit 540x960 from the default of the same size: without it main
                   // lets the window scale to the display and shows a replay at its recorded size.
                   o.sizeGiven = true;
                   return true;
               })
        ->group(group);
    addChecked(app, "--quality", "0-3", "graphics quality for this run (default: the stored one)",
               "a level from 0 to 3",
               [&o](const std::string& v) {
                   const auto n = engine::parseInt32(v);
                   if (!n || *n < 0 || *n > 3) {
                       return false;
                   }
                   o.quality = *n;
                   return true;
               })
        ->group(group);
    app.add_flag("--offline", o.offline,
                 "the device reports no internet connection: no adverts, the connection panel")
        ->group(group);
    app.add_flag("--frame-stats", o.frameStats,
                 "at the end, print the wall time of the frames after the scene load (mean, "
                 "median, p99) and of each scene load")
        ->group(group);
}

void addAutoplayFlags(CLI::App& app, AutoplayOptions& o) {
    const std::string group = "The player bot";
    if (auto f = std::dynamic_pointer_cast<Formatter>(app.get_formatter())) {
        // --level is registered without addChecked because parseLevelList words its own errors, so
        // its text for a missing value has to be set by hand.
        f->setNeeds("--level", "a level number from 1 to 27 or \"all\"");
    }
    app.add_flag("--autoplay", o.on, "a player bot plays the level; exits 0 when it wins")
        ->group(group);
    app.add_option_function<std::string>(
           "--level",
           [&o](const std::string& v) {
               std::string error;
               auto levels = parseLevelList(v, error);
               if (!levels) {
                   throw UsageError(error);
               }
               o.levels = std::move(*levels);
           },
           "with --autoplay: the level to play, or all 27 (default: the stored one)")
        ->type_name("N|all")
        ->group(group);
    app.add_flag("--camera-report", o.cameraReport,
                 "with --autoplay: how often the character camera was pulled in or blocked")
        ->group(group);
    addChecked(app, "--hints", "K",
               "with --autoplay: press the hint button K times as each run starts (spending "
               "stored hints) and follow the lit path",
               "a number of presses from 0 to 100",
               [&o](const std::string& v) {
                   const auto n = engine::parseInt32(v);
                   if (!n || *n < 0 || *n > 100) {
                       return false;
                   }
                   o.hints = *n;
                   return true;
               })
        ->group(group);
    addChecked(app, "--bird", "S",
               "with --autoplay: fly the bird S seconds in the view from above once per level, "
               "turning, then go on",
               "seconds of flight (above 0, at most 60)",
               [&o](const std::string& v) {
                   const auto x = engine::parseFloat(v);
                   if (!x || !(*x > 0.0f) || *x > 60.0f) {
                       // Zero and NaN both fail the negated test. Refusing zero matters because
                       // checkCombinations takes 0 to mean that --bird was not given.
                       return false;
                   }
                   o.birdSeconds = static_cast<double>(*x);
                   return true;
               })
        ->group(group);
    app.add_flag("--skip-ads", o.skipAds,
                 "with --autoplay: tap SKIP on an interstitial as soon as it is offered")
        ->group(group);
    app.add_flag("--continue", o.continueAfterLoss,
                 "with --autoplay: after a loss, watch the rewarded advert and play on")
        ->group(group);
}

void addCommands(CLI::App& app, Options& o) {
    // Commands copy the formatter, the fallthrough setting and the option defaults from their
    // parent when they are created, so these lines must come before any command or flag is added.
    // Set later, the formatter would also miss the texts that setSynopsis and addChecked hand it.
    app.formatter(std::make_shared<Formatter>());
    app.fallthrough(); // a command's words and the shared flags mix in any order
    // A repeated flag takes its last value instead of being an error: "--frames 5 --frames 9"
    // stops after 9 frames.
    app.option_defaults()->take_last();
    setSynopsis(app, "usage: mazewing [OPTIONS]             play, or run headless (--headless)\n"
                     "       mazewing --autoplay [OPTIONS]  the player bot plays\n"
                     "       mazewing prefs list [--all] | get KEY | set KEY VALUE "
                     "--int|--float|--string | delete KEY\n"
                     "       mazewing analytics list [--name EVENT] | records\n"
                     "       mazewing --replay FILE [--headless] [--speed X]\n"
                     "       mazewing replays list\n");
    app.get_help_ptr()->group(kSharedGroup)->description("print this help and exit");
    app.set_version_flag("--version", std::string("mazewing ") + MAZEWING_VERSION,
                         "print the version and exit")
        ->group(kSharedGroup);
    // Being in the shared group is what lets --data-dir go with a command; in another group
    // checkCombinations would refuse it as a flag of the game.
    addChecked(app, "--data-dir", "DIR", "where the settings file and the log live", "a folder",
               [&o](const std::string& v) {
                   o.dataDir = v;
                   return !v.empty();
               })
        ->group(kSharedGroup);
    addGameFlags(app, o.game);
    addAutoplayFlags(app, o.autoplay);
    addPrefsCommand(app, o.prefs);
    addAnalyticsCommand(app, o.analytics);
    addReplayFlags(app, o.replay);
    addReplaysCommand(app, o.replays);
}

std::optional<int> parseCommandLine(int argc, const char* const* argv, Options& o,
                                    std::ostream& out, std::ostream& err) {
    CLI::App app("Mazewing, a 3D maze game.", "mazewing");
    addCommands(app, o);
    // CLI11's help and version requests are exceptions derived from ParseError too, so their
    // handlers must stand before the general one, or --help would be reported as a mistake with
    // status 2.
    try {
        app.parse(argc, argv);
        // Inside the try block so that its UsageError reaches the same handler as a parse error.
        checkCombinations(app, o);
    } catch (const CLI::CallForHelp&) {
        // CLI11 passes the request on to a command already parsed, so "mazewing prefs --help"
        // prints the help of prefs.
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        report(app, e.what(), err);
        return 2;
    }
    // An empty result tells the caller to carry on with the filled Options.
    return std::nullopt;
}

int usageError(const std::string& what, std::ostream& err) {
    // A throwaway target: the callbacks need an Options to refer to, but nothing is parsed into
    // it. With no command parsed, the report shows the top-level synopsis, whichever flag was at
    // fault.
    Options o;
    CLI::App app("", "mazewing");
    addCommands(app, o);
    report(app, what, err);
    return 2;
}

} // namespace app
