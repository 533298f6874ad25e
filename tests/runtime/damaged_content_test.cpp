// Damaged content of every kind the loader reads (scenes, templates, materials, animations,
// video files and audio descriptions, the build table): numbers that do not fit, values of the wrong
// type, nesting deep enough to overflow the stack, and paths the file system refuses. Each one
// must end in one clear error that names the file, never an exception or a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/scene/json_file.h"
#include "tests/runtime/probe.h"
#include "tests/support/test_engine.h"

using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// Gives `depth` brackets around `inner`: nested(2) is "[[1]]".
std::string nested(int depth, const std::string& inner = "1") {
    return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

// Where a damaged file goes; `text` is what it holds.
enum class Place { scene, prefab, material, animation, video, audio_description };

// Every fragment in message_has must occur in the logged line. An empty list means that the file
// may load or fail, as long as the running scene survives.
struct DamagedFile {
    const char* what;
    Place place;
    std::string text;
    std::vector<std::string> message_has;
};

// Scene 1 uses one asset of each kind, all named "bad"; the case replaces one with damage.
const char* const scene_using_every_kind = R"({"objects": [
    {"id": "copy", "template": "bad"},
    {"id": "m", "components": [{"type": "MeshRenderer", "materials": ["bad"]},
                               {"type": "VideoPlayer", "clip": "bad"},
                               {"type": "AudioSource", "clip": "bad"},
                               {"type": "Animator", "animations": "bad"}]}
]})";

