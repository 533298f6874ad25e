// Small sound-making pieces for the clip generator: a seeded noise source, filters, envelopes
// and a mix buffer that can wrap around so a loop's tails fall into its start.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace snd {

constexpr int kRate = 44100;
constexpr float kPi = 3.14159265358979f;

using Samples = std::vector<float>;

inline long samples_for(double seconds) { return std::lround(seconds * kRate); }
inline float midi_hz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

/// White noise from a fixed seed: the same clip every build.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    /// -1 to 1.
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t state_;
};

/// RBJ biquad; one object filters one stream.
class Biquad {
public:
    enum class Kind { low_pass, high_pass, band_pass };
    Biquad(Kind kind, float hz, float q) {
        const float w = 2.0f * kPi * hz / static_cast<float>(kRate);
        const float alpha = std::sin(w) / (2.0f * q), c = std::cos(w);
        float b0 = 0, b1 = 0, b2 = 0;
        switch (kind) {
            case Kind::low_pass: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; break;
            case Kind::high_pass: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
            case Kind::band_pass: b0 = alpha; b1 = 0; b2 = -alpha; break;
        }
        const float a0 = 1 + alpha;
        b0_ = b0 / a0; b1_ = b1 / a0; b2_ = b2 / a0;
        a1_ = -2 * c / a0; a2_ = (1 - alpha) / a0;
    }
    float operator()(float x) {
        const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_; x1_ = x; y2_ = y1_; y1_ = y;
        return y;
    }

private:
    float b0_, b1_, b2_, a1_, a2_;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

/// Linear attack, then exponential decay with time constant `decay`, then a short release
/// at `hold` seconds so nothing ends on a click.
inline float envelope(float t, float attack, float decay, float hold, float release = 0.02f) {
    if (t < 0) return 0;
    float v = t < attack ? t / attack : std::exp(-(t - attack) / decay);
    if (t > hold) v *= std::max(0.0f, 1.0f - (t - hold) / release);
    return v;
}

/// A mix bus of fixed length. Wrapping buses fold anything past the end back to the start, which
/// makes a seamless loop: the last notes ring on into the first bar.
class Bus {
public:
    Bus(long frames, bool wrap) : data_(static_cast<size_t>(frames), 0.0f), wrap_(wrap) {}
    void mix(const Samples& sound, long at, float gain) {
        const long n = static_cast<long>(data_.size());
        for (size_t i = 0; i < sound.size(); ++i) {
            long p = at + static_cast<long>(i);
            if (wrap_) {
                p %= n;
                if (p < 0) p += n;
            } else if (p < 0 || p >= n) {
                continue;
            }
            data_[static_cast<size_t>(p)] += sound[i] * gain;
        }
    }
    Samples& data() { return data_; }

private:
    Samples data_;
    bool wrap_;
};

/// Scales so the loudest sample is `peak`; silence stays silence.
inline void normalise(Samples& s, float peak) {
    float top = 0;
    for (float v : s) top = std::max(top, std::fabs(v));
    if (top <= 0) return;
    for (float& v : s) v *= peak / top;
}

/// A soft limiter for a mix: keeps peaks under 1 without hard clipping.
inline void soft_limit(Samples& s, float drive) {
    const float norm = std::tanh(drive);
    for (float& v : s) v = std::tanh(v * drive) / norm;
}

}  // namespace snd
