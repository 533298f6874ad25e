/*
 * Synthesises single drum hits, bass notes and guitar chords. Each function sizes a buffer from a
 * duration, runs its oscillators, noise and filters from a fresh state, and shapes the result with
 * envelopes that reach zero by the buffer's end. The drums draw from the caller's Noise and
 * advance it, so the order and length of hits affect later ones; bass and guitar use no noise and
 * depend on their arguments alone. Levels are not normalised, which leaves the balance to the
 * caller's gains.
 */
#include "instruments.h"

#include <algorithm>

namespace snd {

namespace {

float seconds_at(long i) { return static_cast<float>(i) / static_cast<float>(kRate); }

// A naive saw; its aliasing is buried under the distortion and the cabinet filter.
struct Saw {
    // Counted in cycles, 0 to 1, not in radians like the phases of the drums.
    float phase = 0;
    float next(float hz) {
        phase += hz / static_cast<float>(kRate);
        phase -= std::floor(phase);
        return 2.0f * phase - 1.0f;
    }
};

}  // namespace

Samples kick(Noise& noise, float punch) {
    const long n = samples_for(0.45);
    Samples out(static_cast<size_t>(n));
    Biquad click(Biquad::Kind::band_pass, 3500.0f, 0.8f);
    float phase = 0;
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        // The thump is a fast fall in pitch, from 164 Hz at the start to about 88 Hz after 35 ms,
        // settling towards 44 Hz.
        const float hz = 44.0f + 120.0f * std::exp(-t / 0.035f);
        phase += 2.0f * kPi * hz / static_cast<float>(kRate);
        float v = std::sin(phase) * envelope(t, 0.001f, 0.22f, 0.4f, 0.05f);
        v += click(noise.next()) * std::exp(-t / 0.004f) * 0.8f * punch;
        // Punch raises the drive as well as the click: 1 gives a gain of 2.0, 1.6 gives 2.42.
        out[static_cast<size_t>(i)] = std::tanh(v * (1.3f + 0.7f * punch));
    }
    return out;
}

Samples snare(Noise& noise) {
    const long n = samples_for(0.32);
    Samples out(static_cast<size_t>(n));
    Biquad body(Biquad::Kind::band_pass, 2800.0f, 0.6f);
    Biquad air(Biquad::Kind::high_pass, 5000.0f, 0.7f);
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        const float tone = (std::sin(2 * kPi * 185.0f * t) + 0.5f * std::sin(2 * kPi * 330.0f * t)) *
                           std::exp(-t / 0.05f);
        // One draw feeds both filters; a draw for each would advance the shared noise twice as far
        // and alter every later hit.
        const float x = noise.next();
        const float rattle = (body(x) * 1.6f + air(x) * 0.5f) * std::exp(-t / 0.085f);
        out[static_cast<size_t>(i)] = std::tanh((tone * 0.7f + rattle) * 1.4f) * envelope(t, 0.0005f, 10.0f, 0.3f);
    }
    return out;
}

Samples hat(Noise& noise, bool open) {
    const long n = samples_for(open ? 0.45 : 0.09);
    Samples out(static_cast<size_t>(n));
    Biquad hp(Biquad::Kind::high_pass, 7500.0f, 0.7f);
    const float decay = open ? 0.14f : 0.022f;
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        // The hold ends 0.02 s before the buffer does, matching envelope's default release, so
        // both lengths of hat fade fully.
        out[static_cast<size_t>(i)] = hp(noise.next()) * envelope(t, 0.0005f, decay, seconds_at(n) - 0.02f);
    }
    return out;
}

Samples crash(Noise& noise, float seconds) {
    const long n = samples_for(seconds);
    Samples out(static_cast<size_t>(n));
    Biquad hp(Biquad::Kind::high_pass, 3500.0f, 0.7f);
    Biquad shimmer(Biquad::Kind::band_pass, 9000.0f, 1.2f);
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        const float x = noise.next();
        // The last 0.1 s is the release, so seconds must be longer than that. The decay follows
        // the length: 0.7 s gives a time constant of 0.2 s.
        out[static_cast<size_t>(i)] = (hp(x) * 0.7f + shimmer(x)) * envelope(t, 0.002f, seconds / 3.5f, seconds - 0.1f, 0.1f);
    }
    return out;
}

