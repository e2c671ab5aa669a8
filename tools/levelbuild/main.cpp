// levelbuild: the level compiler. It checks the 27 level files and writes the three
// level scenes; it also draws a level's map and drafts new levels.

#include "engine/core/paths.hpp"
#include "engine/core/text.hpp"
#include "game/register.hpp"
#include "levelbuild/generate.hpp"
#include "levelbuild/picture.hpp"
#include "levelbuild/scene_builder.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace levelbuild;

namespace {

constexpr const char* kUsage =
    "usage: levelbuild build [--assets DIR] [--out DIR] [--verbose]\n"
    "           check the 27 level files and write levels-1.json ... levels-3.json\n"
    "       levelbuild check FILE...\n"
    "           check level files\n"
    "       levelbuild --picture LEVEL OUT.png|OUT.txt [--assets DIR]\n"
    "           draw a level's map (LEVEL: a file, or a name such as level-07)\n"
    "       levelbuild generate NUMBER [--seed N]\n"
    "           print a drafted level file for level NUMBER (2 to 27)\n"
    "       levelbuild legend\n"
    "           print the map symbols and the properties\n";

// Wrong usage exits with 2, which sets it apart from the 1 returned for a bad level or a failed
// build.
int usage(const std::string& what) {
    std::cerr << "levelbuild: " << what << "\n" << kUsage;
    return 2;
}

// Assembles the position itself instead of calling Diagnostic::text(), so that "error:" can stand
// between position and message: "a.txt:7:3: error: ...".
void report(const LevelError& e) {
    const Diagnostic& d = e.diagnostic;
    std::string where = d.file;
    if (d.line > 0) {
        where +=
            ":" + std::to_string(d.line) + (d.column > 0 ? ":" + std::to_string(d.column) : "");
    }
    std::cerr << where << ": error: " << d.message << "\n";
}

// An existing path wins over a level name. Otherwise "level-07" becomes levels/level-07.txt under
// the assets folder; the result may not exist, which is left to the loading step to report.
fs::path resolveLevel(const std::string& name, const fs::path& assets) {
    if (fs::exists(name)) {
        return name;
    }
    fs::path p = assets / "levels" / name;
    if (p.extension() != ".txt") {
        p += ".txt";
    }
    return p;
}

int build(const std::vector<std::string>& args) {
    fs::path assets = engine::paths::assets();
    fs::path out;
    bool verbose = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option given last without its value fails the bounds test and ends up in the
        // unknown-option branch.
        if (args[i] == "--assets" && i + 1 < args.size()) {
            assets = args[++i];
        } else if (args[i] == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i] == "--verbose") {
            verbose = true;
        } else {
            return usage("build: unknown option '" + args[i] + "'");
        }
    }
    // The default is filled in after the loop, with an empty path standing for "no --out given".
    if (out.empty()) {
        out = engine::paths::generated() / "scenes";
    }
    const auto t0 = std::chrono::steady_clock::now();
    game::registerTypes();
    try {
        // The inputs are gathered inside the try as well, so a LevelError or BuildError from
        // either step is reported and gives exit code 1.
        const BuildResult r = buildLevelScenes(BuildInputs::fromAssets(assets), out);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Mismatches are warnings: they go to the error stream but the build still returns 0.
        for (const auto& m : r.mismatches) {
            std::cerr << "levelbuild: warning: left out " << m << "\n";
        }
        if (verbose && !r.unregistered.empty()) {
            std::string names;
            for (const auto& n : r.unregistered) {
                names += (names.empty() ? "" : ", ") + n;
            }
            std::cout << "levelbuild: not registered yet, left out: " << names << "\n";
        }
        // The path is streamed separately below, so its length cannot run into this fixed buffer.
        char line[160];
        std::snprintf(line, sizeof line, "levelbuild: 27 levels, 3 scenes, %zu objects, %.2f s",
                      r.objects, seconds);
        std::cout << line << " -> " << out.string() << "\n";
        return 0;
    } catch (const LevelError& e) {
        report(e);
    } catch (const BuildError& e) {
        std::cerr << "levelbuild: error: " << e.what() << "\n";
    }
    return 1;
}

