/*
 * Turns a song's text riffs and section list into drum, bass and guitar tracks. render() first
 * lays all sections out on one row of sixteenth steps, then places drums bar by bar and guitar and
 * bass event by event, so the three tracks share one clock and one length. A song that does not
 * loop gets a closing chord and a fade. The result then goes either to balance(), which scales the
 * tracks but keeps them apart, or to mixdown(), which makes one finished track.
 */
#include "songs.h"

#include <algorithm>

#include "instruments.h"

namespace snd {

namespace {

// Riffs and drum patterns are both read in blocks of this size, so every pattern string must have
// exactly this many characters.
constexpr int kSteps = 16;  // sixteenth notes a bar

// One bar of drums, one character a step; a dot is a rest.
struct Pattern {
    const char* kick;
    const char* snare;
    const char* hats;  // 'x' closed, 'o' open
};

// Beat::none gives a bar of rests rather than null pointers, so render can index the strings
// without a special case.
Pattern pattern(Beat beat) {
    switch (beat) {
        case Beat::rock: return {"x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x."};
        case Beat::drive: return {"x.x...x.x.x...x.", "....x.......x...", "x.x.x.x.x.x.x.x."};
        case Beat::gallop: return {"x.xxx.xxx.xxx.xx", "....x.......x...", "x...x...x...x..."};
        case Beat::half: return {"x.......x.x.....", "........x.......", "x...x...x...x..."};
        case Beat::blast: return {"xxxxxxxxxxxxxxxx", "....x.......x...", "x.x.x.x.x.x.x.x."};
        case Beat::punk: return {"x...x...x...x...", "..x...x...x...x.", "x.x.x.x.x.x.x.x."};
        case Beat::none: break;
    }
    return {"................", "................", "................"};
}

// '0' to '9' give 0 to 9 and 'a' to 'c' give 10 to 12, so 'c' is an octave up. Other characters
// give 0, the root; render drops holds and rests before calling this.
int semitones(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'c') return 10 + (c - 'a');
    return 0;
}

// One sixteenth of the whole song: its riff character and the flags of the section it belongs to.
// A held chord obeys the flags of the step it starts on, even where it runs into the next section.
struct Step {
    char riff = '.';
    bool guitar = false, bass = false, sparse = false;
};

// The length in steps of the event starting at `at`: up to the next chord, chug or rest.
int held_steps(const std::vector<Step>& steps, size_t at, bool wrap) {
    int n = 1;
    for (size_t i = at + 1;; ++i) {
        if (i >= steps.size()) {
            if (!wrap) break;
            i = 0;
        }
        if (i == at || steps[i].riff != '-') break;
        ++n;
    }
    return n;
}

}  // namespace

