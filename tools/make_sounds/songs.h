// Songs as riffs and sections, rendered as three stems of one performance.
#pragma once

#include <string>
#include <vector>

#include "dsp.h"

namespace snd {

enum class Beat { none, rock, drive, gallop, half, blast, punk };

struct Section {
    int riff = 0;          // index into SongSpec::riffs
    int bars = 4;
    Beat beat = Beat::rock;
    bool guitar = true;
    bool bass = true;
    bool crash = true;     // a crash on its first beat
    bool open_hats = false;
    bool fill = false;     // a drum fill in its last bar
    bool sparse = false;   // the guitar only hits each bar's first chord: room for a singer
};

/// A riff is 16 steps (sixteenth notes) a bar, any number of bars:
///   '0'-'9', 'a'-'c'  a power chord that many semitones above the root
///   'm'               a palm-muted chug on the root
///   '-'               hold the chord before
///   '.'               let go (silence)
struct SongSpec {
    double bpm = 120;
    float root = 40;       // the guitar's root note (E2 = 40); the bass plays an octave lower
    std::vector<std::string> riffs;
    std::vector<Section> sections;
    bool loop = false;     // true: the tails of the last bar ring into the first, no ending
    float tail = 4.0f;     // without loop: seconds the last chord rings after the sections
    float third = 0;       // an added third on open chords (3: minor, 4: major); 0: plain power chords
    uint32_t seed = 1;
};

struct Stems {
    Samples drums, bass, guitar;
};

/// All three stems have the same length; for a loop that is exactly the sections' bars.
Stems render(const SongSpec& song);
/// The stems mixed to one track, limited and normalised.
Samples mixdown(const Stems& stems);
/// Scales the stems together so that, played at full volume side by side, they never clip.
void balance(Stems& stems);

}  // namespace snd
