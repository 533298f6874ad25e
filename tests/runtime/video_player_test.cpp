// The video player on real clips: what a file must be to load, the picture shown at each game
// time, the same on every run, its sound through an audio source, replays, loops, and a stream
// that breaks off part-way.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/audio/audio.h"
#include "runtime/base/log.h"
#include "runtime/components/video_player.h"
#include "runtime/time/clock.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;

// The colour at the middle of the player's shown picture; {-1, -1, -1} before the first.
std::array<int, 3> shown_color(const rt::VideoPlayer& player) {
    uint64_t serial = 0;
    // The serial is an output argument that this helper has no use for; a null picture is turned
    // into a colour that no pixel can have.
    const uint8_t* p = player.picture(serial);
    if (!p) return {-1, -1, -1};
    const size_t w = static_cast<size_t>(player.clip->width), h = static_cast<size_t>(player.clip->height);
    // Pixels are four bytes each in rows without padding. For a 96 by 54 clip the middle is row
    // 27, column 48, so the offset is (27 * 96 + 48) * 4 = 10560.
    const uint8_t* px = p + ((h / 2) * w + w / 2) * 4;
    return {px[0], px[1], px[2]};
}

// Which fixture frame a colour is (the nearest), so a failure names frames, not colours.
int frame_of(std::array<int, 3> c) {
    // The three channel differences add up to far less than 1 << 30, so the first frame compared
    // always replaces this start value. On a tie the lower frame number stays.
    int best = -1, best_distance = 1 << 30;
    for (int i = 0; i < 300; ++i) {
        const auto f = test::fixture_video_color(i);
        const int d = std::abs(c[0] - f[0]) + std::abs(c[1] - f[1]) + std::abs(c[2] - f[2]);
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    // Encoding shifts colours a little, so a summed difference of up to 29 still counts as a
    // match. Anything further off gives -1 instead of being forced onto the nearest frame.
    return best_distance < 30 ? best : -1;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The stream's destructor flushes and closes the file, so the bytes are written out before the
    // caller starts an engine on it.
    out << bytes;
}

// The audio output names the object that holds the player itself, so sound goes to the AudioSource
// beside it. Tests look the object up by this same id.
const char* screen_scene = R"({"objects": [
    {"id": "screen", "components": [{"type": "AudioSource"}, {"type": "VideoPlayer", "clip": "clip", "audio_output": "screen"}]}
]})";

class VideoPlayerTest : public ::testing::Test {
protected:
    rt::VideoPlayer& start(const test::FixtureVideo& video, const char* scene = screen_scene) {
        // Clip and scene have to be in the content folder before the engine starts, because
        // starting loads the scene and the scene load checks the clip.
        h.content().video("clip", video);
        h.content().scene_text(0, "first", scene);
        // An ASSERT needs a function returning void, so a helper that returns a reference can only
        // use EXPECT.
        EXPECT_TRUE(h.start(0));
        return *test::object_named("screen")->get<rt::VideoPlayer>();
    }
    test::EngineHarness h;
};

