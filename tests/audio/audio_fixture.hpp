/*
 * Puts sine clips into the shared clip library, plays them through a world whose audio service
 * renders without a sound card, and reduces what was rendered to a loudness or a frequency. A test
 * takes a source, sets its fields, plays it and calls run(), and only after those frames is there
 * sound to measure. The fixture adds its two tones before each test and keeps the log quiet until
 * the test ends.
 */
#pragma once
// Shared helpers for the audio tests: test tones, a loopback audio service driven
// by real frames, and simple measurements of what was heard.

#include "engine/audio/audio.hpp"
#include "engine/core/log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace audiotest {

constexpr double kFrame = 1.0 / 60.0;

inline void addTone(const std::string& name, float hz, double seconds, float amplitude = 0.5f) {
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = name;
    clip->sampleRate = 44100;
    std::vector<float> levels(static_cast<std::size_t>(seconds * 44100));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = amplitude * static_cast<float>(
                                    std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 44100.0));
    }
    clip->setLevels(levels);
    engine::AudioClipLibrary::get().add(std::move(clip));
}

inline double rmsOf(const std::vector<float>& x) {
    double s = 0.0;
    for (float v : x) {
        s += static_cast<double>(v) * v;
    }
    return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}

// Frequency from sign changes (for a single tone).
inline double zeroCrossingHz(const std::vector<float>& x, int rate) {
    // A tone changes sign twice in each cycle: 264 changes in 0.3 seconds give 264 / 2 / 0.3 = 440
    // Hz.
    int crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f);
    }
    return x.empty() ? 0.0 : crossings / 2.0 / (static_cast<double>(x.size()) / rate);
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::log::setEcho(false);
        addTone("t_tone", 440.0f, 1.0);
        addTone("t_long", 440.0f, 5.0);
        world.addService(&audio);
    }
    void TearDown() override { engine::log::setEcho(true); }

    engine::AudioSource& source(const std::string& clip, engine::GameObject* on = nullptr) {
        engine::GameObject& o = on ? *on : world.createObject("Speaker");
        auto& s = o.addComponent<engine::AudioSource>();
        s.clip = clip;
        return s;
    }
    void run(double seconds) {
        // The small margin stops rounding in the summed steps from adding a frame, so 0.5 seconds
        // are 30 frames.
        for (double t = 0.0; t < seconds - 1e-9; t += kFrame) {
            world.frame(kFrame);
        }
    }

    engine::Audio audio{engine::AudioBackend::Loopback}; // outlives the world's sources
    // Declared last and so destroyed first, while the audio service it refers to still exists.
    engine::World world;
};

} // namespace audiotest
