// The synthesizer and the game's sound bank: every sound the game plays exists,
// the effects are told apart by ear (length and spectrum), the coin chimes rise,
// the music loops without a seam, and broken banks name the place.

#include "audio_fixture.hpp"

#include "engine/audio/synth.hpp"

#include <algorithm>
#include <map>

namespace {

using audiotest::rmsOf;
using audiotest::zeroCrossingHz;

using ClipMap = std::map<std::string, std::shared_ptr<const engine::AudioClip>>;

// The bank is rendered once, on the first call, and the same map serves each later test, since
// rendering takes far longer than a lookup. A render error is recorded against whichever test
// called first, and the map is then filled with the clips that did come back, so lookups in it can
// still fail.
const ClipMap& gameBank() {
    static const ClipMap bank = [] {
        const auto r =
            engine::synth::renderBankFile(std::string(MAZEWING_SOURCE_DIR) + "/assets/sounds.json");
        EXPECT_EQ(r.error, "");
        ClipMap m;
        for (const auto& c : r.clips) {
            m[c->name] = c;
        }
        return m;
    }();
    return bank;
}

// The order matters to EachEffectIsRecognisablyDifferent, which pairs a spectrum with its effect
// by index in this list.
const std::vector<std::string> kEffects = {"Win",     "Lose",     "DoSpin",   "Dash", "TakeCoin",
                                           "TakeKey", "TakeTime", "TakeHint", "Heal", "Hit"};

TEST(GameSounds, EverySoundTheGamePlaysIsInTheBank) {
    std::vector<std::string> names = kEffects;
    names.push_back("Music");
    for (int i = 1; i <= 9; ++i) {
        names.push_back("CoinChime" + std::to_string(i));
    }
    for (const std::string& n : names) {
        auto it = gameBank().find(n);
        // ASSERT rather than EXPECT, because the next line dereferences the iterator, which must
        // not be end().
        ASSERT_NE(it, gameBank().end()) << n;
        const engine::AudioClip& c = *it->second;
        EXPECT_EQ(c.sampleRate, 44100);
        EXPECT_GT(c.length(), 0.05) << n;
        EXPECT_LT(c.length(), 20.0) << n;
        float peak = 0.0f;
        for (float v : c.levels()) {
            peak = std::max(peak, std::fabs(v));
        }
        // The peak of the absolute level bounds loudness on both sides: above 0.3 the clip is
        // clearly not silent, and at most 1 it stays within full scale.
        EXPECT_GT(peak, 0.3f) << n;
        EXPECT_LE(peak, 1.0f) << n;
    }
}

// In-place radix-2 FFT; x.size() is a power of two.
void fft(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    // Reorders x by bit-reversed index. j is i with its bits mirrored, stepped by adding one at
    // the top bit and carrying downwards: for n = 8 it runs 0, 4, 2, 6, 1, 5, 3, 7. Swapping only
    // when i < j moves each pair once; without that test the second visit would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(x[i], x[j]);
        }
    }
    // Each pass joins neighbouring transforms of len / 2 into one of len, so 2048 points take 11
    // passes. The halves must already be in bit-reversed order, which is why the swaps come first.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const auto wl = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                // Both u and v are read before either slot is written, as the results overwrite
                // the inputs.
                const auto u = x[i + k];
                const auto v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Power spectrum of a Hann-windowed stretch of N samples from `start`.
std::vector<double> powerAt(const engine::AudioClip& c, std::size_t start, std::size_t n) {
    std::vector<std::complex<double>> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The window runs from 0 at both ends to about 1 in the middle, so cutting a block out of
        // a longer sound does not smear power across distant bins.
        const double w =
            0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
        x[i] = start + i < c.samples.size() ? w * engine::AudioClip::toLevel(c.samples[start + i])
                                            : 0.0;
    }
    fft(x);
    std::vector<double> p(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        p[k] = std::norm(x[k]);
    }
    return p;
}