TEST_F(VideoPlayerTest, AFileThatIsNoWholeVideoFailsTheSceneLoadNamingIt) {
    struct Case {
        const char* what;
        // Decides what a cut costs: with the index last, losing the tail loses the index; with it
        // first, the index survives but points at pictures that are gone.
        bool index_first;
        void (*damage)(const fs::path&);
    };
    const Case cases[] = {
        {"missing", false, [](const fs::path& f) { fs::remove(f); }},
        {"not a video", false, [](const fs::path& f) { write_bytes(f, "{\"length\": 6.0}"); }},
        {"empty", false, [](const fs::path& f) { write_bytes(f, ""); }},
        {"cut off, index last", false,
         [](const fs::path& f) { const std::string b = read_bytes(f); write_bytes(f, b.substr(0, b.size() / 2)); }},
        {"cut off, index first", true,
         [](const fs::path& f) { const std::string b = read_bytes(f); write_bytes(f, b.substr(0, b.size() * 2 / 3)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own engine and content folder, so one case's damaged clip or error
        // text cannot reach the next.
        test::EngineHarness run;
        test::FixtureVideo v;
        v.index_first = c.index_first;
        run.content().video("clip", v);
        const fs::path file = run.content().dir() / "video" / "clip.mp4";
        // The damage falls between writing the good clip and starting the engine; any later and
        // the load would see an intact file.
        c.damage(file);
        run.content().scene_text(0, "first", screen_scene);
        rt::set_log_to_stderr(false);
        rt::LogCapture log;
        EXPECT_FALSE(run.start(0));
        rt::set_log_to_stderr(true);
        ASSERT_FALSE(run.engine().error().empty());
        EXPECT_NE(run.engine().error().find("clip"), std::string::npos) << run.engine().error();
        EXPECT_NE(run.engine().error().find("screen"), std::string::npos) << "names the object: " << run.engine().error();
    }
}

TEST_F(VideoPlayerTest, TheClipsSizeRateAndLengthComeFromTheFile) {
    test::FixtureVideo v;
    v.length = 2.5;
    v.frame_rate = 24;
    v.width = 96;
    v.height = 54;
    rt::VideoPlayer& player = start(v);
    ASSERT_TRUE(player.clip);
    EXPECT_EQ(player.clip->width, 96);
    EXPECT_EQ(player.clip->height, 54);
    EXPECT_NEAR(player.clip->frame_rate, 24, 1e-6);
    EXPECT_NEAR(player.length(), 2.5, 1e-6);
    EXPECT_TRUE(player.clip->has_sound);
}

TEST_F(VideoPlayerTest, PreparesAtTheEndOfTheFrameAndShowsThePictureDueAtEachGameTime) {
    rt::VideoPlayer& player = start({.length = 2});
    player.prepare();
    EXPECT_FALSE(player.is_prepared());
    h.frames(1);
    ASSERT_TRUE(player.is_prepared());
    EXPECT_EQ(frame_of(shown_color(player)), 0) << "a prepared clip shows its first picture";
    player.play();
    // Taken after play() on a clip that is already prepared, so game time measured from here
    // equals the clip's own time.
    const double start = rt::time().game_time();
    // At 90 frames a second, each 30 fps picture shows for three frames.
    for (int n = 0; n < 150; ++n) {
        h.frames(1);
        const double t = rt::time().game_time() - start;
        // The tiny addition keeps a product that lands just under a whole number from flooring one
        // picture too low: three frames at 90 a second are 1/30 s, which must give picture 1. The
        // cap is the last of the clip's 60 pictures.
        const int due = std::min(static_cast<int>(std::floor(t * 30 + 1e-9)), 59);
        ASSERT_EQ(frame_of(shown_color(player)), due) << "at " << t << " s";
    }
    EXPECT_TRUE(player.is_playing());
    EXPECT_NEAR(player.time(), 150.0 / 90, 1e-6);
    // 150 frames are 1.67 s, so another 0.4 s passes the 2 s end. The time then returns to 0
    // although the picture does not.
    h.seconds(0.4);
    EXPECT_FALSE(player.is_playing()) << "the 2 s clip has ended";
    EXPECT_EQ(player.time(), 0);
    EXPECT_EQ(frame_of(shown_color(player)), 59) << "the last picture stays";
}

TEST_F(VideoPlayerTest, TheSameRunShowsTheSamePicturesAtTheSameTimes) {
    auto run = [](std::vector<uint64_t>& serials, std::vector<int>& frames) {
        test::EngineHarness engine;
        engine.content().video("clip", test::FixtureVideo{.length = 1, .frame_rate = 25});
        engine.content().scene_text(0, "first", screen_scene);
        // At 72 frames a second a 25 fps picture lasts 2.88 frames, so pictures are held unevenly,
        // for two or three frames. The 80 frames run 1.11 s, past the clip's end, which is why the
        // last entry must be picture 24.
        ASSERT_TRUE(engine.start(0, 72));
        auto& player = *test::object_named("screen")->get<rt::VideoPlayer>();
        player.play();  // prepares first, then plays
        for (int n = 0; n < 80; ++n) {
            engine.frames(1);
            uint64_t serial = 0;
            player.picture(serial);
            serials.push_back(serial);
            frames.push_back(frame_of(shown_color(player)));
        }
    };
    std::vector<uint64_t> s1, s2;
    std::vector<int> f1, f2;
    run(s1, f1);
    run(s2, f2);
    EXPECT_EQ(f1, f2);
    // The picture changes at the same frames, whatever the worker's timing.
    std::vector<bool> c1, c2;
    // Only the changes are compared, not the serials themselves, so the two runs may number their
    // pictures differently.
    for (size_t i = 1; i < s1.size(); ++i) c1.push_back(s1[i] != s1[i - 1]);
    for (size_t i = 1; i < s2.size(); ++i) c2.push_back(s2[i] != s2[i - 1]);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(f1.back(), 24);
}

TEST_F(VideoPlayerTest, TheSoundPlaysThroughItsAudioSourceAndStopsWithTheVideo) {
    rt::VideoPlayer& player = start({.length = 1.5});
    auto* source = test::object_named("screen")->get<rt::AudioSource>();
    player.play();
    h.frames(1);
    ASSERT_TRUE(player.is_playing());
    // The scene gives the AudioSource no clip of its own; the one found here was put there by the
    // video player.
    ASSERT_TRUE(source->clip);
    EXPECT_TRUE(source->is_playing());
    EXPECT_NEAR(source->clip->length, 1.5, 0.05);
    h.seconds(0.5);
    // The loopback hears the clip's 440 Hz tone.
    double energy = 0;
    // Squaring keeps positive and negative samples from cancelling out, so silence sums to 0 and a
    // tone does not.
    for (float s : rt::audio().mixed()) energy += static_cast<double>(s) * s;
    EXPECT_GT(energy, 1.0);
    // About a second of the clip is left here, so the source falls silent because of stop() and
    // not because the sound ran out.
    player.stop();
    EXPECT_FALSE(player.is_playing());
    EXPECT_FALSE(source->is_playing());
}

TEST_F(VideoPlayerTest, PlayingAgainStartsOverAndALoopingClipGoesOnPastItsLength) {
    rt::VideoPlayer& player = start({.length = 1});
    player.play();
    h.seconds(1.2);
    ASSERT_FALSE(player.is_playing());
    player.play();
    h.frames(1);
    EXPECT_TRUE(player.is_playing());
    EXPECT_EQ(frame_of(shown_color(player)), 0) << "from the start again";
    h.seconds(0.5);
    EXPECT_EQ(frame_of(shown_color(player)), 15);

    player.stop();
    player.looping = true;
    player.play();
    h.seconds(2.5);
    EXPECT_TRUE(player.is_playing());
    // 2.5 s into a 1 s clip is two full passes plus 0.5 s, and 0.5 * 30 is picture 15. The
    // tolerance is a little under two game frames.
    EXPECT_NEAR(player.time(), 0.5, 0.02);
    EXPECT_EQ(frame_of(shown_color(player)), 15) << "half-way through its third pass";
}

TEST_F(VideoPlayerTest, AStreamThatBreaksOffPartWayEndsTheVideoThereLogged) {
    // With the index first it lies ahead of the spoiled bytes and survives, and without sound the
    // spoiled data is pictures alone.
    test::FixtureVideo v{.length = 2, .sound = false, .index_first = true};
    h.content().video("clip", v);
    // Spoil the second half of the pictures: the file still has its full size and index.
    const fs::path file = h.content().dir() / "video" / "clip.mp4";
    std::string bytes = read_bytes(file);
    const size_t mdat = bytes.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    // Starts half-way through what follows the "mdat" name: with the name at 1000 in a file of
    // 9000 bytes, at 1004 + 4000 = 5004. Overwriting in place keeps the size.
    for (size_t i = mdat + 4 + (bytes.size() - mdat) / 2; i < bytes.size(); ++i) bytes[i] = '\xff';
    write_bytes(file, bytes);
    h.content().scene_text(0, "first", screen_scene);
    // The load must still succeed, since the damage only shows once the pictures are decoded.
    ASSERT_TRUE(h.start(0));
    auto& player = *test::object_named("screen")->get<rt::VideoPlayer>();
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    player.play();
    h.seconds(2.2);
    rt::set_log_to_stderr(true);
    EXPECT_FALSE(player.is_playing());
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "breaks off")) << "logged once";
    EXPECT_EQ(log.count(rt::LogLevel::warning), 1);
    const int last = frame_of(shown_color(player));
    // The bounds are loose because half of the bytes need not be half of the pictures; the clip
    // has 60, numbered 0 to 59.
    EXPECT_GT(last, 5);
    EXPECT_LT(last, 59) << "the pictures stop where the stream broke";
}

TEST_F(VideoPlayerTest, AClipThatCannotBePlayedAnyMoreNeverPreparesAndSaysSoOnce) {
    rt::VideoPlayer& player = start({.length = 1});
    fs::remove(h.content().dir() / "video" / "clip.mp4");  // gone after the scene loaded
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    player.play();
    // Many frames pass with the play request still unmet, so a player that tried or reported again
    // each frame would log more than one error.
    h.seconds(1);
    rt::set_log_to_stderr(true);
    EXPECT_FALSE(player.is_prepared());
    EXPECT_FALSE(player.is_playing());
    EXPECT_EQ(log.count(rt::LogLevel::error), 1);
    EXPECT_TRUE(log.contains(rt::LogLevel::error, "clip.mp4"));
}

}  // namespace
