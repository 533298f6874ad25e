// make_sounds: makes every sound clip of the game into a content folder's audio/ directory, as
// Ogg Vorbis files. Synthesized, plus voices spoken by espeak-ng; the same files every run.
//     make_sounds [--espeak PROGRAM] AUDIO_DIR [NAME...]
// With names (the build passes the clips it expects), fails unless they are exactly the clips
// this tool makes, so the build's list and the tool cannot drift apart.
//     make_sounds --list     prints the clip names
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "dsp.h"
#include "effects.h"

// speak() hands this to posix_spawnp, so the child runs with this process's own environment.
extern char** environ;

namespace fs = std::filesystem;
using snd::Samples;

namespace {

// `clip` is the name of the written file without its extension, and also names the temporary WAV,
// so it has to be unique in the table. `words` goes to the speech engine as one argument.
struct Voice {
    const char* clip;
    const char* words;
};

// Every call-out and tip of the stage. The words are spelled for the speech engine.
constexpr Voice kVoices[] = {
    {"voice_pa_1", "PA left!"},
    {"voice_pa_2", "PA right!"},
    {"voice_monitor_1", "Monitor left!"},
    {"voice_monitor_2", "Monitor right!"},
    {"voice_amp_1", "Amp left!"},
    {"voice_amp_2", "Amp right!"},
    {"voice_bass", "Bass!"},
    {"voice_drums", "Drums!"},
    {"voice_guitar", "Guitar!"},
    {"voice_merch", "Merch!"},
    {"voice_sound", "Sound desk!"},
    {"voice_sign_1", "Merch sign!"},
    {"voice_sign_2", "Sound desk sign!"},
    {"voice_outoftime", "Out of time!"},
    {"voice_resetzonehit", "Reset zone! The ball got behind you."},
    {"voice_youwinlevelup", "You win! Level up!"},
    {"voice_multiball_lit", "Multiball is lit!"},
    {"voice_multiball", "Multiball!"},
    {"voice_skillshothit", "Skill shot!"},
    {"voice_ramp", "Ramp!"},
    {"voice_fans", "The fans are going wild!"},
    {"voice_hittheskillshot", "Hit the skill shot!"},
    {"voice_tip_hitthepinball", "Hit the pinball!"},
    {"voice_tip_liteupbeforetimerunsout", "Light up the stage before time runs out!"},
    {"voice_tip_dontletpinballbehindyou", "Don't let the pinball get behind you!"},
    {"voice_tip_liteuptowin", "Light everything up to win!"},
};

// One job can write several clips because the three stems come out of a single render and share
// one gain. main pairs clips[k] with the k-th buffer returned, so `make` must not return more
// buffers than there are names.
struct Job {
    std::vector<std::string> clips;           // the files it writes, in the order make returns them
    std::function<std::vector<Samples>()> make;
};

// Set by main before the worker threads start and only read after that, so it needs no lock.
std::string g_espeak = "espeak-ng";

// Runs espeak-ng into a WAV file; no shell, so the words need no quoting.
bool speak(const std::string& words, const fs::path& wav, std::string& error) {
    // The order matters: each option is followed by its value, and the words come last as the text
    // to speak.
    std::vector<std::string> args = {g_espeak, "-v", "en-us", "-s", "150", "-p", "38", "-a", "180", "-g", "2",
                                     "-w", wav.string(), words};
    // These pointers lead into the strings of `args`, so `args` must stay alive and unchanged
    // until the spawn call returns. The closing null pointer marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The p variant looks the program up in PATH when the name has no slash. It returns an error
    // number directly, zero meaning the child was started.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot run " + g_espeak + " (install espeak-ng: scripts/deps)";
        return false;
    }
    int status = 0;
    // Waiting keeps the WAV from being read before it is complete, and collects the child. A child
    // killed by a signal counts as a failure just like a nonzero exit status.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = g_espeak + " failed for \"" + words + "\"";
        return false;
    }
    return true;
}

