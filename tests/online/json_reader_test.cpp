// The client's JSON reader: strict where the grammar is strict (a hostile or broken answer is
// refused, never half read), exact in what it decodes.
#include <gtest/gtest.h>

#include <string>

#include "runtime/online/json_reader.h"

namespace {

using rt::json_reader::Document;
using rt::json_reader::Value;

// The text is a std::string because one case is built at run time from two runs of repeated
// brackets.
struct Refused {
    std::string text;
    const char* why;  // in the problem
};

TEST(JsonReader, RefusesWhatIsNotJson) {
    // In 01 the number ends after the zero, so the 1 counts as more text behind the value. The 100
    // nested arrays are all closed again, so their depth is the only objection.
    const Refused cases[] = {
        {"", "a value is missing"},
        {"{", "a member without a quoted name"},
        {R"({"a": 1,})", "a member without a quoted name"},
        {"[1, 2,]", "an unexpected character"},
        {"[1 2]", "without ','"},
        {R"({"a" 1})", "without ':'"},
        {"01", "there is more"},
        {"1.", "after its point"},
        {"1e", "exponent"},
        {"-", "without digits"},
        {"tru", "an unknown word"},
        {R"("abc)", "without its end"},
        {"\"a\tb\"", "a control character"},
        {R"("\x")", "an unknown escape"},
        {R"("\u12")", "four hex digits"},
        {R"("\udc00")", "a lone low surrogate"},
        {R"("\ud800x")", "without its low one"},
        {"\"\xC0\x80\"", "not UTF-8"},          // an overlong NUL
        {"\"\xED\xA0\x80\"", "not UTF-8"},      // a surrogate written out
        {"\"\xF4\x90\x80\x80\"", "not UTF-8"},  // beyond U+10FFFF
        {"\"\xE2\x82\"", "not UTF-8"},          // cut short
        {"{} {}", "there is more"},
        {std::string(100, '[') + std::string(100, ']'), "nests too deep"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.text);
        Document d;
        std::string problem;
        EXPECT_FALSE(d.parse(c.text, problem));
        EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
        // A refused text leaves no root, so a caller cannot walk the part that was read before the
        // error.
        EXPECT_FALSE(d.root());
    }
}

TEST(JsonReader, ReadsObjectsArraysAndEveryKindOfValue) {
    // In a raw string the backslashes reach the reader untouched, so the reader and not the
    // compiler decodes these escapes.
    const std::string text = R"( {"name": "Caf\u00e9 \"Ost\"\n", "emoji": "\ud83e\udd18", "raw": "Köln",
        "n": -42, "big": 9223372036854775807, "too_big": 9223372036854775808, "real": 1.5, "exp": 1e3,
        "yes": true, "no": false, "nothing": null, "list": [1, [], {}, "x"], "we\u0069rd": 7} )";
    Document d;
    std::string problem;
    ASSERT_TRUE(d.parse(text, problem)) << problem;
    const Value root = d.root();
    ASSERT_TRUE(root.is_object());
    EXPECT_EQ(root.size(), 13u);
    EXPECT_EQ(root["name"].text(), "Café \"Ost\"\n");
    // The surrogate pair d83e dd18 joins into U+1F918, which takes four bytes in UTF-8.
    EXPECT_EQ(root["emoji"].text(), "\xF0\x9F\xA4\x98");
    EXPECT_EQ(root["raw"].text(), "Köln");
    int64_t n = 0;
    EXPECT_TRUE(root["n"].whole(n));
    EXPECT_EQ(n, -42);
    EXPECT_TRUE(root["big"].whole(n));
    EXPECT_EQ(n, INT64_MAX);
    // This number is one above INT64_MAX, so whole() fails instead of wrapping around. It refuses
    // 1e3 as well, although that equals 1000.
    EXPECT_FALSE(root["too_big"].whole(n));
    EXPECT_FALSE(root["real"].whole(n));
    EXPECT_FALSE(root["exp"].whole(n));
    EXPECT_TRUE(root["yes"].boolean());
    EXPECT_TRUE(root["no"].is_boolean());
    EXPECT_FALSE(root["no"].boolean());
    // A null member and a missing one both read as absent, yet the null still counts towards the
    // size of 13.
    EXPECT_TRUE(root["nothing"].absent());
    EXPECT_FALSE(root["nothing"].is_string());
    EXPECT_TRUE(root["not there"].absent());
    // The conditional keeps a value left in n by an earlier read from passing when whole() fails.
    EXPECT_EQ(root["weird"].whole(n) ? n : 0, 7) << "names are compared decoded";
    const Value list = root["list"];
    ASSERT_TRUE(list.is_array());
    EXPECT_EQ(list.size(), 4u);
    std::vector<Value::Kind> kinds;
    // The walk ends at the false Value that next() gives after the last element. An empty array's
    // first() is false too, so the same loop over it runs zero times.
    for (Value v = list.first(); v; v = v.next()) kinds.push_back(v.kind());
    EXPECT_EQ(kinds, (std::vector<Value::Kind>{Value::Kind::number, Value::Kind::array, Value::Kind::object,
                                               Value::Kind::string}));
    EXPECT_EQ(list.first().next().size(), 0u);
    EXPECT_FALSE(list.first().next().first());
    std::vector<std::string> names;
    for (Value member = root.first(); member; member = member.next()) names.push_back(member.name());
    EXPECT_EQ(names.front(), "name");
    EXPECT_EQ(names.back(), "weird");
    EXPECT_EQ(root["n"].text(), "") << "a number has no text";
}

}  // namespace
