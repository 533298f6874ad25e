// The band's instruments: each call renders one hit or note, starting at sample 0, ready to be
// mixed onto a bus. Noise comes from the caller's seeded source, so renders are repeatable.
#pragma once

#include "dsp.h"

namespace snd {

Samples kick(Noise& noise, float punch = 1.0f);
Samples snare(Noise& noise);
/// Closed hats are short ticks; open hats ring.
Samples hat(Noise& noise, bool open);
Samples crash(Noise& noise, float seconds = 2.2f);
Samples tom(Noise& noise, float hz);

/// A bass note: saw and sub sine, a little drive, a dark filter. `seconds` is how long it is held.
Samples bass_note(float midi, float seconds);

struct Chord {
    float midi = 40;          // root note (E2 = 40)
    float seconds = 0.25f;    // held for
    bool muted = false;       // palm-muted chug: short and dark
    bool fifth = true;        // power chord (root, fifth, octave); false: root and octave
    float third = 0;          // semitones of an added third (3 or 4) for brighter stabs; 0: none
    float bend = 0;           // semitones the chord slides by over its length
    float ring = 0;           // extra seconds it rings after being let go
};
/// A heavily distorted guitar chord through a cabinet-like filter.
Samples guitar(const Chord& chord);

}  // namespace snd
