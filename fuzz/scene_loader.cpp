// Fuzzes the scene and template loader. The first byte picks what the rest is:
//   'S' a scene file (built as the content checker builds it), 'T' a template file (copied
//   into a scene as a spawn does), 'A' an animation, 'B' a build table.
// Scenes and templates may name the shipped content's templates and assets, so overrides and
// nested copies of the real stage are reached too.
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "runtime/anim/animation.h"
#include "runtime/app/engine.h"
#include "runtime/scene/json_file.h"
#include "runtime/scene/scene_builder.h"

namespace {

namespace fs = std::filesystem;

// A refusal is one line of text that says something.
void check_message(const std::string& error) {
    if (error.empty()) fuzz::broken("a refusal said nothing");
    if (error.find('\n') != std::string::npos) fuzz::broken("a message of more than one line");
}

struct Harness {
    Harness() {
        rt::set_log_to_stderr(false);
        rt::EngineConfig config;
        config.content_dir = RIFFBALL_CONTENT_DIR;
        config.store = rt::make_memory_store();
        config.audio_output = rt::AudioOutput::none;
        engine = std::make_unique<rt::Engine>(std::move(config));
        std::string error;
        if (!engine->scenes().read_build_table(error)) fuzz::broken("the shipped build table does not read");
        // A content folder of our own for templates and build tables: the shipped templates,
        // and the input's file beside them.
        content = fuzz::scratch() / "content";
        fs::create_directories(content / "scenes");
        fs::copy(fs::path(RIFFBALL_CONTENT_DIR) / "prefabs", content / "prefabs", fs::copy_options::recursive);
        for (const auto& entry : fs::directory_iterator(fs::path(RIFFBALL_CONTENT_DIR) / "scenes"))
            fs::copy(entry.path(), content / "scenes" / entry.path().filename());
    }
    std::unique_ptr<rt::Engine> engine;
    fs::path content;
};

void build_scene(Harness& h, const std::string& text) {
    std::string error;
    const auto document = rt::parse_json_text(text, "fuzz.json", error);
    if (!document) return check_message(error);
    rt::SceneBuilder builder(h.engine->world(), h.engine->resources());
    builder.check_as_content([&](int32_t i) { return !h.engine->scenes().scene_name(i).empty(); });
    std::vector<rt::SceneObject*> staged;
    if (builder.build(*document, "fuzz.json", 1000, staged, error)) h.engine->world().discard(staged);
    else check_message(error);
}

void build_template(Harness& h, const std::string& text) {
    fuzz::write_file(h.content / "prefabs" / "fuzz.json", text);
    rt::Resources resources(h.content);  // fresh, so the file is read again
    rt::SceneBuilder builder(h.engine->world(), resources);
    std::vector<rt::SceneObject*> staged;
    std::string error;
    if (builder.build_template("fuzz", {1, 2, 3}, {}, 1000, staged, error)) h.engine->world().discard(staged);
    else check_message(error);
}

void read_animation(const std::string& text) {
    std::string error;
    const auto document = rt::parse_json_text(text, "fuzz.json", error);
    if (!document) return check_message(error);
    const auto set = rt::parse_animation_set(*document, "fuzz.json", error);
    if (!set) return check_message(error);
    for (const rt::AnimationState& state : set->states) {
        const rt::AnimationPose pose = state.sample(state.duration / 2);
        if (!std::isfinite(pose.position.x) || !std::isfinite(pose.scale.y)) fuzz::broken("an animation samples to infinity");
    }
}

void read_build_table(Harness& h, const std::string& text) {
    fuzz::write_file(h.content / "scenes" / "build.json", text);
    rt::Resources resources(h.content);
    rt::SceneManager scenes(h.engine->world(), resources);
    std::string error;
    if (!scenes.read_build_table(error)) check_message(error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0]) {
        case 'T': build_template(harness, text); break;
        case 'A': read_animation(text); break;
        case 'B': read_build_table(harness, text); break;
        default: build_scene(harness, text); break;
    }
    return 0;
}