// Reads a mono file and resamples it to the clip rate.
bool read_mono(const fs::path& file, Samples& out, std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) {
        error = file.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    // Frames are interleaved, so the buffer holds frames times channels values. The mono copy
    // below keeps the first channel and ignores the others.
    Samples raw(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, raw.data(), info.frames);
    sf_close(f);
    Samples mono(static_cast<size_t>(info.frames));
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = raw[i * static_cast<size_t>(info.channels)];
    // How far to move through the source for one output sample. A source at half of kRate gives a
    // step of 0.5, so 1000 samples become 2000, and output 3 reads position 1.5, halfway between
    // samples 1 and 2.
    const double step = static_cast<double>(info.samplerate) / snd::kRate;
    const size_t n = static_cast<size_t>(static_cast<double>(mono.size()) / step);
    out.assign(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) * step;
        const size_t k = static_cast<size_t>(x);
        const float frac = static_cast<float>(x - static_cast<double>(k));
        // Linear interpolation needs a right-hand neighbour; after the last source sample it leans
        // towards silence instead of reading past the end.
        const float a = mono[k], b = k + 1 < mono.size() ? mono[k + 1] : 0.0f;
        out[i] = a + (b - a) * frac;
    }
    return true;
}

// A spoken line, trimmed, through a stadium PA: a little drive and a slapback echo.
Samples voice(const Voice& v) {
    // Voices are rendered on several threads at once, so the clip name keeps their WAV files
    // apart, and the process id keeps two runs of the tool apart.
    const fs::path wav = fs::temp_directory_path() /
                         ("riffball_" + std::string(v.clip) + "_" + std::to_string(getpid()) + ".wav");
    std::string error;
    Samples speech;
    // The file is read only if the engine succeeded. The WAV is removed before the result is
    // checked, so a failed voice leaves nothing behind either, and `error` still holds the message
    // of the step that failed.
    const bool ok = speak(v.words, wav, error) && read_mono(wav, speech, error);
    std::error_code ignored;
    fs::remove(wav, ignored);
    if (!ok) throw std::runtime_error(error);
    float top = 0;
    for (float s : speech) top = std::max(top, std::fabs(s));
    // A silent result is an error. It would also break what follows: the trim threshold is a
    // fraction of `top`, and the drive divides by it.
    if (top <= 0) throw std::runtime_error(std::string(v.clip) + ": espeak-ng said nothing");
    // Trim silence, keeping a few milliseconds either side.
    size_t first = 0, last = speech.size();
    while (first < last && std::fabs(speech[first]) < top * 0.02f) ++first;
    while (last > first && std::fabs(speech[last - 1]) < top * 0.02f) --last;
    // The padding is clamped to the recording at both ends: `first` is unsigned and would wrap
    // around below zero, and `last` must not pass the end.
    const size_t pad = static_cast<size_t>(snd::samples_for(0.01));
    first = first > pad ? first - pad : 0;
    last = std::min(speech.size(), last + pad);
    const long echo = snd::samples_for(0.09);
    // Room for three echo spacings of 0.09 s after the speech. The last repeat starts two spacings
    // late, so it ends 0.18 s after the dry voice and the final 0.09 s stays empty.
    Samples out(last - first + static_cast<size_t>(echo * 3), 0.0f);
    for (size_t i = first; i < last; ++i) {
        // Dividing by the peak gives every voice the same amount of drive, however loud the engine
        // spoke. The loudest sample enters at 1.8 and leaves at about 0.95, while quiet ones are
        // raised nearly 1.8 times.
        const float s = std::tanh(speech[i] / top * 1.8f);
        // k = 0 is the dry voice at full level; the two repeats follow at gains 0.28 and about
        // 0.078.
        for (int k = 0; k < 3; ++k) out[i - first + static_cast<size_t>(echo * k)] += s * std::pow(0.28f, static_cast<float>(k));
    }
    // Fade in and out over a few milliseconds: no clicks at the cut.
    const size_t fade = std::min(out.size() / 2, static_cast<size_t>(snd::samples_for(0.005)));
    // Both ends are scaled in one pass, starting from gain 0 at the outermost samples. Capping the
    // fade at half the clip keeps the two ramps from overlapping.
    for (size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fade);
        out[i] *= g;
        out[out.size() - 1 - i] *= g;
    }
    snd::normalise(out, 0.9f);
    return out;
}

