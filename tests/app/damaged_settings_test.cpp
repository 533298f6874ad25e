// The settings file under attack: numbers that do not fit, deep nesting, huge files and paths
// that are not files. Each is set aside whole with one short line naming the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;

// Makes one damaged settings path per case in a fresh temporary folder, hands it to read_settings,
// and checks that the call fails, that the message is short and names the fault, and that the
// options keep their defaults. A case carries a function instead of text because some of the paths
// are a folder, a link or a name that no file can have.
struct DamagedSettings {
    const char* what;
    std::function<fs::path(const fs::path& dir)> make;  // makes the settings path, returns it
    const char* named;                                   // what the message must say
};

fs::path write(const fs::path& dir, const std::string& text) {
    test::write_file(dir / "config", text);
    return dir / "config";
}

TEST(DamagedSettings, EachIsSetAsideWithOneShortLine) {
    // The numbers fail at different stages. 1e309 is past the largest double (about 1.8e308), so
    // parsing itself fails; 1e300 fits a double but not an int; 18446744073709551615 is 2^64 - 1,
    // which fits 64 unsigned bits but would become -1 if cut down to an int. The huge file is
    // valid JSON padded with 2^20 spaces, so only its size can rule it out.
    const DamagedSettings cases[] = {
        {"a number past a double", [](const fs::path& d) { return write(d, R"({"volume": 1e309})"); }, "number overflow"},
        {"a volume just past a float",
         [](const fs::path& d) { return write(d, R"({"volume": 1e-50, "headset_type": 1e300})"); }, "\"headset_type\""},
        {"an integer past 64 bits", [](const fs::path& d) { return write(d, R"({"headset_type": 99999999999999999999})"); },
         "\"headset_type\""},
        {"a window size past an int",
         [](const fs::path& d) { return write(d, R"({"window_size": [18446744073709551615, 720]})"); }, "\"window_size\""},
        {"deep nesting", [](const fs::path& d) { return write(d, "{\"hand\": " + std::string(50000, '[')); }, "nest deeper"},
        {"a long bad value", [](const fs::path& d) { return write(d, R"({"hand": ")" + std::string(50000, 'l') + "\"}"); },
         "\"hand\""},
        {"a key with a newline (found by fuzzing)", [](const fs::path& d) { return write(d, R"({"\n": 1})"); },
         "\"\\n\" is not a setting"},
        {"a huge file", [](const fs::path& d) { return write(d, "{\"hand\": \"left\"" + std::string(1 << 20, ' ') + "}"); },
         "bytes"},
        {"a folder in its place",
         [](const fs::path& d) {
             fs::create_directories(d / "config");
             return d / "config";
         },
         "is a folder"},
        {"a symbolic-link loop",
         [](const fs::path& d) {
             // The link points at itself, so following it fails with an error and not with "no
             // such file", which would count as having no settings.
             fs::create_symlink(d / "config", d / "config");
             return d / "config";
         },
         "cannot be read"},
        {"a name too long", [](const fs::path& d) { return d / std::string(300, 'c'); }, "cannot be read"},
    };
    for (const DamagedSettings& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path file = c.make(dir.path());
        Options options;
        std::string message;
        EXPECT_FALSE(read_settings(file, options, message));
        // Looks for only the first 100 characters, so a message may shorten a very long path.
        EXPECT_NE(message.find(file.string().substr(0, 100)), std::string::npos) << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
        // Keeps the 50000-character value from being quoted in full.
        EXPECT_LT(message.size(), 600u) << message.substr(0, 600);
        // In the second case a good volume of 1e-50 comes before the bad headset_type; it must not
        // have been applied.
        EXPECT_FLOAT_EQ(options.volume, 1.0f);
        EXPECT_EQ(options.headset_type, 0);
    }
}

}  // namespace
