/*
 * Turns JSON descriptions of instruments and note tracks into mono audio clips. The text is
 * checked and parsed into a Bank, and renderSound then mixes a sound's notes, adds the echo,
 * scales the result to the wanted peak and builds the clip. Notes point at instruments stored in
 * their Bank, so a Bank has to outlive the rendering of its sounds. Rendering only reads the Bank,
 * which lets sounds and notes be rendered in parallel. loadSoundBank gives the clip library one
 * maker per sound; the library may call it again later, so the same description has to give the
 * same samples.
 */
#include "engine/audio/synth.hpp"

#include "engine/core/log.hpp"

#include "engine/core/json_read.hpp"

#include <nlohmann/json.hpp>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <malloc.h>

namespace engine::synth {

using json = nlohmann::json;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTailLog = 6.91; // ln(10^3): a decay is down 60 dB after this many time constants
// Caps one note's rendered length in noteSamples, however long its hold and release add up to.
constexpr double kMaxNote = 20.0; // seconds
// Used twice: parseSound refuses a longer written length, and renderSound cuts a length it worked
// out itself.
constexpr double kMaxClip = 60.0; // seconds
// Also sizes the oscillator arrays on the stack in renderNoteWith, so the parser's check against
// it is what keeps those indexes in range.
constexpr std::size_t kMaxPartials = 16;

// ---------------------------------------------------------------------------
// Descriptions, checked before rendering

enum class Wave { Sine, Triangle, Square, Saw, Pulse, Noise };
enum class FilterType { None, Lowpass, Highpass, Bandpass };

// The defaults are what a field left out of the JSON means. Times are in seconds, but decay,
// release and fmDecay are time constants of exponentials, not durations: after one of them the
// level is at 1/e, about 37 %.
struct Instrument {
    Wave wave = Wave::Sine;
    float width = 0.5f;
    // Pairs of frequency ratio and level. A level may be negative, which turns that partial upside
    // down.
    std::vector<std::pair<float, float>> partials{{1.0f, 1.0f}};
    // In cents (1200 to the octave). Above 0, each partial gets a second, slightly higher copy.
    float detune = 0.0f;
    float attack = 0.005f;
    float decay = 0.3f;
    float sustain = 1.0f;
    float release = 0.05f;
    // The frequency in Hz that the note token "x" plays, for sounds such as drums that have no
    // written pitch.
    float pitch = 440.0f;
    // Ratios multiplied onto the note's frequency, moving from the first to the second in
    // sweepTime seconds. With a time of 0 the note has the second ratio from its first sample.
    float sweepFrom = 1.0f, sweepTo = 1.0f, sweepTime = 0.0f;
    // Rate in Hz, depth in semitones to either side; a depth of 0 switches the vibrato off.
    float vibRate = 0.0f, vibDepth = 0.0f;
    // The modulator runs at fmRatio times the note's frequency. An index of 0 switches modulation
    // off, and an fmDecay of 0 keeps the index constant.
    float fmRatio = 0.0f, fmIndex = 0.0f, fmDecay = 0.0f;
    FilterType filter = FilterType::None;
    // Cutoffs in Hz. As with the sweep, a time of 0 means that filterTo holds throughout.
    float filterFrom = 1000.0f, filterTo = 1000.0f, filterTime = 0.0f, filterQ = 0.707f;
    float drive = 0.0f;
    float gain = 1.0f;
};

// One note with its times already converted to seconds and its transposition applied, so the
// renderer needs nothing from the track it came from.
struct Note {
    double start = 0.0; // seconds
    double hold = 0.0;  // seconds
    float frequency = 440.0f;
    float level = 1.0f; // velocity x track gain
    // Not owned: points into Bank::storage.
    const Instrument* instrument = nullptr;
    std::uint32_t seed = 1;
};

// A checked sound, ready for renderSound. A loop has a length above 0, because parseSound refuses
// one without.
struct SoundDesc {
    std::string name;
    double length = 0.0; // seconds; 0 = to the end of the last tail
    bool loop = false;
    float peak = 0.8f;
    // The echo is skipped altogether while echoMix is 0, so the zero delay here is not used then.
    double echoDelay = 0.0; // seconds
    float echoFeedback = 0.0f;
    float echoMix = 0.0f;
    std::vector<Note> notes;
};

// Instruments and the sounds that use them. Both the name map and the notes hold plain pointers
// into storage, so a copy of a Bank would still point into the one it was copied from;
// loadSoundBank shares one through a shared_ptr instead.
struct Bank {
    int sampleRate = 44100;
    std::map<std::string, const Instrument*> instruments;
    std::deque<Instrument> storage; // stable addresses
    std::vector<SoundDesc> sounds;
};


// Reads an optional number, giving the fallback when the key is absent; the fallback itself is not
// checked against the range. The tolerance matters for limits that a float cannot hold exactly:
// 0.95f is about 0.94999999, so a written 0.95 would be refused without it.
float numberIn(const json& obj, const char* key, const std::string& where, float fallback, float lo,
               float hi) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        return fallback;
    }
    if (!it->is_number()) {
        jsonFail(where + "." + key, "expected a number, got " + jsonDescribe(*it));
    }
    const double v = it->get<double>();
    // The bounds come in as floats: allow for their rounding.
    if (!(v >= lo - 1e-6 && v <= hi + 1e-6)) {
        std::ostringstream s;
        s << "expected a number from " << lo << " to " << hi << ", got " << v;
        jsonFail(where + "." + key, s.str());
    }
    return static_cast<float>(v);
}

const json& objectAt(const json& j, const std::string& where) {
    if (!j.is_object()) {
        jsonFail(where, "expected an object, got " + jsonDescribe(j));
    }
    return j;
}

