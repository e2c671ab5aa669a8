#pragma once
// The platform log: plain lines and warnings, to stderr and to a log file in the
// data folder once one is opened.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

enum class Level { Info, Warning };

// A plain diagnostic line ("Start", "Video_Skipped", ...).
void info(std::string_view line);
// A warning ("Sound 'x' doesn't exist!").
void warning(std::string_view line);

// Also append every later line to this file (created when missing). Returns false
// and keeps logging to stderr when the file cannot be opened.
bool openFile(const std::filesystem::path& path);
void closeFile();

// Lines to stderr are on by default; tests and tools may silence them.
void setEcho(bool echo);

// Keeps the last lines in memory so tests can see what was logged.
struct Captured {
    Level level;
    std::string text;
};
void startCapture();
std::vector<Captured> stopCapture();

} // namespace engine::log