// Power in 16 bands a half-octave wide from 100 Hz up, as fractions of the whole.
std::vector<double> spectrum(const engine::AudioClip& c) {
    constexpr std::size_t N = 2048;
    std::vector<double> bands(16, 0.0);
    // Whole blocks only, except that the first is taken however short the clip is. With 5000
    // samples the blocks start at 0 and 2048, and the last 904 samples are left out.
    for (std::size_t start = 0; start == 0 || start + N <= c.samples.size(); start += N) {
        const auto p = powerAt(c, start, N);
        // Bin 0 is skipped: it holds the constant offset, and its frequency of 0 has no logarithm.
        for (std::size_t k = 1; k < p.size(); ++k) {
            const double hz = static_cast<double>(k) * c.sampleRate / N;
            // 440 Hz gives 2 * log2(4.4) = 4.27, so band 4. The floor matters just below 100 Hz:
            // 90 Hz gives -0.30, which floors to -1 and is dropped, where a bare cast would put it
            // in band 0.
            const int band = static_cast<int>(std::floor(2.0 * std::log2(hz / 100.0)));
            if (band >= 0 && band < 16) {
                bands[static_cast<std::size_t>(band)] += p[k];
            }
        }
    }
    double total = 0.0;
    for (double b : bands) {
        total += b;
    }
    // Dividing by the banded total takes loudness out, so two clips are compared by the shape of
    // their spectra alone.
    for (double& b : bands) {
        b /= total;
    }
    return bands;
}

// The strongest frequency of the first 8192 samples.
double dominantHz(const engine::AudioClip& c) {
    const auto p = powerAt(c, 0, 8192);
    // The search starts at bin 1 to pass over the constant offset, but the distance is taken from
    // p.begin() so k remains the bin number. At 44100 Hz a bin is about 5.4 Hz wide: C6, 1046.5
    // Hz, lands in bin 194 and reads as 1044.4 Hz.
    const auto k = std::max_element(p.begin() + 1, p.end()) - p.begin();
    return static_cast<double>(k) * c.sampleRate / 8192.0;
}

TEST(GameSounds, EachEffectIsRecognisablyDifferent) {
    // Two effects count as different when their lengths differ by a quarter or
    // their spectra are far apart (total variation distance of band powers).
    std::vector<std::vector<double>> spectra;
    for (const std::string& e : kEffects) {
        spectra.push_back(spectrum(*gameBank().at(e)));
    }
    for (std::size_t i = 0; i < kEffects.size(); ++i) {
        // Starting at i + 1 compares each pair once and never an effect with itself.
        for (std::size_t j = i + 1; j < kEffects.size(); ++j) {
            const auto& a = *gameBank().at(kEffects[i]);
            const auto& b = *gameBank().at(kEffects[j]);
            // Longer over shorter, so the ratio is at least 1 whichever clip comes first.
            const double lengths =
                std::max(a.length(), b.length()) / std::min(a.length(), b.length());
            double distance = 0.0;
            for (std::size_t k = 0; k < spectra[i].size(); ++k) {
                // Halving the summed differences puts the distance between 0, the same spectrum,
                // and 1, no band in common. Shares of 0.7 and 0.3 against 0.4 and 0.6 give (0.3 +
                // 0.3) / 2 = 0.3.
                distance += std::fabs(spectra[i][k] - spectra[j][k]) / 2.0;
            }
            EXPECT_TRUE(lengths > 1.25 || distance > 0.3)
                << kEffects[i] << " and " << kEffects[j] << ": lengths x" << lengths
                << ", spectral distance " << distance;
        }
    }
}

