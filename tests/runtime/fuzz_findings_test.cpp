// What the fuzz targets (fuzz/) found, each with the smallest input that showed it: every one
// now ends in a message. The inputs are also in fuzz/regressions/, which scripts/fuzz replays
// through the targets themselves before fuzzing.
#include <gtest/gtest.h>

#include <string>

#include "runtime/scene/fields.h"
#include "runtime/vr/input_replay.h"

namespace {

TEST(FuzzFindings, ARecordingHeaderWhoseTagIsNotTextIsADamagedHeader) {
    // Found by input_recording: the header's tag was read as a string whatever it was, and a
    // number there threw out of the reader.
    for (const char* line : {R"({"recording":90})", R"({"recording":null,"frame_rate":90,"simulated":true})",
                             R"({"recording":["riffball input"],"frame_rate":90,"simulated":true})"}) {
        SCOPED_TRACE(line);
        rt::RecordingClock clock;
        std::string error;
        EXPECT_TRUE(rt::read_recording_header(line, clock, error));
        EXPECT_NE(error.find("header line is damaged"), std::string::npos) << error;
    }
}

TEST(FuzzFindings, ANameWithAControlCharacterStaysOnOneLineInMessages) {
    // Found by settings: {"\n": 1} named its key in the message as it was, newline and all, so
    // the one-line message became two (a file could so write lines of its own into the log).
    EXPECT_EQ(rt::text_excerpt("a\nb\tc\x01" "d\x7f"), "a\\nb\\tc\\x01d\\x7f");
    EXPECT_EQ(rt::text_excerpt(std::string(100, '\n'), 10), "\\n\\n\\n...");
    EXPECT_EQ(rt::text_excerpt("exactly ten", 11), "exactly ten");
    EXPECT_EQ(rt::text_excerpt("one too many", 11), "one too ...");
}

}  // namespace
