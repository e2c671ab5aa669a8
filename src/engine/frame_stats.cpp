/*
 * Collects frame times in nanoseconds and scene load times in milliseconds while recording is
 * enabled, and reduces the frame times to mean, median and p99 only when a summary is asked for.
 * The first-frame moment and peak memory stand apart: they work whether or not recording is on.
 * firstFrameMs subtracts a start time captured during static initialisation, so both readings must
 * come from the steady clock.
 */
#include "engine/frame_stats.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

namespace engine {

namespace {

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Taken while the program initialises, before main: start-up is counted from here.
const std::int64_t processStartNs = steadyNs();

} // namespace

void FrameStats::addFrame(std::int64_t ns, bool heldLoad) {
    // Frames count only after a load is on record, so clear() also stops frame recording until the
    // next addLoad.
    if (enabled_ && !heldLoad && !loads_.empty()) {
        frameNs_.push_back(ns);
    }
}

void FrameStats::addLoad(int scene, std::int64_t ns) {
    if (enabled_) {
        loads_.push_back({scene, static_cast<double>(ns) / 1e6});
    }
}

void FrameStats::clear() {
    frameNs_.clear();
    loads_.clear();
}

FrameStats::Summary FrameStats::frames() const {
    Summary s;
    s.frames = frameNs_.size();
    if (frameNs_.empty()) {
        return s;
    }
    // Sorts a copy, leaving the samples in arrival order and this method const.
    std::vector<std::int64_t> sorted = frameNs_;
    std::sort(sorted.begin(), sorted.end());
    double total = 0.0;
    for (std::int64_t ns : sorted) {
        total += static_cast<double>(ns);
    }
    const std::size_t n = sorted.size();
    s.meanUs = total / static_cast<double>(n) / 1e3;
    // For an even count the two middle samples are averaged: 10, 20, 30 and 40 us give 25 us.
    s.medianUs =
        (n % 2 == 1
             ? static_cast<double>(sorted[n / 2])
             : (static_cast<double>(sorted[n / 2 - 1]) + static_cast<double>(sorted[n / 2])) /
                   2.0) /
        1e3;
    // Nearest rank counts from 1: 250 frames give ceil(247.5) = 248, so sorted[247] is taken.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    s.p99Us = static_cast<double>(sorted[std::clamp<std::size_t>(rank, 1, n) - 1]) / 1e3;
    return s;
}

void FrameStats::write(std::ostream& out) const {
    const Summary s = frames();
    char line[160];
    std::snprintf(line, sizeof line,
                  "frame: mean %.1f us, median %.1f us, p99 %.1f us over %zu frames", s.meanUs,
                  s.medianUs, s.p99Us, s.frames);
    out << line << "\n";
    for (const Load& l : loads_) {
        std::snprintf(line, sizeof line, "load: scene %d in %.1f ms", l.scene, l.ms);
        out << line << "\n";
    }
}

void FrameStats::addFirstFrameShown(std::int64_t steadyNs) {
    if (firstShownNs_ < 0) {
        firstShownNs_ = steadyNs;
    }
}

double FrameStats::firstFrameMs() const {
    return firstShownNs_ < 0 ? -1.0 : static_cast<double>(firstShownNs_ - processStartNs) / 1e6;
}

std::int64_t FrameStats::peakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind from position 0 matches only at the line's start; strtoll then skips the blanks
        // and stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtoll(line.c_str() + 6, nullptr, 10); // "VmHWM:    151284 kB"
        }
    }
    return 0;
}

void FrameStats::writeStartAndMemory(std::ostream& out) const {
    char line[96];
    if (const double ms = firstFrameMs(); ms >= 0.0) {
        std::snprintf(line, sizeof line, "start: first frame drawn in %.1f ms", ms);
        out << line << "\n";
    }
    if (const std::int64_t kib = peakMemoryKiB(); kib > 0) {
        out << "memory: peak " << kib << " KiB\n";
    }
}

} // namespace engine