TEST(GameSounds, CoinChimesRiseInPitch) {
    // C6 D6 E6 G6 A6 C7 D7 E7 G7: a pentatonic climb.
    const char* notes[] = {"C6", "D6", "E6", "G6", "A6", "C7", "D7", "E7", "G7"};
    double previous = 0.0;
    for (int i = 1; i <= 9; ++i) {
        const double hz = dominantHz(*gameBank().at("CoinChime" + std::to_string(i)));
        // Starting from 0, the first chime need only have a pitch. The smallest step in the climb
        // is a whole tone, about 12%, so 5% leaves room for the bin width while a repeated note
        // fails.
        EXPECT_GT(hz, previous * 1.05) << "chime " << i;
        EXPECT_NEAR(hz, engine::synth::noteFrequency(notes[i - 1]), hz * 0.01) << "chime " << i;
        previous = hz;
    }
}

TEST(GameSounds, MusicIsEightBarsThatLoopWithoutASeam) {
    const auto& m = *gameBank().at("Music");
    EXPECT_TRUE(m.loop);
    EXPECT_NEAR(m.length(), 32 * 60.0 / 112.0, 1e-3); // 8 bars of 4 beats at 112 bpm
    // The jump from the last sample to the first is no bigger than the usual
    // step between neighbours, and the level does not drop at the loop point.
    const std::vector<float> levels = m.levels();
    double largest = 0.0;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        largest = std::max(largest, static_cast<double>(std::fabs(levels[i] - levels[i - 1])));
    }
    // The limit is relative to the music's own largest step, so it holds at any volume.
    EXPECT_LT(std::fabs(levels.front() - levels.back()), 0.5 * largest);
    // 4410 samples are 0.1 s. Both ends must sound, since silence there would pass the jump test
    // yet be heard as a gap.
    const std::vector<float> end(levels.end() - 4410, levels.end());
    const std::vector<float> start(levels.begin(), levels.begin() + 4410);
    EXPECT_GT(rmsOf(end), 0.01);
    EXPECT_GT(rmsOf(start), 0.01);
}

// Noise is the wave most likely to differ between runs, and the file name is varied to show that
// it does not affect the samples. The level check at the end keeps two silent clips from passing
// as equal.
TEST(Synth, RenderingIsDeterministic) {
    const std::string bank = R"({"format": "mazewing-sounds", "version": 1,
      "sounds": {"N": {"tracks": [{"instrument": {"wave": "noise", "decay": 0.05, "sustain": 0},
                                   "notes": "x x x", "step": 0.1}]}}})";
    const auto a = engine::synth::renderBankText(bank, "a.json");
    const auto b = engine::synth::renderBankText(bank, "b.json");
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(a.clips.size(), 1u);
    EXPECT_EQ(a.clips[0]->samples, b.clips[0]->samples);
    EXPECT_GT(rmsOf(a.clips[0]->levels()), 0.01);
}

TEST(Synth, NotesAndTrackTimingMakeTheClip) {
    // Two notes of 0.25 s and a rest: A4 then A5, the second twice as fast.
    const auto r = engine::synth::renderBankText(R"({"format": "mazewing-sounds", "version": 1,
      "sounds": {"S": {"length": 0.75, "tracks": [{"instrument": {"release": 0.001},
                       "step": 0.25, "notes": "A4 A5 ."}]}}})",
                                                 "s.json");
    ASSERT_EQ(r.error, "");
    const std::vector<float> s = r.clips[0]->levels();
    // 0.75 s at 44100 Hz: the clip takes its stated length, rest included.
    ASSERT_EQ(s.size(), 33075u);
    const auto part = [&](double from, double to) {
        return std::vector<float>(s.begin() + static_cast<long>(from * 44100),
                                  s.begin() + static_cast<long>(to * 44100));
    };
    // The stretches measured stay clear of the note changes at 0.25 s and 0.5 s, where two pitches
    // or a fading release would spoil the reading.
    EXPECT_NEAR(zeroCrossingHz(part(0.02, 0.23), 44100), 440.0, 10.0);
    EXPECT_NEAR(zeroCrossingHz(part(0.27, 0.48), 44100), 880.0, 15.0);
    EXPECT_LT(rmsOf(part(0.55, 0.75)), 1e-3);
}