// "C4" = 261.63 Hz; 0 when it is not a note name.
float parseNote(std::string_view s) {
    if (s.empty()) {
        return 0.0f;
    }
    static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const char letter = s[0];
    if (letter < 'A' || letter > 'G') {
        return 0.0f;
    }
    // The table starts at A, as the letters do, but counts semitones from C, where octave numbers
    // change. An accidental may cross the octave: "Cb4" gives -1 and so the pitch of "B3".
    int semitone = kSteps[letter - 'A'];
    std::size_t i = 1;
    if (i < s.size() && (s[i] == '#' || s[i] == 'b')) {
        semitone += s[i] == '#' ? 1 : -1;
        ++i;
    }
    if (i >= s.size()) {
        return 0.0f;
    }
    bool negative = false;
    if (s[i] == '-') {
        negative = true;
        ++i;
    }
    // Exactly one digit has to remain, so "C10" and "C4x" are refused.
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') {
        return 0.0f;
    }
    const int octave = (s[i] - '0') * (negative ? -1 : 1);
    // "A4" gives 12 * 5 + 9 = 69 and so 440 Hz; "Bb3" gives 12 * 4 + 10 = 58, eleven semitones
    // lower, about 233.08 Hz; "C-1" gives 0.
    const int midi = 12 * (octave + 1) + semitone;
    return static_cast<float>(440.0 * std::exp2((midi - 69) / 12.0));
}

float pitchValue(const json& j, const std::string& where) {
    if (j.is_number()) {
        const double hz = j.get<double>();
        // Written as a negated range so that a value which compares false with everything is
        // refused too.
        if (!(hz > 0.0 && hz < 20000.0)) {
            jsonFail(where, "expected a frequency above 0 and below 20000 Hz");
        }
        return static_cast<float>(hz);
    }
    if (j.is_string()) {
        const float hz = parseNote(j.get<std::string>());
        if (hz <= 0.0f) {
            jsonFail(where, "'" + j.get<std::string>() + "' is not a note");
        }
        return hz;
    }
    jsonFail(where, "expected a note name or a frequency, got " + jsonDescribe(j));
}

// Reads a list of exactly n numbers. All elements are checked before one is read, so callers may
// index the result up to n - 1 without a check; `shape` is only the wording for the error.
std::vector<double> numberList(const json& j, const std::string& where, std::size_t n,
                               const char* shape) {
    bool ok = j.is_array() && j.size() == n;
    for (std::size_t i = 0; ok && i < n; ++i) {
        ok = jsonFloat(j[i]).has_value();
    }
    if (!ok) {
        jsonFail(where, std::string("expected ") + shape + ", got " + jsonDescribe(j));
    }
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) {
        v.push_back(j[i].get<double>());
    }
    return v;
}

// Builds an instrument from its JSON object, starting from the struct's defaults and overwriting
// what is given. The lower limits are part of the renderer's contract: it divides by decay and
// release and takes powers of the sweep and cutoff ratios, so none of these may reach 0.
Instrument parseInstrument(const json& j, const std::string& where) {
    objectAt(j, where);
    jsonOnlyKeys(j, where,
             {"wave", "width", "partials", "detune", "attack", "decay", "sustain", "release",
              "pitch", "sweep", "vibrato", "fm", "filter", "drive", "gain"});
    Instrument in;
    if (auto it = j.find("wave"); it != j.end()) {
        static const std::map<std::string, Wave> waves{
            {"sine", Wave::Sine}, {"triangle", Wave::Triangle}, {"square", Wave::Square},
            {"saw", Wave::Saw},   {"pulse", Wave::Pulse},       {"noise", Wave::Noise}};
        auto w = it->is_string() ? waves.find(it->get<std::string>()) : waves.end();
        if (w == waves.end()) {
            jsonFail(where + ".wave",
                 "expected one of sine, triangle, square, saw, pulse, noise; got " + jsonDescribe(*it));
        }
        in.wave = w->second;
    }
    in.width = numberIn(j, "width", where, in.width, 0.01f, 0.99f);
    if (auto it = j.find("partials"); it != j.end()) {
        const std::string w = where + ".partials";
        if (!it->is_array() || it->empty() || it->size() > kMaxPartials) {
            jsonFail(w, "expected a list of 1 to " + std::to_string(kMaxPartials) +
                        " [ratio, level] pairs");
        }
        // Drops the default partial first; otherwise the fundamental would sound along with the
        // listed ones.
        in.partials.clear();
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& p = (*it)[i];
            // The level is looked at only when the ratio was readable, so a pair of the wrong
            // shape ends up with no level and takes the one error below.
            const auto ratio = p.is_array() && p.size() == 2 ? jsonFloat(p[0]) : std::nullopt;
            const auto level = ratio ? jsonFloat(p[1]) : std::nullopt;
            if (!level || !(*ratio > 0.0f)) {
                jsonFail(w + "[" + std::to_string(i) + "]",
                     "expected [ratio above 0, level], got " + jsonDescribe(p));
            }
            in.partials.emplace_back(*ratio, *level);
        }
    }
    in.detune = numberIn(j, "detune", where, in.detune, 0.0f, 100.0f);
    in.attack = numberIn(j, "attack", where, in.attack, 0.0f, 10.0f);
    in.decay = numberIn(j, "decay", where, in.decay, 0.0001f, 10.0f);
    in.sustain = numberIn(j, "sustain", where, in.sustain, 0.0f, 1.0f);
    in.release = numberIn(j, "release", where, in.release, 0.001f, 10.0f);
    if (auto it = j.find("pitch"); it != j.end()) {
        in.pitch = pitchValue(*it, where + ".pitch");
    }
    if (auto it = j.find("sweep"); it != j.end()) {
        const auto v = numberList(*it, where + ".sweep", 3, "[from ratio, to ratio, seconds]");
        if (!(v[0] > 0 && v[0] <= 64 && v[1] > 0 && v[1] <= 64 && v[2] >= 0 && v[2] <= 30)) {
            jsonFail(where + ".sweep", "the ratios must be above 0 and at most 64, the time 0 to 30 s");
        }
        in.sweepFrom = static_cast<float>(v[0]);
        in.sweepTo = static_cast<float>(v[1]);
        in.sweepTime = static_cast<float>(v[2]);
    }
    if (auto it = j.find("vibrato"); it != j.end()) {
        const auto v = numberList(*it, where + ".vibrato", 2, "[rate Hz, depth semitones]");
        if (!(v[0] >= 0 && v[0] <= 100 && std::fabs(v[1]) <= 24)) {
            jsonFail(where + ".vibrato",
                 "the rate must be 0 to 100 Hz, the depth at most 24 semitones");
        }
        in.vibRate = static_cast<float>(v[0]);
        in.vibDepth = static_cast<float>(v[1]);
    }
    if (auto it = j.find("fm"); it != j.end()) {
        const std::string w = where + ".fm";
        objectAt(*it, w);
        jsonOnlyKeys(*it, w, {"ratio", "index", "decay"});
        // Merely having an "fm" object switches modulation on: its index defaults to 1 here,
        // against 0 in the struct.
        in.fmRatio = numberIn(*it, "ratio", w, 1.0f, 0.01f, 32.0f);
        in.fmIndex = numberIn(*it, "index", w, 1.0f, 0.0f, 50.0f);
        in.fmDecay = numberIn(*it, "decay", w, 0.0f, 0.0f, 10.0f);
    }
    if (auto it = j.find("filter"); it != j.end()) {
        const std::string w = where + ".filter";
        objectAt(*it, w);
        jsonOnlyKeys(*it, w, {"type", "from", "to", "time", "q"});
        static const std::map<std::string, FilterType> types{{"lowpass", FilterType::Lowpass},
                                                             {"highpass", FilterType::Highpass},
                                                             {"bandpass", FilterType::Bandpass}};
        auto t = it->find("type");
        auto ft =
            t != it->end() && t->is_string() ? types.find(t->get<std::string>()) : types.end();
        if (ft == types.end()) {
            jsonFail(w + ".type", "expected lowpass, highpass or bandpass");
        }
        in.filter = ft->second;
        in.filterFrom = numberIn(*it, "from", w, 1000.0f, 10.0f, 20000.0f);
        // Defaults to the starting cutoff, so a filter with only "from" stays where it is. With
        // "to" but no "time", the "to" value applies from the first sample.
        in.filterTo = numberIn(*it, "to", w, in.filterFrom, 10.0f, 20000.0f);
        in.filterTime = numberIn(*it, "time", w, 0.0f, 0.0f, 30.0f);
        in.filterQ = numberIn(*it, "q", w, 0.707f, 0.1f, 30.0f);
    }
    in.drive = numberIn(j, "drive", where, in.drive, 0.0f, 20.0f);
    in.gain = numberIn(j, "gain", where, in.gain, 0.0f, 10.0f);
    return in;
}

