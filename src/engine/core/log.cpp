#include "engine/core/log.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>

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
        s.file << prefix << line << '\n';
        s.file.flush();
    }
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

bool openFile(const std::filesystem::path& path) {
    State& s = state();
    s.file.close();
    s.file.clear();
    s.file.open(path, std::ios::app);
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
    state().captured.clear();
    state().capturing = true;
}

std::vector<Captured> stopCapture() {
    State& s = state();
    s.capturing = false;
    return std::move(s.captured);
}

} // namespace engine::log
