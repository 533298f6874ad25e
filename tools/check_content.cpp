// check_content: reads every scene of a content folder's build table and builds every template
// of its prefabs folder, and reports what play would refuse or stumble on: bad files and
// fields, templates that do not build, fields and code naming scenes the build table lacks, and
// a headset bindings file (vr/bindings.json) that the headset would refuse.
// For level designers and for CI.
//     check_content [CONTENT_DIR]
#include <cstdio>
#include <filesystem>
#include <set>

#include "runtime/app/engine.h"
#include "runtime/headset/bindings.h"

namespace {

// Every template name under `dir`: relative paths without ".json", in a stable order.
std::set<std::string> template_names(const std::filesystem::path& dir, std::string& problem) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        names.insert(it->path().lexically_relative(dir).replace_extension().generic_string());
    }
    if (ec && ec != std::errc::no_such_file_or_directory) problem = dir.string() + ": cannot be listed: " + ec.message();
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: check_content [CONTENT_DIR]\n");
        return 2;
    }
    rt::EngineConfig config;
    config.content_dir = argc == 2 ? argv[1] : RIFFBALL_CONTENT_DIR;
    config.store = rt::make_memory_store();
    rt::set_log_to_stderr(false);
    rt::Engine engine(std::move(config));
    std::string error;
    if (!engine.scenes().read_build_table(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int bad = 0, good = 0;
    for (int index = 0; index < engine.scenes().build_count(); ++index) {
        if (engine.scenes().scene_name(index).empty()) continue;
        if (engine.scenes().check(index, error)) {
            ++good;
        } else {
            ++bad;
            std::fprintf(stderr, "%s\n", error.c_str());
        }
    }
    int bad_templates = 0, good_templates = 0;
    const auto prefabs = engine.resources().content_dir() / "prefabs";
    std::string problem;
    for (const std::string& name : template_names(prefabs, problem)) {
        if (engine.scenes().check_template(name, error)) {
            ++good_templates;
        } else {
            ++bad_templates;
            std::fprintf(stderr, "%s\n", error.c_str());
        }
    }
    if (!problem.empty()) {
        ++bad_templates;
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
    // Only headset play reads it; content without one plays on the desktop alone.
    bool bindings_bad = false;
    const auto bindings = engine.resources().content_dir() / "vr" / "bindings.json";
    std::error_code ec;
    if (std::filesystem::exists(bindings, ec)) {
        std::vector<rt::headset::ProfileBindings> profiles;
        if (!rt::headset::read_bindings(bindings, profiles, error)) {
            bindings_bad = true;
            std::fprintf(stderr, "%s\n", error.c_str());
        }
    }
    std::printf("%d scenes fine, %d with problems; %d templates fine, %d with problems\n", good, bad, good_templates,
                bad_templates);
    return bad == 0 && bad_templates == 0 && !bindings_bad ? 0 : 1;
}
