// What the player hears, measured on OpenAL Soft's loopback device, which mixes each frame's
// game time of sound: the stems follow their track time, one-shots sound once, the global pause
// silences everything and resumes where it was, volumes and positions reach the mix, and clips
// come from WAV and Ogg Vorbis files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/audio/mm_audio_manager.h"
#include "runtime/audio/audio.h"
#include "runtime/base/log.h"
#include "runtime/object/scene_object.h"
#include "tests/support/test_engine.h"

namespace {

// A tone at amplitude 0.5 measures about 0.35 (0.5 / sqrt 2, less distance and panning);
// silence measures 0 in float output.
constexpr double kHeard = 0.05;
constexpr double kSilent = 1e-4;

double rms(std::span<const float> samples, int channel = -1) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (channel >= 0 && static_cast<int>(i % 2) != channel) continue;
        sum += static_cast<double>(samples[i]) * samples[i];
        ++n;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Runs `n` frames and gives the loudness each one mixed.
std::vector<double> listen(test::EngineHarness& h, int n) {
    std::vector<double> heard;
    for (int i = 0; i < n; ++i) {
        h.frames(1);
        heard.push_back(rms(rt::audio().mixed()));
    }
    return heard;
}

int count_heard(const std::vector<double>& heard) {
    int n = 0;
    for (double v : heard) n += v > kHeard;
    return n;
}

// Separate stretches of sound.
int count_bursts(const std::vector<double>& heard) {
    int bursts = 0;
    bool on = false;
    for (double v : heard) {
        if (v > kHeard && !on) ++bursts;
        on = v > kHeard ? true : v < kSilent ? false : on;
    }
    return bursts;
}

std::string source_object(const std::string& id, const std::string& source, const std::string& position = "[0, 0, 0]") {
    return R"({"id": ")" + id + R"(", "transform": {"position": )" + position +
           R"(}, "components": [{"type": "AudioSource", )" + source + "}]}";
}

TEST(AudioLoopback, TheTestsHearTheLoopbackInStepWithTheFrames) {
    test::EngineHarness h;
    h.content().scene_text(0, "empty", R"({"objects": []})");
    ASSERT_TRUE(h.start(0, 90));
    ASSERT_EQ(rt::audio().output(), rt::AudioOutput::loopback);
    // 48000 / 90 = 533.33 sample frames a frame: 533 or 534 each, a second's worth in 90.
    size_t total = 0;
    for (int i = 0; i < 90; ++i) {
        h.frames(1);
        const size_t n = rt::audio().mixed().size() / 2;
        EXPECT_TRUE(n == 533 || n == 534) << n;
        total += n;
    }
    EXPECT_NEAR(static_cast<double>(total), 48000.0, 1.0);
    EXPECT_LT(rms(rt::audio().mixed()), kSilent);
}

TEST(AudioLoopback, AStemIsHeardExactlyWhileItsTrackTimeHoldsThenIsSilentButGoesOn) {
    test::EngineHarness h;
    h.content().audio_tone("stem", 2.0, 220);  // loops under the whole test
    const std::string stem = R"("clip": "stem", "loop": true, "play_on_create": true)";
    h.content().scene_text(0, "stage",
                           R"({"objects": [)" + source_object("drums", stem) +
                               R"(, {"id": "audio", "tag": "audiomanager", "behaviours": [{"type": "MM_AudioManager", "song_drums": "drums"}]}]})");
    ASSERT_TRUE(h.start(0, 10));  // 0.1 s frames: the 6 s of start fall to below 0.1 s after 60 frames
    auto* mgr = test::object_named("audio")->get<MM_AudioManager>();
    ASSERT_NE(mgr, nullptr);
    std::vector<double> heard = listen(h, 80);
    const rt::AudioSource& drums = *test::object_named("drums")->get<rt::AudioSource>();
    EXPECT_TRUE(drums.is_playing()) << "muted, never stopped";
    EXPECT_EQ(drums.play_count(), 1u);
    // Muted by the frame whose fall leaves less than 0.1 s of the 6 (from frame 60 on), and that
    // frame's sound is already silent.
    int last_heard = -1;
    for (int i = 0; i < 80; ++i)
        if (heard[static_cast<size_t>(i)] > kHeard) last_heard = i;
    EXPECT_EQ(count_heard(heard), last_heard + 1) << "heard without a gap from the start";
    // The fall is in float steps of 0.1: the last heard frame is the 59th or, when the sum lands
    // just above 0.1, the 60th.
    EXPECT_GE(last_heard, 58);
    EXPECT_LE(last_heard, 59);
    for (int i = last_heard + 2; i < 80; ++i) EXPECT_LT(heard[static_cast<size_t>(i)], kSilent) << "frame " << i;

    // A hit brings it back in the next frame, at the place in the loop the game's clock says.
    mgr->drums_time_add();
    heard = listen(h, 5);
    EXPECT_GT(heard[1], kHeard);
    EXPECT_EQ(drums.play_count(), 1u);
}

TEST(AudioLoopback, AOneShotIsHeardOnceForItsLength) {
    test::EngineHarness h;
    h.content().audio_tone("bell", 0.25, 880);
    h.content().scene_text(0, "stage", R"({"objects": [)" + source_object("holder", R"("clip": "bell")") + "]}");
    ASSERT_TRUE(h.start(0, 20));  // 0.05 s frames
    h.frames(2);
    rt::audio().play_clip_at_point(test::object_named("holder")->get<rt::AudioSource>()->clip, {0, 0, 1}, 1.0f);
    const std::vector<double> heard = listen(h, 20);
    EXPECT_EQ(count_bursts(heard), 1);
    EXPECT_GE(count_heard(heard), 4);
    EXPECT_LE(count_heard(heard), 6);
    EXPECT_LT(heard.back(), kSilent);
    EXPECT_EQ(rt::audio().one_shots_sounding(), 0u);
}

TEST(AudioLoopback, TheGlobalPauseSilencesEverythingAndTheSoundGoesOnWhereItWas) {
    test::EngineHarness h;
    h.content().audio_tone("song", 1.0, 330);
    h.content().audio_tone("bell", 2.0, 660);
    h.content().scene_text(0, "stage",
                           R"({"objects": [)" + source_object("song", R"("clip": "song", "play_on_create": true)") + "," +
                               source_object("holder", R"("clip": "bell")") + "]}");
    ASSERT_TRUE(h.start(0, 10));
    std::vector<double> heard = listen(h, 4);  // 0.4 s of the song
    EXPECT_EQ(count_heard(heard), 4);
    rt::audio().play_clip_at_point(test::object_named("holder")->get<rt::AudioSource>()->clip, {0, 0, 0}, 1.0f);
    rt::audio().set_paused(true);
    heard = listen(h, 20);
    for (double v : heard) EXPECT_LT(v, kSilent);
    const rt::AudioSource& song = *test::object_named("song")->get<rt::AudioSource>();
    EXPECT_TRUE(song.is_playing());
    rt::audio().set_paused(false);
    // The song had 0.6 s left: six more frames of it (with the bell), then the bell alone.
    heard = listen(h, 25);
    EXPECT_GT(heard[0], kHeard);
    EXPECT_FALSE(song.is_playing());
    EXPECT_EQ(count_bursts(heard), 1);
    EXPECT_GE(count_heard(heard), 19);
    EXPECT_LE(count_heard(heard), 21);
    EXPECT_LT(heard.back(), kSilent);
}

TEST(AudioLoopback, VolumeZeroIsSilentAndVolumesScaleTheMix) {
    struct Case {
        float volume, master;
        double low, high;  // expected loudness, relative to full volume
    };
    const Case cases[] = {{1, 1, 0.99, 1.01}, {0, 1, 0, 1e-3}, {1, 0, 0, 1e-3}, {0.5f, 1, 0.49, 0.51}, {0.5f, 0.5f, 0.24, 0.26}};
    double full = 0;
    for (const Case& c : cases) {
        test::EngineHarness h;
        h.content().audio_tone("hum", 2.0, 440);
        h.content().scene_text(0, "stage",
                               R"({"objects": [)" + source_object("hum", R"("clip": "hum", "loop": true, "play_on_create": true, "volume": )" +
                                                                      std::to_string(c.volume)) +
                                   "]}");
        ASSERT_TRUE(h.start(0, 10));
        rt::audio().set_master_volume(c.master);
        const std::vector<double> heard = listen(h, 5);
        if (full == 0) full = heard.back();
        ASSERT_GT(full, kHeard);
        EXPECT_GE(heard.back(), c.low * full) << "volume " << c.volume << ", master " << c.master;
        EXPECT_LE(heard.back(), c.high * full) << "volume " << c.volume << ", master " << c.master;
    }
}

TEST(AudioLoopback, ASourceIsHeardFromItsPlaceAroundTheHeadCamera) {
    struct Case {
        const char* position;
        const char* camera_euler;
        int louder;  // channel: 0 left, 1 right
    };
    const Case cases[] = {{"[2, 0, 0]", "[0, 0, 0]", 1}, {"[-2, 0, 0]", "[0, 0, 0]", 0}, {"[2, 0, 0]", "[0, 180, 0]", 0}};
    for (const Case& c : cases) {
        test::EngineHarness h;
        h.content().audio_tone("hum", 2.0, 440);
        h.content().scene_text(0, "stage",
                               R"({"objects": [{"id": "camera", "tag": "MainCamera", "transform": {"euler": )" +
                                   std::string(c.camera_euler) + R"(}}, )" +
                                   source_object("hum", R"("clip": "hum", "loop": true, "play_on_create": true)", c.position) +
                                   "]}");
        ASSERT_TRUE(h.start(0, 10));
        h.frames(3);
        const double left = rms(rt::audio().mixed(), 0), right = rms(rt::audio().mixed(), 1);
        const double louder = c.louder ? right : left, softer = c.louder ? left : right;
        EXPECT_GT(louder, 1.5 * softer) << c.position << " seen from " << c.camera_euler;
        EXPECT_GT(louder, kHeard);
    }
}

TEST(AudioLoopback, OggVorbisClipsAreDecodedWithTheirLengthFromTheFile) {
    test::EngineHarness h;
    {
        const auto file = h.content().dir() / "audio" / "riff.ogg";
        std::filesystem::create_directories(file.parent_path());
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<float> frames(44100 / 2 * 2);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = 0.5f * static_cast<float>(std::sin(2 * 3.14159265 * 440.0 * static_cast<double>(i / 2) / 44100.0));
        ASSERT_EQ(sf_writef_float(f, frames.data(), 44100 / 2), 44100 / 2);
        sf_close(f);
    }
    h.content().scene_text(0, "stage", R"({"objects": [)" + source_object("riff", R"("clip": "riff", "play_on_create": true)") + "]}");
    ASSERT_TRUE(h.start(0, 10));
    const rt::AudioSource& riff = *test::object_named("riff")->get<rt::AudioSource>();
    ASSERT_TRUE(riff.clip);
    EXPECT_NEAR(riff.clip->length, 0.5, 1e-9);
    EXPECT_EQ(riff.clip->channels, 2);
    const std::vector<double> heard = listen(h, 10);
    EXPECT_EQ(count_heard(heard), 5);
    EXPECT_FALSE(riff.is_playing());
}

TEST(AudioLoopback, ABrokenClipFileFailsTheSceneNamingTheFileAndAMissingOneNamesTheFormats) {
    struct Case {
        const char* clip;
        const char* expected;
    };
    const Case cases[] = {{"broken", "broken.wav"}, {"missing", ".ogg, .wav and .json"}};
    for (const Case& c : cases) {
        test::EngineHarness h;
        test::write_file(h.content().dir() / "audio" / "broken.wav", "RIFF, but no sound");
        h.content().scene_text(0, "stage",
                               R"({"objects": [)" + source_object("s", std::string(R"("clip": ")") + c.clip + R"(")") + "]}");
        EXPECT_FALSE(h.start(0, 10));
        EXPECT_NE(h.engine().error().find(c.expected), std::string::npos) << h.engine().error();
    }
}

TEST(AudioLoopback, ALengthOnlyClipPlaysSilentlyForItsLength) {
    test::EngineHarness h;
    h.content().audio_clip("placeholder", 0.5);
    h.content().scene_text(0, "stage",
                           R"({"objects": [)" + source_object("p", R"("clip": "placeholder", "play_on_create": true)") + "]}");
    ASSERT_TRUE(h.start(0, 10));
    const rt::AudioSource& p = *test::object_named("p")->get<rt::AudioSource>();
    const std::vector<double> heard = listen(h, 4);
    EXPECT_EQ(count_heard(heard), 0);
    EXPECT_TRUE(p.is_playing());
    h.frames(2);
    EXPECT_FALSE(p.is_playing());
}

TEST(AudioNullOutput, WithoutASoundDeviceTheAudioSaysSoOnceAndRunsTheSame) {
    std::vector<std::string> lines;
    rt::LogSinkToken sink([&](rt::LogLevel, std::string_view text) { lines.emplace_back(text); });
    test::EngineHarness h;
    h.audio_output = rt::AudioOutput::device;
    h.audio_device = "no such sound device";
    h.content().audio_tone("song", 0.5, 330);
    h.content().scene_text(0, "stage", R"({"objects": [)" + source_object("song", R"("clip": "song", "play_on_create": true)") + "]}");
    ASSERT_TRUE(h.start(0, 10));
    EXPECT_EQ(rt::audio().output(), rt::AudioOutput::none);
    EXPECT_TRUE(rt::audio().mixed().empty());
    const rt::AudioSource& song = *test::object_named("song")->get<rt::AudioSource>();
    h.frames(4);  // started with the scene: the first frame plays it
    EXPECT_TRUE(song.is_playing());
    EXPECT_NEAR(song.time(), 0.4, 1e-6);
    h.frames(1);
    EXPECT_FALSE(song.is_playing());
    int said = 0;
    for (const auto& l : lines) said += l.find("null output") != std::string::npos;
    EXPECT_EQ(said, 1);
}

TEST(AudioMicrophone, AMissingCaptureDeviceGivesAnEmptyClipLoggedOnceAndTheSourcePlaysNothing) {
    std::vector<std::string> lines;
    rt::LogSinkToken sink([&](rt::LogLevel, std::string_view text) { lines.emplace_back(text); });
    test::EngineHarness h;
    h.content().scene_text(0, "live", R"({"objects": [)" + source_object("mic", R"("loop": true)") + "]}");
    ASSERT_TRUE(h.start(0, 10));
    rt::AudioSource& mic = *test::object_named("mic")->get<rt::AudioSource>();
    for (int i = 0; i < 2; ++i) {
        mic.clip = rt::audio().start_microphone("no such microphone", true, 10, 44100);
        EXPECT_FALSE(mic.clip);
        mic.play();
    }
    EXPECT_FALSE(mic.is_playing());
    EXPECT_FALSE(rt::audio().is_recording());
    h.frames(3);
    int said = 0;
    for (const auto& l : lines) said += l.find("no microphone recording from 'no such microphone'") != std::string::npos;
    EXPECT_EQ(said, 1);
    // Requests no device can honour fail the same way.
    EXPECT_FALSE(rt::audio().start_microphone("Built-in Microphone", true, 0, 44100));
}

}  // namespace

namespace {

// The playback half of the microphone: a source plays a recorded clip by streaming its ring
// from its own position, round and round while it loops. (No capture device here: the ring is
// filled by the test, as a recording would.)
TEST(AudioMicrophone, ASourceStreamsARecordedRingAndGoesRoundItWhileLooping) {
    test::EngineHarness h;
    h.content().scene_text(0, "live", R"({"objects": [)" + source_object("mic", R"("loop": true)") + "]}");
    ASSERT_TRUE(h.start(0, 10));
    auto ring = std::make_shared<rt::AudioClip>();
    ring->name = "microphone";
    ring->recorded = true;
    ring->channels = 1;
    ring->sample_rate = 44100;
    ring->length = 0.5;
    ring->samples.resize(22050);
    // The first half of the ring holds a voice, the second is still silent.
    for (size_t i = 0; i < 11025; ++i)
        ring->samples[i] = static_cast<int16_t>(16000 * std::sin(2 * 3.14159265 * 300.0 * static_cast<double>(i) / 44100));
    rt::AudioSource& mic = *test::object_named("mic")->get<rt::AudioSource>();
    mic.clip = rt::Asset<rt::AudioClip>{"microphone", ring};
    mic.play();
    const std::vector<double> heard = listen(h, 20);  // 2 s: four times round the 0.5 s ring
    EXPECT_TRUE(mic.is_playing());
    EXPECT_EQ(count_bursts(heard), 4);
    EXPECT_GE(count_heard(heard), 8);
    EXPECT_LE(count_heard(heard), 12);
    mic.stop();
    EXPECT_LT(listen(h, 2).back(), kSilent);
}

}  // namespace
