/*
 * Renders each one-shot sound to a buffer of samples, either by mixing timed instrument hits on a
 * bus that does not wrap or by computing a waveform sample by sample. Every sound ends in
 * normalise, so the gains inside it only set the balance between its parts. Sounds that use noise
 * start from a fixed seed and pass one Noise through all their hits, so adding or reordering a hit
 * changes the noise in those after it.
 */
#include "effects.h"

#include <algorithm>

#include "instruments.h"

namespace snd {

namespace {

float seconds_at(long i) { return static_cast<float>(i) / static_cast<float>(kRate); }

// A struck bell: inharmonic partials, the high ones dying first.
Samples bell(float hz, float seconds) {
    const long n = samples_for(seconds);
    Samples out(static_cast<size_t>(n));
    const float ratio[] = {1.0f, 2.01f, 2.76f, 4.07f, 5.40f};
    const float level[] = {1.0f, 0.55f, 0.45f, 0.25f, 0.18f};
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        // Decay is scaled by the bell's length, so short and long bells fade in the same shape: at
        // the end the lowest partial is down to exp(-3.2), about 0.04, and the fifth dies 7.4
        // times as fast.
        float v = 0;
        for (int k = 0; k < 5; ++k)
            v += level[k] * std::sin(2 * kPi * hz * ratio[k] * t) * std::exp(-t * (1.0f + 1.6f * static_cast<float>(k)) * 3.2f / seconds);
        // A decay constant of 1000 s is practically flat; this envelope only adds the soft start
        // and a release that reaches zero at the last sample.
        out[static_cast<size_t>(i)] = v * envelope(t, 0.001f, 1000.0f, seconds - 0.05f, 0.05f);
    }
    normalise(out, 0.9f);
    return out;
}

}  // namespace

Samples make_drums_1() {
    Noise noise(11);
    // Long enough for the latest tail, the crash ending at 0.14 + 0.65 = 0.79 s; this bus drops
    // whatever runs past its end.
    Bus bus(samples_for(0.8), false);
    bus.mix(tom(noise, 200.0f), 0, 0.6f);
    bus.mix(tom(noise, 150.0f), samples_for(0.07), 0.7f);
    bus.mix(snare(noise), samples_for(0.14), 0.9f);
    bus.mix(kick(noise, 1.2f), samples_for(0.14), 1.0f);
    bus.mix(crash(noise, 0.65f), samples_for(0.14), 0.5f);
    normalise(bus.data(), 0.9f);
    // data() returns a reference to the bus's member, so without the move the whole buffer would
    // be copied.
    return std::move(bus.data());
}

Samples make_drums_2() {
    Noise noise(12);
    Bus bus(samples_for(0.7), false);
    bus.mix(kick(noise, 1.6f), 0, 1.0f);
    bus.mix(tom(noise, 75.0f), 0, 0.8f);
    // The blast: low noise that rolls off.
    Samples boom(static_cast<size_t>(samples_for(0.7)));
    Biquad lp(Biquad::Kind::low_pass, 900.0f, 0.7f);
    for (size_t i = 0; i < boom.size(); ++i) {
        const float t = seconds_at(static_cast<long>(i));
        boom[i] = lp(noise.next()) * envelope(t, 0.003f, 0.12f, 0.65f, 0.05f) * 1.8f;
    }
    bus.mix(boom, 0, 1.0f);
    bus.mix(crash(noise, 0.7f), 0, 0.3f);
    // Limit first, then normalise: the limiter changes the peak, so in the other order the clip
    // would not end at 0.85.
    soft_limit(bus.data(), 1.5f);
    normalise(bus.data(), 0.85f);
    return std::move(bus.data());
}

Samples make_bell_1() { return bell(1046.5f, 1.4f); }
Samples make_bell_2() { return bell(1568.0f, 1.1f); }

Samples make_loose_1() {
    Noise noise(13);
    Bus bus(samples_for(2.7), false);
    const float notes[] = {43, 42, 41};
    for (int k = 0; k < 3; ++k) {
        Chord c;
        c.midi = notes[k];
        c.seconds = 0.42f;
        bus.mix(guitar(c), samples_for(0.5 * k), 0.8f);
        bus.mix(tom(noise, 140.0f - 25.0f * static_cast<float>(k)), samples_for(0.5 * k), 0.6f);
    }
    Chord last;
    last.midi = 40;
    last.seconds = 1.1f;
    // Slides the last chord from note 40 down to 38 over its length. With no ring it ends by 1.5 +
    // 1.1 + 0.05 = 2.65 s, inside the bus.
    last.bend = -2.0f;
    last.ring = 0.0f;
    bus.mix(guitar(last), samples_for(1.5), 0.8f);
    bus.mix(kick(noise), samples_for(1.5), 0.8f);
    bus.mix(crash(noise, 1.1f), samples_for(1.5), 0.35f);
    normalise(bus.data(), 0.9f);
    return std::move(bus.data());
}

Samples make_pinball_hit_1() {
    Noise noise(14);
    const long n = samples_for(0.25);
    Samples out(static_cast<size_t>(n));
    Biquad click(Biquad::Kind::band_pass, 5000.0f, 1.0f);
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        const float ring = std::sin(2 * kPi * 2350.0f * t) * std::exp(-t / 0.03f) +
                           0.6f * std::sin(2 * kPi * 3710.0f * t) * std::exp(-t / 0.018f) +
                           0.8f * std::sin(2 * kPi * 420.0f * t) * std::exp(-t / 0.04f);
        out[static_cast<size_t>(i)] = (ring + click(noise.next()) * std::exp(-t / 0.003f) * 2.0f) *
                                      envelope(t, 0.0003f, 1000.0f, 0.23f, 0.02f);
    }
    normalise(out, 0.9f);
    return out;
}

Samples make_bumper_boing() {
    const long n = samples_for(0.35);
    Samples out(static_cast<size_t>(n));
    float phase = 0;
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        const float hz = 300.0f + 140.0f * std::sin(2 * kPi * 16.0f * t) * std::exp(-t / 0.15f) + 200.0f * t;
        // The pitch wobbles, so phase is summed step by step; multiplying the current hz by t
        // would make the wobble's swings grow with time.
        phase += 2 * kPi * hz / static_cast<float>(kRate);
        out[static_cast<size_t>(i)] = (std::sin(phase) + 0.3f * std::sin(2 * phase)) * envelope(t, 0.002f, 0.1f, 0.33f, 0.02f);
    }
    normalise(out, 0.85f);
    return out;
}

Samples make_menu_hover() {
    const long n = samples_for(0.16);
    Samples out(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        const float t = seconds_at(i);
        const float hz = 1200.0f + 500.0f * std::min(1.0f, t / 0.03f);  // a quick upward chirp
        out[static_cast<size_t>(i)] = (std::sin(2 * kPi * hz * t) + 0.25f * std::sin(4 * kPi * hz * t)) *
                                      envelope(t, 0.004f, 0.04f, 0.14f, 0.02f);
    }
    // Quieter than the stage sounds, which peak at 0.85 or 0.9.
    normalise(out, 0.6f);
    return out;
}

}  // namespace snd
