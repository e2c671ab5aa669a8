#pragma once
// Sound synthesis. The game ships no recorded sounds: its music and effects are
// made at start-up from a sound bank, a JSON file of instruments and note
// sequences (the game's is assets/sounds.json), and added to the audio clip library
// by name.
//
//   {
//     "format": "mazewing-sounds", "version": 1,
//     "sampleRate": 44100,
//     "instruments": {
//       "bell": { "wave": "sine", "partials": [[1, 1], [2.76, 0.3]],
//                 "attack": 0.002, "decay": 0.25, "sustain": 0, "release": 0.05 }
//     },
//     "sounds": {
//       "TakeCoin": { "peak": 0.8,
//                     "tracks": [ { "instrument": "bell", "step": 0.07, "notes": "B5 E6" } ] },
//       "Music": { "loop": true, "tempo": 112, "length": 32, "peak": 0.5,
//                  "tracks": [ { "instrument": "bass", "step": 0.5, "repeat": 8,
//                                "notes": "C2 - . C3 C2 . G1 ." } ] }
//     }
//   }
//
// Instruments (every field optional):
//   wave       "sine" | "triangle" | "square" | "saw" | "pulse" | "noise"
//   width      pulse width 0..1 (pulse)
//   partials   [[frequency ratio, level], ...]: one oscillator of `wave` per entry
//   detune     cents; a second, detuned copy of every oscillator (chorus)
//   attack     seconds of the linear rise
//   decay      time constant (seconds) of the fall from 1 to `sustain`
//   sustain    level held while the note is held, 0..1
//   release    time constant (seconds) of the fall after the note ends
//   pitch      note or frequency in Hz played by the token "x" (default A4)
//   sweep      [from ratio, to ratio, seconds]: exponential pitch glide per note
//   vibrato    [rate Hz, depth semitones]
//   fm         {"ratio": r, "index": i, "decay": seconds}: phase modulation by a
//              sine at r times the note's frequency, its depth falling with decay
//   filter     {"type": "lowpass" | "highpass" | "bandpass", "from": Hz, "to": Hz,
//               "time": seconds, "q": resonance}: cutoff glides from -> to per note
//   drive      soft saturation amount (0 = clean)
//   gain       level
// Sounds:
//   tracks     note sequences, each with an "instrument" (a name or an inline
//              instrument), "notes", and optional "step" (length of one token),
//              "stepGrowth" (each step is this many times the previous one),
//              "repeat" (play the sequence this many times), "at" (start offset),
//              "transpose" (semitones) and "gain"
//   tempo      beats per minute; when given, steps, offsets, lengths and echo
//              delays are in beats, otherwise in seconds
//   length     the clip's length; required for loops (notes ringing past the end
//              wrap to the start, so the loop is seamless), otherwise the end of
//              the last note's tail
//   loop, peak (the loudest sample after mixing, default 0.8), echo {"delay",
//              "feedback", "mix"}
// Note tokens, separated by spaces: a note name ("C4", "F#3", "Bb5"), "x" (the
// instrument's pitch), chords joined by '+' ("C4+E4+G4"), "." a rest, "-" holds
// the previous note one more step; ":0.5" after a note sets its velocity.
//
// Everything is checked before anything is rendered; errors name the file and the
// place ("sounds.TakeCoin.tracks[0].notes: 'H5' is not a note").

#include "engine/audio/audio_clip.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine::synth {

struct BankResult {
    std::vector<std::shared_ptr<const AudioClip>> clips; // in name order
    std::string error;                                   // empty on success
};

// Parses, checks and renders a bank. Rendering is deterministic (noise comes from
// the synthesizer's own seeded generator, never from the game's random source).
BankResult renderBankText(const std::string& text, const std::string& fileName);
// Reads and checks a bank without rendering it: its error, or empty.
std::string checkBankText(const std::string& text, const std::string& fileName);
BankResult renderBankFile(const std::filesystem::path& file);

// When the sounds of a bank are rendered.
enum class Rendering {
    Now,        // before loadSoundBank returns, side by side
    Ahead,      // on a background thread from the call on, so that start-up does not
                // wait for them and no frame makes one on its first play (a sound
                // asked for before its turn is made then, once)
    OnFirstUse, // each when it is first asked for (tests, which hear few of them)
};

// Reads a bank file into the clip library, once per file and process; later calls
// return the first one's result at once. False, with the error logged, when the bank
// is broken.
bool loadSoundBank(const std::filesystem::path& file, Rendering rendering);
// Rendering::Now when `renderNow`, else Rendering::OnFirstUse.
bool loadSoundBank(const std::filesystem::path& file, bool renderNow);

// Frequency in Hz of a note name ("A4" = 440); 0 when it is not a note.
float noteFrequency(const std::string& name);

} // namespace engine::synth
