#pragma once
// Readable names for the cases of a parameterised suite: gtest allows only letters,
// digits and underscores, so a case's text (a command line, a file name, a label) is
// folded into that alphabet before it becomes part of a test's name.

#include <cctype>
#include <sstream>
#include <string>
#include <string_view>

namespace testsupport {

// Letters and digits stay; every run of anything else becomes one underscore, and none
// is left at either end. An empty or all-punctuation text is named "Empty".
inline std::string caseName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) != 0 && c < 0x80) {
            if (gap && !name.empty()) {
                name += '_';
            }
            gap = false;
            name += ch;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("Empty") : name;
}

// A command line as a name: flags lose their dashes and start with a capital, so
// "prefs --help" ("prefs_Help") and "prefs help" ("prefs_help") stay apart.
inline std::string commandName(std::string_view args) {
    std::string folded;
    bool flag = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const char ch = args[i];
        const bool wordStart = i == 0 || args[i - 1] == ' ';
        if (ch == '-' && (wordStart || flag) && (i + 1 < args.size() && args[i + 1] != ' ')) {
            flag = true;
            continue;
        }
        if (flag) {
            folded += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            flag = false;
        } else {
            folded += ch;
        }
    }
    return caseName(folded);
}

// A number as a name part: "-3" becomes "Minus3".
inline std::string numberName(long long value) {
    return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

// A value's own text as a name, its signs and points spelt out so "-0", "0" and "0.5"
// stay apart: "-0.5" becomes "Minus0Point5", "four hundred" "four_hundred".
inline std::string literalName(std::string_view text) {
    std::string name;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) != 0 && c < 0x80) {
            name += ch;
        } else if (ch == '-') {
            name += "Minus";
        } else if (ch == '+') {
            name += "Plus";
        } else if (ch == '.') {
            name += "Point";
        } else if (name.empty() || name.back() != '_') {
            name += '_';
        }
    }
    return name.empty() ? std::string("Empty") : name;
}

// A decimal figure as a name: 0.79 becomes "0Point79", -30 "Minus30".
inline std::string decimalName(double value) {
    std::ostringstream text;
    text << value;
    return literalName(text.str());
}

} // namespace testsupport