// Building the list renders nothing: each job holds a function that does its work when a worker
// calls it. That keeps --list quick and lets main set the speech program after this call.
std::vector<Job> jobs() {
    std::vector<Job> all;
    all.push_back({{"stem_drums", "stem_bass", "stem_guitar"}, [] {
                       snd::Stems stems = snd::render(snd::band_song());
                       // The stems are scaled together but not mixed, since they are written as
                       // separate files.
                       snd::balance(stems);
                       return std::vector<Samples>{stems.drums, stems.bass, stems.guitar};
                   }});
    // The song is copied into the lambda, because the job outlives this loop and the list it
    // walks.
    for (const snd::NamedSong& s : snd::menu_songs())
        all.push_back({{s.clip}, [song = s.song] { return std::vector<Samples>{snd::mixdown(snd::render(song))}; }});
    all.push_back({{"livestream_song"}, [] { return std::vector<Samples>{snd::mixdown(snd::render(snd::livestream_song()))}; }});
    all.push_back({{"win_1"}, [] { return std::vector<Samples>{snd::mixdown(snd::render(snd::win_jingle()))}; }});
    const std::pair<const char*, Samples (*)()> effects[] = {
        {"drums_1", snd::make_drums_1}, {"drums_2", snd::make_drums_2},
        {"bell_1", snd::make_bell_1}, {"bell_2", snd::make_bell_2},
        {"loose_1", snd::make_loose_1}, {"pinball_hit_1", snd::make_pinball_hit_1},
        {"bumper_boing", snd::make_bumper_boing}, {"menu_hover", snd::make_menu_hover},
    };
    for (const auto& [name, make] : effects) all.push_back({{name}, [make = make] { return std::vector<Samples>{make()}; }});
    // Capturing by reference works here because kVoices has static storage, so its entries outlive
    // every job.
    for (const Voice& v : kVoices) all.push_back({{v.clip}, [&v] { return std::vector<Samples>{voice(v)}; }});
    return all;
}

// libsndfile gives each Ogg stream a random serial number; a fixed one per clip keeps the files
// the same from build to build. Rewrites every page's serial and checksum.
bool fix_ogg_serial(const fs::path& file, uint32_t serial) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    // Table for the checksum of Ogg pages: a CRC-32 taken high bit first, starting from zero and
    // with no final inversion. The CRC-32 of common zip libraries runs the other way round and
    // gives different values.
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
        table[i] = r;
    }
    // Goes from page to page. A page is a 27-byte header, a table of segment sizes and the
    // segments themselves: with two segments of 255 and 10 bytes it is 27 + 2 + 265 = 294 bytes
    // long. Anything that does not start with the marker or runs past the end of the file gives up
    // before the file is touched.
    for (size_t at = 0; at + 27 <= bytes.size();) {
        if (bytes[at] != 'O' || bytes[at + 1] != 'g' || bytes[at + 2] != 'g' || bytes[at + 3] != 'S') return false;
        const size_t segments = bytes[at + 26];
        size_t length = 27 + segments;
        if (at + length > bytes.size()) return false;
        for (size_t k = 0; k < segments; ++k) length += bytes[at + 27 + k];
        if (at + length > bytes.size()) return false;
        // The serial is stored low byte first at offset 14. The checksum at offset 22 must be zero
        // while the new one is computed, because it covers the whole page including its own field.
        for (int k = 0; k < 4; ++k) {
            bytes[at + 14 + static_cast<size_t>(k)] = static_cast<unsigned char>(serial >> (8 * k));
            bytes[at + 22 + static_cast<size_t>(k)] = 0;
        }
        uint32_t crc = 0;
        for (size_t k = 0; k < length; ++k) crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[at + k]) & 0xffu];
        for (int k = 0; k < 4; ++k) bytes[at + 22 + static_cast<size_t>(k)] = static_cast<unsigned char>(crc >> (8 * k));
        at += length;
    }
    f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    // Closing flushes the last buffered bytes, so its result counts as well. The file is closed
    // even when the write came up short.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Writes through a temporary name, so a build reading the folder never sees half a file.