// Splits at runs of white space, so extra spaces that line up bars in a track have no effect and
// no empty tokens come out.
std::vector<std::string> splitTokens(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string t;
    while (in >> t) {
        out.push_back(t);
    }
    return out;
}

// Appends a track's notes to the sound, walking the tokens with a running time t. `unit` is the
// seconds in one beat (1 without a tempo) and scales both "step" and "at". `seed` is shared by all
// tracks and sounds of the bank, so inserting a note changes the noise of the notes parsed after
// it.
void parseTrack(Bank& bank, SoundDesc& sound, const json& j, const std::string& where, double unit,
                std::uint32_t& seed) {
    objectAt(j, where);
    jsonOnlyKeys(j, where,
             {"instrument", "notes", "step", "stepGrowth", "repeat", "at", "transpose", "gain"});
    const Instrument* inst = nullptr;
    auto ij = j.find("instrument");
    if (ij == j.end()) {
        jsonFail(where, "missing field 'instrument'");
    }
    if (ij->is_string()) {
        auto it = bank.instruments.find(ij->get<std::string>());
        if (it == bank.instruments.end()) {
            jsonFail(where + ".instrument", "no instrument named '" + ij->get<std::string>() + "'");
        }
        inst = it->second;
    } else {
        // An instrument written in place is stored like a named one, but gets no name for other
        // tracks to use. Adding to the end of a deque leaves the pointers taken earlier valid.
        bank.storage.push_back(parseInstrument(*ij, where + ".instrument"));
        inst = &bank.storage.back();
    }
    auto nj = j.find("notes");
    if (nj == j.end() || !nj->is_string()) {
        jsonFail(where + ".notes", "expected a text of note tokens");
    }
    const std::vector<std::string> tokens = splitTokens(nj->get<std::string>());
    if (tokens.empty()) {
        jsonFail(where + ".notes", "no notes");
    }
    // Step and growth are not reset at a repeat. With a step of 0.5 s, a growth of 0.5 and two
    // tokens repeated twice, the notes start at 0, 0.5, 0.75 and 0.875 s.
    double step = numberIn(j, "step", where, 1.0f, 0.0001f, 1000.0f) * unit;
    const double growth = numberIn(j, "stepGrowth", where, 1.0f, 0.1f, 10.0f);
    // A fraction is cut off: 2.7 plays the tokens twice.
    const int repeat = static_cast<int>(numberIn(j, "repeat", where, 1.0f, 1.0f, 1000.0f));
    const double transpose = numberIn(j, "transpose", where, 0.0f, -48.0f, 48.0f);
    const float gain = numberIn(j, "gain", where, 1.0f, 0.0f, 10.0f);
    double t = numberIn(j, "at", where, 0.0f, 0.0f, 10000.0f) * unit;
    // Twelve semitones up give a ratio of 2. It is applied to "x" notes as well as to named ones.
    const double ratio = std::exp2(transpose / 12.0);

    // Holds indexes rather than pointers because sound.notes may move its elements as it grows. It
    // lives outside the repeat loop, so a "-" that opens a second round lengthens the notes that
    // ended the first.
    std::vector<std::size_t> last; // notes of the previous token, for holds
    for (int r = 0; r < repeat; ++r) {
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            const std::string& tok = tokens[k];
            const std::string tw =
                where + ".notes: token " + std::to_string(k + 1) + " '" + tok + "'";
            if (tok == ".") {
                last.clear();
            } else if (tok == "-") {
                if (last.empty()) {
                    throw JsonFailure{tw + ": '-' holds nothing (no note before it)"};
                }
                // Lengthens the whole chord by the current step, which with growth differs from
                // the step the notes began with. `last` stays as it is, so several "-" in a row
                // keep adding.
                for (std::size_t n : last) {
                    sound.notes[n].hold += step;
                }
            } else {
                last.clear();
                std::size_t pos = 0;
                // Takes the notes of a chord such as "C4+E4:0.5" one by one. Without a further
                // '+', `plus` is the token's size and pos ends up past it, which stops the loop. A
                // '+' at the end leaves pos equal to the size, so one more round sees an empty
                // part and reports it as not a note.
                while (pos <= tok.size()) {
                    const std::size_t plus = std::min(tok.find('+', pos), tok.size());
                    std::string part = tok.substr(pos, plus - pos);
                    pos = plus + 1;
                    float velocity = 1.0f;
                    if (const auto colon = part.find(':'); colon != std::string::npos) {
                        const std::string v = part.substr(colon + 1);
                        char* end = nullptr;
                        const double x = std::strtod(v.c_str(), &end);
                        // The end pointer has to reach the terminator, so trailing text such as in
                        // "0.5a" is refused instead of ignored.
                        if (v.empty() || *end != '\0' || !(x >= 0.0 && x <= 4.0)) {
                            throw JsonFailure{tw + ": velocity '" + v +
                                          "' is not a number from 0 to 4"};
                        }
                        velocity = static_cast<float>(x);
                        part = part.substr(0, colon);
                    }
                    float hz = part == "x" ? inst->pitch : parseNote(part);
                    if (hz <= 0.0f) {
                        throw JsonFailure{tw + ": '" + part + "' is not a note"};
                    }
                    Note n;
                    n.start = t;
                    n.hold = step;
                    n.frequency = static_cast<float>(hz * ratio);
                    n.level = velocity * gain;
                    n.instrument = inst;
                    // Steps the shared seed; unsigned overflow simply wraps. Each note keeps its
                    // own value, so noise notes differ from one another yet come out the same each
                    // time the same text is parsed.
                    n.seed = seed = seed * 1664525u + 1013904223u;
                    last.push_back(sound.notes.size());
                    sound.notes.push_back(n);
                }
            }
            // Rests, holds and notes all advance the time and grow the step, so a token's position
            // alone decides when it falls.
            t += step;
            step *= growth;
        }
    }
}