std::vector<DamagedFile> damaged_files() {
    // Made once and pasted into several cases. At 200000 levels, a reader that recurses per level
    // would run out of stack.
    const std::string deep = nested(200000);
    // Size limits act at two stages. 1e309 does not fit a double, so parsing fails and the message
    // can name just the file; 1e300 parses but does not fit a float, so the message also names the
    // object and field. The rotation parts of 3e38 do fit a float, but their squares do not. In
    // the "just past the bound" case the scene's own 5 levels and 61 more make 66, over the limit
    // of 64.
    return {
        // Numbers that do not fit.
        {"a number past a double in a scene", Place::scene,
         R"({"objects": [{"id": "p", "behaviours": [{"type": "Plain", "amount": 1e309}]}]})", {"bad.json", "1e309"}},
        {"a number past a float in a field", Place::scene,
         R"({"objects": [{"id": "p", "behaviours": [{"type": "Plain", "amount": 1e300}]}]})",
         {"bad.json", "'p'", "Plain.amount", "too large"}},
        {"a number past a float in a position", Place::scene,
         R"({"objects": [{"id": "p", "transform": {"position": [0, -1e39, 0]}}]})", {"'p'", "transform.position", "too large"}},
        {"a number past a float as a scale", Place::scene, R"({"objects": [{"id": "p", "transform": {"scale": 1e40}}]})",
         {"'p'", "transform.scale", "too large"}},
        {"an integer past 64 bits", Place::scene,
         R"({"objects": [{"id": "p", "behaviours": [{"type": "Plain", "number": 184467440737095516150}]}]})",
         {"'p'", "Plain.number"}},
        {"a rotation of huge parts", Place::scene,
         R"({"objects": [{"id": "p", "transform": {"rotation": [3e38, 3e38, 3e38, 3e38]}}]})", {}},
        {"a number past a double in a template", Place::prefab, R"({"objects": [{"id": "r", "tag": 1e999}]})",
         {"bad.json", "1e999"}},
        {"a number past a double in a material", Place::material, R"({"color": [1, 1, 1e400, 1]})", {"bad.json"}},
        {"a number past a float in a material", Place::material, R"({"emission": [1, 1, 1e300, 1]})",
         {"bad.json", "emission", "too large"}},
        {"a duration past a float in an animation", Place::animation,
         R"({"states": [{"name": "s", "duration": 1e300, "keys": [{"time": 0}]}]})", {"bad.json", "duration"}},
        {"a key time past a double in an animation", Place::animation,
         R"({"states": [{"name": "s", "duration": 1, "keys": [{"time": -1e309}]}]})", {"bad.json"}},
        {"a video file that is not one", Place::video, "{\"length\": 6}", {"bad.mp4"}},
        {"a silent clip length of ages", Place::audio_description, R"({"length": 1e300})", {"bad.json", "length"}},
        // Values of the wrong type where the loader looks inside them.
        {"a template object id of the wrong type, overridden", Place::prefab,
         R"({"objects": [{"id": "r"}, {"id": 7}]})", {"bad.json"}},
        {"a part type of the wrong type, overridden", Place::prefab,
         R"({"objects": [{"id": "r", "behaviours": [{"type": ["Plain"], "id": 3}]}]})", {"bad.json"}},
        {"a template root name of the wrong type", Place::prefab, R"({"objects": [{"id": "r", "name": {"x": 1}}]})",
         {"bad.json", "'copy'", "\"name\""}},
        {"a material that is a list", Place::material, R"([1, 2, 3])", {"bad.json", "object"}},
        {"an animation state list of numbers", Place::animation, R"({"states": [1, 2]})", {"bad.json", "state"}},
        {"a key of the wrong type", Place::animation,
         R"({"states": [{"name": "s", "duration": 1, "keys": [{"time": 0, "position": {"x": 1}}]}]})",
         {"bad.json", "position"}},
        // Nesting deep enough to overflow the stack when copied or printed.
        {"deep nesting in a scene field", Place::scene,
         R"({"objects": [{"id": "p", "behaviours": [{"type": "Plain", "number": )" + deep + "}]}]}",
         {"bad.json", "nest deeper than 64"}},
        {"deep nesting in a template (copied per instance)", Place::prefab,
         R"({"objects": [{"id": "r", "behaviours": [{"type": "Plain", "numbers": )" + deep + "}]}]}",
         {"bad.json", "nest deeper than 64"}},
        {"deep nesting of objects in a material", Place::material, "{\"color\": " + std::string(100000, '{'),
         {"bad.json", "nest deeper"}},
        {"deep nesting in an animation", Place::animation, "{\"states\": " + deep + "}", {"bad.json", "nest deeper"}},
        {"deep nesting in a silent clip", Place::audio_description, "{\"length\": " + deep + "}",
         {"bad.json", "nest deeper"}},
        {"nesting just past the bound", Place::scene,
         R"({"objects": [{"id": "p", "behaviours": [{"type": "Plain", "numbers": )" + nested(61) + "}]}]}",
         {"bad.json", "nest deeper"}},
        // A long bad value is shown as a short excerpt.
        {"a huge value of the wrong type", Place::scene,
         R"({"objects": [{"id": "p", "behaviours": [{"type": "Plain", "number": ")" + std::string(200000, '7') + "\"}]}]}",
         {"'p'", "Plain.number"}},
        {"a huge type name", Place::scene,
         R"({"objects": [{"id": "p", "behaviours": [{"type": ")" + std::string(100000, 'T') + "\"}]}]}",
         {"'p'", "unknown type 'TTT", "...'"}},
        {"a huge field name", Place::scene,
         R"({"objects": [{"id": "p", "behaviours": [{"type": "Plain", ")" + std::string(100000, 'f') + "\": 1}]}]}",
         {"'p'", "Plain.fff", "unknown field"}},
        {"a huge object id", Place::scene, R"({"objects": [{"id": ")" + std::string(100000, 'i') + R"(", "tag": 5}]})",
         {"object 'iii", "\"tag\""}},
        {"a huge material key", Place::material, R"({")" + std::string(100000, 'k') + R"(": 1})", {"bad.json", "kkk..."}},
        {"a huge number", Place::scene,
         R"({"objects": [{"id": "p", "behaviours": [{"type": "Plain", "number": )" + std::string(200000, '7') + "}]}]}",
         {"bad.json", "number overflow", "777..."}},
    };
}

// Maps each kind to the folder and extension the loader reads it from, always with the name "bad"
// that scene 1 uses.
fs::path file_of(const test::TestContent& content, Place place) {
    switch (place) {
        case Place::scene: return content.dir() / "scenes" / "bad.json";
        case Place::prefab: return content.dir() / "prefabs" / "bad.json";
        case Place::material: return content.dir() / "materials" / "bad.json";
        case Place::animation: return content.dir() / "anim" / "bad.json";
        case Place::video: return content.dir() / "video" / "bad.mp4";
        case Place::audio_description: return content.dir() / "audio" / "bad.json";
    }
    // The switch has no default, so a compiler can point out a new Place that lacks a case; this
    // return covers values outside the enum.
    return {};
}

