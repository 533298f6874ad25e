// Damaged and oversized sound files: a header that claims an absurd length, a truncated file,
// rates and channel counts no clip has, more than the clip limit, a gigabyte on disk. Each is
// decoded to its real end or refused with a message, and the result is the same with a sound
// output and without one.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "runtime/audio/audio_source.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;

// Binary mode, so no byte of the encoded file is translated on the way in.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Appends the low byte first, as WAV wants it: put(h, 16, 4) adds 10 00 00 00 in hex. `bytes` may
// be at most 4, because a 32-bit value cannot be shifted further, and bits above the requested
// width are dropped.
void put(std::string& data, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) data.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

// A 16-bit PCM WAV header as written, with whatever the case puts in it.
std::string wav_header(uint32_t rate, uint16_t channels, uint32_t data_bytes) {
    std::string h = "RIFF";
    // The RIFF size counts what follows its first 8 bytes: 36 more header bytes and the data. The
    // sum is 32 bits wide and wraps, so a claim of 0xfffffff0 bytes gives 20 here.
    put(h, 36 + data_bytes, 4);
    h += "WAVEfmt ";
    put(h, 16, 4);
    put(h, 1, 2);
    put(h, channels, 2);
    put(h, rate, 4);
    // Bytes per second, then bytes per frame, both from two bytes a sample. They follow the rate
    // and channels given, even when those are absurd.
    put(h, rate * channels * 2, 4);
    put(h, channels * 2u, 2);
    put(h, 16, 2);
    h += "data";
    // Written as claimed; whether that much data follows is up to the caller.
    put(h, data_bytes, 4);
    return h;
}

std::string wav(uint32_t rate, uint16_t channels, uint32_t frames) {
    std::string data = wav_header(rate, channels, frames * channels * 2u);
    // The mask keeps the samples between 0 and 16383: a varying signal that fits 16 bits without
    // changing sign.
    for (uint32_t i = 0; i < frames * channels; ++i) put(data, static_cast<uint16_t>((i * 37) & 0x3fff), 2);
    return data;
}

// Ogg Vorbis of `seconds` of a tone, made by libsndfile as the game's clips are.
std::string ogg_tone(const fs::path& scratch, double seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open(scratch.c_str(), SFM_WRITE, &info);
    // An encoder that cannot open its file gives an empty string and no test failure here.
    if (!f) return {};
    std::vector<short> samples(static_cast<size_t>(seconds * 44100));
    // A step of 0.05 radians a sample at 44100 Hz is a tone of about 351 Hz; its peak of 8000 is
    // well below the 16-bit limit.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(8000 * std::sin(static_cast<double>(i) * 0.05));
    sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Must come before the read: closing writes out the last of the encoded data.
    sf_close(f);
    return read_bytes(scratch);
}

uint32_t ogg_crc(const std::string& page) {
    static uint32_t table[256];
    // The table is filled on the first call. Entry 1 works out as 0x04c11db7, never zero, so it
    // also serves as the sign that the table is ready.
    if (!table[1]) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            table[i] = r;
        }
    }
    // Ogg's checksum starts at zero, takes the high bit first and has no final inversion, so the
    // usual zlib CRC-32 would not match it.
    uint32_t crc = 0;
    for (unsigned char c : page) crc = (crc << 8) ^ table[((crc >> 24) & 0xffu) ^ c];
    return crc;
}

// Sets the granule position (the length the decoder reports) of the last page, with a valid
// checksum, as a damaged muxer would write it.
std::string with_last_granule(std::string ogg, uint64_t granule) {
    size_t last = 0;
    // Steps from page to page. A page is a 27-byte header, whose byte 26 counts the segments, then
    // one length byte for each segment, then the body. Two segments of 255 and 10 bytes make 27 +
    // 2 + 265 = 294. The input must be an intact stream, since the lengths are trusted as they
    // are.
    for (size_t at = 0; at + 27 <= ogg.size();) {
        last = at;
        const auto segments = static_cast<unsigned char>(ogg[at + 26]);
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s) body += static_cast<unsigned char>(ogg[at + 27 + s]);
        at += 27 + segments + body;
    }
    const auto segments = static_cast<unsigned char>(ogg[last + 26]);
    size_t size = 27 + segments;
    for (size_t s = 0; s < segments; ++s) size += static_cast<unsigned char>(ogg[last + 27 + s]);
    // Bytes 6 to 13 of the page header hold the granule position, low byte first.
    for (int i = 0; i < 8; ++i) ogg[last + 6 + i] = static_cast<char>((granule >> (8 * i)) & 0xffu);
    // The checksum is defined over the page with its own four bytes set to zero, so they are
    // cleared before it is computed and filled in after.
    for (int i = 0; i < 4; ++i) ogg[last + 22 + i] = 0;
    const uint32_t crc = ogg_crc(ogg.substr(last, size));
    for (int i = 0; i < 4; ++i) ogg[last + 22 + i] = static_cast<char>((crc >> (8 * i)) & 0xffu);
    return ogg;
}

