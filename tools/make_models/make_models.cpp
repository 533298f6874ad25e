// make_models: builds the venue's models and writes them as glTF binaries (.glb) into a content
// folder's models/ directory. Procedural, and the same bytes on every run.
//     make_models MODELS_DIR [NAME...]
// With names (the build passes the models it expects), fails unless they are exactly the models
// this tool makes, so the build's list and the tool cannot drift apart. A file in MODELS_DIR
// that this tool did not make (an artist's model) is kept as it is.
//     make_models --list                          prints the model names
//     make_models --preview OUT_DIR [MODELS_DIR]  draws every model in MODELS_DIR into OUT_DIR
#include <tiny_gltf.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "gltf_export.h"
#include "preview.h"
#include "recipes.h"

namespace fs = std::filesystem;

namespace {

enum class Existing { none, ours, foreign };

// Whether `file` is one this tool wrote before (its generator says so), or someone else's.
Existing who_made(const fs::path& file, std::string& why) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return Existing::none;
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string error, warning;
    if (!loader.LoadBinaryFromFile(&model, &error, &warning, file.string())) {
        why = "it does not load as a glTF binary (" + error + "); fix or delete it";
        return Existing::foreign;
    }
    if (model.asset.generator == mdl::kGenerator) return Existing::ours;
    why = "made by \"" + model.asset.generator + "\"";
    return Existing::foreign;
}

// Writes through a temporary name, so a build reading the folder never sees half a file.
bool write_file(const fs::path& file, const std::string& bytes) {
    fs::path part = file;
    part += ".part" + std::to_string(getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::error_code ec;
            fs::remove(part, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(part, file, ec);
    if (ec) fs::remove(part, ec);
    return !ec;
}

int usage() {
    std::fprintf(stderr,
                 "usage: make_models MODELS_DIR [NAME...]\n"
                 "       make_models --list\n"
                 "       make_models --preview OUT_DIR [MODELS_DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto& all = mdl::recipes();
    if (args.size() == 1 && args[0] == "--list") {
        for (const auto& r : all) std::printf("%.*s\n", static_cast<int>(r.name.size()), r.name.data());
        return 0;
    }
    if (!args.empty() && args[0] == "--preview") {
        if (args.size() < 2 || args.size() > 3) return usage();
        return mdl::write_previews(args.size() == 3 ? fs::path(args[2]) : fs::path("content/models"), args[1]) ? 0 : 1;
    }
    if (args.empty() || args[0].starts_with("-")) return usage();
    const fs::path dir = args[0];
    if (args.size() > 1) {
        std::set<std::string> expected(args.begin() + 1, args.end()), made;
        for (const auto& r : all) made.insert(std::string(r.name));
        if (expected != made) {
            for (const auto& n : expected)
                if (!made.count(n)) std::fprintf(stderr, "make_models: no recipe for \"%s\"\n", n.c_str());
            for (const auto& n : made)
                if (!expected.count(n)) std::fprintf(stderr, "make_models: \"%s\" is missing from the build's model list\n", n.c_str());
            return 1;
        }
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "make_models: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    int failures = 0;
    for (const auto& r : all) {
        const fs::path file = dir / (std::string(r.name) + ".glb");
        std::string why;
        if (who_made(file, why) == Existing::foreign) {
            std::printf("make_models: keeping %s, not made by this tool: %s\n", file.c_str(), why.c_str());
            continue;
        }
        try {
            if (!write_file(file, mdl::write_glb(r.make()))) {
                std::fprintf(stderr, "make_models: %s: cannot write\n", file.c_str());
                ++failures;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "make_models: %s: %s\n", file.c_str(), e.what());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
