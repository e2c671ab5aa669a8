/*
 * Turns a level file's text into a LevelFile, or throws a LevelError that points at the first
 * problem found. readLevelFile loads the bytes and hands them to parseLevelText, which runs one
 * Parser over the header lines and then the map rows, filling the LevelFile in place. legend()
 * decides which map characters are accepted, and propertyList() supplies the names for the
 * unknown-property message. Line numbers are recorded beside the data, so a diagnostic for a cell
 * or a property can still be built after parsing. Whether the maze can be solved is not looked at
 * here.
 */
#include "levelbuild/level.hpp"

#include "engine/core/text.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace levelbuild {

std::string Diagnostic::text() const {
    std::string s = file;
    if (line > 0) {
        s += ":" + std::to_string(line);
        if (column > 0) {
            s += ":" + std::to_string(column);
        }
    }
    return s + ": " + message;
}

// Each row's symbol must equal the value of its Tile, because LevelFile::at casts map characters
// straight to Tile and symbolInfo(Tile) casts back. A character without a row here is rejected by
// the parser.
const std::vector<SymbolInfo>& legend() {
    static const std::vector<SymbolInfo> table = {
        {'#', Tile::Wall, "wall",
         "wall (layer \"Walls\", which Ghost walks through; the outer ring is layer \"Fence\", "
         "which it does not)"},
        {'.', Tile::Floor, "floor", "floor"},
        {'S', Tile::Start, "start", "start: where the character is put (exactly one)"},
        {'D', Tile::Door, "end door",
         "end door (exactly one, at a dead end: one open side, which it faces)"},
        {'K', Tile::Key, "key", "small key: the door opens once every key is held"},
        {'c', Tile::Coin, "coin", "coin (+10 coins)"},
        {'t', Tile::Time, "extra-time pickup", "extra-time charge (+30 s when used)"},
        {'h', Tile::Hint, "hint pickup", "hint charge (lights the next piece of the path)"},
        {'+', Tile::Heal, "heal", "heal (gives back one step of health)"},
        {'^', Tile::Spikes, "spikes",
         "spikes (\"diken\"): a solid obstacle that hurts; blocks its tile"},
        {'o', Tile::Ball, "cannon ball",
         "cannon ball (\"gulle\"): bobs up and down; pass below it when it is up or over it when "
         "it is sunk"},
        {'E', Tile::EndTrigger, "end trigger",
         "end trigger: wins the level at once (only in levels without keys)"},
    };
    return table;
}

// Null means the character is not a map symbol; the parser relies on this to reject it.
const SymbolInfo* symbolInfo(char c) {
    for (const SymbolInfo& s : legend()) {
        if (s.symbol == c) {
            return &s;
        }
    }
    return nullptr;
}

// Dereferences without a check, which holds because every Tile enumerator has a row in legend(). A
// new enumerator needs its row there too.
const SymbolInfo& symbolInfo(Tile t) {
    return *symbolInfo(static_cast<char>(t));
}

// Only names and help text: accepting a property and enforcing its range happens in
// Parser::property. A new property or a changed limit has to be entered in both places.
const std::vector<PropertyInfo>& propertyList() {
    static const std::vector<PropertyInfo> list = {
        {"title", "the level's name (text, up to 40 characters), shown in levelbuild's pictures"},
        {"time", "countdown in whole seconds, 10 to 3600 (required)"},
        {"theme", "look of the maze: meadow, desert, snow or night (default meadow)"},
        {"birdHeight", "height of the bird's start above the level's start, 2 to 100 (default 12)"},
        {"flyoverHeight",
         "height of the fly-over point above the maze's centre, -20 to 50 (default 0)"},
        {"distanceFromRefPos",
         "fly-over camera distance, 5 to 300 (default: from the maze's size); one value per "
         "scene: the largest of its nine levels is used"},
        {"wallHeight", "wall height in units, 1 to 10 (default 2.5)"},
        {"ballSpeed", "cannon balls' bobbing speed in radians per second, 0.1 to 20 (default 2)"},
        {"ballLift", "cannon balls' bobbing height per frame at the peak, 0 to 1 (default 0.08)"},
    };
    return list;
}

const std::vector<std::string>& themes() {
    static const std::vector<std::string> t = {"meadow", "desert", "snow", "night"};
    return t;
}

LevelFile::Where LevelFile::where(std::string_view property) const {
    for (const auto& [name, w] : written) {
        if (name == property) {
            return w;
        }
    }
    return {};
}

Diagnostic LevelFile::at(Cell c, std::string message) const {
    return {path, firstRowLine + c.row, c.col + 1, std::move(message)};
}

// A property left at its default has no position of its own, so the message points at the "map:"
// line, where the header ends.
Diagnostic LevelFile::atProperty(std::string_view property, std::string message) const {
    const Where w = where(property);
    if (w.line == 0) {
        return atMap(std::move(message));
    }
    return {path, w.line, w.column, std::move(message)};
}

