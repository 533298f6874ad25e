// The event stream's lines: valid JSON each, the stamps first, and numbers in the shortest text
// that reads back to the same value.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/app/event_stream.h"
#include "tests/support/test_engine.h"

namespace {

// Returns the lines without their newlines. A newline at the end of the file adds no empty entry,
// so the number of entries is the number of events written. A file that cannot be opened gives an
// empty list.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The text of the "time" stamp in a line.
std::string time_text(const std::string& line) {
    // The 7 steps over the seven characters of "time": with its quotes and colon. The text then
    // runs to the next comma, so the stamp must be present with another member after it:
    // "frame":7,"time":2.0,"event":"tick" gives 2.0.
    const size_t start = line.find("\"time\":") + 7;
    return line.substr(start, line.find(',', start) - start);
}

// The raw text is compared because parsing would hide the difference: 2.0 and 2.00 read back as
// the same number.
TEST(EventStream, TimesAreWrittenInTheShortestTextThatReadsBackExactly) {
    struct Case {
        double time;
        const char* text;
    };
    const Case cases[] = {
        {153.334187, "153.334187"},  // the JSON library's writer gives 153.33418699999999
        {0, "0.0"},
        {2, "2.0"},
        {0.016667, "0.016667"},
        {1e-6, "1e-06"},
        {153.3341874, "153.334187"},  // to the microsecond
        {98765.4321, "98765.4321"},
    };
    test::TempDir temp;
    const auto file = temp.path() / "events.jsonl";
    {
        // The inner block destroys the stream before the file is read back.
        rt::EventStream stream;
        ASSERT_TRUE(stream.open(file));
        for (const Case& c : cases) {
            stream.set_clock(7, c.time);
            stream.emit("tick");
        }
    }
    const std::vector<std::string> lines = lines_of(file);
    // An assertion that stops the test, since the loop below uses the line number as an index into
    // cases.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(time_text(lines[i]), cases[i].text);
        const auto j = nlohmann::json::parse(lines[i]);
        // The JSON library reads a bare 2 as an integer, which is why whole times must be written
        // as 2.0.
        EXPECT_TRUE(j["time"].is_number_float());
    }

    // Every frame stamp of a long run at 90 frames a second: at most six decimals, read back
    // exactly to the microsecond the stream rounded to.
    {
        // The same path is opened again. The check below pairs the first line with t = 1/90, so
        // opening has to start the file afresh, without the ticks written above.
        rt::EventStream stream;
        ASSERT_TRUE(stream.open(file));
        double t = 0;
        for (uint64_t frame = 1; frame <= 20000; ++frame) {
            t += 1.0 / 90;
            stream.set_clock(frame, t);
            stream.emit("tick");
        }
    }
    // Repeats the additions of the writing loop in the same order, so both sums carry the same
    // rounding error and can be compared exactly.
    double t = 0;
    // Failures are counted rather than expected line by line, so a general fault gives two
    // messages and not 20000.
    int too_long = 0, inexact = 0;
    for (const std::string& line : lines_of(file)) {
        t += 1.0 / 90;
        const std::string text = time_text(line);
        const size_t point = text.find('.');
        // The first frame is 0.011111: eight characters with the point at index 1 leave 8 - 1 - 1
        // = 6 decimals, which just passes. Text without a point counts as a failure too.
        if (point == std::string::npos || text.size() - point - 1 > 6) ++too_long;
        // Exact equality is fair here: a whole number of microseconds divided by 1e6 gives the
        // double nearest to that decimal, and so does parsing the decimal.
        if (nlohmann::json::parse(line)["time"].get<double>() != std::round(t * 1e6) / 1e6) ++inexact;
    }
    EXPECT_EQ(too_long, 0);
    EXPECT_EQ(inexact, 0);
}

TEST(EventStream, WholeLinesStayValidJsonWithTheStampsFirst) {
    test::TempDir temp;
    const auto file = temp.path() / "events.jsonl";
    const nlohmann::json fields = {{"text", "a \"quoted\" line\nwith a break, and \xff not UTF-8"},
                                   {"ratio", 0.1},
                                   {"count", 3},
                                   {"flags", {true, false, nullptr}},
                                   {"nested", {{"at", {1.5, -2.25, 1e21}}, {"name", "x"}}},
                                   {"time", 61.2}};  // a field may restate the time: it wins, in place
    {
        rt::EventStream stream;
        ASSERT_TRUE(stream.open(file));
        stream.set_clock(12, 0.133333);
        stream.emit("scene_loaded", fields);
        stream.emit("plain");
    }
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_EQ(lines.size(), 2u);
    // rfind from position 0 can match only at the start, so this is a prefix test. The field's
    // 61.2 stands where the clock's 0.133333 would have been.
    EXPECT_EQ(lines[0].rfind(R"({"frame":12,"time":61.2,"event":"scene_loaded",)", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], R"({"frame":12,"time":0.133333,"event":"plain"})");
    const auto j = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(j["ratio"].get<double>(), 0.1);
    EXPECT_EQ(j["count"], 3);
    EXPECT_EQ(j["flags"], nlohmann::json({true, false, nullptr}));
    EXPECT_EQ(j["nested"]["at"], nlohmann::json({1.5, -2.25, 1e21}));
    EXPECT_EQ(j["nested"]["name"], "x");
    EXPECT_EQ(j["text"].get<std::string>().rfind("a \"quoted\" line\nwith a break", 0), 0u);
    // The comma matters: 0.10000000000000001 would also start with 0.1. It is there because the
    // library sorts keys, putting text after ratio.
    EXPECT_NE(lines[0].find("0.1,"), std::string::npos) << "the ratio in its shortest form";
}

}  // namespace