int check(const std::vector<std::string>& files) {
    if (files.empty()) {
        return usage("check: name at least one level file");
    }
    int failed = 0;
    for (const auto& f : files) {
        // The try sits inside the loop so that one bad file does not keep the rest from being
        // checked.
        try {
            const CheckedLevel l = loadLevel(f);
            std::cout << f << ": ok (" << l.file.width() << " x " << l.file.height() << ", "
                      << l.maze.keys.size() << " keys, route " << l.maze.routeLength()
                      << " units, needs " << l.minimumTime() << " s, has " << l.file.props.time
                      << " s)\n";
        } catch (const LevelError& e) {
            report(e);
            ++failed;
        }
    }
    // Returns 1 however many files failed. The count itself would be a poor exit code, since POSIX
    // systems keep only its low 8 bits and 256 failures would look like success.
    return failed ? 1 : 0;
}

int picture(const std::vector<std::string>& args) {
    fs::path assets = engine::paths::assets();
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--assets" && i + 1 < args.size()) {
            assets = args[++i];
        } else {
            // Anything that is not a complete --assets pair counts as a plain argument, so a
            // surplus word or option is caught by the count below.
            plain.push_back(args[i]);
        }
    }
    if (plain.size() != 2) {
        return usage("--picture needs a level and an output file");
    }
    // Resolved after the loop because --assets may follow the level's name on the command line.
    const fs::path file = resolveLevel(plain[0], assets);
    const fs::path out = plain[1];
    try {
        // Loaded before the output is opened, so a level that fails to load leaves an existing
        // picture untouched.
        const CheckedLevel level = loadLevel(file.string());
        // Binary mode keeps PNG bytes from being altered by newline translation on Windows.
        std::ofstream o(out, std::ios::binary);
        if (out.extension() == ".txt") {
            o << textPicture(level);
        } else if (out.extension() == ".png") {
            const auto bytes = encodePng(drawLevel(level));
            o.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
        } else {
            return usage("--picture writes .png or .txt, not '" + out.string() + "'");
        }
        if (!o) {
            std::cerr << "levelbuild: error: " << out.string() << ": cannot write\n";
            return 1;
        }
        return 0;
    } catch (const LevelError& e) {
        report(e);
        return 1;
    }
}

int generate(const std::vector<std::string>& args) {
    std::optional<int> number;
    std::uint64_t seed = 0;
    // Tells an explicit "--seed 0" apart from no seed at all.
    bool seeded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seed" && i + 1 < args.size()) {
            auto v = engine::parseInt64(args[++i]);
            if (!v || *v < 0) {
                return usage("generate: --seed needs a whole number (0 or more)");
            }
            seed = static_cast<std::uint64_t>(*v);
            seeded = true;
        } else if (auto n = engine::parseInt32(args[i]); n && !number) {
            number = *n;
        } else {
            return usage("generate: unknown argument '" + args[i] + "'");
        }
    }
    if (!number || *number < 2 || *number > 27) {
        return usage("generate: needs a level number from 2 to 27");
    }
    try {
        // Without --seed the seed comes from the level number, for example 7 * 101 = 707, so
        // repeating the command passes the same seed again.
        std::cout << generateLevel(*number,
                                   seeded ? seed : static_cast<std::uint64_t>(*number) * 101);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "levelbuild: error: " << e.what() << "\n";
        return 1;
    }
}

// Prints from the same symbol table the parser checks against, so a symbol added there shows up
// here without further work.
int printLegend() {
    std::cout << "Map symbols:\n";
    for (const SymbolInfo& s : legend()) {
        std::cout << "  " << s.symbol << "  " << s.description << "\n";
    }
    std::cout << "Properties (name: value, before 'map:'):\n";
    for (const PropertyInfo& p : propertyList()) {
        std::cout << "  " << p.name << ": " << p.description << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Needed before args.front() and args.begin() + 1 below, which are not valid on an empty list.
    if (args.empty()) {
        return usage("name a command");
    }
    const std::string cmd = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (cmd == "build") {
        return build(rest);
    }
    if (cmd == "check") {
        return check(rest);
    }
    if (cmd == "--picture" || cmd == "picture") {
        return picture(rest);
    }
    if (cmd == "generate") {
        return generate(rest);
    }
    if (cmd == "legend") {
        return printLegend();
    }
    // Help that was asked for goes to standard output with exit code 0, while usage() writes to
    // the error stream and returns 2.
    if (cmd == "--help" || cmd == "-h") {
        std::cout << kUsage;
        return 0;
    }
    return usage("unknown command '" + cmd + "'");
}