struct DamagedClip {
    const char* what;
    const char* extension;
    // Writes the case's file. The scratch path is for the encoder, which needs a file of its own
    // to write to.
    std::function<void(const fs::path& file, const fs::path& scratch)> make;
    std::optional<double> length;  // accepted with this length (to 0.05 s); refused when empty
    // Text to look for in the message, checked only when the file is refused.
    const char* refused_with = "";
};

std::vector<DamagedClip> damaged_clips() {
    auto text = [](std::string data) {
        // Captures the data by value, because the function is called after text() has returned.
        return [data](const fs::path& file, const fs::path&) { test::write_file(file, data); };
    };
    // In the 4 GiB case substr(44) strips the honest header from one second of sound and puts the
    // false one in front. The two long files sit on either side of the limit: 8000 * 600 frames
    // are accepted and 8000 * 660 are not.
    return {
        {"a sound Ogg file", ".ogg", [](const fs::path& f, const fs::path& s) { test::write_file(f, ogg_tone(s, 3)); }, 3.0},
        {"an Ogg file claiming 2^63 frames", ".ogg",
         [](const fs::path& f, const fs::path& s) { test::write_file(f, with_last_granule(ogg_tone(s, 3), ~0ull >> 1)); },
         3.0},
        {"an Ogg file claiming ten hours", ".ogg",
         [](const fs::path& f, const fs::path& s) {
             // Ten hours are 36,000 seconds, so the page claims 1,587,600,000 frames where 88,200
             // were encoded.
             test::write_file(f, with_last_granule(ogg_tone(s, 2), 44100ull * 36000));
         },
         2.0},
        {"an Ogg file cut in half", ".ogg",
         [](const fs::path& f, const fs::path& s) {
             // For a case with no length the test takes either outcome: a refusal, or a decode of
             // at most four seconds, which is the longest tone made here.
             const std::string ogg = ogg_tone(s, 4);
             test::write_file(f, ogg.substr(0, ogg.size() / 2));
         },
         std::nullopt},
        {"an Ogg file cut after its headers", ".ogg",
         [](const fs::path& f, const fs::path& s) { test::write_file(f, ogg_tone(s, 2).substr(0, 4000)); }, std::nullopt},
        {"an Ogg file with its middle overwritten", ".ogg",
         [](const fs::path& f, const fs::path& s) {
             std::string ogg = ogg_tone(s, 3);
             // Overwrites the bytes from one third to one half of the file. The file's size and
             // its beginning stay as they were.
             for (size_t i = ogg.size() / 3; i < ogg.size() / 2; ++i) ogg[i] = static_cast<char>(i * 7);
             test::write_file(f, ogg);
         },
         std::nullopt},
        {"garbage named .ogg", ".ogg", text(std::string(5000, '\x55')), std::nullopt, "not a readable sound file"},
        {"an empty file", ".wav", text(""), std::nullopt, "not a readable sound file"},
        {"a WAV header claiming 4 GiB of data", ".wav",
         text(wav_header(48000, 1, 0xfffffff0u) + wav(48000, 1, 48000).substr(44)), 1.0},
        {"a WAV of one frame", ".wav", text(wav(48000, 1, 1)), 1.0 / 48000},
        {"a WAV of no frames", ".wav", text(wav(48000, 1, 0)), std::nullopt, "no sound"},
        {"a sample rate of 0", ".wav", text(wav_header(0, 1, 200) + std::string(200, '\0')), std::nullopt, ""},
        {"a sample rate of 1 Hz", ".wav", text(wav(1, 1, 100)), std::nullopt, "sample rate"},
        {"a sample rate of a billion", ".wav", text(wav(1000000000, 1, 100)), std::nullopt, "sample rate"},
        {"no channels", ".wav", text(wav_header(48000, 0, 200) + std::string(200, '\0')), std::nullopt, ""},
        {"a hundred channels", ".wav", text(wav(48000, 100, 10)), std::nullopt, "channels"},
        {"four channels (two are kept)", ".wav", text(wav(48000, 4, 24000)), 0.5},
        {"eleven minutes", ".wav", text(wav(8000, 1, 8000 * 660)), std::nullopt, "600 seconds"},
        {"ten minutes exactly", ".wav", text(wav(8000, 1, 8000 * 600)), 600.0},
        {"a gigabyte on disk", ".wav",
         [](const fs::path& f, const fs::path&) {
             test::write_file(f, wav_header(48000, 2, 0x40000000u));
             // The size matches the header exactly: 2^30 data bytes and 44 of header. At 192,000
             // bytes a second that is also about 5,592 seconds, yet the message wanted is the one
             // in MiB, so the size has to be checked before the length.
             fs::resize_file(f, (1ull << 30) + 44);  // sparse: takes no room
         },
         std::nullopt, "MiB"},
    };
}

