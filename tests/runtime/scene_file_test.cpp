// Scene files: every field type reads as written, and bad content gives one clear error that
// names the file, the object and the field, leaving the game in the scene it had.
#include <gtest/gtest.h>

#include "runtime/scene/type_registry.h"
#include "tests/runtime/probe.h"
#include "tests/support/test_engine.h"

using nlohmann::json;
using test::Plain;

namespace {

// Object "p" refers to "q", which comes later in the file, so references can be resolved only once
// all objects exist. The same id serves two kinds of reference: in "others" it means the object,
// in "caption" the TextLabel on that object.
TEST(SceneFile, EveryFieldTypeReadsAndWritesBack) {
    test::EngineHarness h;
    h.content().scene_text(0, "fields", R"({"objects": [
        {"id": "p", "behaviours": [{"type": "Plain", "number": -7, "amount": 2.5, "flag": true, "text": "hi \"x\"",
                                    "where": [1, 2, 3], "tint": [0.5, 0.5, 0.5], "numbers": [1, 2, 3],
                                    "others": ["q", null], "caption": "q"}]},
        {"id": "q", "components": [{"type": "TextLabel", "text": "label"}]}
    ]})");
    ASSERT_TRUE(h.start(0));
    Plain* p = rt::find_first<Plain>();
    // The checks below follow this pointer, so the test has to stop here if the behaviour was not
    // created.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->number, -7);
    EXPECT_FLOAT_EQ(p->amount, 2.5f);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->text, "hi \"x\"");
    EXPECT_EQ(p->where, (rt::Vec3{1, 2, 3}));
    // The file gives three numbers; alpha is filled in as 1.
    EXPECT_EQ(p->tint, (rt::Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(p->numbers, (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(p->others.size(), 2u);
    EXPECT_EQ(p->others[0].get(), test::object_named("q"));
    // The null stays in the list as an empty reference, which is why the size is 2.
    EXPECT_FALSE(p->others[1]);
    EXPECT_EQ(p->caption->text, "label");

    // Fields read back by name, as an inspector would.
    const rt::TypeInfo* type = p->type();
    ASSERT_NE(type, nullptr);
    // The name must be a registered field, since the lookup result is used without a check.
    auto written = [&](const char* field) { return type->field(field)->write(*p); };
    EXPECT_EQ(written("number"), "-7");
    EXPECT_EQ(written("text"), R"("hi \"x\"")");
    EXPECT_EQ(written("numbers"), "[1,2,3]");
    // References are written back as object ids, and an empty one as null.
    EXPECT_EQ(written("others"), R"(["q",null])");
    // Compared as parsed JSON, so that the way a float is printed does not matter: 1 and 1.0 are
    // equal numbers there.
    EXPECT_EQ(json::parse(written("where")), json::parse("[1,2,3]"));
}

struct BadCase {
    const char* what;
    std::string scene;                     // the objects array of the bad scene
    std::vector<std::string> message_has;  // fragments the one error line must contain
};

// Each scene text is placed after "objects": in the bad scene file, so it can also be something
// other than a list, as in the last case. The template cases depend on the prefabs "box", "loop"
// and "broken" that the test below writes.
std::vector<BadCase> bad_cases() {
    // Two ways of counting meet in these messages. List elements count from zero, so in [1, "x"]
    // the fault is element 1, while objects count from one, so a lone object without an id is
    // object #1. The number 5000000000 is a valid JSON integer but lies above 2147483647, the
    // largest 32-bit signed value. For the misspelt "numbr" the message must also mention the real
    // field "number".
    return {
        {"invalid JSON", "[{\"id\": \"a\",, }]", {"bad.json", "invalid JSON at line 1"}},
        {"unknown type", R"([{"id": "lamp", "behaviours": [{"type": "Nope"}]}])", {"bad.json", "'lamp'", "unknown type 'Nope'"}},
        {"unknown field", R"([{"id": "p", "behaviours": [{"type": "Plain", "numbr": 1}]}])",
         {"bad.json", "'p'", "Plain.numbr", "unknown field", "number"}},
        {"wrong value type", R"([{"id": "p", "behaviours": [{"type": "Plain", "number": "seven"}]}])",
         {"'p'", "Plain.number", "expected an integer, got a string"}},
        {"integer too big", R"([{"id": "p", "behaviours": [{"type": "Plain", "number": 5000000000}]}])",
         {"Plain.number", "32 bits"}},
        {"bad list element", R"([{"id": "p", "behaviours": [{"type": "Plain", "numbers": [1, "x"]}]}])",
         {"Plain.numbers", "element 1"}},
        {"bad colour", R"([{"id": "p", "behaviours": [{"type": "Plain", "tint": [1, 1]}]}])", {"Plain.tint", "[r, g, b"}},
        {"missing reference", R"([{"id": "p", "behaviours": [{"type": "Probe", "target": "ghost"}]}])",
         {"bad.json", "'p'", "Probe.target", "no object or part with id 'ghost'"}},
        {"reference of the wrong kind", R"([{"id": "p", "behaviours": [{"type": "Plain", "caption": "p"}]}])",
         {"Plain.caption", "object 'p' has no TextLabel"}},
        {"missing parent", R"([{"id": "child", "parent": "nowhere"}])", {"'child'", "parent 'nowhere'"}},
        {"parent loop", R"([{"id": "a", "parent": "b"}, {"id": "b", "parent": "a"}])", {"loop"}},
        {"duplicate id", R"([{"id": "twin"}, {"id": "twin"}])", {"'twin'", "another object"}},
        {"missing id", R"([{"name": "anonymous"}])", {"object #1", "\"id\""}},
        {"unknown object key", R"([{"id": "a", "positon": [0, 0, 0]}])", {"'a'", "unknown key 'positon'"}},
        {"bad transform", R"([{"id": "a", "transform": {"position": [1, 2]}}])", {"'a'", "transform.position", "[x, y, z]"}},
        {"behaviour listed as a component", R"([{"id": "a", "components": [{"type": "Plain"}]}])",
         {"'a'", "Plain is a behaviour"}},
        {"bad enabled flag", R"([{"id": "a", "behaviours": [{"type": "Plain", "enabled": 1}]}])", {"Plain.enabled"}},
        {"missing template", R"([{"id": "copy", "template": "nothing"}])", {"'copy'", "no template named 'nothing'"}},
        {"override of a missing object", R"([{"id": "copy", "template": "box", "overrides": {"lid": {"active": false}}}])",
         {"'copy'", "no object 'lid'"}},
        {"template that contains itself", R"([{"id": "copy", "template": "loop"}])", {"nest deeper"}},
        {"bad field inside a template", R"([{"id": "copy", "template": "broken"}])",
         {"broken.json", "'copy'", "Plain.number", "expected an integer"}},
        {"objects not a list", R"("nothing")", {"bad.json", "\"objects\""}},
    };
}

TEST(SceneFile, BadContentGivesOneClearErrorAndKeepsTheCurrentScene) {
    for (const BadCase& c : bad_cases()) {
        SCOPED_TRACE(c.what);
        // A new engine for each case, so every load starts from the good scene alone.
        test::EngineHarness h;
        h.content().scene_text(0, "good", R"({"objects": [{"id": "keeper", "tag": "keeper"}]})");
        h.content().scene_text(1, "bad", "{\"objects\": " + c.scene + "}");
        h.content().prefab("box", json::parse(R"({"objects": [{"id": "box"}]})"));
        // The second object uses the template it is part of, so expanding it would never end by
        // itself; the loader has to stop at a nesting limit.
        h.content().prefab("loop", json::parse(R"({"objects": [{"id": "root"}, {"id": "again", "template": "loop"}]})"));
        // 1.5 is a number but not an integer, so the value fails in the template file. The error
        // must name that file as well as the object "copy" that uses it.
        h.content().prefab("broken", json::parse(R"({"objects": [{"id": "root", "behaviours": [{"type": "Plain", "number": 1.5}]}]})"));
        ASSERT_TRUE(h.start(0));
        rt::set_log_to_stderr(false);
        // Created after the good scene has started, so only lines from the bad load are counted.
        rt::LogCapture log;
        rt::LoadHandle op = rt::scenes().load(1);
        // The load does its work as frames run, so its result is read only after these.
        h.frames(2);
        rt::set_log_to_stderr(true);
        EXPECT_TRUE(op->failed());
        // Exactly one error, so one fault must not set off a chain of further messages. Stopping
        // here also means there is a line for back() to return.
        ASSERT_EQ(log.count(rt::LogLevel::error), 1);
        const std::string& line = log.lines().back().text;
        for (const std::string& fragment : c.message_has) EXPECT_NE(line.find(fragment), std::string::npos) << line;
        // Set SHOW_MESSAGES in the environment to print each message and read how it is worded.
        if (getenv("SHOW_MESSAGES")) std::printf("%s\n", line.c_str());
        EXPECT_NE(rt::find_with_tag("keeper"), nullptr);  // still in the good scene
        // The one object is "keeper"; anything left over from the failed scene would raise the
        // count.
        EXPECT_EQ(rt::world().object_count(), 1u);         // nothing half-built left behind
    }
}

TEST(SceneFile, AFirstSceneThatFailsStopsStartUpWithTheMessage) {
    test::EngineHarness h;
    h.content().scene_text(0, "broken", "{ not json");
    // With no earlier scene to stay in, the failure comes back as false from start, and the text
    // is kept in the engine's error.
    EXPECT_FALSE(h.start(0));
    EXPECT_NE(h.engine().error().find("broken.json"), std::string::npos);
    EXPECT_NE(h.engine().error().find("invalid JSON"), std::string::npos);
}

// start has already succeeded with the loading scene, so it cannot report this failure. It appears
// as a quit request with exit status 1, and the engine's error names the scene file.
TEST(SceneFile, TheSceneAfterTheFirstFailingAtLaunchQuitsWithStatusOne) {
    test::EngineHarness h;
    h.content().scene_text(0, "loading", R"({"objects": [{"id": "a"}]})");
    h.content().scene_text(1, "home", R"({"objects": [{"id": "a", "behaviours": [{"type": "Nope"}]}]})");
    ASSERT_TRUE(h.start(0));
    rt::set_log_to_stderr(false);
    // The returned handle is not kept, because the checks read the outcome from the engine.
    rt::scenes().load(1, rt::LoadMode::background_replace);
    h.frames(1);
    rt::set_log_to_stderr(true);
    EXPECT_TRUE(h.engine().quit_requested());
    EXPECT_EQ(h.engine().exit_status(), 1);
    EXPECT_NE(h.engine().error().find("home.json"), std::string::npos);
}

TEST(SceneFile, ABadBuildTableIsReported) {
    test::EngineHarness h;
    h.content().scene_text(0, "loading", R"({"objects": []})");
    h.content().write_build_table();
    // Overwrites the table written just above, so the order matters: the other way round, the
    // generated table would replace this one. The entry for scene 0 is a path with steps up out of
    // the directory, which is refused as a scene name.
    test::write_file(h.content().dir() / "scenes" / "build.json", R"({"scenes": {"0": "../../etc/passwd.json"}})");
    rt::EngineConfig config;
    config.content_dir = h.content().dir();
    config.store = rt::make_memory_store();
    // The config is moved into the engine and must not be used after this line.
    rt::Engine engine(std::move(config));
    EXPECT_FALSE(engine.start(0));
    EXPECT_NE(engine.error().find("not a valid scene name"), std::string::npos) << engine.error();
}

}  // namespace
