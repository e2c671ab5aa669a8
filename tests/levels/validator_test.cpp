// The level validator on small broken level files: each stops the build with one
// message naming the file, the line and column, and what is wrong.

#include "levelbuild/validate.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using levelbuild::Diagnostic;
using levelbuild::LevelError;

// Loads one broken fixture per table row and compares the reported diagnostic with the row, part
// by part; the tests after the table feed short texts straight to the parser. Errors arrive as
// LevelError exceptions carrying a Diagnostic, so for a broken file a normal return is the
// failure. The expected positions belong to the exact text of the fixtures: adding a line at the
// top of one shifts its row in the table.
struct BrokenLevel {
    const char* file; // under tests/fixtures/levels/
    // Lines and columns count from 1. In "time: soon" the value starts at column 7, which is where
    // the bad-property row expects the message.
    int line;
    int column;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the file name for a parameter
// instead of its raw bytes. It has to stay in the same namespace as the struct.
void PrintTo(const BrokenLevel& c, std::ostream* os) {
    *os << c.file;
}

std::string fixture(const std::string& name) {
    return std::string(MAZEWING_TEST_FIXTURES) + "/levels/" + name;
}

class BrokenLevelFile : public ::testing::TestWithParam<BrokenLevel> {};

TEST_P(BrokenLevelFile, FailsWithOneMessageAtTheFault) {
    const BrokenLevel& c = GetParam();
    const std::string path = fixture(c.file);
    try {
        levelbuild::loadLevel(path);
        // Reached only if loadLevel returns normally. FAIL records the failure and leaves the
        // test.
        FAIL() << c.file << " passed the validator";
    } catch (const LevelError& e) {
        const Diagnostic& d = e.diagnostic;
        EXPECT_EQ(d.file, path);
        EXPECT_EQ(d.line, c.line);
        EXPECT_EQ(d.column, c.column);
        EXPECT_EQ(d.message, c.message);
        // The full text joins the parts as path:line:column: message, so the no-coins row ends in
        // ":2:1: no coins: ..." after its path.
        EXPECT_EQ(d.text(), path + ":" + std::to_string(c.line) + ":" + std::to_string(c.column) +
                                ": " + c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BrokenLevelFile,
    ::testing::Values(
        BrokenLevel{"unknown-symbol.txt", 5, 4,
                    "unknown symbol 'X' (see the legend in assets/levels/README.md)"},
        BrokenLevel{"ragged-row.txt", 5, 6, "ragged row: 5 tiles, the first row has 7"},
        BrokenLevel{"two-starts.txt", 6, 4, "two starts: there is already one ('S') at 4:2"},
        BrokenLevel{"missing-door.txt", 2, 1, "no end door: put one 'D' on the map"},
        BrokenLevel{"unreachable-key.txt", 5, 7,
                    "unreachable key: no way leads here from the start (walls, spikes and the "
                    "door cannot be passed)"},
        BrokenLevel{"coin-behind-spikes.txt", 6, 3,
                    "unreachable coin: no way leads here from the start (walls, spikes and the "
                    "door cannot be passed)"},
        BrokenLevel{"bad-property.txt", 2, 7,
                    "bad property: time must be whole seconds from 10 to 3600, got 'soon'"},
        BrokenLevel{"bad-theme.txt", 2, 8,
                    "bad property: theme must be one of meadow, desert, snow, night, got "
                    "'jungle'"},
        BrokenLevel{"unknown-property.txt", 2, 1,
                    "unknown property 'colour' (known: title, time, theme, birdHeight, "
                    "flyoverHeight, distanceFromRefPos, wallHeight, ballSpeed, ballLift)"},
        BrokenLevel{"duplicate-property.txt", 3, 1,
                    "property 'time' given twice (first on line 1)"},
        BrokenLevel{"missing-time.txt", 2, 1, "missing property 'time' (the countdown in seconds)"},
        BrokenLevel{"no-map.txt", 2, 1,
                    "no 'map:' line: the map follows a line 'map:' after the properties"},
        BrokenLevel{"too-small.txt", 2, 1, "the map is 6 x 2 tiles; each side must be 3 to 81"},
        BrokenLevel{"open-map.txt", 5, 7,
                    "the map is open: floor on the edge; the outer rows and columns must be "
                    "walls '#'"},
        BrokenLevel{"door-in-corridor.txt", 4, 4,
                    "end door: it must stand at a dead end with one open side, it has 2"},
        BrokenLevel{"end-trigger-with-key.txt", 6, 2,
                    "end trigger in a level with keys: it would win the level without them; "
                    "use 'E' only in levels without 'K'"},
        BrokenLevel{"three-balls.txt", 4, 8,
                    "the shortest route passes 3 cannon balls; at most 2 may stand on it (a "
                    "third hit is fatal)"},
        BrokenLevel{"no-coins.txt", 2, 1, "no coins: every level needs at least one coin 'c'"},
        BrokenLevel{"time-too-short.txt", 1, 7,
                    "time 10 s is too short: the shortest route (start to door) is 32.0 units, "
                    "8.0 s at 4.0 units/s; the countdown needs at least 12 s (1.5 times)"}),
    [](const auto& caseInfo) {
        std::string name = caseInfo.param.file;
        // Test names may hold only letters, digits and underscores, so the extension is cut off
        // and dashes are replaced: "two-starts.txt" becomes "two_starts". Names must also be
        // unique, so a fixture can appear in the table only once.
        name = name.substr(0, name.find('.'));
        for (char& ch : name) {
            if (ch == '-') {
                ch = '_';
            }
        }
        return name;
    });

TEST(LevelFile, MissingFileNamesTheFile) {
    try {
        levelbuild::loadLevel(fixture("no-such-level.txt"));
        FAIL();
    } catch (const LevelError& e) {
        // An unreadable file has no position to report, so the text goes from the path straight to
        // the message, without line and column.
        EXPECT_EQ(e.diagnostic.text(),
                  fixture("no-such-level.txt") + ": cannot read the level file");
    }
}

TEST(LevelFile, CommentsBlankLinesAndTrailingBlankRowsAreAllowed) {
    // One map row ends in \r\n on purpose; it must come out as wide as the others, or the map
    // would count as ragged.
    const std::string text = "# a comment\n\n  # indented comment\ntime: 30\ntitle:  Spaced  Out \n"
                             "map:\n#######\r\n#S.c.D#\n#######\n\n\n";
    const auto level = levelbuild::checkLevel(levelbuild::parseLevelText(text, "inline.txt"));
    // Blanks around the value are trimmed, but the two spaces inside it are kept.
    EXPECT_EQ(level.file.props.title, "Spaced  Out");
    EXPECT_EQ(level.file.height(), 3);
    EXPECT_EQ(level.file.firstRowLine, 7);
    // The text sets no theme, so this is the default.
    EXPECT_EQ(level.file.props.theme, "meadow");
}

TEST(LevelFile, DistancesAreNumbersWithLimits) {
    // Returns the error message, or an empty string if the text is accepted. Only the parser runs,
    // so these limits must be enforced there and not left to checkLevel.
    auto fails = [](const std::string& property) {
        try {
            levelbuild::parseLevelText(
                "time: 30\n" + property + "\nmap:\n#######\n#S.c.D#\n#######\n", "p.txt");
            return std::string();
        } catch (const LevelError& e) {
            return e.diagnostic.message;
        }
    };
    EXPECT_EQ(fails("birdHeight: 12.5"), "");
    // The value 1 is a proper number but lies below the lower limit of 2; "tall" further down
    // fails for not being a number, yet gets the same form of message.
    EXPECT_EQ(fails("birdHeight: 1"),
              "bad property: birdHeight must be a number from 2 to 100, got '1'");
    EXPECT_EQ(fails("wallHeight: tall"),
              "bad property: wallHeight must be a number from 1 to 10, got 'tall'");
    EXPECT_EQ(fails("ballLift:"), "bad property: ballLift has no value");
    // The tested line stands before the real 'map:' line, so the parser meets "map: now" first and
    // must refuse the text after the colon.
    EXPECT_EQ(fails("map: now"), "the map starts on the line after 'map:'");
}

} // namespace
