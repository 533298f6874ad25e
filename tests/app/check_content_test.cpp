// check_content sees what play sees: every template built (also those only code spawns or a
// field names), every field naming the next scene and every scene the parts' code loads
// checked against the build table, clips decoded. Anything play would fail on exits non-zero.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/app/run_game.h"
#include "tests/support/test_engine.h"

// Runs the check_content binary as a separate process on small content folders, one sound and the
// rest with a defect, and compares its exit status and stderr text with what each case expects.
// For each case the test writes the shared base files, lets the case's own function add to them or
// take from them, and writes the build table last, just before the check. The checker's stderr
// goes to a file in the case's temporary folder and is read back once the process has ended.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// exit_code stays -1 when the process could not be started. A normal end gives its exit status and
// a signal gives the negated signal number, so SIGSEGV (11) reads as -11 and cannot pass for a
// plain 0 or 1.
struct Checked {
    int exit_code = -1;
    std::string err;
};

Checked check_content(const fs::path& content, const fs::path& scratch) {
    const fs::path err_file = scratch / "check.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions take effect in the child before the program starts. Sending stderr to a file
    // rather than a pipe lets the parent wait first and read afterwards, with no pipe that could
    // fill up and block the child.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv needs writable char pointers, so both strings are local copies that live until the
    // spawn call has returned.
    std::string bin = RIFFBALL_CHECK_CONTENT_BIN, dir = content.string();
    char* argv[] = {bin.data(), dir.data(), nullptr};
    pid_t pid = 0;
    Checked c;
    // posix_spawn returns an error number instead of setting errno; pid is worth waiting for only
    // when it returns 0.
    if (posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        c.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    c.err = app_test::read_text(err_file);
    return c;
}

const char* const loading = R"({"objects": [{"id": "loader"}]})";

struct Case {
    const char* what;
    std::function<void(test::TestContent&)> make;
    const char* says;  // empty: the content is fine
};

TEST(CheckContent, RefusesWhatPlayWouldStumbleOn) {
    // Returns a function that holds its own copy of the objects text, because it is called later,
    // from the loop. With scenes 0, 1 and 2 in place, a win to 2 is good, 99 and -1 name no scene,
    // and 0 exists but is refused as the loading scene.
    const auto scene = [](const std::string& objects) {
        return [objects](test::TestContent& c) {
            c.scene_text(1, "level", "{\"objects\": " + objects + "}");
            c.scene_text(2, "next", R"({"objects": []})");
        };
    };
    const Case cases[] = {
        {"good content", scene(R"([{"id": "w", "behaviours": [{"type": "Win_Sequence", "level_to_load_int": 2}]}])"), ""},
        {"a win leading to a scene past the table",
         scene(R"([{"id": "w", "behaviours": [{"type": "Win_Sequence", "level_to_load_int": 99}]}])"),
         "Win_Sequence.level_to_load_int: no scene has build index 99"},
        {"a win leading to a negative scene",
         scene(R"([{"id": "w", "behaviours": [{"type": "Win_Sequence", "level_to_load_int": -1}]}])"),
         "no scene has build index -1"},
        {"a win leading back to the loading scene",
         scene(R"([{"id": "w", "behaviours": [{"type": "Win_Sequence", "level_to_load_int": 0}]}])"),
         "0 is the loading scene"},
        {"a win left at its default", scene(R"([{"id": "w", "behaviours": [{"type": "Win_Sequence"}]}])"),
         "0 is the loading scene"},
        {"a bad next scene inside a template",
         [](test::TestContent& c) {
             c.prefab("stage", nlohmann::json::parse(
                                   R"({"objects": [{"id": "w", "behaviours": [{"type": "Win_Sequence", "level_to_load_int": 7}]}]})"));
             // The override turns the placed copy's 7 into a valid 1, so the fault can be found
             // only by checking the template by itself.
             c.scene_text(1, "level", R"({"objects": [{"id": "s", "template": "stage",
                 "overrides": {"w": {"Win_Sequence": {"level_to_load_int": 1}}}}]})");
         },
         "stage.json"},
        {"a template that no scene places and does not build",
         [](test::TestContent& c) {
             c.prefab("fx_unused", nlohmann::json::parse(R"({"objects": [{"id": "r", "behaviours": [{"type": "Nope"}]}]})"));
         },
         "unknown type 'Nope'"},
        {"a template a field names that does not build",
         [](test::TestContent& c) {
             c.prefab("fx", nlohmann::json::parse(
                                R"({"objects": [{"id": "r", "behaviours": [{"type": "Plain_Missing_Type"}]}]})"));
             c.scene_text(1, "level", R"({"objects": [{"id": "m", "behaviours": [{"type": "Mgr_Gameplay", "star_fx": "fx"}]}]})");
         },
         "fx.json"},
        {"a template the code spawns is missing",
         [](test::TestContent& c) {
             // The loop wrote this template before calling make, so removing it here leaves it
             // missing when the checker runs.
             fs::remove(c.dir() / "prefabs" / "canvas_fullscreen.json");
             c.scene_text(1, "level", R"({"objects": [{"id": "m", "behaviours": [{"type": "Mgr_Gameplay"}]}]})");
         },
         "Mgr_Gameplay spawns a template: no template named 'canvas_fullscreen'"},
        {"a song missing from the build table",
         [](test::TestContent& c) {
             // Every index from 11 to 18 except 15 gets a scene, so the message must single out
             // 15.
             for (int k = 11; k <= 18; ++k)
                 if (k != 15) c.scene_text(k, "song_" + std::to_string(k), R"({"objects": []})");
             c.scene_text(1, "level", R"({"objects": [{"id": "s", "behaviours": [{"type": "Songs_Load"}]}]})");
         },
         "Songs_Load loads the scene of build index 15"},
        {"a damaged clip",
         [](test::TestContent& c) {
             // The file starts with the Ogg page mark, so a look at the first four bytes would
             // accept it; only decoding shows the damage.
             test::write_file(c.dir() / "audio" / "boom.ogg", "OggS" + std::string(300, '\x01'));
             c.scene_text(1, "level", R"({"objects": [{"id": "a", "components": [{"type": "AudioSource", "clip": "boom"}]}]})");
         },
         "boom.ogg"},
        {"a headset binding to an action there is none of",
         [](test::TestContent& c) {
             test::write_file(c.dir() / "vr" / "bindings.json", R"({"profiles": [{"profile": "/interaction_profiles/khr/simple_controller",
                 "bindings": {"jump": "input/select/click"}}]})");
             c.scene_text(1, "level", R"({"objects": []})");
         },
         "\"jump\" is not an action"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::TestContent content(dir.path() / "content");
        content.scene_text(0, "loading", loading);
        content.prefab("canvas_fullscreen", nlohmann::json::parse(R"({"objects": [{"id": "canvas"}]})"));
        c.make(content);
        // Must follow make, which is what adds the scenes past index 0.
        content.write_build_table();
        const Checked r = check_content(content.dir(), dir.path());
        if (std::string(c.says).empty()) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            continue;
        }
        // Exactly 1, so a crash or a failed start does not count as a defect found.
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
