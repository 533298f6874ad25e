// The made clips, as the game will load them: every one there and audible, the band's stems one
// seamless loop of one length, the songs long and unlike each other, and the same files from
// every run of the generator.
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A rate of 0 means the file could not be opened; seconds() then gives 0 instead of dividing by
// zero.
struct Clip {
    int rate = 0;
    std::vector<float> samples;  // mono
    double seconds() const { return rate ? static_cast<double>(samples.size()) / rate : 0; }
};

// A file that does not open marks the running test as failed and gives an empty clip, so a loop
// over many clips goes on to report the others.
Clip read(const std::string& name) {
    Clip c;
    const std::string path = std::string(RIFFBALL_AUDIO_DIR) + "/" + name + ".ogg";
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return c;
    }
    std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    EXPECT_EQ(got, info.frames) << path;
    c.rate = info.samplerate;
    // Sized by the frames really decoded, so a short read does not leave made-up silence at the
    // end.
    c.samples.resize(static_cast<size_t>(got));
    for (size_t i = 0; i < c.samples.size(); ++i) c.samples[i] = all[i * static_cast<size_t>(info.channels)];
    return c;
}

// Root mean square over samples `from` up to but not including `to`; an empty range gives 0. The
// sum is kept in double because a clip can have millions of samples.
float rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return to > from ? static_cast<float>(std::sqrt(sum / static_cast<double>(to - from))) : 0.0f;
}

// Splits the comma-separated clip list into names, in the list's order.
std::vector<std::string> all_clips() {
    std::vector<std::string> names;
    std::stringstream list(RIFFBALL_CLIPS);
    for (std::string n; std::getline(list, n, ',');) names.push_back(n);
    return names;
}

TEST(MadeSounds, EveryClipIsThereAndAudible) {
    const auto names = all_clips();
    // Without a minimum, an empty or cut-off list would pass the loop below with little or nothing
    // checked.
    ASSERT_GE(names.size(), 40u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Clip c = read(name);
        EXPECT_EQ(c.rate, 44100);
        EXPECT_GT(c.seconds(), 0.1);
        float peak = 0;
        for (float v : c.samples) peak = std::max(peak, std::fabs(v));
        // The peak rejects a clip that is silent or far too quiet; the average level below also
        // rejects one that is a single click in silence.
        EXPECT_GT(peak, 0.2f);
        EXPECT_GT(rms(c.samples, 0, c.samples.size()), 0.02f);
    }
}

TEST(MadeSounds, VoicesAreShortCallOuts) {
    for (const std::string& name : all_clips()) {
        if (!name.starts_with("voice_")) continue;
        SCOPED_TRACE(name);
        const Clip c = read(name);
        EXPECT_GT(c.seconds(), 0.25);
        EXPECT_LT(c.seconds(), 4.0);
    }
}

TEST(MadeSounds, StemsAreOneSeamlessLoop) {
    const Clip stems[] = {read("stem_drums"), read("stem_bass"), read("stem_guitar")};
    for (const Clip& s : stems) {
        ASSERT_EQ(s.rate, stems[0].rate);
        // Stops the test here, since the checks below use the first stem's length for all three.
        ASSERT_EQ(s.samples.size(), stems[0].samples.size()) << "the stems must stay in time";
    }
    EXPECT_GE(stems[0].seconds(), 60.0);
    // A twentieth of a second, 2205 samples at 44100 Hz, is measured on each side of the seam.
    const size_t n = stems[0].samples.size(), window = static_cast<size_t>(stems[0].rate / 20);
    const char* names[] = {"drums", "bass", "guitar"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        const std::vector<float>& s = stems[k].samples;
        // Sound runs through the seam: neither a fade-out at the end nor a silent start...
        EXPECT_GT(rms(s, n - window, n), 0.01f);
        EXPECT_GT(rms(s, 0, window), 0.01f);
        // ...and the jump from the last sample to the first is no bigger than the stem's own
        // steps from one sample to the next (a cut mid-note would click).
        std::vector<float> steps(n - 1);
        for (size_t i = 0; i + 1 < n; ++i) steps[i] = std::fabs(s[i + 1] - s[i]);
        // Puts the step that is larger than 99.9% of the others in its place without sorting
        // everything. The largest step would be a poor yardstick, as one hard drum attack could
        // set it high enough to hide a click at the seam.
        std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 999 / 1000), steps.end());
        const float usual = steps[steps.size() * 999 / 1000];
        EXPECT_LE(std::fabs(s[0] - s[n - 1]), usual);
    }
}