// Builds a sound from its JSON object. The tempo is read before the other times because it sets
// what they are counted in, and the loop flag before the length because a loop needs one.
SoundDesc parseSound(Bank& bank, const std::string& name, const json& j, std::uint32_t& seed) {
    const std::string where = "sounds." + name;
    objectAt(j, where);
    jsonOnlyKeys(j, where, {"tracks", "tempo", "length", "loop", "peak", "echo"});
    SoundDesc s;
    s.name = name;
    double unit = 1.0;
    if (j.contains("tempo")) {
        // At a tempo of 120 a unit is 0.5 s, so a length of 16 beats is 8 s. The 60 second limit
        // is checked after this conversion.
        unit = 60.0 / numberIn(j, "tempo", where, 120.0f, 10.0f, 400.0f);
    }
    if (auto it = j.find("loop"); it != j.end()) {
        if (!it->is_boolean()) {
            jsonFail(where + ".loop", "expected true or false");
        }
        s.loop = it->get<bool>();
    }
    s.length = numberIn(j, "length", where, 0.0f, 0.0f, 100000.0f) * unit;
    if (s.loop && s.length <= 0.0) {
        jsonFail(where, "a loop needs a 'length'");
    }
    if (s.length > kMaxClip) {
        jsonFail(where + ".length", "longer than " + std::to_string(int(kMaxClip)) + " seconds");
    }
    s.peak = numberIn(j, "peak", where, s.peak, 0.01f, 1.0f);
    if (auto it = j.find("echo"); it != j.end()) {
        const std::string w = where + ".echo";
        objectAt(*it, w);
        jsonOnlyKeys(*it, w, {"delay", "feedback", "mix"});
        s.echoDelay = numberIn(*it, "delay", w, 0.25f, 0.001f, 100.0f) * unit;
        s.echoFeedback = numberIn(*it, "feedback", w, 0.3f, 0.0f, 0.95f);
        s.echoMix = numberIn(*it, "mix", w, 0.3f, 0.0f, 1.0f);
    }
    auto tj = j.find("tracks");
    if (tj == j.end() || !tj->is_array() || tj->empty()) {
        jsonFail(where + ".tracks", "expected a list of tracks");
    }
    for (std::size_t i = 0; i < tj->size(); ++i) {
        parseTrack(bank, s, (*tj)[i], where + ".tracks[" + std::to_string(i) + "]", unit, seed);
    }
    return s;
}

// Fills an empty Bank from the whole document and throws at the first problem. Instruments come
// before sounds whatever their order in the text, since tracks look them up by name.
void parseBank(Bank& bank, const json& doc) {
    if (auto problem = checkJsonHeader(doc, "mazewing-sounds", 1); !problem.empty()) {
        throw JsonFailure{problem};
    }
    jsonOnlyKeys(doc, "(top)", {"format", "version", "sampleRate", "instruments", "sounds"});
    bank.sampleRate = static_cast<int>(numberIn(doc, "sampleRate", "(top)", 44100, 8000, 96000));
    if (auto it = doc.find("instruments"); it != doc.end()) {
        objectAt(*it, "instruments");
        for (auto e = it->begin(); e != it->end(); ++e) {
            bank.storage.push_back(parseInstrument(e.value(), "instruments." + e.key()));
            bank.instruments[e.key()] = &bank.storage.back();
        }
    }
    auto sj = doc.find("sounds");
    if (sj == doc.end()) {
        throw JsonFailure{"missing field 'sounds'"};
    }
    objectAt(*sj, "sounds");
    std::uint32_t seed = 0x5eed1234u;
    for (auto e = sj->begin(); e != sj->end(); ++e) {
        if (e.key().empty()) {
            throw JsonFailure{"sounds: a sound needs a name"};
        }
        bank.sounds.push_back(parseSound(bank, e.key(), e.value(), seed));
    }
}

// The bank's error, naming the file and the place, or empty.
std::string readBank(Bank& bank, const std::string& text, const std::string& fileName) {
    // Two strings, because problems come by two routes: `error` is filled by the JSON helpers,
    // `failure` by what parseBank throws, with the file name put in front. After an error the bank
    // may be half filled, and the callers here do not use it.
    std::string error;
    const auto doc = parseJsonText(text, fileName, error);
    if (!doc) {
        return error;
    }
    std::string failure;
    const bool read = readJsonChecked(fileName, error, [&] {
        try {
            parseBank(bank, *doc);
        } catch (const JsonFailure& f) {
            failure = fileName + ": " + f.message;
        }
    });
    return read ? failure : error;
}

// ---------------------------------------------------------------------------
// Rendering

struct SineTable {
    // One entry more than N, so that interpolating from the last step can read its right-hand
    // neighbour.
    static constexpr int N = 4096;
    std::array<float, N + 1> v{};
    SineTable() {
        for (int i = 0; i <= N; ++i) {
            v[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * kPi * i / N));
        }
    }
};

const SineTable& sineTable() {
    static const SineTable table;
    return table;
}