Diagnostic LevelFile::atMap(std::string message) const {
    return {path, mapKeywordLine, 1, std::move(message)};
}

// Cells come out row by row from the top, left to right within a row.
std::vector<Cell> LevelFile::find(Tile t) const {
    std::vector<Cell> out;
    for (int r = 0; r < height(); ++r) {
        for (int c = 0; c < width(); ++c) {
            if (at(Cell{r, c}) == t) {
                out.push_back({r, c});
            }
        }
    }
    return out;
}

namespace {

// "assets/levels/level-07.txt" gives "level-07". Only the last extension goes, and a name whose
// only dot comes first, such as ".txt", stays whole.
std::string stemOf(const std::string& path) {
    std::string name = path;
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return name;
}

// Keeps error messages readable when the stray character is invisible or outside ASCII. The casts
// go through unsigned char because plain char may be signed; the further cast to unsigned makes
// the stream print a number instead of a character, so byte 0xC3 appears as "byte 0xc3".
std::string quoteSymbol(char c) {
    if (c == ' ') {
        return "' ' (a space)";
    }
    if (c == '\t') {
        return "a tab";
    }
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) {
        std::ostringstream o;
        o << "byte 0x" << std::hex << (static_cast<unsigned>(static_cast<unsigned char>(c)));
        return o.str();
    }
    return std::string("'") + c + "'";
}

std::string knownProperties() {
    std::string s;
    for (const PropertyInfo& p : propertyList()) {
        s += (s.empty() ? "" : ", ") + std::string(p.name);
    }
    return s;
}

// Fills the referenced LevelFile as it reads. Every problem leaves through fail(), so a partly
// filled level never reaches the caller of parseLevelText.
struct Parser {
    LevelFile& level;

    [[noreturn]] void fail(int line, int column, std::string message) {
        throw LevelError(Diagnostic{level.path, line, column, std::move(message)});
    }

    // Both limits are allowed values, and they also appear in the message.
    float number(const std::string& name, const std::string& value, float lo, float hi, int line,
                 int col) {
        auto v = engine::parseFloat(value);
        if (!v || *v < lo || *v > hi) {
            std::ostringstream o;
            o << "bad property: " << name << " must be a number from " << lo << " to " << hi
              << ", got '" << value << "'";
            fail(line, col, o.str());
        }
        return *v;
    }

    // Checks one value and stores it in level.props. The caller has already trimmed the value and
    // rejected empty and repeated ones.
    void property(const std::string& name, const std::string& value, int line, int col) {
        Properties& p = level.props;
        if (name == "title") {
            if (value.empty() || value.size() > 40) {
                fail(line, col, "bad property: title must be 1 to 40 characters");
            }
            p.title = value;
        } else if (name == "time") {
            // Parsed as an integer, unlike the float properties below, since the countdown is
            // stored in whole seconds.
            auto v = engine::parseInt32(value);
            if (!v || *v < 10 || *v > 3600) {
                fail(line, col,
                     "bad property: time must be whole seconds from 10 to 3600, got '" + value +
                         "'");
            }
            p.time = *v;
        } else if (name == "theme") {
            if (std::find(themes().begin(), themes().end(), value) == themes().end()) {
                std::string names;
                for (const auto& t : themes()) {
                    names += (names.empty() ? "" : ", ") + t;
                }
                fail(line, col,
                     "bad property: theme must be one of " + names + ", got '" + value + "'");
            }
            p.theme = value;
        } else if (name == "birdHeight") {
            p.birdHeight = number(name, value, 2, 100, line, col);
        } else if (name == "flyoverHeight") {
            p.flyoverHeight = number(name, value, -20, 50, line, col);
        } else if (name == "distanceFromRefPos") {
            p.distanceFromRefPos = number(name, value, 5, 300, line, col);
        } else if (name == "wallHeight") {
            p.wallHeight = number(name, value, 1, 10, line, col);
        } else if (name == "ballSpeed") {
            p.ballSpeed = number(name, value, 0.1f, 20, line, col);
        } else if (name == "ballLift") {
            p.ballLift = number(name, value, 0, 1, line, col);
        } else {
            fail(line, 1, "unknown property '" + name + "' (known: " + knownProperties() + ")");
        }
    }