// Loads scene 1 of a content folder whose asset "bad" of each kind is sound, after `damage`;
// returns the one error line the failed load logged.
std::string load_error(const std::function<void(test::TestContent&)>& damage, bool& crashed_the_scene) {
    test::EngineHarness h;
    // The keeper marks the scene that is running when the bad one is loaded. Finding it afterwards
    // shows that the failed load left that scene alone.
    h.content().scene_text(0, "good", R"({"objects": [{"id": "keeper", "tag": "keeper"}]})");
    h.content().scene_text(1, "bad", scene_using_every_kind);
    h.content().prefab("bad", json::parse(R"({"objects": [{"id": "r"}]})"));
    h.content().material("bad", json::parse(R"({"color": [1, 1, 1, 1]})"));
    h.content().video("bad", 2);
    h.content().audio_clip("bad", 1);
    test::write_file(h.content().dir() / "anim" / "bad.json",
                     R"({"states": [{"name": "s", "duration": 1, "keys": [{"time": 0, "position": [0, 0, 0]}]}]})");
    // Runs after the sound assets are written, so it replaces one of them, and before the engine
    // starts, so nothing has been read yet.
    damage(h.content());
    // Scene 0 uses none of the damaged assets, so start-up should succeed. If it does not, the
    // reason is returned as the line and appears in the caller's failed checks.
    if (!h.start(0)) return "start failed: " + h.engine().error();
    rt::set_log_to_stderr(false);
    // Capturing begins after start-up, so the count below holds what the load logged and nothing
    // from starting the engine.
    rt::LogCapture log;
    rt::LoadHandle op = rt::scenes().load(1);
    // The load is not finished when load() returns; the frames give it time to complete or fail.
    h.frames(2);
    rt::set_log_to_stderr(true);
    // Losing the keeper counts against the loader only when the load failed. After a successful
    // load the old scene is meant to be gone.
    crashed_the_scene = rt::find_with_tag("keeper") == nullptr && op->failed();
    // An empty line tells the caller that the content was accepted.
    if (!op->failed()) return "";
    // One damaged file must not set off a chain of errors. The mismatch is returned as text, so
    // the caller's fragment checks fail with the count in view.
    if (log.count(rt::LogLevel::error) != 1) return "expected one error, got " + std::to_string(log.count(rt::LogLevel::error));
    return log.lines().back().text;
}

TEST(DamagedContent, EveryKindOfFileGivesOneShortErrorNamingIt) {
    for (const DamagedFile& c : damaged_files()) {
        SCOPED_TRACE(c.what);
        bool lost_scene = false;
        const std::string line = load_error(
            [&](test::TestContent& content) {
                // A damaged scene takes the place of scene 1 itself, so the assets are not
                // involved. Any other kind is overwritten on disk and reached through the scene
                // that uses every kind.
                if (c.place == Place::scene) {
                    content.scene_text(1, "bad", c.text);
                    return;
                }
                test::write_file(file_of(content, c.place), c.text);
            },
            lost_scene);
        EXPECT_FALSE(lost_scene);
        if (c.message_has.empty()) continue;  // loading is fine too, as long as nothing breaks
        ASSERT_FALSE(line.empty()) << "the damaged file was accepted";
        for (const std::string& fragment : c.message_has) EXPECT_NE(line.find(fragment), std::string::npos) << line;
        // Some inputs hold 100000 characters or more in a single value, name or key, so a message
        // that quoted them whole would be far over this limit.
        EXPECT_LT(line.size(), 600u) << "messages show an excerpt, not the whole value";
        // Set SHOW_MESSAGES in the environment to read the messages as a user would see them.
        if (getenv("SHOW_MESSAGES")) std::printf("%s\n", line.c_str());
    }
}