// phase in cycles, 0 <= phase < 1
inline float sine(float phase, const SineTable& t) {
    // A phase of 0.25 gives position 1024 and the value 1. Rounding can make a phase exactly 1;
    // the clamp then takes entry 4095 with a fraction of 1, which is the last entry, instead of
    // reading past the table.
    const float p = phase * SineTable::N;
    const int i = std::clamp(static_cast<int>(p), 0, SineTable::N - 1);
    const float f = p - static_cast<float>(i);
    const auto a = t.v[static_cast<std::size_t>(i)];
    return a + (t.v[static_cast<std::size_t>(i) + 1] - a) * f;
}

// Phases stay in [0, 1): increments are below 1, offsets a few cycles at most.
inline float wrap(float p) {
    while (p >= 1.0f) {
        p -= 1.0f;
    }
    while (p < 0.0f) {
        p += 1.0f;
    }
    return p;
}

// Band-limited step correction for saw and pulse edges.
inline float polyBlep(float t, float dt) {
    // t is the phase since the edge and dt the phase step per sample; the result is 0 except
    // within one step of the edge. It rises from 0 to +1 just before the edge and goes from -1
    // back to 0 after it. For the saw, which falls from +1 to -1 there, subtracting it gives 0 on
    // both sides, so the jump is spread over two samples.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// Gives one sample of waveform W. `noise` is touched only by the noise wave, which in turn ignores
// the phase, so pitch, sweep and vibrato do not change it.
template <Wave W>
inline float oscillator(float phase, float dt, float width, std::uint32_t& noise,
                        const SineTable& table) {
    if constexpr (W == Wave::Sine) {
        return sine(phase, table);
    } else if constexpr (W == Wave::Triangle) {
        // Starts at +1, reaches -1 at phase 0.5 and climbs back. It has corners but no jumps, so
        // it goes without the edge correction.
        return 2.0f * std::fabs(2.0f * phase - 1.0f) - 1.0f;
    } else if constexpr (W == Wave::Saw) {
        return 2.0f * phase - 1.0f - polyBlep(phase, dt);
    } else if constexpr (W == Wave::Square || W == Wave::Pulse) {
        const float pw = W == Wave::Square ? 0.5f : width;
        float v = phase < pw ? 1.0f : -1.0f;
        // The rising edge is at phase 0 and the falling one at phase pw. The second call shifts
        // the phase so that it is 0 exactly at pw, and is subtracted because that edge goes the
        // other way.
        v += polyBlep(phase, dt);
        v -= polyBlep(wrap(phase + 1.0f - pw), dt);
        return v;
    } else {
        // These shifts would turn a state of 0 into 0 for good, so the caller starts from a value
        // that is not 0. The division maps the 32 bits to about -1 ... 1.
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<float>(noise) / 2147483648.0f - 1.0f;
    }
}

// State-variable filter (trapezoidal integration), stable while the cutoff moves.
struct Svf {
    // The coefficients start at 0, so set has to be called before run. ic1 and ic2 are the
    // filter's memory; set leaves them alone, so the cutoff can move in the middle of a note
    // without restarting the filter.
    float a1 = 0, a2 = 0, a3 = 0, k = 1.414f;
    float ic1 = 0, ic2 = 0;
    void set(float cutoff, float q, float rate) {
        // The tangent grows without bound as the cutoff nears half the sample rate, so the cutoff
        // is kept just below. At 8000 Hz a cutoff of 20000 becomes 3920.
        const float fc = std::min(cutoff, rate * 0.49f);
        const float g = static_cast<float>(std::tan(kPi * fc / rate));
        k = 1.0f / q;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // One step gives the band-pass part in v1 and the low-pass part in v2; the high-pass is what
    // is left of the input without them. Call it once per sample, in order, since each call moves
    // the memory on.
    float run(float v0, FilterType type) {
        const float v3 = v0 - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        switch (type) {
        case FilterType::Lowpass:
            return v2;
        case FilterType::Bandpass:
            return v1;
        case FilterType::Highpass:
            return v0 - k * v1 - v2;
        case FilterType::None:
            break;
        }
        return v0;
    }
};

// How many samples a note sounds for, its tail included. Held 0.5 s with a release of 0.05, it
// lasts 0.5 + 0.05 * 6.91 = 0.8455 s, or 37287 samples at 44100 Hz. A note that decays to silence
// while still held ends there: attack 0.005 and decay 0.3 give 2.078 s even when it is held for 5.
// The added 1 keeps the count above 0.
std::size_t noteSamples(const Note& n, int rate) {
    const Instrument& in = *n.instrument;
    const double natural = in.attack + in.decay * kTailLog;
    double len = 0.0;
    if (in.sustain <= 0.0f && n.hold >= natural) {
        len = natural;
    } else {
        len = n.hold + in.release * kTailLog;
    }
    return static_cast<std::size_t>(std::min(len, kMaxNote) * rate) + 1;
}

// Mixing buffers live only while a sound is made, and the sound thread trims the heap
// when it is done. Pages of their own would be mapped and unmapped per note group,
// and every unmapping stalls all the threads of the process (the drawing ones too).
using MixBuffer = std::vector<float>;

// Adds one note into `out` at its start; indexes wrap around for loops. One copy
// per wave keeps the oscillator out of the per-sample branches.
template <Wave W> void renderNoteWith(const Note& n, int rate, MixBuffer& out, bool wrapAround) {
    const Instrument& in = *n.instrument;
    const SineTable& table = sineTable();
    const std::size_t count = noteSamples(n, rate);
    const std::size_t start = static_cast<std::size_t>(std::llround(n.start * rate));
    const float fs = static_cast<float>(rate);
    const std::size_t attackN = static_cast<std::size_t>(in.attack * fs);
    // At least one sample is held, so the release has an envelope value to start from.
    const std::size_t holdN = std::max<std::size_t>(1, static_cast<std::size_t>(n.hold * fs));
    // The per-sample factor of an exponential: a decay of 0.3 s at 44100 Hz reaches 1/e after
    // 13230 samples.
    const float decayMul = static_cast<float>(std::exp(-1.0 / (in.decay * fs)));
    const float releaseMul = static_cast<float>(std::exp(-1.0 / (in.release * fs)));

    const std::size_t oscCount = in.partials.size() * (in.detune > 0.0f ? 2 : 1);
    std::array<float, 2 * kMaxPartials> phase{}, ratio{}, level{};
    float levelSum = 0.0f;
    const float detuneRatio = static_cast<float>(std::exp2(in.detune / 1200.0));
    for (std::size_t p = 0; p < in.partials.size(); ++p) {
        const std::size_t copies = in.detune > 0.0f ? 2 : 1;
        for (std::size_t c = 0; c < copies; ++c) {
            const std::size_t o = p * copies + c;
            ratio[o] = in.partials[p].first * (c == 1 ? detuneRatio : 1.0f);
            // The level is shared between the copies, so detuning leaves the sum of the levels as
            // it was.
            level[o] = in.partials[p].second / static_cast<float>(copies);
            phase[o] = c == 1 ? 0.37f : 0.0f; // detuned copy starts apart
            levelSum += std::fabs(level[o]);
        }
    }
    // Scales down only: levels adding up to 1.5 are multiplied by 0.67, while a sum of 0.5 stays
    // quiet. When all levels are 0 the factor is 0 and the note is silent.
    const float norm = levelSum > 0.0f ? 1.0f / std::max(1.0f, levelSum) : 0.0f;

    // Setting the lowest bit keeps the state away from 0, where the noise generator would stick.
    std::uint32_t noise = n.seed | 1u;
    float sweep = in.sweepFrom;
    const std::size_t sweepN = static_cast<std::size_t>(in.sweepTime * fs);
    // Equal ratios per sample make the glide even in semitones. From 2 to 0.5 over 100 samples,
    // each step multiplies by 0.25 to the power 1/100, about 0.9862.
    const float sweepMul = sweepN > 0
                               ? static_cast<float>(std::pow(in.sweepTo / in.sweepFrom,
                                                             1.0 / static_cast<double>(sweepN)))
                               : 1.0f;
    if (sweepN == 0) {
        sweep = in.sweepTo;
    }
    float fmPhase = 0.0f;
    float fmIndex = in.fmIndex;
    const float fmMul =
        in.fmDecay > 0.0f ? static_cast<float>(std::exp(-1.0 / (in.fmDecay * fs))) : 1.0f;
    Svf svf;
    float cutoff = in.filterFrom;
    const std::size_t filterN = static_cast<std::size_t>(in.filterTime * fs);
    const float cutoffMul = filterN > 0
                                ? static_cast<float>(std::pow(in.filterTo / in.filterFrom,
                                                              1.0 / static_cast<double>(filterN)))
                                : 1.0f;
    if (filterN == 0) {
        cutoff = in.filterTo;
    }
    if (in.filter != FilterType::None) {
        svf.set(cutoff, in.filterQ, fs);
    }
    // Makes a full-scale input come out at full scale again. With a drive of 2, an input of 1
    // gives 1 and an input of 0.5 gives about 0.79, so the quieter parts are lifted.
    const float driveNorm = in.drive > 0.0f ? 1.0f / std::tanh(in.drive) : 1.0f;
    const float gain = in.gain * n.level;

    const float invFs = 1.0f / fs;
    const bool vibrating = in.vibDepth != 0.0f;
    const bool modulated = in.fmIndex > 0.0f;
    const bool filtered = in.filter != FilterType::None;
    const bool driven = in.drive > 0.0f;
    float vibPhase = 0.0f;
    float vibrato = 1.0f;
    float env = 0.0f;
    float decayPart = 1.0f;
    // Negative means that the release has not begun; envelope values are never below 0, so the two
    // cannot be confused.
    float releaseLevel = -1.0f;
    const std::size_t size = out.size();
    // Has to come before the remainder below, which would divide by 0 for an empty buffer. A
    // one-shot's note that starts after the written length is dropped; in a loop it comes round
    // instead, so a start at 9 s in an 8 s loop lands at 1 s.
    if (size == 0 || (!wrapAround && start >= size)) {
        return;
    }
    std::size_t at = start % size;
    float* dst = out.data();
    for (std::size_t i = 0; i < count; ++i) {
        // envelope
        if (i < holdN) {
            // With an attack of 0 this branch is not entered, so the division by attackN is never
            // by 0.
            if (i < attackN) {
                env = static_cast<float>(i) / static_cast<float>(attackN);
            } else {
                // Falls from 1 towards the sustain level, reading decayPart before shrinking it so
                // that the decay begins exactly at the attack's peak.
                env = in.sustain + (1.0f - in.sustain) * decayPart;
                decayPart *= decayMul;
            }
        } else {
            // Takes over whatever level the envelope had reached, so a note let go in the middle
            // of its attack fades from there without a jump.
            if (releaseLevel < 0.0f) {
                releaseLevel = env;
            }
            env = releaseLevel;
            releaseLevel *= releaseMul;
        }
        // pitch
        float f = n.frequency * sweep;
        // After sweepN steps the ratio is left alone and the note stays at its final pitch.
        if (i < sweepN) {
            sweep *= sweepMul;
        }
        if (vibrating) {
            // The power is worked out on every 16th sample only, about 0.36 ms apart at 44100 Hz,
            // while the vibrato's phase still moves on each sample. A depth of 12 swings the
            // factor between 0.5 and 2.
            if ((i & 15u) == 0) {
                vibrato = std::exp2(in.vibDepth / 12.0f * sine(vibPhase, table));
            }
            vibPhase = wrap(vibPhase + in.vibRate * invFs);
            f *= vibrato;
        }
        const float step = f * invFs;
        float v = 0.0f;
        if (modulated) {
            // The index is in radians and is divided by 2 pi to give cycles. The offset shifts
            // only where the wave is read and is not added to the stored phase, so modulation does
            // not make the pitch drift.
            const float offset = fmIndex * sine(fmPhase, table) / (2.0f * static_cast<float>(kPi));
            fmPhase = wrap(fmPhase + step * in.fmRatio);
            fmIndex *= fmMul;
            for (std::size_t o = 0; o < oscCount; ++o) {
                const float inc = step * ratio[o];
                // The step is limited to half a cycle for the edge correction, whose zones before
                // and after an edge would otherwise overlap.
                v += level[o] * oscillator<W>(wrap(phase[o] + offset), std::min(inc, 0.5f),
                                              in.width, noise, table);
                phase[o] = wrap(phase[o] + inc);
            }
        } else {
            for (std::size_t o = 0; o < oscCount; ++o) {
                const float inc = step * ratio[o];
                v +=
                    level[o] * oscillator<W>(phase[o], std::min(inc, 0.5f), in.width, noise, table);
                phase[o] = wrap(phase[o] + inc);
            }
        }
        v *= norm;
        if (filtered) {
            if (i < filterN) {
                // The cutoff moves on each sample but the coefficients, which need a tangent, are
                // renewed on every 32nd only.
                cutoff *= cutoffMul;
                if ((i & 31u) == 0) {
                    svf.set(cutoff, in.filterQ, fs);
                }
            }
            v = svf.run(v, in.filter);
        }
        if (driven) {
            // Drive comes before the envelope and gain, so the amount of distortion stays the same
            // while the note fades or when it is played softly.
            v = std::tanh(in.drive * v) * driveNorm;
        }
        dst[at] += v * env * gain;
        // In a loop the tail runs on over the start, adding to what is there, so the end of the
        // music rings into its beginning. A one-shot is cut at the end of the buffer.
        if (++at == size) {
            if (!wrapAround) {
                break;
            }
            at = 0;
        }
    }
}

// Picks the waveform once per note rather than per sample. A new Wave needs a case here and a
// branch in oscillator, whose last branch takes whatever is not named before it.
void renderNote(const Note& n, int rate, MixBuffer& out, bool wrapAround) {
    switch (n.instrument->wave) {
    case Wave::Sine:
        return renderNoteWith<Wave::Sine>(n, rate, out, wrapAround);
    case Wave::Triangle:
        return renderNoteWith<Wave::Triangle>(n, rate, out, wrapAround);
    case Wave::Square:
        return renderNoteWith<Wave::Square>(n, rate, out, wrapAround);
    case Wave::Saw:
        return renderNoteWith<Wave::Saw>(n, rate, out, wrapAround);
    case Wave::Pulse:
        return renderNoteWith<Wave::Pulse>(n, rate, out, wrapAround);
    case Wave::Noise:
        return renderNoteWith<Wave::Noise>(n, rate, out, wrapAround);
    }
}

// Renders a whole sound in a fixed order: length, notes, echo, peak, end fade, clip. The peak is
// set after the echo so that the echo counts towards it, and the fade comes last so that the final
// sample stays at 0.
std::shared_ptr<const AudioClip> renderSound(const SoundDesc& s, int rate) {
    std::size_t length = static_cast<std::size_t>(std::llround(s.length * rate));
    // No length was given, so take the end of the last note to fall silent. Only one-shots get
    // here, since loops are required to have a length.
    if (length == 0) {
        for (const Note& n : s.notes) {
            length = std::max(length, static_cast<std::size_t>(std::llround(n.start * rate)) +
                                          noteSamples(n, rate));
        }
        if (s.echoMix > 0.0f && s.echoFeedback > 0.0f) {
            // The time until the repeats have fallen by 60 dB. A delay of 0.25 s with a feedback
            // of 0.3 gives about 1.43 s, plus one delay for the first repeat, with 4 s as the most
            // that is added.
            const double tail = s.echoDelay * std::log(1e-3) / std::log(s.echoFeedback);
            length += static_cast<std::size_t>(std::min(tail + s.echoDelay, 4.0) * rate);
        }
        length = std::min(length, static_cast<std::size_t>(kMaxClip * rate));
    }
    // The echo's remainder below needs a length that is not 0.
    length = std::max<std::size_t>(length, 1);
    // Notes are independent: they are rendered side by side into a few buffers (note i
    // into buffer i mod k) that are then summed in order, so the result does not
    // depend on how the work was shared out. Only as many buffers as there are
    // threads to fill them are made at a time: the music's would be 24 MB at once.
    const std::size_t groups =
        std::min<std::size_t>(8, std::max<std::size_t>(1, s.notes.size() / 8));
    // The number of groups depends on the note count alone (40 notes make 5, 64 or more make 8),
    // while this one depends on the threads. With 3 threads, 8 groups are done as 3, 3 and 2.
    // Float sums depend on their order, so it is the fixed grouping that keeps the samples equal
    // on different machines.
    const std::size_t wave = std::clamp<std::size_t>(
        static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()), 1, groups);
    std::vector<MixBuffer> parts(wave);
    MixBuffer out;
    for (std::size_t first = 0; first < groups; first += wave) {
        const std::size_t count = std::min(wave, groups - first);
        tbb::parallel_for(std::size_t(0), count, [&](std::size_t k) {
            MixBuffer& buf = parts[k];
            // Clears what the previous round left, and gives parts[0] its memory back after it was
            // moved away.
            buf.assign(length, 0.0f);
            for (std::size_t i = first + k; i < s.notes.size(); i += groups) {
                renderNote(s.notes[i], rate, buf, s.loop);
            }
        });
        for (std::size_t k = 0; k < count; ++k) {
            // The very first buffer becomes the output itself, which saves a copy and a separate
            // zeroed buffer.
            if (first + k == 0) {
                out = std::move(parts[0]);
                continue;
            }
            for (std::size_t i = 0; i < length; ++i) {
                out[i] += parts[k][i];
            }
        }
    }
    // Frees the note buffers before the echo asks for one more of the same size.
    parts.clear();
    if (s.echoMix > 0.0f) {
        // A delay of at least one sample keeps the echo reading samples already worked out, never
        // the one being written.
        const std::size_t d =
            std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(s.echoDelay * rate)));
        MixBuffer wet(length, 0.0f);
        // A loop runs twice round, so the echo of its end reaches its start.
        const int passes = s.loop ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (std::size_t i = 0; i < length; ++i) {
                float prev = 0.0f;
                if (i >= d) {
                    // The echo feeds on itself: a single click comes back at 1, 0.3 and 0.09 after
                    // one, two and three delays with a feedback of 0.3. `out` stays dry until both
                    // passes are done.
                    prev = out[i - d] + s.echoFeedback * wet[i - d];
                } else if (s.loop) {
                    // Steps back d samples round the loop, adding enough whole lengths first that
                    // the unsigned subtraction cannot go below 0. With length 100, d 250 and i 10
                    // it is 10 + 300 - 250 = 60.
                    const std::size_t j = (i + length * ((d / length) + 1) - d) % length;
                    prev = out[j] + s.echoFeedback * wet[j];
                }
                wet[i] = prev;
            }
        }
        for (std::size_t i = 0; i < length; ++i) {
            out[i] += s.echoMix * wet[i];
        }
    }
    float peak = 0.0f;
    for (float v : out) {
        peak = std::max(peak, std::fabs(v));
    }
    // The loudest sample ends up at the wanted peak, so gains and velocities only set the balance
    // within a sound, not its final loudness. A silent sound keeps a factor of 0 instead of
    // dividing by it.
    const float scale = peak > 0.0f ? s.peak / peak : 0.0f;
    for (float& v : out) {
        v *= scale;
    }
    if (!s.loop) {
        // No click at the very end.
        const std::size_t fade =
            std::min<std::size_t>(length, static_cast<std::size_t>(rate / 200));
        // Runs backwards from the last sample, which becomes 0, over 5 ms (220 samples at 44100
        // Hz). Loops are left out, as a fade would be heard as a dip at each turn.
        for (std::size_t i = 0; i < fade; ++i) {
            out[length - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
        }
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = s.name;
    clip->sampleRate = rate;
    clip->setLevels(out);
    clip->loop = s.loop;
    return clip;
}

} // namespace

