// Recording and replaying the VR input: lines read back bit for bit, bad lines are refused with
// where they went wrong, and a replay plays a recording's frames in order and then holds.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/base/log.h"
#include "runtime/vr/input_replay.h"
#include "runtime/vr/scripted_vr.h"
#include "tests/support/test_engine.h"

namespace {

using rt::Button;
using rt::Hand;
using rt::VrInput;

// Every float of an input, in order, for bit-for-bit comparison (0 and -0 differ here).
std::vector<uint32_t> float_bits(const VrInput& in) {
    std::vector<uint32_t> out;
    auto pose = [&](const rt::VrPose& p) {
        for (float f : {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w})
            out.push_back(std::bit_cast<uint32_t>(f));
    };
    pose(in.head);
    // The eye has a rotation but no position, so it goes in as a pose at zero. Those three zeros
    // are the same for both inputs compared and cannot hide a difference.
    pose({{}, in.centre_eye_rotation});
    // Button sets, flags and the hand are left out here; the tests compare those with ==.
    for (const rt::ControllerInput* c : {&in.left, &in.right}) {
        pose(c->pose);
        for (float f : c->axes) out.push_back(std::bit_cast<uint32_t>(f));
    }
    return out;
}

// Values that a careless float printer or parser would change: negative zero, the smallest normal
// float, the largest one, a subnormal (1e-45f), the float just below 1, and numbers that need nine
// digits to come back exactly.
VrInput awkward_input() {
    VrInput in;
    in.headset_type = 4098;
    in.head = {{0.1f, 1.0f / 3.0f, -0.0f}, {FLT_MIN, -FLT_MAX, 1e-45f, 0.99999994f}};
    in.centre_eye_rotation = {0.70710677f, 0, -0.70710677f, 1e-7f};
    in.left.pose = {{-123456.79f, 2.5e-12f, 7}, {0.5f, 0.5f, -0.5f, 0.5f}};
    in.left.held = rt::bit(Button::menu) | rt::bit(Button::grip) | rt::bit(Button::start);
    // All 32 bits set, which would turn into -1 if the set were handled as a signed number.
    in.left.touched = 0xffffffffu;
    in.left.axes = {0.25f, 1, -1, 3.4028235e38f, 0.5f, -0.75f};
    in.right.touched = rt::bit(Button::thumb_rest) | rt::bit(Button::touchpad);
    in.right.near_touched = rt::bit(Button::thumbstick);
    in.right.axes = {0.1f, 0.2f, 0.3f, -0.0f, 1e-30f, -1};
    in.active = rt::left_tracked_remote | rt::right_hand_controller;
    in.dominant_hand = Hand::left;
    in.input_focus = false;
    in.vr_focus = true;
    return in;
}

TEST(VrInputLine, ReadsBackBitForBit) {
    const VrInput cases[] = {VrInput{}, awkward_input()};
    for (const VrInput& in : cases) {
        char line[4096];
        // write_input_line returns the length and the test adds the terminator itself, hence the
        // one byte held back from the size.
        const size_t n = rt::write_input_line(42, in, line, sizeof line - 1);
        ASSERT_GT(n, 0u);
        line[n] = '\0';
        // The false asks the JSON library for a discarded value instead of an exception. The line
        // has to be valid JSON for other tools too, not just for read_input_line.
        EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << "not JSON: " << line;

        VrInput back;
        back.headset_type = -7;  // everything must be overwritten
        uint64_t frame = 0;
        std::string error;
        ASSERT_TRUE(rt::read_input_line(line, frame, back, error)) << error << "\n" << line;
        EXPECT_EQ(frame, 42u);
        EXPECT_TRUE(back == in) << line;
        // Equality of floats takes 0 and -0 as the same, so the check above would miss a lost
        // sign. Comparing the bits catches it.
        EXPECT_EQ(float_bits(back), float_bits(in)) << line;
    }
}

TEST(VrInputLine, APacedFramesTimeReadsBackBitForBitAndAFrameWithoutOneReadsZero) {
    // The frame times are doubles and are compared exactly. 0.013888889000000001 needs all 17 of
    // its digits, so printing fewer would fail here.
    for (const double dt : {0.0, 1.0 / 90, 0.013888889000000001, 2 * 0.011111111}) {
        SCOPED_TRACE(dt);
        char line[4096];
        const size_t n = rt::write_input_line(7, awkward_input(), line, sizeof line - 1, dt);
        ASSERT_GT(n, 0u);
        line[n] = '\0';
        uint64_t frame = 0;
        VrInput back;
        // Starts at a value no case expects, so a result of 0 shows that the reader set it.
        double read = -1;
        std::string error;
        ASSERT_TRUE(rt::read_input_line(line, frame, back, error, &read)) << error << "\n" << line;
        EXPECT_EQ(read, dt);
    }
    char plain[4096];
    const size_t n = rt::write_input_line(7, VrInput{}, plain, sizeof plain - 1);
    plain[n] = '\0';
    EXPECT_EQ(std::string(plain).find("\"dt\""), std::string::npos) << "unpaced lines stay as they were";
    uint64_t frame = 0;
    VrInput back;
    double read = -1;
    std::string error;
    ASSERT_TRUE(rt::read_input_line(plain, frame, back, error, &read)) << error;
    EXPECT_EQ(read, 0.0);
    // A frame time a display cannot have is damage.
    const std::string negative = std::string(plain, n - 1) + ",\"dt\":-0.01}";
    EXPECT_FALSE(rt::read_input_line(negative.c_str(), frame, back, error, &read));
    EXPECT_NE(error.find("\"dt\""), std::string::npos) << error;
}

// The result says whether the line is a header at all, and the error says whether that header is
// damaged. A frame line gives false with no error, so a recording without a header can be told
// from a broken one. Keys that are absent leave their flags false.
TEST(VrRecordingHeader, SaysWhetherADisplayPacedTheFramesAndWhoKeptTheOrigin) {
    struct Case {
        const char* line;
        bool header, damaged, paced, device_origin;
    };
    // In the third case "paced" is a string instead of a flag: the line still counts as a header,
    // but the error is set and paced stays false.
    const Case cases[] = {
        {R"({"recording":"riffball input","frame_rate":90,"simulated":true})", true, false, false, false},
        {R"({"recording":"riffball input","frame_rate":72,"simulated":false,"paced":true,"device_origin":true})", true, false,
         true, true},
        {R"({"recording":"riffball input","frame_rate":72,"simulated":false,"paced":"yes"})", true, true, false, false},
        {R"({"frame":0,"headset":0})", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        rt::RecordingClock clock;
        std::string error;
        EXPECT_EQ(rt::read_recording_header(c.line, clock, error), c.header);
        EXPECT_EQ(!error.empty(), c.damaged) << error;
        EXPECT_EQ(clock.paced, c.paced);
        EXPECT_EQ(clock.device_origin, c.device_origin);
    }
}

// The writer is told of 32 bytes while the array has 64, and the second half is filled with a mark
// that must survive. A line that does not fit gives 0, not a shortened line that might be taken
// for a whole one.
TEST(VrInputLine, DoesNotWritePastTheBuffer) {
    char line[64];
    std::memset(line, '#', sizeof line);
    EXPECT_EQ(rt::write_input_line(1, awkward_input(), line, 32), 0u);
    for (size_t i = 32; i < sizeof line; ++i) ASSERT_EQ(line[i], '#') << "written at " << i;
}

struct BadLine {
    const char* what;
    std::string text;
    const char* message;  // what the error must say
};

// Each case spoils one thing in a good line, so the message can be tied to that one change.
TEST(VrInputLine, RefusesWhatItDidNotWriteAndSaysWhere) {
    char buffer[4096];
    const size_t n = rt::write_input_line(5, awkward_input(), buffer, sizeof buffer);
    const std::string good(buffer, n);
    // Changes the first match. If the text is not found, replace throws std::out_of_range, so a
    // change in the written format fails the test loudly instead of leaving the line good.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // The axes cases fix which counts are allowed. Three values stop at the missing fourth, and
    // five stop at the missing sixth, because once a fifth is there the sixth must follow. Exactly
    // four is the older form, read in a later test. The replaced axes are the right controller's,
    // as the left one has other values.
    const BadLine cases[] = {
        {"empty", "", "expected '{' at column 1"},
        {"cut short", good.substr(0, good.size() / 2), "expected"},
        {"a key renamed", with("\"headset\"", "\"headsets\""), "expected \"headset\" at column"},
        {"keys out of order", with("\"frame\":5,\"headset\":4098", "\"headset\":4098,\"frame\":5"), "expected \"frame\""},
        {"a pose too short", with("\"eye\":[", "\"eye\":[1,"), "expected ']'"},
        {"a negative button set", with("\"held\":" + std::to_string(awkward_input().left.held), "\"held\":-1"),
         "expected a number"},
        {"a word for a flag", with("\"vr_focus\":true", "\"vr_focus\":1"), "expected true or false"},
        {"a fourth hand", with("\"hand\":1", "\"hand\":3"), "dominant hand must be 0, 1 or 2"},
        {"something after the end", good + " {}", "expected the end of the line"},
        {"five axes", with("\"axes\":[0.1,0.2,0.3,-0,1e-30,-1]", "\"axes\":[0.1,0.2,0.3,-0,1e-30]"), "expected ','"},
        {"three axes", with("\"axes\":[0.1,0.2,0.3,-0,1e-30,-1]", "\"axes\":[0.1,0.2,0.3]"), "expected ','"},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t frame = 0;
        VrInput in;
        std::string error;
        EXPECT_FALSE(rt::read_input_line(c.text.c_str(), frame, in, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Spaces between tokens and a Windows line end are fine.
    std::string spaced;
    // No key in the line contains a comma or a colon, so the spaces fall between tokens and leave
    // the names intact.
    for (char ch : good) {
        spaced += ch;
        if (ch == ',' || ch == ':') spaced += ' ';
    }
    uint64_t frame = 0;
    VrInput in;
    std::string error;
    EXPECT_TRUE(rt::read_input_line((spaced + "\r\n").c_str(), frame, in, error)) << error;
    EXPECT_TRUE(in == awkward_input());
}

// A line written before the touchpad axes, the thumb rest, the touchpad and the start button
// were recorded: four axes a controller.
TEST(VrInputLine, RecordingsFromBeforeTheTouchpadAxesStillRead) {
    // The right controller's axes begin with 1, which must come back as the trigger: the first
    // four axes keep their places, and the two newer ones come after them.
    const char* old_line =
        R"({"frame":7,"headset":4097,"head":[0,0.1,0,0,0,0,1],"eye":[0,0,0,1],"active":3,"hand":2,)"
        R"("input_focus":true,"vr_focus":true,"left":{"pose":[-0.2,1.1,0.3,0,0,0,1],"held":2,"touched":1,"near":1,)"
        R"("axes":[0.5,1,-0.25,0.75]},"right":{"pose":[0.25,1.3,0.3,0,0,0,1],"held":1,"touched":1,"near":17,)"
        R"("axes":[1,0,0,0]}})";
    uint64_t frame = 0;
    VrInput in;
    // The old line has no value for this axis. If the reader left it alone, the 9 would stay and
    // the comparison with zeros below would fail.
    in.left.axes[static_cast<size_t>(rt::Axis::touchpad_x)] = 9;  // a fresh frame, not what was there
    std::string error;
    ASSERT_TRUE(rt::read_input_line(old_line, frame, in, error)) << error;
    EXPECT_EQ(frame, 7u);
    EXPECT_EQ(in.headset_type, 4097);
    EXPECT_EQ(in.left.axes, (std::array<float, rt::axis_count>{0.5f, 1, -0.25f, 0.75f, 0, 0}));
    EXPECT_EQ(in.right.axes[static_cast<size_t>(rt::Axis::trigger)], 1.0f);
    EXPECT_EQ(in.right.near_touched, 17u);
    EXPECT_EQ(in.right.pose.position, (rt::Vec3{0.25f, 1.3f, 0.3f}));
}

// Frames a script goes through: the trigger and a pose change every frame.
VrInput scripted_frame(int i) {
    // Odd frames hold the trigger, and frame 3 alone lacks input focus, so a replay that swaps,
    // repeats or drops a frame shows up in the comparison.
    VrInput in;
    in.right.pose.position = {static_cast<float>(i) * 0.1f, 1, 0};
    in.right.held = i % 2 ? rt::bit(Button::trigger) : 0;
    in.input_focus = i != 3;
    return in;
}

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Records five frames from a script, then replays the file through a second backend. The recorder
// has to be gone before the file is read, which the inner block sees to.
TEST(VrReplay, PlaysTheRecordedFramesInOrderThenHoldsTheLast) {
    test::TempDir dir;
    const auto file = dir.path() / "input.jsonl";
    std::string error;
    {
        // The recorder takes ownership, and this plain pointer is kept just to feed frames in. It
        // must not be used after the block, where the recorder and the script are destroyed.
        auto* script = new rt::ScriptedVr;
        auto recorder = rt::RecordingVr::open(std::unique_ptr<rt::VrBackend>(script), file, error);
        ASSERT_TRUE(recorder) << error;
        EXPECT_EQ(recorder->scripted(), script);  // bots still reach the script through it
        for (int i = 0; i < 5; ++i) {
            script->next = scripted_frame(i);
            VrInput out;
            recorder->read(out, 0.01f);
            EXPECT_TRUE(out == scripted_frame(i)) << "the recorder passes the frame on";
        }
    }
    ASSERT_EQ(lines_of(file).size(), 6u) << "a header and 5 frames";

    auto replay = rt::ReplayVr::open(file, error);
    ASSERT_TRUE(replay) << error;
    // A replay has no script to offer, so callers have to be ready for null.
    EXPECT_EQ(replay->scripted(), nullptr);
    // The warning expected below would clutter the test output. The checks before the log is
    // switched back on are EXPECTs, which do not leave the test early; an ASSERT here could leave
    // stderr logging off for later tests.
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    for (int i = 0; i < 5; ++i) {
        VrInput out;
        replay->read(out, 0.01f);
        EXPECT_TRUE(out == scripted_frame(i)) << "frame " << i;
    }
    // Nothing may be logged while recorded frames last, so the warning counted below must come
    // from reading past the end.
    EXPECT_TRUE(log.lines().empty());
    for (int i = 0; i < 3; ++i) {
        VrInput out;
        replay->read(out, 0.01f);
        EXPECT_TRUE(out == scripted_frame(4)) << "past the end, the last frame holds";
    }
    rt::set_log_to_stderr(true);
    // Three reads go past the end, but the warning comes once and not with each frame.
    EXPECT_EQ(log.count(rt::LogLevel::warning), 1);
    EXPECT_TRUE(log.contains(rt::LogLevel::warning, "ended after 5 frames"));
}

struct DamagedRecording {
    const char* what;
    size_t line;                // which line (from 0) to replace
    std::string replacement;
    const char* message;
};

// Writes four frames with one line replaced, then reads five times. Reads before the damage give
// their own frames, and the later ones repeat the last good frame, even though good lines follow
// the damage.
TEST(VrReplay, ADamagedLineIsLoggedOnceAndTheLastGoodFrameHolds) {
    char buffer[4096];
    // Frame number 1 with the contents of frame 7, which no case expects to see. If the wrongly
    // numbered line were played after all, the comparison at the end would fail.
    const size_t n = rt::write_input_line(1, scripted_frame(7), buffer, sizeof buffer);
    // In the second case, index 9 is the digit after {"frame": and so the frame number turns from
    // 1 into 9. Messages count lines from 1 while the line field counts from 0. The third
    // replacement is 5000 spaces, refused for its length.
    const DamagedRecording cases[] = {
        {"not a frame", 2, "{\"frame\":2}", "line 3: expected ',' at column 11"},
        {"a frame skipped", 1, std::string(buffer, n).replace(9, 1, "9"), "line 2 is frame 9, expected frame 1"},
        {"too long", 2, std::string(5000, ' '), "line 3 is longer than"},
    };
    for (const DamagedRecording& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const auto file = dir.path() / "input.jsonl";
        std::string text;
        for (size_t i = 0; i < 4; ++i) {
            const size_t len = rt::write_input_line(i, scripted_frame(static_cast<int>(i)), buffer, sizeof buffer);
            text += (i == c.line ? c.replacement : std::string(buffer, len)) + "\n";
        }
        test::write_file(file, text);
        std::string error;
        auto replay = rt::ReplayVr::open(file, error);
        ASSERT_TRUE(replay) << error;
        rt::set_log_to_stderr(false);
        rt::LogCapture log;
        std::vector<VrInput> got(5);
        for (VrInput& in : got) replay->read(in, 0.01f);
        rt::set_log_to_stderr(true);
        // Several reads follow the damaged line, yet a single error may be logged.
        EXPECT_EQ(log.count(rt::LogLevel::error), 1);
        EXPECT_TRUE(log.contains(rt::LogLevel::error, c.message)) << (log.lines().empty() ? "" : log.lines()[0].text);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == scripted_frame(static_cast<int>(std::min(i, c.line - 1)))) << "frame " << i;
    }
}

TEST(VrReplay, AnEngineThatCannotOpenItsInputFilesDoesNotStart) {
    test::TempDir dir;
    struct Case {
        const char* what;
        rt::VrSettings settings;
        const char* message;
        const char* file;  // the message names it
    };
    rt::VrSettings missing_replay, unwritable_record;
    missing_replay.replay_file = dir.path() / "absent.jsonl";
    // The parent folders do not exist, so the file cannot be created.
    unwritable_record.record_file = dir.path() / "no" / "such" / "folder" / "input.jsonl";
    for (const Case& c : {Case{"missing replay", missing_replay, "cannot read the input recording", "absent.jsonl"},
                          Case{"unwritable recording", unwritable_record, "cannot write the input recording",
                               "folder/input.jsonl"}}) {
        SCOPED_TRACE(c.what);
        test::EngineHarness h;
        // A valid, empty scene, so that the VR file is the one thing that can stop the start.
        h.content().scene_text(0, "fixture", R"({"objects": []})");
        h.vr = c.settings;
        // The failure has to come from start itself, with the reason kept in the engine's error,
        // and not at the first frame read or recorded.
        EXPECT_FALSE(h.start(0));
        EXPECT_NE(h.engine().error().find(c.message), std::string::npos) << h.engine().error();
        EXPECT_NE(h.engine().error().find(c.file), std::string::npos) << h.engine().error();
    }
}

}  // namespace