TEST(DamagedContent, TemplatesThatMultiplyIntoMillionsOfObjectsAreRefused) {
    test::EngineHarness h;
    h.content().scene_text(0, "good", R"({"objects": [{"id": "keeper", "tag": "keeper"}]})");
    // Each level holds 20 copies of the next: 20^6 objects in all.
    const auto named = [](char letter, int n) {
        // named('t', 3) gives "t3".
        std::string name(1, letter);
        name += std::to_string(n);
        return name;
    };
    // Writes t0 to t5, each with a root and 20 children that use the next template; t6 below ends
    // the chain with a single object. Seven small files thus ask for 20^6 = 64,000,000 leaves, so
    // looking at file sizes would not reveal the problem.
    for (int level = 0; level < 6; ++level) {
        // json::array keeps the outer braces a list. The inner pair becomes an object, so the list
        // starts out as [{"id": "root"}].
        json objects = json::array({{{"id", "root"}}});
        for (int i = 0; i < 20; ++i) objects.push_back({{"id", named('c', i)}, {"template", named('t', level + 1)}});
        h.content().prefab(named('t', level), {{"objects", objects}});
    }
    h.content().prefab("t6", json::parse(R"({"objects": [{"id": "leaf"}]})"));
    h.content().scene_text(1, "bad", R"({"objects": [{"id": "copy", "template": "t0"}]})");
    ASSERT_TRUE(h.start(0));
    rt::set_log_to_stderr(false);
    rt::LogCapture log;
    rt::LoadHandle op = rt::scenes().load(1);
    h.frames(2);
    rt::set_log_to_stderr(true);
    EXPECT_TRUE(op->failed());
    // The limit is on the objects made by expanding templates, so the load has to fail with this
    // message rather than run on until memory is gone.
    EXPECT_TRUE(log.contains(rt::LogLevel::error, "more than 100000 objects")) << (log.lines().empty() ? "" : log.lines()[0].text);
    // As with other damaged content, the scene that was running must still be there.
    EXPECT_NE(rt::find_with_tag("keeper"), nullptr);
}

TEST(DamagedContent, DeepNestingIsRefusedBeforeItIsParsed) {
    std::string error;
    // One level below the limit still parses. The size of 1 is that of the outermost array, which
    // holds the next one.
    EXPECT_EQ(rt::parse_json_text(nested(rt::max_json_depth - 1), "ok", error)->size(), 1u) << error;
    // 65 levels are one too many. The column in the message, 65, is the first bracket past the
    // limit, not the end of the text.
    EXPECT_EQ(rt::parse_json_text(nested(rt::max_json_depth + 1), "deep", error), nullptr);
    EXPECT_NE(error.find("deep: invalid JSON at line 1, column 65: arrays and objects nest deeper than 64"),
              std::string::npos)
        << error;
    // Brackets inside strings are text, not nesting.
    std::string brackets(100003, '[');
    // Of the 100003 characters the first becomes the opening quote and the last three become \"",
    // which leaves 99999 brackets inside one valid JSON string. A depth check that ignored strings
    // would refuse it, and one that ignored the escape would misjudge where the string ends.
    brackets.front() = '"';
    brackets.replace(brackets.size() - 3, 3, "\\\"\"");  // ends in an escaped quote, then the closing one
    EXPECT_NE(rt::parse_json_text(brackets, "text", error), nullptr) << error;
    // Five million levels have to be refused without recursing into them; a parser that did so
    // would overflow the stack before it could report anything.
    EXPECT_EQ(rt::parse_json_text(nested(5000000), "very deep", error), nullptr);
    // A number that overflows must come back as null with an error text, not as an exception from
    // the JSON library.
    EXPECT_EQ(rt::parse_json_text("[1e309]", "big", error), nullptr);
    EXPECT_NE(error.find("big: invalid JSON: number overflow"), std::string::npos) << error;
}

// Paths the file system refuses in place of an asset read as a missing asset.
struct BadPath {
    // The first two cases need nothing on disk, because the name alone is refused; the others put
    // something unusable where bad.json should be.
    const char* what;
    std::function<void(const fs::path& prefabs)> make;  // makes prefabs/bad.json unusable
    std::string name;                                    // the template name the scene uses
    std::vector<std::string> message_has;
};

