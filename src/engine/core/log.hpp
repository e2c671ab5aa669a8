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

// Also write every later line to this file, each with its local date and time
// ("2026-05-20 14:03:07.250 "). The file is a new one per run: an earlier run's file
// moves to path.1, that one to path.2 and so on, and the oldest of `keepRuns` earlier
// runs goes. Returns false and keeps logging to stderr when the file cannot be
// opened.
bool openFile(const std::filesystem::path& path, int keepRuns = 4);
void closeFile();

// A line for the log file only (the run's header: version, date, drivers).
void note(std::string_view line);

// The local date and time as the log writes it, to the millisecond.
std::string timestamp();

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
