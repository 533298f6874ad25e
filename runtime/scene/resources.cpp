/*
 * Finds content files by name and reads templates from them. A name is first checked as text, then
 * joined with folder and extension and looked up on disk; the file found goes to the loader of its
 * asset type. Fields that hold assets take their names through decode_asset_name, where an empty
 * name stands for no asset.
 */
#include "runtime/scene/resources.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "runtime/base/services.h"
#include "runtime/scene/json_file.h"

namespace rt {

Resources& resources() { return detail::require(detail::services().resources, "the resources"); }

namespace {
// Names come from content files and can be of any length; messages show the start of one.
std::string short_name(std::string_view name) {
    constexpr size_t limit = 120;
    return name.size() <= limit ? std::string(name) : std::string(name.substr(0, limit - 3)) + "...";
}
}  // namespace

Resources::Resources(std::filesystem::path content_dir) : content_dir_(std::move(content_dir)) {}

bool Resources::resolve(std::string_view kind, std::string_view folder, std::string_view name, std::string_view extension,
                        std::filesystem::path& out, std::string& error) const {
    // Names come from content files: keep them inside the content folder.
    std::filesystem::path relative(name);
    // The test works on the text of the name, before the disk is touched: "fx/explosion" passes,
    // while "", "/x", "../x" and "a\b" fail. Refusing "." as well keeps "./welcome" from becoming
    // a second cache key for "welcome".
    bool acceptable = !name.empty() && relative.is_relative() && name.find('\\') == std::string_view::npos;
    for (const auto& part : relative) acceptable = acceptable && part != ".." && part != ".";
    if (!acceptable) {
        error = "'" + short_name(name) + "' is not a valid " + std::string(kind) +
                " name (a name relative to " + std::string(folder) + "/, without '..')";
        return false;
    }
    // `extension` may list alternatives, ".glb|.gltf": the first file that exists is taken. A name
    // too long, a link loop or a folder in the file's place reads as a missing file.
    std::string looked, why;
    // With ".glb|.gltf" the first pass takes 0 to 4, the second 5 to 10, and start = 11 ends the
    // loop. The "<=" gives an empty `extension` its one pass.
    for (size_t start = 0; start <= extension.size();) {
        const size_t bar = std::min(extension.find('|', start), extension.size());
        out = content_dir_ / folder / (std::string(name) + std::string(extension.substr(start, bar - start)));
        std::error_code ec;
        const auto status = std::filesystem::status(out, ec);
        if (!ec && std::filesystem::is_regular_file(status)) return true;
        // The first cause found is kept; a file that is simply missing adds none.
        if (why.empty()) {
            if (ec && ec != std::errc::no_such_file_or_directory) why = ": " + ec.message();
            else if (std::filesystem::is_directory(status)) why = ": it is a folder";
            else if (std::filesystem::exists(status)) why = ": it is not a regular file";
        }
        if (!looked.empty()) looked.append(" or ");
        looked.append(short_name(out.string()));
        start = bar + 1;
    }
    error = "no " + std::string(kind) + " named '" + short_name(name) + "' (looked for " + looked + why + ")";
    return false;
}

std::shared_ptr<const Prefab> AssetTraits<Prefab>::load(const std::filesystem::path& file, std::string& error) {
    auto doc = read_json_file(file, error);
    if (!doc) return nullptr;
    // The scene builder takes element 0 as the root without a test of its own, so an empty array
    // must be refused here. The entries are checked later, when the template is expanded.
    if (!doc->is_object() || !doc->contains("objects") || !(*doc)["objects"].is_array() || (*doc)["objects"].empty()) {
        error = file.string() + ": a template needs \"objects\": a non-empty array (its first object is the root)";
        return nullptr;
    }
    auto prefab = std::make_shared<Prefab>();
    // The folder is lost here: "fx/explosion" gives the name "explosion".
    prefab->name = file.stem().string();
    prefab->path = file;
    prefab->document = std::move(doc);
    return prefab;
}

namespace detail {
bool decode_asset_name(const nlohmann::json& j, std::string& name, DecodeContext& ctx) {
    // Null clears the name, and decode then leaves the field without an asset and succeeds.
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