bool write_ogg(const fs::path& file, const Samples& samples, std::string& error) {
    // The temporary file sits beside the final one, so the rename stays on one file system and
    // replaces an older clip in a single step.
    fs::path part = file;
    part += ".part" + std::to_string(getpid());
    SF_INFO info{};
    info.samplerate = snd::kRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open(part.c_str(), SFM_WRITE, &info);
    if (!f) {
        error = part.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    double quality = 0.45;
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    // Works on a copy so the caller's samples stay as they are; anything beyond full scale is cut
    // to -1 or 1 before encoding.
    Samples clipped(samples);
    for (float& v : clipped) v = std::clamp(v, -1.0f, 1.0f);
    // In small blocks: the Vorbis encoder takes a block's working space from the stack.
    bool ok = true;
    for (size_t at = 0; ok && at < clipped.size(); at += 4096) {
        const sf_count_t n = static_cast<sf_count_t>(std::min<size_t>(4096, clipped.size() - at));
        ok = sf_writef_float(f, clipped.data() + at, n) == n;
    }
    sf_close(f);
    // Hashes the final name, not the temporary one: that contains the process id, which would make
    // the files differ from run to run.
    uint32_t serial = 2166136261u;  // FNV-1a of the clip's name
    for (char ch : file.stem().string()) serial = (serial ^ static_cast<unsigned char>(ch)) * 16777619u;
    // Has to come after sf_close, when the encoder has written its last page, and before the
    // rename, so the finished name only ever gets the fixed serial.
    ok = ok && fix_ogg_serial(part, serial);
    std::error_code ec;
    if (ok) fs::rename(part, file, ec);
    if (!ok || ec) {
        // Encoding, serial and rename failures all end here. The partial file goes, and a clip
        // already there under the final name is kept.
        fs::remove(part, ec);
        error = file.string() + ": cannot write";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::vector<Job> all = jobs();
    if (args.size() == 1 && args[0] == "--list") {
        for (const Job& j : all)
            for (const std::string& c : j.clips) std::printf("%s\n", c.c_str());
        return 0;
    }
    if (args.size() >= 2 && args[0] == "--espeak") {
        g_espeak = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    // Also catches --espeak given without a directory after it, which leaves the list empty. Usage
    // errors exit with 2, failed work with 1.
    if (args.empty() || args[0].starts_with("-")) {
        std::fprintf(stderr, "usage: make_sounds [--espeak PROGRAM] AUDIO_DIR [NAME...]\n       make_sounds --list\n");
        return 2;
    }
    const fs::path dir = args[0];
    if (args.size() > 1) {
        // Compared as sets, so the order of the names and repeats do not matter. Both directions
        // are reported before exiting, and nothing has been rendered yet.
        std::set<std::string> expected(args.begin() + 1, args.end()), made;
        for (const Job& j : all) made.insert(j.clips.begin(), j.clips.end());
        if (expected != made) {
            for (const auto& n : expected)
                if (!made.count(n)) std::fprintf(stderr, "make_sounds: no recipe for \"%s\"\n", n.c_str());
            for (const auto& n : made)
                if (!expected.count(n)) std::fprintf(stderr, "make_sounds: \"%s\" is missing from the build's clip list\n", n.c_str());
            return 1;
        }
    }
    std::error_code ec;
    fs::create_directories(dir, ec);

    std::atomic<size_t> next{0};
    std::mutex errors_mutex;
    std::vector<std::string> errors;
    // Each worker takes the next unclaimed index from the atomic counter, so every job runs once
    // and a slow one holds up only its own thread. Jobs write different files and share only the
    // error list.
    auto work = [&] {
        for (size_t i; (i = next++) < all.size();) {
            try {
                const std::vector<Samples> out = all[i].make();
                for (size_t k = 0; k < out.size(); ++k) {
                    std::string error;
                    if (!write_ogg(dir / (all[i].clips[k] + ".ogg"), out[k], error)) throw std::runtime_error(error);
                }
            } catch (const std::exception& e) {
                // An exception leaving a thread's function would end the whole program, so it is
                // recorded here instead. The failed job's remaining clips are dropped, while other
                // jobs carry on and every failure is printed at the end.
                std::lock_guard lock(errors_mutex);
                errors.push_back(all[i].clips[0] + ": " + e.what());
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown; the clamp then still gives one
    // worker.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    for (const auto& e : errors) std::fprintf(stderr, "make_sounds: %s\n", e.c_str());
    return errors.empty() ? 0 : 1;
}