// What loading `name` gives through a running engine with `output`: the clip's length, or the
// error, and no crash.
struct Outcome {
    bool loaded = false;
    double length = 0;
    std::string error;
};

Outcome load_through_engine(const fs::path& file, rt::AudioOutput output) {
    test::EngineHarness h;
    // Set before start(), so the engine comes up with the output under test.
    h.audio_output = output;
    const fs::path target = h.content().dir() / "audio" / file.filename();
    fs::create_directories(target.parent_path());
    fs::create_symlink(file, target);  // a link: a gigabyte is not copied
    // The scene asks for "bad" without an extension, so the same text serves the .ogg and the .wav
    // files. The name must match the one the test gives its file.
    h.content().scene_text(0, "s", R"({"objects": [{"id": "a", "components": [{"type": "AudioSource", "clip": "bad"}]}]})");
    // Refusals are expected here and would fill the test log. Logging comes back on straight after
    // the start, before the early return.
    rt::set_log_to_stderr(false);
    Outcome out;
    out.loaded = h.start(0);
    rt::set_log_to_stderr(true);
    if (!out.loaded) {
        out.error = h.engine().error();
        return out;
    }
    const auto* source = rt::find_first<rt::AudioSource>();
    // -1 marks a scene that loaded without a source or clip, so that it cannot be mistaken for a
    // very short clip.
    out.length = source && source->clip ? source->clip->length : -1;
    return out;
}

TEST(DamagedClip, IsDecodedToItsRealEndOrRefusedTheSameWithAndWithoutAnOutput) {
    test::TempDir dir;
    for (const DamagedClip& c : damaged_clips()) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.path() / (std::string("bad") + c.extension);
        // All cases with the same extension share one path, so the file of the case before is
        // cleared away first.
        fs::remove(file);
        c.make(file, dir.path() / "scratch.ogg");
        std::string with_error, without_error;
        const auto with_samples = rt::read_audio_clip(file, with_error, true);
        const auto without_samples = rt::read_audio_clip(file, without_error, false);
        // Fatal, because the branches below test only with_samples and then use without_samples as
        // well.
        ASSERT_EQ(with_samples != nullptr, without_samples != nullptr) << with_error << " / " << without_error;
        // Setting SHOW_MESSAGES in the environment prints each case's length or refusal, to read
        // the messages without a failing test.
        if (getenv("SHOW_MESSAGES"))
            std::printf("%s: %s\n", c.what,
                        with_samples ? std::to_string(with_samples->length).c_str() : with_error.c_str());
        const Outcome loopback = load_through_engine(file, rt::AudioOutput::loopback);
        const Outcome none = load_through_engine(file, rt::AudioOutput::none);
        // Holds for accepted and refused files alike; two refusals both leave the length at 0.
        EXPECT_EQ(loopback.loaded, none.loaded) << loopback.error << " / " << none.error;
        EXPECT_EQ(loopback.length, none.length);
        if (c.length) {
            ASSERT_NE(with_samples, nullptr) << with_error;
            EXPECT_NEAR(with_samples->length, *c.length, 0.05);
            // The sample bound that follows allows the same 0.05 s: one second of mono at 48000
            // may hold about 50,400 samples, far fewer than a 4 GiB claim would reserve.
            EXPECT_EQ(without_samples->length, with_samples->length);
            // Sized by what decoded, not by what the header claimed.
            EXPECT_LE(with_samples->samples.size(),
                      static_cast<size_t>(std::ceil((*c.length + 0.05) * with_samples->sample_rate)) *
                          static_cast<size_t>(with_samples->channels));
            EXPECT_TRUE(loopback.loaded) << loopback.error;
            EXPECT_NEAR(loopback.length, *c.length, 0.05);
        } else if (with_samples) {
            // A damaged file that still decodes plays what decodes, never longer than it was.
            EXPECT_LE(with_samples->length, 4.0);
            EXPECT_EQ(without_samples->length, with_samples->length);
        } else {
            // The message must give the full path as well as the reason.
            EXPECT_NE(with_error.find(file.string()), std::string::npos) << with_error;
            EXPECT_NE(with_error.find(c.refused_with), std::string::npos) << with_error;
            EXPECT_EQ(with_error, without_error);
            EXPECT_FALSE(loopback.loaded);
            // The engine's error has only to mention the clip's name, since the scene refers to it
            // by that and not by its path.
            EXPECT_NE(loopback.error.find("bad"), std::string::npos) << loopback.error;
        }
    }
}

}  // namespace