// Gives the frequency in Hz, or 0 when the text is not a note name.
float noteFrequency(const std::string& name) {
    return parseNote(name);
}

// Does all the checks but renders nothing; an empty result means the text is usable.
std::string checkBankText(const std::string& text, const std::string& fileName) {
    Bank bank;
    return readBank(bank, text, fileName);
}

// Renders a bank straight to clips without touching the clip library. On an error the clips stay
// empty; otherwise they are in the order of bank.sounds.
BankResult renderBankText(const std::string& text, const std::string& fileName) {
    BankResult result;
    Bank bank;
    result.error = readBank(bank, text, fileName);
    if (!result.error.empty()) {
        return result;
    }
    result.clips.resize(bank.sounds.size());
    // Sounds are independent: render them side by side.
    tbb::parallel_for(std::size_t(0), bank.sounds.size(), [&](std::size_t i) {
        // Each task writes only its own slot, sized beforehand, so no lock is needed.
        result.clips[i] = renderSound(bank.sounds[i], bank.sampleRate);
    });
    return result;
}

BankResult renderBankFile(const std::filesystem::path& file) {
    BankResult r;
    const auto text = readTextFile(file, r.error);
    // When the file cannot be read, the result carries the reader's error and no clips.
    return text ? renderBankText(*text, file.string()) : r;
}

