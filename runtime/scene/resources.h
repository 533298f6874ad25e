// Resources: templates (prefabs) and assets found by name under the content folder, each
// loaded once and shared.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <exception>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

#include "runtime/scene/fields.h"

namespace rt {

/// How an asset type is found and read. Specialise per type:
///     template <> struct AssetTraits<VideoClip> {
///         static constexpr std::string_view kind = "video clip", folder = "video", extension = ".json";
///         static std::shared_ptr<const VideoClip> load(const std::filesystem::path&, std::string& error);
///     };
template <class T>
struct AssetTraits;

/// A template: a group of objects (the first is the root) that scenes instance and behaviours
/// spawn. Lives in content/prefabs/<name>.json.
struct Prefab {
    std::string name;
    std::filesystem::path path;
    std::shared_ptr<const nlohmann::json> document;
};
template <>
struct AssetTraits<Prefab> {
    static constexpr std::string_view kind = "template", folder = "prefabs", extension = ".json";
    static std::shared_ptr<const Prefab> load(const std::filesystem::path& file, std::string& error);
};

class Resources {
public:
    explicit Resources(std::filesystem::path content_dir);
    const std::filesystem::path& content_dir() const { return content_dir_; }

    /// The asset `name` of type T, loaded on first use; null with `error` set when it is missing
    /// or bad. Names are relative paths without extension inside the type's folder ("welcome",
    /// "fx/explosion"); names that climb out of the content folder are refused.
    template <class T>
    std::shared_ptr<const T> load(std::string_view name, std::string* error = nullptr) {
        const std::type_index key(typeid(T));
        if (auto it = cache_.find({key, std::string(name)}); it != cache_.end())
            return std::static_pointer_cast<const T>(it->second);
        std::string problem;
        std::shared_ptr<const T> asset;
        std::filesystem::path file;
        if (resolve(AssetTraits<T>::kind, AssetTraits<T>::folder, name, AssetTraits<T>::extension, file, problem)) {
            // The file boundary: a loader's surprise ends in a message, never an exception.
            try {
                asset = AssetTraits<T>::load(file, problem);
            } catch (const std::exception& e) {
                asset = nullptr;
                problem = file.string() + ": cannot be loaded: " + e.what();
            }
        }
        if (!asset) {
            if (error) *error = problem;
            return nullptr;
        }
        cache_.emplace(std::pair{key, std::string(name)}, asset);
        return asset;
    }

    /// The file of `name` in `folder`, or false with `error` when the name is not acceptable or
    /// the file does not exist; `kind` names what is looked for in the message. `extension` may
    /// list alternatives separated by '|' (".glb|.gltf"), tried in order.
    bool resolve(std::string_view kind, std::string_view folder, std::string_view name, std::string_view extension,
                 std::filesystem::path& out, std::string& error) const;

private:
    std::filesystem::path content_dir_;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>> cache_;
};

/// The running engine's resources.
Resources& resources();

/// A designer-set field naming an asset: the scene gives its name, the loader loads it (and
/// fails the load with a clear message when it is missing).
template <class T>
struct Asset {
    std::string name;
    std::shared_ptr<const T> data;

    explicit operator bool() const { return data != nullptr; }
    const T* get() const { return data.get(); }
    const T* operator->() const { return data.get(); }
};

namespace detail {
bool decode_asset_name(const nlohmann::json& j, std::string& name, DecodeContext& ctx);
}

template <class T>
bool decode(const nlohmann::json& j, Asset<T>& out, DecodeContext& ctx) {
    if (!detail::decode_asset_name(j, out.name, ctx)) return false;
    out.data = nullptr;
    if (out.name.empty()) return true;
    std::string error;
    out.data = resources().load<T>(out.name, &error);
    if (!out.data) return ctx.fail(error);
    return true;
}
template <class T>
std::string encode(const Asset<T>& a) {
    return encode(a.name);
}

}  // namespace rt
