// The settings file: where it is, what each key sets, flags over it, and bad files set aside
// whole with one message naming the file and the key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "config.h"
#include "tests/support/test_engine.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts it back after.
class ScopedEnv {
public:
    // A null value unsets the variable, while "" sets it to empty. The old value is copied into a
    // string because setenv may invalidate the pointer getenv returned. The name is kept as a bare
    // pointer, so it must outlive this object; the callers here pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, perhaps after another test had set it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    // Empty when the variable was not set at all. A variable set to "" is held as an empty string,
    // so the destructor can put back either state.
    std::optional<std::string> old_;
};

// Each block's variables are restored at its closing brace, before the next block sets its own.
// XDG_CONFIG_HOME wins when both are set; HOME is the fallback and gets .config added; with
// neither, the result is an empty path.
TEST(SettingsFile, LivesUnderTheConfigFolder) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/somewhere/config");
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(settings_file(), fs::path("/somewhere/config/riffball/config"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "");  // empty counts as unset
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(settings_file(), fs::path("/home/player/.config/riffball/config"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(settings_file(), fs::path());
    }
}

TEST(SettingsFile, EveryKeySetsItsOption) {
    test::TempDir dir;
    const fs::path file = dir.path() / "config";
    // Where the tests here show a default (vsync on, fullscreen off, right hand, volume 1, headset
    // type 0), the value in this file differs from it, so a key that was ignored would be noticed.
    test::write_file(file, R"({"window_size": [1600, 900], "fullscreen": true, "vsync": false, "frame_time": true,
                               "vr": "openxr", "headset_type": 4097, "hand": "left", "volume": 0.25, "quality": "low",
                               "stats_url": "https://stats.example.org:8443/riffball", "stats_title": "AB12"})");
    Options options;
    std::string message;
    ASSERT_TRUE(read_settings(file, options, message)) << message;
    EXPECT_EQ(options.window_width, 1600);
    EXPECT_EQ(options.window_height, 900);
    EXPECT_TRUE(options.fullscreen);
    EXPECT_FALSE(options.vsync);
    EXPECT_TRUE(options.frame_time_overlay);
    EXPECT_EQ(options.vr, VrChoice::openxr);
    EXPECT_EQ(options.headset_type, 4097);
    EXPECT_TRUE(options.headset_type_given) << "the headset's default type gives way to it";
    EXPECT_EQ(options.hand, rt::Hand::left);
    EXPECT_FLOAT_EQ(options.volume, 0.25f);
    EXPECT_EQ(options.quality, rt::DrawQuality::low);
    EXPECT_EQ(options.stats_url, "https://stats.example.org:8443/riffball");
    EXPECT_EQ(options.stats_title, "AB12");
    EXPECT_EQ(message, "");

    // Keys left out keep what the options held.
    test::write_file(file, R"({"hand": "none"})");
    // Reads into the same options as before: only hand is in this file, so the width of 1600 can
    // only be left over from the first reading.
    ASSERT_TRUE(read_settings(file, options, message));
    EXPECT_EQ(options.hand, rt::Hand::none);
    EXPECT_EQ(options.window_width, 1600);

    // No file at all is no error.
    Options untouched;
    // A missing file returns true with an empty message, so a caller can treat it like a file that
    // sets nothing.
    EXPECT_TRUE(read_settings(dir.path() / "missing", untouched, message));
    EXPECT_EQ(untouched.window_width, Options{}.window_width);
    EXPECT_EQ(message, "");
}

struct BadFile {
    const char* text;
    const char* named;  // what the message must name besides the file
};

