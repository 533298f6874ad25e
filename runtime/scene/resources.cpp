#include "runtime/scene/resources.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "runtime/base/services.h"
#include "runtime/scene/json_file.h"

namespace rt {

Resources& resources() { return detail::require(detail::services().resources, "the resources"); }

Resources::Resources(std::filesystem::path content_dir) : content_dir_(std::move(content_dir)) {}

bool Resources::resolve(std::string_view kind, std::string_view folder, std::string_view name, std::string_view extension,
                        std::filesystem::path& out, std::string& error) const {
    // Names come from content files: keep them inside the content folder.
    std::filesystem::path relative(name);
    bool acceptable = !name.empty() && relative.is_relative() && name.find('\\') == std::string_view::npos;
    for (const auto& part : relative) acceptable = acceptable && part != ".." && part != ".";
    if (!acceptable) {
        error.assign("'").append(name).append("' is not a valid ").append(kind);
        error.append(" name (a name relative to ").append(folder).append("/, without '..')");
        return false;
    }
    // `extension` may list alternatives, ".glb|.gltf": the first file that exists is taken.
    std::string looked;
    for (size_t start = 0; start <= extension.size();) {
        const size_t bar = std::min(extension.find('|', start), extension.size());
        out = content_dir_ / folder / (std::string(name) + std::string(extension.substr(start, bar - start)));
        if (std::filesystem::is_regular_file(out)) return true;
        if (!looked.empty()) looked.append(" or ");
        looked.append(out.string());
        start = bar + 1;
    }
    error = "no " + std::string(kind) + " named '" + std::string(name) + "' (looked for " + looked + ")";
    return false;
}

std::shared_ptr<const Prefab> AssetTraits<Prefab>::load(const std::filesystem::path& file, std::string& error) {
    auto doc = read_json_file(file, error);
    if (!doc) return nullptr;
    if (!doc->is_object() || !doc->contains("objects") || !(*doc)["objects"].is_array() || (*doc)["objects"].empty()) {
        error = file.string() + ": a template needs \"objects\": a non-empty array (its first object is the root)";
        return nullptr;
    }
    auto prefab = std::make_shared<Prefab>();
    prefab->name = file.stem().string();
    prefab->path = file;
    prefab->document = std::move(doc);
    return prefab;
}

namespace detail {
bool decode_asset_name(const nlohmann::json& j, std::string& name, DecodeContext& ctx) {
    if (j.is_null()) {
        name.clear();
        return true;
    }
    if (!j.is_string()) return ctx.fail("expected the name of an asset (a string), got " + describe_json(j));
    name = j.get<std::string>();
    return true;
}
}  // namespace detail

}  // namespace rt