namespace {

// Renders lazily added sounds ahead of their first play, on a thread of its own
// (helped by the job system), so that no frame waits for one: a sound asked for
// while it is still being made waits only for the rest of it. Joined at exit.
class AheadRenderer {
public:
    // Destroying a std::thread that is still joinable ends the program, so exit waits here for the
    // sounds not yet made.
    ~AheadRenderer() {
        for (auto& t : threads_) {
            if (t.joinable()) {
                t.join();
            }
        }
    }
    // Adds one thread per call. The list of threads has no lock of its own: the one caller,
    // loadSoundBank, holds its mutex here.
    void start(std::vector<std::string> names) {
        threads_.emplace_back([names = std::move(names)] {
            // One sound after another on this thread alone (an arena of one): the job
            // system's workers stay free for the scene that loads meanwhile.
            tbb::task_arena alone(1);
            // renderSound's own parallel loop also runs inside this arena, where it sees a
            // concurrency of 1 and so needs just one note buffer at a time.
            alone.execute([&names] {
                for (const std::string& name : names) {
                    (void)AudioClipLibrary::get().find(name);
                }
            });
            // The mixing buffers were made and freed on the job system's threads:
            // hand that memory back rather than keep it for the whole run.
            malloc_trim(0);
        });
    }

private:
    std::vector<std::thread> threads_;
};

} // namespace