// The cases cover wrong types, numbers out of range, a list of the wrong length, unknown words, a
// misspelt key and text that is not one JSON object. In the first case the good vsync comes before
// the bad volume, so a reader that applied keys as it met them would leave vsync off and fail the
// check after the loop's message tests.
TEST(SettingsFile, ABadFileIsSetAsideWholeWithOneMessage) {
    const BadFile cases[] = {
        {R"({"vsync": false, "volume": "loud"})", "\"volume\""},
        {R"({"volume": 1.5})", "\"volume\""},
        {R"({"volume": -0.1})", "\"volume\""},
        {R"({"vsync": "off"})", "\"vsync\""},
        {R"({"quality": "ultra"})", "\"quality\""},
        {R"({"fullscreen": 1})", "\"fullscreen\""},
        {R"({"frame_time": null})", "\"frame_time\""},
        {R"({"window_size": [1280]})", "\"window_size\""},
        {R"({"window_size": [1280.5, 720]})", "\"window_size\""},
        {R"({"window_size": [10, 10]})", "\"window_size\""},
        {R"({"window_size": "1280x720"})", "\"window_size\""},
        {R"({"headset_type": -1})", "\"headset_type\""},
        {R"({"headset_type": 4097.5})", "\"headset_type\""},
        {R"({"hand": "both"})", "\"hand\""},
        {R"({"vr": "headset"})", "\"vr\""},
        {R"({"vr": true})", "\"vr\""},
        {R"({"stats_url": "stats.example.org"})", "\"stats_url\""},
        {R"({"stats_url": "ftp://stats.example.org"})", "\"stats_url\""},
        {R"({"stats_url": 8080})", "\"stats_url\""},
        {R"({"stats_title": "RIFFBALL"})", "\"stats_title\""},
        {R"({"stats_title": "RF L"})", "\"stats_title\""},
        {R"({"vsnyc": false})", "\"vsnyc\" is not a setting"},
        {R"({"vsync": false,)", "not JSON"},
        {"vsync = false", "line 1"},
        {R"([1280, 720])", "one JSON object"},
        {"", "not JSON"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.text);
        test::TempDir dir;
        const fs::path file = dir.path() / "config";
        test::write_file(file, c.text);
        Options options;
        std::string message;
        EXPECT_FALSE(read_settings(file, options, message));
        EXPECT_NE(message.find(file.string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        // The message is meant to be printed as a single line, so parser text with a line break in
        // it must not get through.
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
        // Nothing of a bad file applies, not even its good keys.
        EXPECT_TRUE(options.vsync);
        // Catches the volume cases: 1.5 or -0.1 must be refused, not stored and not clamped to the
        // nearest limit in silence.
        EXPECT_FLOAT_EQ(options.volume, 1.0f);
    }
}

// Each test gets its own config folder, which XDG_CONFIG_HOME points at for as long as the fixture
// lives. run may be called several times in one test; each call with text replaces the file the
// call before it wrote.
class SettingsAndFlags : public testing::Test {
protected:
    // Parses `args` as main does, then applies the settings file `text` (none when null).
    Options run(std::vector<std::string> args, const char* text) {
        if (text) test::write_file(dir.path() / "riffball" / "config", text);
        Options options;
        std::string error;
        // The flags are parsed first and the file is applied second, yet the flags must win, so
        // apply_settings_file is given the arguments again beside the options they produced.
        EXPECT_TRUE(parse_options(args, options, error)) << error;
        // The capture covers only the settings step, so err holds what that step printed and
        // nothing from flag parsing.
        testing::internal::CaptureStderr();
        apply_settings_file(args, options);
        err = testing::internal::GetCapturedStderr();
        return options;
    }
    // Must be declared before xdg: members are initialised in this order, and xdg takes its value
    // from dir.path(). They are destroyed in reverse, so the variable is restored before the
    // folder object goes.
    test::TempDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", dir.path().c_str()};
    std::string err;
};

// The file holds the opposite of each flag in the first run. Some flags ask for what is already
// the default, such as --vsync on and --hand right; they must still beat the file, so comparing an
// option with its default would not be enough to tell whether a flag was given.
TEST_F(SettingsAndFlags, FlagsWinOverTheFile) {
    const char* file = R"({"window_size": [1600, 900], "fullscreen": true, "vsync": false, "headset_type": 4097,
                          "hand": "left", "volume": 0.5, "quality": "low"})";
    const Options o = run({"--vsync", "on", "--windowed", "--hand", "right", "--volume", "0.75", "--quality", "high"}, file);
    EXPECT_TRUE(o.vsync);
    EXPECT_FALSE(o.fullscreen);
    EXPECT_EQ(o.hand, rt::Hand::right);
    EXPECT_FLOAT_EQ(o.volume, 0.75f);
    EXPECT_EQ(o.quality, rt::DrawQuality::high);
    EXPECT_EQ(o.window_width, 1600);  // no flag: the file's
    EXPECT_EQ(o.headset_type, 4097);
    EXPECT_EQ(err, "");

    // This run's file has no headset_type, and the one from the run before it has been
    // overwritten, so headset_type_given stays false.
    const Options desktop = run({"--vr", "desktop"}, R"({"vr": "openxr"})");
    EXPECT_EQ(desktop.vr, VrChoice::desktop);
    EXPECT_FALSE(desktop.headset_type_given);

    // The other way round: the file's 1600 by 900 and 4097 give way to 800 by 600 and 8.
    const Options flags = run({"--window-size", "800x600", "--headset-type", "8", "--fullscreen", "--frame-time"}, file);
    EXPECT_EQ(flags.window_width, 800);
    EXPECT_EQ(flags.window_height, 600);
    EXPECT_EQ(flags.headset_type, 8);
    EXPECT_TRUE(flags.fullscreen);
    EXPECT_TRUE(flags.frame_time_overlay);
}

// Both keys are valid and differ from the defaults, so the results show that the file was left
// out, not that it was refused. A headless run thus does not depend on the settings of whoever
// starts it.
TEST_F(SettingsAndFlags, HeadlessRunsTakeNothingFromTheFile) {
    const Options o = run({"--headless", "--seconds", "1"}, R"({"headset_type": 4097, "hand": "left"})");
    EXPECT_EQ(o.headset_type, rt::headset_none);
    EXPECT_EQ(o.hand, rt::Hand::right);
    EXPECT_EQ(err, "");
}

TEST_F(SettingsAndFlags, ABadFileIsReportedOnceAndTheDefaultsAreUsed) {
    // The file's fullscreen is valid but goes down with the bad hand, while the volume from the
    // flag stays at 0.5.
    const Options o = run({"--volume", "0.5"}, R"({"fullscreen": true, "hand": "middle"})");
    EXPECT_FALSE(o.fullscreen);  // the default, not the bad file's
    EXPECT_FLOAT_EQ(o.volume, 0.5f);
    const std::string file = (dir.path() / "riffball" / "config").string();
    // Compares the whole of stderr instead of searching in it, so printing the message twice would
    // fail too.
    EXPECT_EQ(err, "riffball: " + file + ": \"hand\" must be \"left\", \"right\" or \"none\", not \"middle\"; using the "
                   "default settings\n");
}

// args is a whole command line that starts with the flag under test; named is text the error must
// contain.
struct BadFlag {
    std::vector<std::string> args;
    const char* named;
};

TEST_F(SettingsAndFlags, TheStatisticsServiceFlagsWinOverTheFile) {
    const char* file = R"({"stats_url": "https://stats.example.org", "stats_title": "AB12"})";
    const Options from_file = run({}, file);
    EXPECT_EQ(from_file.stats_url, "https://stats.example.org");
    EXPECT_EQ(from_file.stats_title, "AB12");
    const Options flagged = run({"--stats-url", "http://127.0.0.1:9000", "--stats-title", "CD34", "--offline",
                                 "--device-id", "tester"}, file);
    EXPECT_EQ(flagged.stats_url, "http://127.0.0.1:9000");
    EXPECT_EQ(flagged.stats_title, "CD34");
    EXPECT_TRUE(flagged.offline);
    EXPECT_EQ(flagged.device_id, "tester");
    // An empty object is written on purpose: the folder still holds the file of the earlier runs,
    // and its address and title would otherwise apply again.
    const Options defaults = run({}, "{}");
    EXPECT_EQ(defaults.stats_url, "") << "the game's own service";
    EXPECT_EQ(defaults.stats_title, rt::default_stats_title);
    EXPECT_FALSE(defaults.offline);
}

TEST(StatisticsFlags, BadValuesAreRefused) {
    // A flag with nothing after it must be refused as well as one with a bad value. The device
    // names tried are an empty one, one of 101 characters and one with a tab in it.
    const BadFlag cases[] = {
        {{"--stats-url", "stats.example.org"}, "--stats-url"}, {{"--stats-url"}, "--stats-url"},
        {{"--stats-title", "RFB"}, "--stats-title"},           {{"--stats-title"}, "--stats-title"},
        {{"--device-id", ""}, "--device-id"},                  {{"--device-id", std::string(101, 'x')}, "--device-id"},
        {{"--device-id", "a\tb"}, "--device-id"},
    };
    for (const BadFlag& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Options options;
        std::string error;
        EXPECT_FALSE(parse_options(c.args, options, error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

TEST(WindowFlags, BadValuesAreRefused) {
    // "1280" lacks a height, while "10x10" has the right form but is too small. "-1" must be read
    // as the value of --volume and refused for its range, and the error still has to name the
    // flag.
    const BadFlag cases[] = {
        {{"--window-size", "1280"}, "--window-size"}, {{"--window-size", "10x10"}, "--window-size"},
        {{"--window-size"}, "--window-size"},         {{"--vsync", "yes"}, "--vsync"},
        {{"--vsync"}, "--vsync"},                     {{"--volume", "2"}, "--volume"},
        {{"--volume", "-1"}, "--volume"},             {{"--volume", "loud"}, "--volume"},
        {{"--quality", "medium"}, "--quality"},       {{"--quality"}, "--quality"},
    };
    for (const BadFlag& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Options options;
        std::string error;
        EXPECT_FALSE(parse_options(c.args, options, error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

}  // namespace