    void run(const std::string& text) {
        std::vector<std::string> lines;
        {
            std::string line;
            std::istringstream in(text);
            while (std::getline(in, line)) {
                // Files are read in binary mode, so CRLF endings arrive intact; a '\r' left in
                // place would count as an unknown symbol in a map row.
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                lines.push_back(line);
            }
        }
        std::size_t i = 0;
        bool haveTime = false;
        for (; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            const int lineNo = static_cast<int>(i) + 1;
            const auto first = l.find_first_not_of(" \t");
            // '#' starts a comment only in the header. Below "map:" the same character is a wall,
            // and this loop has ended by then.
            if (first == std::string::npos || l[first] == '#') {
                continue; // blank line or comment
            }
            // The first colon splits the line, so a value may contain more of them: "title: Keys:
            // Two" has the value "Keys: Two".
            const auto colon = l.find(':');
            if (colon == std::string::npos) {
                fail(lineNo, static_cast<int>(first) + 1,
                     "expected 'name: value' or 'map:' before the map");
            }
            std::string name = l.substr(first, colon - first);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
                name.pop_back();
            }
            const bool identifier =
                !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
                std::all_of(name.begin(), name.end(), [](char ch) {
                    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
                });
            if (!identifier) {
                fail(lineNo, static_cast<int>(first) + 1,
                     "expected a property name before ':', got '" + name + "'");
            }
            auto valueStart = l.find_first_not_of(" \t", colon + 1);
            std::string value = valueStart == std::string::npos ? "" : l.substr(valueStart);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
                value.pop_back();
            }
            // Without a value, the column just after the colon is reported: for "time:" the colon
            // is at index 4, so column 6.
            const int valueCol =
                static_cast<int>(valueStart == std::string::npos ? colon + 2 : valueStart + 1);
            // Handled before the duplicate and empty-value checks because "map:" is no property
            // and must have no value. The increment before the break leaves i at the first map
            // row.
            if (name == "map") {
                if (!value.empty()) {
                    fail(lineNo, valueCol, "the map starts on the line after 'map:'");
                }
                level.mapKeywordLine = lineNo;
                ++i;
                break;
            }
            if (auto w = level.where(name); w.line != 0) {
                fail(lineNo, static_cast<int>(first) + 1,
                     "property '" + name + "' given twice (first on line " +
                         std::to_string(w.line) + ")");
            }
            if (value.empty()) {
                fail(lineNo, valueCol, "bad property: " + name + " has no value");
            }
            property(name, value, lineNo, valueCol);
            // Recorded only once the value is accepted; the duplicate check above searches this
            // list.
            level.written.push_back({name, {lineNo, valueCol}});
            haveTime = haveTime || name == "time";
        }
        if (level.mapKeywordLine == 0) {
            fail(static_cast<int>(lines.size()) + (lines.empty() ? 1 : 0), 1,
                 "no 'map:' line: the map follows a line 'map:' after the properties");
        }
        if (!haveTime) {
            fail(level.mapKeywordLine, 1, "missing property 'time' (the countdown in seconds)");
        }

        // The map: every line up to the end; blank lines at the end are ignored.
        std::size_t end = lines.size();
        // Only blank lines at the end are dropped. One between rows still fails, as a ragged row
        // if empty or as an unknown symbol if it holds spaces.
        while (end > i && lines[end - 1].find_first_not_of(" \t") == std::string::npos) {
            --end;
        }
        level.firstRowLine = static_cast<int>(i) + 1;
        if (end == i) {
            fail(level.mapKeywordLine, 1, "the map has no rows");
        }
        std::size_t width = 0;
        for (std::size_t r = i; r < end; ++r) {
            const std::string& row = lines[r];
            const int lineNo = static_cast<int>(r) + 1;
            for (std::size_t c = 0; c < row.size(); ++c) {
                // Symbols are checked before the row's width, so a stray trailing space is named
                // as such instead of being reported as a ragged row.
                if (!symbolInfo(row[c])) {
                    fail(lineNo, static_cast<int>(c) + 1,
                         "unknown symbol " + quoteSymbol(row[c]) +
                             " (see the legend in assets/levels/README.md)");
                }
            }
            if (r == i) {
                width = row.size();
            } else if (row.size() != width) {
                // Points at the first missing or first surplus tile. With a first row of 9 tiles,
                // a row of 7 gives column 8 and a row of 11 gives column 10.
                fail(lineNo, static_cast<int>(std::min(row.size(), width)) + 1,
                     "ragged row: " + std::to_string(row.size()) + " tiles, the first row has " +
                         std::to_string(width));
            }
            level.rows.push_back(row);
        }
        const int w = level.width();
        const int h = level.height();
        // By now all rows have equal length, so width(), which measures only row 0, holds for the
        // whole map.
        if (w < kMinMapSize || h < kMinMapSize || w > kMaxMapSize || h > kMaxMapSize) {
            fail(level.mapKeywordLine, 1,
                 "the map is " + std::to_string(w) + " x " + std::to_string(h) +
                     " tiles; each side must be " + std::to_string(kMinMapSize) + " to " +
                     std::to_string(kMaxMapSize));
        }
    }
};

} // namespace

// The path is not opened here; it only labels diagnostics and yields the stem, so text from memory
// can be parsed too.
LevelFile parseLevelText(const std::string& text, const std::string& path) {
    LevelFile level;
    level.path = path;
    level.stem = stemOf(path);
    Parser{level}.run(text);
    return level;
}

LevelFile readLevelFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw LevelError(Diagnostic{path, 0, 0, "cannot read the level file"});
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseLevelText(ss.str(), path);
}

} // namespace levelbuild