TEST(Synth, NoteNamesGiveTheirFrequencies) {
    // Names that are not notes give 0 instead of an error: an unknown letter, a missing octave, a
    // two-digit octave and a lowercase letter. A negative octave is accepted, as C-1 shows.
    const std::pair<const char*, float> cases[] = {
        {"A4", 440.0f}, {"A5", 880.0f}, {"C4", 261.63f}, {"F#3", 185.0f}, {"Bb3", 233.08f},
        {"C-1", 8.18f}, {"H4", 0.0f},   {"A", 0.0f},     {"A44", 0.0f},   {"a4", 0.0f}};
    for (const auto& [name, hz] : cases) {
        EXPECT_NEAR(engine::synth::noteFrequency(name), hz, 0.01f) << name;
    }
}

TEST(Synth, BrokenBanksNameTheFileAndThePlace) {
    // Left open after the comma, so each case supplies the remaining fields and the closing brace.
    const std::string head = R"({"format": "mazewing-sounds", "version": 1, )";
    // Each pair is a bank and a piece of the message it must produce. The last bank has both an
    // unknown field and an empty track list, and the message has to mention the field.
    const std::pair<std::string, std::string> cases[] = {
        {"[", "bank.json:1:2: syntax error"},
        {R"({"format": "mazewing-sounds", "version": 3, "sounds": {}})",
         "bank.json: version: 3 is not supported"},
        {head + R"("sounds": {"S": {"tracks": [{"instrument": "nope", "notes": "A4"}]}}})",
         "bank.json: sounds.S.tracks[0].instrument: no instrument named 'nope'"},
        {head + R"("sounds": {"S": {"tracks": [{"instrument": {}, "notes": "A4 H5"}]}}})",
         "bank.json: sounds.S.tracks[0].notes: token 2 'H5': 'H5' is not a note"},
        {head + R"("sounds": {"S": {"tracks": [{"instrument": {}, "notes": "- A4"}]}}})",
         "sounds.S.tracks[0].notes: token 1 '-': '-' holds nothing"},
        {head + R"("sounds": {"S": {"tracks": [{"instrument": {}, "notes": "A4:9"}]}}})",
         "token 1 'A4:9': velocity '9' is not a number from 0 to 4"},
        {head + R"("instruments": {"i": {"wave": "sawtooth"}}, "sounds": {}})",
         "bank.json: instruments.i.wave: expected one of sine"},
        {head + R"("instruments": {"i": {"decay": -1}}, "sounds": {}})",
         "instruments.i.decay: expected a number from"},
        {head + R"("instruments": {"i": {"sweep": [1, 1e30, 0.1]}}, "sounds": {}})",
         "instruments.i.sweep: the ratios must be above 0 and at most 64"},
        {head + R"("instruments": {"i": {"vibrato": [5]}}, "sounds": {}})",
         "instruments.i.vibrato: expected [rate Hz, depth semitones], got [5]"},
        {head + R"("instruments": {"i": {"filter": {"type": "notch"}}}, "sounds": {}})",
         "instruments.i.filter.type: expected lowpass, highpass or bandpass"},
        {head +
             R"("sounds": {"S": {"loop": true, "tracks": [{"instrument": {}, "notes": "A4"}]}}})",
         "bank.json: sounds.S: a loop needs a 'length'"},
        {head + R"("sounds": {"S": {"tracks": []}}})",
         "sounds.S.tracks: expected a list of tracks"},
        {head + R"("sounds": {"S": {"tempo": 100, "volume": 1, "tracks": []}}})",
         "sounds.S: unknown field 'volume'"},
    };
    for (const auto& [text, message] : cases) {
        const auto r = engine::synth::renderBankText(text, "bank.json");
        EXPECT_TRUE(r.clips.empty());
        // A substring search, so a case may leave out the file name or the tail of a long message.
        EXPECT_NE(r.error.find(message), std::string::npos)
            << "got: " << r.error << "\nwanted: " << message;
    }
}

} // namespace
