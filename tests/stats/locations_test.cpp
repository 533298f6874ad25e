// Reading the table of address ranges: every bad row is named by its line, and a file with any
// bad row gives no ranges at all.
#include <gtest/gtest.h>

#include <sstream>

#include "stats/locations/address.h"
#include "stats/locations/location_csv.h"

namespace stats {
namespace {

TEST(Addresses, BothFamiliesInOneOrder) {
    EXPECT_EQ(format_address(*parse_address("203.0.113.7")), "203.0.113.7");
    EXPECT_EQ(format_address(*parse_address("2001:DB8::1")), "2001:db8::1");
    // An IPv4 address written in its IPv6-mapped form is the same value as the plain one, so one
    // range covers both spellings.
    EXPECT_EQ(*parse_address("::ffff:1.2.3.4"), *parse_address("1.2.3.4"));
    EXPECT_LT(*parse_address("1.2.3.4"), *parse_address("1.2.3.5"));
    // IPv4 sorts before IPv6: even the highest IPv4 address comes below 2001:db8::.
    EXPECT_LT(*parse_address("255.255.255.255"), *parse_address("2001:db8::"));
    // The last entry shows that parse_address does not trim. The CSV test below accepts spaces
    // around an address, so the reader has to strip them first.
    for (const char* bad : {"", "1.2.3", "1.2.3.256", "example.org", "1.2.3.4/24", "::g", " 1.2.3.4"})
        EXPECT_FALSE(parse_address(bad)) << bad;
}

TEST(Addresses, LocalAddresses) {
    for (const char* local : {"127.0.0.1", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1", "169.254.0.1",
                              "::1", "fd00::1", "fe80::1"})
        EXPECT_TRUE(is_local(*parse_address(local))) << local;
    for (const char* public_address : {"8.8.8.8", "172.32.0.1", "172.15.255.255", "203.0.113.7", "2001:db8::1", "::2"})
        EXPECT_FALSE(is_local(*parse_address(public_address))) << public_address;
}

TEST(LocationCsv, ReadsQuotedFieldsCommentsAndBothFamilies) {
    // The input mixes a byte order mark, a comment, both kinds of line end, an empty line, padded
    // fields, a comma inside quotes and doubled quotes. Four rows remain as ranges.
    std::istringstream in(
        "\xef\xbb\xbf# first, last, city, country\r\n"
        "203.0.113.0,203.0.113.255,Berlin,de\r\n"
        "\n"
        "198.51.100.0, 198.51.100.9 ,\"Washington, D.C.\",US\n"
        "2001:db8::,2001:db8::ff,\"Quote \"\"Town\"\"\",\n"
        "192.0.2.1,192.0.2.1,,\n");
    std::vector<LocationRange> ranges;
    std::vector<std::string> problems;
    ASSERT_TRUE(read_location_csv(in, ranges, problems)) << (problems.empty() ? "" : problems[0]);
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[0].city, "");  // sorted by first address: 192.0.2.1 first
    EXPECT_EQ(ranges[1].city, "Washington, D.C.");
    EXPECT_EQ(ranges[2].city, "Berlin");
    // The file has "de": country codes are stored in upper case.
    EXPECT_EQ(ranges[2].country, "DE");
    EXPECT_EQ(ranges[3].city, "Quote \"Town\"");
    EXPECT_EQ(ranges[3].country, "");
}

TEST(LocationCsv, EveryBadRowIsReportedByLineAndNoneIsKept) {
    std::istringstream in(
        "1.0.0.0,1.0.0.255,Good,AU\n"           // 1
        "1.0.1.0,1.0.1.255,Missing\n"           // 2: three fields
        "1.0.2.0,not-an-address,City,AU\n"      // 3
        "1.0.3.9,1.0.3.0,Backwards,AU\n"        // 4
        "1.0.4.0,1.0.4.255,City,AUS\n"          // 5
        "1.0.5.0,::1,Mixed,AU\n"                // 6
        "1.0.6.0,1.0.6.255,\"Open,AU\n"         // 7
        "1.0.0.128,1.0.0.200,Overlap,AU\n"      // 8: inside line 1
        "1.0.7.0,1.0.7.255,Bad\xff,AU\n"        // 9
        "1.0.8.0,1.0.8.255,Good again,AU\n");   // 10
    std::vector<LocationRange> ranges;
    std::vector<std::string> problems;
    EXPECT_FALSE(read_location_csv(in, ranges, problems));
    EXPECT_TRUE(ranges.empty());
    const std::vector<std::string> starts = {"line 2: needs 4 fields", "line 3: 'not-an-address' is not",
                                             "line 4: the last address", "line 5: the country 'AUS'",
                                             "line 6: the first and last address are of different families",
                                             "line 7: a quoted field", "line 9: the city is not valid UTF-8",
                                             "line 8: its range overlaps the range of line 1"};
    // Has to stop the test on a mismatch, because the loop indexes both lists by the same number.
    ASSERT_EQ(problems.size(), starts.size());
    // rfind with position 0 matches just at the start, so the check is "begins with" and the rest
    // of a message may change freely.
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(problems[i].rfind(starts[i], 0), 0u) << problems[i];
}

TEST(LocationCsv, Utf8Check) {
    EXPECT_TRUE(is_valid_utf8("München Zürich 東京 🎸"));
    // In order: an overlong form of '/', the surrogate U+D800, U+110000 just past the last code
    // point, a sequence cut short, and a continuation byte with no lead byte.
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

}  // namespace
}  // namespace stats
