// check_content: reads every scene of a content folder's build table, with every template it
// uses, and reports what a load would refuse. For level designers and for CI.
//     check_content [CONTENT_DIR]
#include <cstdio>

#include "runtime/app/engine.h"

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
    std::printf("%d scenes fine, %d with problems\n", good, bad);
    return bad == 0 ? 0 : 1;
}
