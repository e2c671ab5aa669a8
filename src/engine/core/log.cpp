/*
 * Sends log lines to up to three places, each switched separately: stderr, a file and an in-memory
 * list. The public calls work on one State shared by the whole process; info and warning go
 * through write, while note writes to the file alone. openFile shifts the files of earlier runs
 * before it starts a new one.
 */
#include "engine/core/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <system_error>

namespace engine::log {
namespace {

struct State {
    std::ofstream file;
    bool echo = true;
    bool capturing = false;
    std::vector<Captured> captured;
};

State& state() {
    static State s;
    return s;
}

void write(Level level, std::string_view line) {
    State& s = state();
    const char* prefix = level == Level::Warning ? "warning: " : "";
    if (s.echo) {
        std::cerr << prefix << line << '\n';
    }
    if (s.file.is_open()) {
        s.file << timestamp() << ' ' << prefix << line << '\n';
        // Flushed per line, so what was logged is not left in the stream's buffer if the process
        // dies.
        s.file.flush();
    }
    // The captured text has no prefix; the level is kept beside it.
    if (s.capturing) {
        s.captured.push_back({level, std::string(line)});
    }
}

} // namespace

void info(std::string_view line) {
    write(Level::Info, line);
}
void warning(std::string_view line) {
    write(Level::Warning, line);
}

std::string timestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    return text;
}

void note(std::string_view line) {
    State& s = state();
    if (s.file.is_open()) {
        s.file << timestamp() << ' ' << line << '\n';
        s.file.flush();
    }
}

bool openFile(const std::filesystem::path& path, int keepRuns) {
    State& s = state();
    s.file.close();
    s.file.clear();
    // The earlier runs' files move up one place; the oldest goes.
    auto numbered = [&](int n) {
        std::filesystem::path p = path;
        p += "." + std::to_string(n);
        return p;
    };
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::filesystem::remove(numbered(keepRuns), ec);
        // Counting down keeps a move from landing on a file still to be moved: with keepRuns 4, .4
        // goes, then .3 becomes .4, .2 becomes .3 and .1 becomes .2.
        for (int n = keepRuns - 1; n >= 1; --n) {
            if (std::filesystem::exists(numbered(n), ec)) {
                std::filesystem::rename(numbered(n), numbered(n + 1), ec);
            }
        }
        // With 0 nothing is kept, and the open below empties the old file.
        if (keepRuns > 0) {
            std::filesystem::rename(path, numbered(1), ec);
        }
    }
    s.file.open(path, std::ios::trunc);
    if (!s.file.is_open()) {
        write(Level::Warning, "cannot open log file " + path.string());
        return false;
    }
    return true;
}

void closeFile() {
    state().file.close();
}

void setEcho(bool echo) {
    state().echo = echo;
}

void startCapture() {
    // stopCapture moves the list out, so clear() gives the next capture a known empty start.
    state().captured.clear();
    state().capturing = true;
}

std::vector<Captured> stopCapture() {
    State& s = state();
    s.capturing = false;
    return std::move(s.captured);
}

} // namespace engine::log