Stems render(const SongSpec& song) {
    // One generator serves all the drums in the order they are rendered. Adding, removing or
    // reordering a draw changes every later drum sound of the song, and with it the files.
    Noise noise(song.seed);
    std::vector<Step> steps;
    struct Hit {
        long step;
        const Section* section;
        int bar;  // within its section
    };
    std::vector<Hit> bars;
    for (const Section& s : song.sections) {
        // An index outside the riff list throws. A riff must have at least 16 characters, since
        // one bar is always read from it.
        const std::string& riff = song.riffs.at(static_cast<size_t>(s.riff));
        // Only whole bars count, so 40 characters make two bars and the last eight are not played.
        // A section longer than its riff repeats it: bar 3 of a two-bar riff reads characters 16
        // to 31.
        const int riff_bars = std::max(1, static_cast<int>(riff.size()) / kSteps);
        for (int bar = 0; bar < s.bars; ++bar) {
            bars.push_back({static_cast<long>(steps.size()), &s, bar});
            for (int i = 0; i < kSteps; ++i)
                steps.push_back({riff[static_cast<size_t>((bar % riff_bars) * kSteps + i)], s.guitar, s.bass, s.sparse});
        }
    }
    const double step_frames = 60.0 / song.bpm / 4.0 * kRate;
    // Each position is rounded from the step number, not added up, so rounding errors never build
    // up. At 120 bpm and 44100 Hz a step is 5512.5 frames: step 1 falls on 5513 and step 2 exactly
    // on 11025.
    auto at = [&](long step) { return std::lround(static_cast<double>(step) * step_frames); };
    const float step_seconds = static_cast<float>(60.0 / song.bpm / 4.0);
    const long body = at(static_cast<long>(steps.size()));
    const long frames = song.loop ? body : body + samples_for(song.tail);

    Bus drums(frames, song.loop), bass(frames, song.loop), guitar(frames, song.loop);

    // Drums, bar by bar.
    for (const Hit& b : bars) {
        const Section& s = *b.section;
        const Pattern p = pattern(s.beat);
        // The fill takes over the second half of the section's last bar; the first half keeps its
        // normal pattern.
        const bool filling = s.fill && b.bar == s.bars - 1;
        for (int i = 0; i < kSteps; ++i) {
            const long pos = at(b.step + i);
            // A small random change in loudness, drawn on every step even if nothing is hit there.
            const float feel = 0.85f + 0.15f * std::fabs(noise.next());
            if (filling && i >= 8) {
                // Snare sixteenths, then toms falling into the next bar.
                if (i < 12) drums.mix(snare(noise), pos, 0.5f + 0.1f * static_cast<float>(i - 8));
                else drums.mix(tom(noise, 190.0f - 25.0f * static_cast<float>(i - 12)), pos, 0.8f);
                // Kicks on the third and fourth beats keep the pulse under the fill.
                if (i % 4 == 0) drums.mix(kick(noise), pos, 0.9f);
                continue;
            }
            if (p.kick[i] == 'x') drums.mix(kick(noise), pos, 0.95f * feel);
            if (p.snare[i] == 'x') drums.mix(snare(noise), pos, 0.8f * feel);
            // Open hats fall only on the offbeat eighths, steps 2, 6, 10 and 14, and only where
            // the pattern has a hit there. Hats on the beat are a little louder.
            if (p.hats[i] == 'x') drums.mix(hat(noise, s.open_hats && i % 4 == 2), pos, (i % 4 == 0 ? 0.35f : 0.25f) * feel);
            if (i == 0 && b.bar == 0 && s.crash && s.beat != Beat::none) {
                drums.mix(crash(noise), pos, 0.45f);
                drums.mix(kick(noise), pos, 0.9f);
            }
        }
    }

    // Guitar and bass follow the riff: the bass an octave down, pushing eighths under long chords.
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.riff == '-' || s.riff == '.') continue;
        const bool muted = s.riff == 'm';
        const int semis = muted ? 0 : semitones(s.riff);
        // Taken from the riff alone, so guitar and bass agree on the length of the event.
        const int held = held_steps(steps, i, song.loop);
        const float seconds = step_seconds * static_cast<float>(held);
        const long pos = at(static_cast<long>(i));
        // Every section adds whole bars, so a multiple of 16 is always the first step of a bar. In
        // a sparse section that chord lasts six steps whatever the riff says, then rings a little.
        if (s.guitar && (!s.sparse || i % kSteps == 0)) {
            Chord c;
            c.midi = song.root + static_cast<float>(semis);
            c.seconds = s.sparse ? step_seconds * 6 : seconds;
            c.muted = muted;
            c.third = muted ? 0.0f : song.third;
            c.ring = s.sparse ? 0.4f : 0.0f;
            guitar.mix(snd::guitar(c), pos, muted ? 0.9f : 0.75f);
        }
        if (s.bass) {
            const float note = song.root - 12.0f + static_cast<float>(muted ? 0 : semis);
            // A chord of four steps or more becomes a bass note every second step: held for 6, it
            // plays at offsets 0, 2 and 4, each 1.8 steps long so the notes stay apart. Shorter
            // events and chugs get one note of at most 1.5 steps.
            if (held >= 4 && !muted) {
                for (int k = 0; k < held; k += 2)
                    bass.mix(bass_note(note, step_seconds * 1.8f), at(static_cast<long>(i) + k), 0.8f);
            } else {
                bass.mix(bass_note(note, std::min(seconds, step_seconds * 1.5f)), pos, 0.8f);
            }
        }
    }

    if (!song.loop) {
        // The last chord: everyone on the one, ringing out.
        const long pos = body;
        // `body` is the first frame after the last bar, and the tail was added to the length to
        // make room for this chord.
        drums.mix(crash(noise, song.tail), pos, 0.55f);
        drums.mix(kick(noise, 1.3f), pos, 1.0f);
        Chord c;
        c.midi = song.root;
        c.seconds = song.tail * 0.8f;
        c.third = song.third;
        // The amp holds a distorted chord at full level; the fade is the player letting it die.
        auto dying = [](Samples x) {
            for (size_t k = 0; k < x.size(); ++k) {
                // Squaring the falling line makes the level drop early: halfway through, the gain
                // is 0.25.
                const float left = 1.0f - static_cast<float>(k) / static_cast<float>(x.size());
                x[k] *= left * left;
            }
            return x;
        };
        guitar.mix(dying(snd::guitar(c)), pos, 0.75f);
        bass.mix(dying(bass_note(song.root - 12.0f, song.tail * 0.7f)), pos, 0.8f);
        // Fade the last half second so the file ends in silence.
        const long fade = samples_for(0.5);
        // Counts back from the end, so the very last sample is multiplied by zero. The check
        // against `frames` covers songs shorter than the fade.
        for (Bus* b : {&drums, &bass, &guitar}) {
            Samples& d = b->data();
            for (long k = 0; k < fade && k < frames; ++k)
                d[static_cast<size_t>(frames - 1 - k)] *= static_cast<float>(k) / static_cast<float>(fade);
        }
    }
    return {std::move(drums.data()), std::move(bass.data()), std::move(guitar.data())};
}

// Measures the peak of the three stems added together, then applies one gain to all, which keeps
// their relative levels. A summed peak of 1.9 gives a gain of 0.5. Silent stems are left alone, as
// there is nothing to divide by.
void balance(Stems& stems) {
    float top = 0;
    for (size_t i = 0; i < stems.drums.size(); ++i)
        top = std::max(top, std::fabs(stems.drums[i] + stems.bass[i] + stems.guitar[i]));
    if (top <= 0) return;
    const float gain = 0.95f / top;
    for (Samples* s : {&stems.drums, &stems.bass, &stems.guitar})
        for (float& v : *s) v *= gain;
}

Samples mixdown(const Stems& stems) {
    Samples out(stems.drums.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = stems.drums[i] + stems.bass[i] * 0.9f + stems.guitar[i] * 0.8f;
    // The limiter comes after this so that it meets every song at the same peak level and works
    // equally hard on each; it changes the level, hence the second normalise.
    normalise(out, 1.0f);
    soft_limit(out, 1.6f);
    normalise(out, 0.89f);  // headroom for the codec's overshoot
    return out;
}

}  // namespace snd
