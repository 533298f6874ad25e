// The event stream's lines: what emit and emit_text write, and that a closed stream writes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/app/event_stream.h"
#include "tests/support/test_engine.h"

namespace {

using nlohmann::json;

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(EventStream, TextLinesHaveTheShapeOfEveryLineAndKeepAnyTextIntact) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "events.jsonl";
    {
        rt::EventStream events;
        events.emit_text("closed", {{"a", "b"}});  // not open yet: nothing, no harm
        ASSERT_TRUE(events.open(file));
        events.set_clock(12, 0.1333334);
        events.emit("scene_loaded", {{"index", 2}});
        events.emit_text("feature", {{"feature", "ramp"}, {"object", "Ramp \"Left\" \\ \n\tend"}});
        events.emit_text("bare", {});
    }
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_EQ(lines.size(), 3u);
    const json a = json::parse(lines[0]), b = json::parse(lines[1]), c = json::parse(lines[2]);
    EXPECT_EQ(b["frame"], a["frame"]);
    EXPECT_DOUBLE_EQ(b["time"].get<double>(), a["time"].get<double>());
    EXPECT_DOUBLE_EQ(b["time"].get<double>(), 0.133333);
    EXPECT_EQ(b["event"], "feature");
    EXPECT_EQ(b["feature"], "ramp");
    EXPECT_EQ(b["object"], "Ramp \"Left\" \\ \n\tend");
    EXPECT_EQ(lines[1].rfind("{\"frame\":12,\"time\":0.133333,\"event\":\"feature\",", 0), 0u) << lines[1];
    EXPECT_EQ(c, (json{{"frame", 12}, {"time", 0.133333}, {"event", "bare"}}));
}

}  // namespace