TEST(DamagedContent, FileSystemErrorsReadAsAMissingFile) {
    // Common Linux file systems allow 255 bytes for one name and 4096 for a path, so 300 and 5000
    // characters hit two different limits. The looping link points at itself, and the last link
    // points at gone.json, which is not created.
    const std::vector<BadPath> cases = {
        {"a name too long for the file system", [](const fs::path&) {}, std::string(300, 'n'),
         {"no template named 'nnn", "File name too long"}},
        {"a name far too long for a path", [](const fs::path&) {}, std::string(5000, 'x') + "/y",
         {"no template named", "..."}},
        {"a symbolic-link loop", [](const fs::path& p) { fs::create_symlink(p / "bad.json", p / "bad.json"); }, "bad",
         {"no template named 'bad'", "symbolic links"}},
        {"a folder where the file should be", [](const fs::path& p) { fs::create_directories(p / "bad.json"); }, "bad",
         {"no template named 'bad'", "folder"}},
        {"a link to nowhere", [](const fs::path& p) { fs::create_symlink(p / "gone.json", p / "bad.json"); }, "bad",
         {"no template named 'bad'"}},
    };
    for (const BadPath& c : cases) {
        SCOPED_TRACE(c.what);
        bool lost_scene = false;
        const std::string line = load_error(
            [&](test::TestContent& content) {
                // The sound template written by load_error has to go first: create_symlink throws
                // if the path already exists, and create_directories does not turn a file into a
                // folder.
                fs::remove(content.dir() / "prefabs" / "bad.json");
                c.make(content.dir() / "prefabs");
                // Built as JSON and dumped, not pasted together, so the template name is quoted
                // properly whatever it holds.
                content.scene_text(1, "bad", json({{"objects", {{{"id", "copy"}, {"template", c.name}}}}}).dump());
            },
            lost_scene);
        EXPECT_FALSE(lost_scene);
        for (const std::string& fragment : c.message_has) EXPECT_NE(line.find(fragment), std::string::npos) << line;
        // The 5000 character name must be cut short in the message as well.
        EXPECT_LT(line.size(), 600u);
    }
}

TEST(DamagedContent, AFolderOrALoopInPlaceOfAnyJsonFileIsReportedByName) {
    // Calls read_json_file directly, without an engine, so the wording is checked for the reader
    // that scenes and assets depend on, with no asset kind in between.
    test::TempDir dir;
    fs::create_directories(dir.path() / "folder.json");
    fs::create_symlink(dir.path() / "loop.json", dir.path() / "loop.json");
    std::string error;
    EXPECT_EQ(rt::read_json_file(dir.path() / "folder.json", error), nullptr);
    EXPECT_NE(error.find("folder.json: is a folder, not a file"), std::string::npos) << error;
    EXPECT_EQ(rt::read_json_file(dir.path() / "loop.json", error), nullptr);
    EXPECT_NE(error.find("loop.json: cannot be read"), std::string::npos) << error;
    // A single name of 4000 characters is refused by the file system when it is looked up, which
    // must end in an error text and not in an exception.
    EXPECT_EQ(rt::read_json_file(dir.path() / std::string(4000, 'z'), error), nullptr);
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    // Skipped where the device does not exist or cannot be read.
    if (access("/dev/zero", R_OK) == 0) {
        EXPECT_EQ(rt::read_json_file("/dev/zero", error), nullptr);  // never ends: not read at all
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
}

TEST(DamagedContent, ADamagedBuildTableStopsStartUpWithItsName) {
    // The table maps a scene index, written as a string key, to a file name. The cases damage the
    // nesting, the value, the key and the type in turn; the last is well formed but names a
    // folder.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"deep", "{\"scenes\": " + nested(100000) + "}"},
        {"huge number", R"({"scenes": {"0": 1e309}})"},
        {"index past an int", R"({"scenes": {"99999999999999999999": "loading.json"}})"},
        {"file name of the wrong type", R"({"scenes": {"0": ["loading.json"]}})"},
        {"a folder for a scene", R"({"scenes": {"0": "folder.json"}})"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        // The harness supplies just the content folder here. Its own engine is not started; the
        // one under test is made below from an explicit config.
        test::EngineHarness h;
        h.content().scene_text(0, "loading", R"({"objects": []})");
        h.content().write_build_table();
        fs::create_directories(h.content().dir() / "scenes" / "folder.json");
        // Has to follow write_build_table, which would otherwise put a sound table back over the
        // damaged one.
        test::write_file(h.content().dir() / "scenes" / "build.json", text);
        rt::EngineConfig config;
        config.content_dir = h.content().dir();
        // Keeps whatever the engine stores in memory, so the test neither reads nor leaves saved
        // data on the machine.
        config.store = rt::make_memory_store();
        rt::Engine engine(std::move(config));
        // Unlike a damaged asset, a damaged table stops the engine from starting, so the error is
        // read from the engine and not from a load's log line.
        EXPECT_FALSE(engine.start(0));
        // Even when the culprit is a scene entry, as with folder.json, the message must lead back
        // to build.json, where the entry stands.
        EXPECT_NE(engine.error().find("build.json"), std::string::npos) << engine.error();
        EXPECT_LT(engine.error().size(), 600u);
    }
}

}  // namespace