TEST(MadeSounds, SongsAreFullAndUnlikeEachOther) {
    const char* songs[] = {"song_quell", "song_durnok", "song_halvstrom", "song_ilveraat",
                           "song_morvask", "song_tessarin", "song_ulgrim", "livestream_song"};
    std::set<size_t> lengths;
    std::vector<Clip> clips;
    for (const char* name : songs) {
        SCOPED_TRACE(name);
        // The reference is only used within this round; the next emplace_back may move the clips.
        const Clip& c = clips.emplace_back(read(name));
        EXPECT_GE(c.seconds(), 60.0);
        EXPECT_LT(c.seconds(), 240.0);
        lengths.insert(c.samples.size());
        // A song ends: its last moment is silent.
        EXPECT_LT(std::fabs(c.samples.back()), 0.01f);
    }
    // Equal lengths fall together in the set, so any two songs of the same length make it smaller
    // than the list.
    EXPECT_EQ(lengths.size(), std::size(songs)) << "every song has its own tempo and form";
    // Nor do any two sound alike: their first ten seconds do not correlate.
    const size_t span = 441000;
    for (size_t a = 0; a < clips.size(); ++a)
        for (size_t b = a + 1; b < clips.size(); ++b) {
            // A clip this short has already failed the length check above, and skipping it keeps
            // the sums inside its samples.
            if (clips[a].samples.size() < span || clips[b].samples.size() < span) continue;
            double ab = 0, aa = 0, bb = 0;
            for (size_t i = 0; i < span; ++i) {
                const double x = clips[a].samples[i], y = clips[b].samples[i];
                ab += x * y;
                aa += x * x;
                bb += y * y;
            }
            // Dividing by both energies takes loudness out: identical openings give 1 and
            // unrelated ones come near 0. The absolute value also catches a copy turned upside
            // down, and the tiny constant avoids dividing by zero on silence.
            EXPECT_LT(std::fabs(ab) / std::sqrt(aa * bb + 1e-12), 0.5) << songs[a] << " and " << songs[b];
        }
}

TEST(MadeSounds, OneShotsFitTheirMoment) {
    // Shortest and longest allowed length in seconds, both included. A missing clip counts as 0
    // seconds and so fails its lower bound too.
    const struct {
        const char* name;
        double at_least, at_most;
    } cases[] = {
        {"win_1", 5.0, 12.0}, {"loose_1", 1.5, 4.0},     {"pinball_hit_1", 0.1, 0.5},
        {"drums_1", 0.3, 1.0}, {"drums_2", 0.3, 1.0},    {"bell_1", 0.8, 2.0},
        {"bell_2", 0.6, 2.0},  {"menu_hover", 0.05, 0.4}, {"bumper_boing", 0.1, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double s = read(c.name).seconds();
        EXPECT_GE(s, c.at_least);
        EXPECT_LE(s, c.at_most);
    }
}

}  // namespace

namespace {

// Reads in binary so that no byte is changed. A file that cannot be opened gives an empty string.
std::string bytes_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the real program into a fresh folder and compares each clip byte for byte with the built
// one. This holds only while noise is seeded, stream serials are fixed and no clip depends on
// which thread made it.
TEST(MadeSounds, TheGeneratorMakesTheSameFilesEveryTime) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("riffball-sounds-" + std::to_string(::getpid()));
    // Passes no clip names, so the generator skips its list check and makes everything.
    const std::string command = std::string(MAKE_SOUNDS) + " --espeak " + ESPEAK_NG + " " + dir.string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    for (const std::string& name : all_clips()) {
        SCOPED_TRACE(name);
        const std::string again = bytes_of(dir / (name + ".ogg"));
        // Two missing files would both read as empty and compare equal, so this has to be checked
        // separately.
        EXPECT_FALSE(again.empty());
        // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two
        // whole binary files.
        EXPECT_TRUE(again == bytes_of(fs::path(RIFFBALL_AUDIO_DIR) / (name + ".ogg"))) << "differs from the built clip";
    }
    fs::remove_all(dir);
}

}  // namespace