bool loadSoundBank(const std::filesystem::path& file, bool renderNow) {
    return loadSoundBank(file, renderNow ? Rendering::Now : Rendering::OnFirstUse);
}

// Loads each path once per run and remembers the outcome, failures included, so a file that failed
// is not tried again. The first call also settles how the sounds are rendered: a later call with
// another mode just returns the stored result. The lock is held throughout, so a second caller
// waits for the finished answer.
bool loadSoundBank(const std::filesystem::path& file, Rendering rendering) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, bool> loaded;
    const std::lock_guard lock(mutex);
    if (auto it = loaded.find(file); it != loaded.end()) {
        return it->second;
    }
    // The entry starts out false and turns true only at the end, so the early return below leaves
    // a failure recorded.
    bool& ok = loaded[file];
    [&] {
        auto bank = std::make_shared<Bank>();
        std::string error;
        const auto text = readTextFile(file, error);
        if (text) {
            error = readBank(*bank, *text, file.string());
        }
        if (!error.empty()) {
            log::warning(error);
            return;
        }
        auto& lib = AudioClipLibrary::get();
        // Every way, each clip keeps its maker, so that the library can let go of its
        // samples once the audio service has them and make them again if asked.
        std::vector<std::string> names;
        for (std::size_t i = 0; i < bank->sounds.size(); ++i) {
            // The maker shares ownership of the bank, which keeps the notes and the instruments
            // they point to alive for as long as the library may need to make the clip again.
            lib.addLazy(bank->sounds[i].name,
                        [bank, i] { return renderSound(bank->sounds[i], bank->sampleRate); });
            names.push_back(bank->sounds[i].name);
        }
        if (rendering == Rendering::Now) {
            // Asking the library for a clip is what makes it; the returned pointer is not needed,
            // as the library holds the clip.
            tbb::parallel_for(std::size_t(0), names.size(),
                              [&](std::size_t i) { (void)lib.find(names[i]); });
        } else {
            // Loops first: the music starts with the first scene.
            std::stable_partition(names.begin(), names.end(), [&bank](const std::string& n) {
                // The list carries names only, so the loop flag is looked up in the bank. The
                // partition is stable, so within loops and within the rest the bank's order is
                // kept.
                for (const SoundDesc& d : bank->sounds) {
                    if (d.name == n) {
                        return d.loop;
                    }
                }
                return false;
            });
            if (rendering == Rendering::Ahead) {
                // Made after the library, so it is joined before the library goes.
                static AheadRenderer ahead;
                // Names are handed over for good, as nothing below uses them. For OnFirstUse
                // nothing is started, and each sound is made when it is first asked for.
                ahead.start(std::move(names));
            }
        }
        ok = true;
    }();
    return ok;
}

} // namespace engine::synth