Samples tom(Noise& noise, float hz) {
    const long n = samples_for(0.5);
    Samples out(static_cast<size_t>(n));
    float phase = 0;
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        phase += 2.0f * kPi * hz * (1.0f + 0.6f * std::exp(-t / 0.05f)) / static_cast<float>(kRate);
        const float v = std::sin(phase) * envelope(t, 0.001f, 0.18f, 0.45f, 0.05f) +
                        noise.next() * 0.15f * std::exp(-t / 0.01f);
        out[static_cast<size_t>(i)] = std::tanh(v * 1.5f);
    }
    return out;
}

Samples bass_note(float midi, float seconds) {
    const float release = 0.03f;
    // The release comes on top of the asked length, so a note overlaps one that starts right at
    // its end by 30 ms.
    const long n = samples_for(seconds + release);
    Samples out(static_cast<size_t>(n));
    Saw saw;
    Biquad lp(Biquad::Kind::low_pass, 900.0f, 0.9f);
    const float hz = midi_hz(midi);
    float sub = 0;
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        sub += 2.0f * kPi * hz / static_cast<float>(kRate);
        const float raw = saw.next(hz) * 0.6f + std::sin(sub) * 0.8f;
        const float pluck = 1.0f + 1.5f * std::exp(-t / 0.03f);  // brighter, harder attack
        // The pluck goes in before tanh, where extra level turns into extra distortion; the
        // envelope comes after it, so the fade is not flattened.
        out[static_cast<size_t>(i)] = std::tanh(lp(raw * pluck) * 2.2f) * envelope(t, 0.003f, 2.0f, seconds, release);
    }
    return out;
}

Samples guitar(const Chord& c) {
    const float release = c.muted ? 0.015f : 0.05f;
    const float held = c.muted ? std::min(c.seconds, 0.16f) : c.seconds;
    const long n = samples_for(held + c.ring + release);
    Samples out(static_cast<size_t>(n));
    // Note 40 with a fifth and a third of 3 gives 40, 47, 52 and 55. With no third the last entry
    // only repeats the octave, so it is left out of voices.
    float notes[4] = {c.midi, c.midi + (c.fifth ? 7.0f : 12.0f), c.midi + 12.0f, c.midi + 12.0f + c.third};
    const int voices = c.third != 0 ? 4 : 3;
    Saw saws[8];
    Biquad pre(Biquad::Kind::high_pass, 110.0f, 0.7f);
    Biquad cab1(Biquad::Kind::low_pass, c.muted ? 1600.0f : 4200.0f, 0.8f);
    Biquad cab2(Biquad::Kind::low_pass, c.muted ? 2200.0f : 5200.0f, 0.6f);
    Biquad boom(Biquad::Kind::high_pass, 75.0f, 0.7f);
    const float length = held + c.ring;
    float hz[4] = {};
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        // Also runs at i = 0, which fills hz before its first use.
        if (i % 64 == 0) {  // a bend moves slowly enough to follow in blocks
            const float bend = c.bend * std::min(1.0f, t / std::max(0.01f, length));
            for (int v = 0; v < voices; ++v) hz[v] = midi_hz(notes[v] + bend);
        }
        float raw = 0;
        // Two saws per voice, 0.35% sharp and flat, beat against each other and thicken the chord.
        for (int v = 0; v < voices; ++v) raw += saws[2 * v].next(hz[v] * 1.0035f) + saws[2 * v + 1].next(hz[v] * 0.9965f);
        // The pick's attack, then the string's slow fade, before the amp: muted chugs fade fast.
        const float pick = envelope(t, 0.002f, c.muted ? 0.07f : 2.5f, 1000.0f);
        // Lows are cut before the distortion so they do not muddy it. The high gain holds the
        // level up while the pick fades, so the closing envelope is what brings the chord to
        // silence.
        const float driven = std::tanh(pre(raw * 0.25f * pick) * 28.0f);
        out[static_cast<size_t>(i)] = boom(cab2(cab1(driven))) * envelope(t, 0.001f, 1000.0f, length, release);
    }
    return out;
}

}  // namespace snd
