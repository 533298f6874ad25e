// Reading glTF models. Sections: [files] what tinygltf may open, [accessors] typed reads of
// buffer data with every bound checked, [convert] nodes, meshes, materials, skins and clips into
// the game's space, [bake] the poses of every clip frame.
#include "runtime/render/model.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace rt {

// The first clip of that name wins when a file repeats one. The pointer leads into `clips`, so it
// holds as long as the model lives and that list is unchanged.
const ModelClip* Model::find_clip(std::string_view clip) const {
    for (const ModelClip& c : clips)
        if (c.name == clip) return &c;
    return nullptr;
}

// The result indexes `nodes`, which follows the order of Converter::nodes and not the numbering in
// the file.
int Model::find_node(std::string_view node) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == node) return static_cast<int>(i);
    return -1;
}

// Gives the joint's number counted over all skins, the one joint_frames is laid out by: j = 3 in a
// skin whose first_joint is 20 gives 23. A node that several skins use gives its number in the
// first of them.
int Model::joint_of_node(int node) const {
    for (const ModelSkin& s : skins)
        for (size_t j = 0; j < s.joints.size(); ++j)
            if (s.joints[j] == node) return static_cast<int>(s.first_joint + j);
    return -1;
}

std::shared_ptr<const Model> AssetTraits<Model>::load(const std::filesystem::path& file, std::string& error) {
    return load_model_file(file, error);
}

namespace {

// --- [files] ---

// A .gltf names its buffers and images by relative paths; they may not leave its folder.
struct FileScope {
    std::filesystem::path folder;
};

// Resolves both paths before comparing, so ".." steps and symbolic links count by where they lead.
// With the folder /m/band, /m/band/../x.bin resolves to /m/x.bin, whose relative path starts with
// ".." and is refused. An empty relative path means the two share no root, and is refused as well.
bool inside(const std::filesystem::path& folder, const std::string& path) {
    std::error_code ec;
    const auto base = std::filesystem::weakly_canonical(folder, ec);
    const auto target = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec) return false;
    const auto rel = target.lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
}

// Existing files outside the folder are found, so that reading them is refused with a message.
bool scoped_exists(const std::string& path, void*) { return std::filesystem::is_regular_file(path); }

std::string scoped_expand(const std::string& path, void*) { return path; }

// tinygltf reads the model file itself through this too; that passes because the scope's folder is
// the file's own. Messages are appended to `err`, which may already hold others.
bool scoped_read(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    if (!inside(static_cast<FileScope*>(user)->folder, path)) {
        if (err) *err += "'" + path + "' lies outside the model's folder\n";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (err) *err += "cannot read '" + path + "'\n";
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool no_write(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// --- [accessors] ---

struct Problem {
    std::string text;
    // Keeps the first message, the one nearest the cause, and returns false so that a failed check
    // can end in `return p.fail(...)` and pass the failure up.
    bool fail(std::string t) {
        if (text.empty()) text = std::move(t);
        return false;
    }
};

// A shape not listed gives 0, which matches no `want` the converter asks for, so read_floats
// refuses it.
int components_of(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
    }
}

// Reads accessor `index` as `count` x `want` floats (integers converted, normalised ones scaled
// to 0..1 or -1..1). False with the problem when it does not fit its buffer or the wanted shape.
bool read_floats(const tinygltf::Model& g, int index, int want, std::vector<float>& out, Problem& p,
                 const std::string& what) {
    if (index < 0 || index >= static_cast<int>(g.accessors.size())) return p.fail(what + ": no accessor " + std::to_string(index));
    const tinygltf::Accessor& a = g.accessors[static_cast<size_t>(index)];
    if (a.sparse.isSparse) return p.fail(what + ": sparse accessors are not supported");
    const int comps = components_of(a.type);
    if (comps != want) return p.fail(what + ": expected " + std::to_string(want) + " components, the accessor has " + std::to_string(comps));
    out.assign(a.count * static_cast<size_t>(want), 0.0f);
    if (a.bufferView < 0) return true;  // all zeros, as glTF says
    if (a.bufferView >= static_cast<int>(g.bufferViews.size())) return p.fail(what + ": bad buffer view");
    const tinygltf::BufferView& v = g.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(g.buffers.size())) return p.fail(what + ": bad buffer");
    const std::vector<unsigned char>& data = g.buffers[static_cast<size_t>(v.buffer)].data;
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    if (size <= 0) return p.fail(what + ": unknown component type " + std::to_string(a.componentType));
    const size_t element = static_cast<size_t>(size) * static_cast<size_t>(want);
    // A stride of 0 means the elements are packed end to end. A float position takes 12 bytes; in
    // an interleaved buffer with a stride of 32 the next one starts 32 bytes on.
    const size_t stride = v.byteStride ? v.byteStride : element;
    const size_t start = v.byteOffset + a.byteOffset;
    // An empty accessor skips this, as count - 1 would wrap round. The last element needs its own
    // bytes but not a full stride: 3 elements of 12 bytes, 16 apart, end at 16 * 2 + 12 = 44, not
    // 48.
    if (a.count > 0) {
        const size_t end = start + stride * (a.count - 1) + element;
        if (v.byteOffset + v.byteLength > data.size() || end > v.byteOffset + v.byteLength)
            return p.fail(what + ": the accessor reaches past its buffer");
    }
    for (size_t i = 0; i < a.count; ++i) {
        const unsigned char* e = data.data() + start + stride * i;
        for (int c = 0; c < want; ++c) {
            const unsigned char* s = e + static_cast<size_t>(size * c);
            float f = 0;
            switch (a.componentType) {
            // Copied by bytes, here and for the wider integers below, because the data need not be
            // aligned for its type.
            case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, s, 4); break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = a.normalized ? *s / 255.0f : *s; break;
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                const auto b = static_cast<int8_t>(*s);
                // A signed byte reaches down to -128, and -128 / 127 is about -1.008, so the
                // result is held at -1. Signed shorts need the same.
                f = a.normalized ? std::max(b / 127.0f, -1.0f) : b;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t u;
                std::memcpy(&u, s, 2);
                f = a.normalized ? u / 65535.0f : u;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t u;
                std::memcpy(&u, s, 2);
                f = a.normalized ? std::max(u / 32767.0f, -1.0f) : u;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t u;
                std::memcpy(&u, s, 4);
                f = static_cast<float>(u);
                break;
            }
            // A type can have a known size and still no case here, such as a double.
            default: return p.fail(what + ": unsupported component type " + std::to_string(a.componentType));
            }
            // Comparisons with NaN are false, so the later test that key times rise would let one
            // pass; an infinite position would spoil the bounds.
            if (!std::isfinite(f)) return p.fail(what + ": a value is not a finite number");
            out[i * static_cast<size_t>(want) + static_cast<size_t>(c)] = f;
        }
    }
    return true;
}

bool read_indices(const tinygltf::Model& g, int index, std::vector<uint32_t>& out, Problem& p, const std::string& what) {
    std::vector<float> f;
    if (!read_floats(g, index, 1, f, p, what)) return false;
    // read_floats has checked `index` by now, so this lookup is in range. It would also accept
    // signed and float data, which is refused before the cast below: casting a negative float to
    // unsigned is undefined.
    const auto& a = g.accessors[static_cast<size_t>(index)];
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
        return p.fail(what + ": indices must be unsigned integers");
    out.resize(f.size());
    // Read through floats: exact for every index a 24-bit mantissa holds, which is far more
    // vertices than a game model has; bigger ones are refused below by the range check.
    for (size_t i = 0; i < f.size(); ++i) out[i] = static_cast<uint32_t>(f[i]);
    return true;
}

// --- [convert] ---

Vec3 mirror(Vec3 v) { return {-v.x, v.y, v.z}; }
// A mirror in x keeps turns about x and reverses those about y and z: 90 degrees about y, (0,
// 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707), the same turn the other way.
Quat mirror(Quat q) { return {q.x, -q.y, -q.z, q.w}; }
draw::Mat4 mirror(const draw::Mat4& m) {
    draw::Mat4 r = m;
    // Equals mirroring x both before and after the matrix. The entry at (0, 0) would be negated
    // twice and so stays, while the translation's x at (0, 3) changes sign once.
    for (int i = 1; i < 4; ++i) {
        r.at(0, i) = -m.at(0, i);
        r.at(i, 0) = -m.at(i, 0);
    }
    return r;
}

draw::Mat4 node_matrix(const ModelNode& n) { return draw::trs(n.translation, n.rotation, n.scale); }

// A node's 4 x 4 matrix as translation, rotation and scale (glTF forbids shear in them).
void decompose(const std::vector<double>& m, ModelNode& n) {
    // The file's matrix is stored column by column: the y of the translation, row 1 of column 3,
    // is m[13].
    auto at = [&](int row, int col) { return static_cast<float>(m[static_cast<size_t>(col * 4 + row)]); };
    n.translation = {at(0, 3), at(1, 3), at(2, 3)};
    Vec3 x{at(0, 0), at(1, 0), at(2, 0)}, y{at(0, 1), at(1, 1), at(2, 1)}, z{at(0, 2), at(1, 2), at(2, 2)};
    n.scale = {length(x), length(y), length(z)};
    // Lengths lose the sign. A negative determinant means the matrix mirrors, which no rotation
    // can express, so x takes a negative scale and the division below turns that axis round,
    // leaving a pure rotation.
    if (dot(cross(x, y), z) < 0) n.scale.x = -n.scale.x;
    // An axis scaled to 0 has no direction to recover; skipping the division keeps NaN out of the
    // quaternion.
    if (n.scale.x != 0) x = x / n.scale.x;
    if (n.scale.y != 0) y = y / n.scale.y;
    if (n.scale.z != 0) z = z / n.scale.z;
    // Rotation matrix to quaternion (Shepperd's method).
    const float tr = x.x + y.y + z.z;
    Quat q;
    // The branches pick a component well away from 0 to divide by. The identity has a trace of 3,
    // so s = 4 and q = (0, 0, 0, 1). A half turn about y has a trace of -1, where this branch
    // would divide by 0; the third one gives s = 4 and q = (0, 1, 0, 0).
    if (tr > 0) {
        const float s = std::sqrt(tr + 1) * 2;
        q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, s / 4};
    } else if (x.x > y.y && x.x > z.z) {
        const float s = std::sqrt(1 + x.x - y.y - z.z) * 2;
        q = {s / 4, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    } else if (y.y > z.z) {
        const float s = std::sqrt(1 + y.y - x.x - z.z) * 2;
        q = {(y.x + x.y) / s, s / 4, (z.y + y.z) / s, (z.x - x.z) / s};
    } else {
        const float s = std::sqrt(1 + z.z - x.x - y.y) * 2;
        q = {(z.x + x.z) / s, (z.y + y.z) / s, s / 4, (x.y - y.x) / s};
    }
    n.rotation = normalize(q);
}

struct Channel {
    int node = 0;
    enum Path { translation, rotation, scale } path = translation;
    enum Interpolation { linear, step, cubic } interpolation = linear;
    std::vector<float> times;
    std::vector<float> values;  // 3 or 4 per key; three times that for cubic (in tangent, value, out tangent)
};

struct Clip {
    std::string name;
    float duration = 0;
    std::vector<Channel> channels;
};

// Fills `m` from `g` through references, so both and `p` must outlive it. The steps depend on
// their order: skins look nodes up in node_of, meshes check against materials and skins, bake
// needs the clips, bounds reads the baked rest pose and merge compares baked frames. A step that
// returns false leaves `m` half filled and the reason in `p`.
struct Converter {
    const tinygltf::Model& g;
    Model& m;
    Problem& p;
    std::vector<int> node_of;  // glTF node -> ours, -1 when not in the scene
    // Indexed by the file's skin number; skins() fills it and meshes() reads it.
    std::vector<int> gltf_skin_to_ours;
    // The clips as keys. bake adds to m.clips in the same order, so one index serves both lists.
    std::vector<Clip> clips;

    bool nodes();
    bool meshes();
    bool primitive(const tinygltf::Primitive& prim, int node, int skin, const std::string& what);
    bool materials();
    bool skins(std::vector<std::vector<draw::Mat4>>& inverse_bind);
    bool animations();
    void bake(const std::vector<std::vector<draw::Mat4>>& inverse_bind);
    void bounds();
    void merge();
};

bool Converter::nodes() {
    node_of.assign(g.nodes.size(), -1);
    std::vector<int> roots;
    if (!g.scenes.empty()) {
        // A default scene that is missing or out of range falls back to the first one.
        const int scene = g.defaultScene >= 0 && g.defaultScene < static_cast<int>(g.scenes.size()) ? g.defaultScene : 0;
        roots = g.scenes[static_cast<size_t>(scene)].nodes;
    } else {
        // No scene: every node that is nobody's child.
        std::vector<bool> child(g.nodes.size(), false);
        // Child numbers out of range are passed over here and reported once the queue reaches
        // them. If every node is somebody's child, as in a closed ring, there are no roots and the
        // test for an empty model fails the load.
        for (const auto& n : g.nodes)
            for (int c : n.children)
                if (c >= 0 && c < static_cast<int>(child.size())) child[static_cast<size_t>(c)] = true;
        for (size_t i = 0; i < g.nodes.size(); ++i)
            if (!child[i]) roots.push_back(static_cast<int>(i));
    }
    // Breadth first, so parents come before their children.
    std::vector<std::pair<int, int>> queue;  // glTF node, our parent
    for (int r : roots) queue.push_back({r, -1});
    for (size_t q = 0; q < queue.size(); ++q) {
        // The pair is copied, not referenced, because push_back below can move the queue's
        // storage.
        const auto [gi, parent] = queue[q];
        if (gi < 0 || gi >= static_cast<int>(g.nodes.size())) return p.fail("a scene names node " + std::to_string(gi) + ", which does not exist");
        // Besides refusing shared children, this ends the walk in a ring of nodes, which would
        // otherwise grow the queue without end.
        if (node_of[static_cast<size_t>(gi)] >= 0) return p.fail("node " + std::to_string(gi) + " has two parents (or is its own ancestor)");
        const tinygltf::Node& gn = g.nodes[static_cast<size_t>(gi)];
        ModelNode n;
        n.name = gn.name;
        n.parent = parent;
        // A matrix takes the place of the separate parts. Parts the file leaves out keep
        // ModelNode's defaults.
        if (gn.matrix.size() == 16) {
            decompose(gn.matrix, n);
        } else {
            if (gn.translation.size() == 3)
                n.translation = {static_cast<float>(gn.translation[0]), static_cast<float>(gn.translation[1]),
                                 static_cast<float>(gn.translation[2])};
            if (gn.rotation.size() == 4)
                n.rotation = normalize(Quat{static_cast<float>(gn.rotation[0]), static_cast<float>(gn.rotation[1]),
                                            static_cast<float>(gn.rotation[2]), static_cast<float>(gn.rotation[3])});
            if (gn.scale.size() == 3)
                n.scale = {static_cast<float>(gn.scale[0]), static_cast<float>(gn.scale[1]), static_cast<float>(gn.scale[2])};
        }
        // Done once, after either way of reading the node. The scale needs no change: it acts
        // along the axes, so mirroring before and after it cancels out.
        n.translation = mirror(n.translation);
        n.rotation = mirror(n.rotation);
        const int ours = static_cast<int>(m.nodes.size());
        node_of[static_cast<size_t>(gi)] = ours;
        m.nodes.push_back(std::move(n));
        for (int c : gn.children) queue.push_back({c, ours});
    }
    if (m.nodes.empty()) return p.fail("it has no nodes to show");
    return true;
}

bool Converter::materials() {
    for (const tinygltf::Material& gm : g.materials) {
        ModelMaterial mm;
        mm.name = gm.name;
        const auto& pbr = gm.pbrMetallicRoughness;
        if (pbr.baseColorFactor.size() == 4)
            mm.color = {static_cast<float>(pbr.baseColorFactor[0]), static_cast<float>(pbr.baseColorFactor[1]),
                        static_cast<float>(pbr.baseColorFactor[2]), static_cast<float>(pbr.baseColorFactor[3])};
        // In glTF alpha blends in BLEND mode alone. An OPAQUE material with an alpha of 0.5 gets 1
        // here, which also lets merge count it as opaque.
        if (gm.alphaMode == "OPAQUE" || gm.alphaMode == "MASK") mm.color.a = 1;
        // glTF's emissive factors end at 1, and this extension multiplies them to go brighter: 0.5
        // at a strength of 4 gives 2.
        float strength = 1;
        if (auto it = gm.extensions.find("KHR_materials_emissive_strength"); it != gm.extensions.end() &&
                                                                             it->second.Has("emissiveStrength"))
            strength = static_cast<float>(it->second.Get("emissiveStrength").GetNumberAsDouble());
        if (gm.emissiveFactor.size() == 3)
            mm.emission = {static_cast<float>(gm.emissiveFactor[0]) * strength, static_cast<float>(gm.emissiveFactor[1]) * strength,
                           static_cast<float>(gm.emissiveFactor[2]) * strength, 1};
        mm.metallic = std::clamp(static_cast<float>(pbr.metallicFactor), 0.0f, 1.0f);
        mm.roughness = std::clamp(static_cast<float>(pbr.roughnessFactor), 0.0f, 1.0f);
        const int tex = pbr.baseColorTexture.index;
        if (tex >= 0) {
            if (tex >= static_cast<int>(g.textures.size())) return p.fail("material '" + gm.name + "' names texture " + std::to_string(tex) + ", which does not exist");
            const int source = g.textures[static_cast<size_t>(tex)].source;
            // The file's image number can be used as it is, because load_model_file has filled
            // m.images one for one, in file order, before this step.
            if (source < 0 || source >= static_cast<int>(m.images.size()))
                return p.fail("material '" + gm.name + "': its texture has no image");
            mm.image = source;
        }
        m.materials.push_back(std::move(mm));
    }
    return true;
}

bool Converter::primitive(const tinygltf::Primitive& prim, int node, int skin, const std::string& what) {
    // tinygltf uses -1 for a mode that is not set, and glTF's default is triangles.
    if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1)
        return p.fail(what + ": only triangles are drawn (mode " + std::to_string(prim.mode) + ")");
    auto attr = [&](const char* name) {
        auto it = prim.attributes.find(name);
        return it == prim.attributes.end() ? -1 : it->second;
    };
    std::vector<float> pos, nrm, uv, joints, weights;
    if (attr("POSITION") < 0) return p.fail(what + ": no POSITION");
    if (!read_floats(g, attr("POSITION"), 3, pos, p, what + " POSITION")) return false;
    const size_t count = pos.size() / 3;
    if (attr("NORMAL") >= 0 && !read_floats(g, attr("NORMAL"), 3, nrm, p, what + " NORMAL")) return false;
    if (attr("TEXCOORD_0") >= 0 && !read_floats(g, attr("TEXCOORD_0"), 2, uv, p, what + " TEXCOORD_0")) return false;
    // Joints move a part when its node has a skin and its vertices carry both attributes.
    // Otherwise the part is placed by its node, and mp.skin becomes -1 below.
    const bool skinned = skin >= 0 && attr("JOINTS_0") >= 0 && attr("WEIGHTS_0") >= 0;
    if (skinned) {
        if (!read_floats(g, attr("JOINTS_0"), 4, joints, p, what + " JOINTS_0")) return false;
        if (!read_floats(g, attr("WEIGHTS_0"), 4, weights, p, what + " WEIGHTS_0")) return false;
    }
    // The vertex loop reads these arrays with one counter, so one shorter than the positions would
    // be read past its end.
    if ((!nrm.empty() && nrm.size() != pos.size()) || (!uv.empty() && uv.size() / 2 != count) ||
        (skinned && (joints.size() / 4 != count || weights.size() / 4 != count)))
        return p.fail(what + ": its attributes have different counts");
    std::vector<uint32_t> idx;
    if (prim.indices >= 0) {
        if (!read_indices(g, prim.indices, idx, p, what + " indices")) return false;
    } else {
        // Without indices the vertices are taken in order, three to a triangle; the test for a
        // multiple of 3 covers this case too.
        idx.resize(count);
        for (size_t i = 0; i < count; ++i) idx[i] = static_cast<uint32_t>(i);
    }
    if (idx.size() % 3 != 0) return p.fail(what + ": the index count is not a multiple of 3");
    // Checked before `base` is added: afterwards an index too big for this part could point at
    // another part's vertices.
    for (uint32_t i : idx)
        if (i >= count) return p.fail(what + ": an index points past the vertices");
    const size_t joint_limit = skinned ? m.skins[static_cast<size_t>(skin)].joints.size() : 0;

    // Where this part starts in the model's shared vertex list. The file's indices count from 0 in
    // each primitive: with 100 vertices already there, the triangle 0, 1, 2 is stored as 100, 102,
    // 101.
    const auto base = static_cast<uint32_t>(m.vertices.size());
    for (size_t i = 0; i < count; ++i) {
        // Zeroed, because attributes the file lacks stay 0 and computed normals are summed onto
        // these fields.
        ModelVertex v{};
        v.px = -pos[i * 3], v.py = pos[i * 3 + 1], v.pz = pos[i * 3 + 2];
        if (!nrm.empty()) v.nx = -nrm[i * 3], v.ny = nrm[i * 3 + 1], v.nz = nrm[i * 3 + 2];
        if (!uv.empty()) v.u = uv[i * 2], v.v = uv[i * 2 + 1];
        if (skinned) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                const float j = joints[i * 4 + static_cast<size_t>(k)];
                // Joint numbers count within the skin. They are stored that way, and a reader adds
                // the skin's first_joint, as bounds does.
                if (j < 0 || static_cast<size_t>(j) >= joint_limit) return p.fail(what + ": a vertex names a joint its skin does not have");
                v.joints[k] = static_cast<uint16_t>(j);
                v.weights[k] = std::max(weights[i * 4 + static_cast<size_t>(k)], 0.0f);
                sum += v.weights[k];
            }
            // With no weight at all a vertex would collapse to the origin, so it follows its first
            // joint fully. Other weights are scaled to a sum of 1: 0.5 and 0.25 become 0.667 and
            // 0.333.
            if (sum <= 0) v.weights[0] = 1;
            else for (float& w : v.weights) w /= sum;
        }
        m.vertices.push_back(v);
    }
    ModelPrimitive mp;
    mp.first_index = static_cast<uint32_t>(m.indices.size());
    mp.index_count = static_cast<uint32_t>(idx.size());
    mp.material = prim.material;
    // A primitive without a material has -1 and passes.
    if (mp.material >= static_cast<int>(m.materials.size())) return p.fail(what + ": names material " + std::to_string(prim.material) + ", which does not exist");
    mp.node = node;
    mp.skin = skinned ? skin : -1;
    // Mirroring x turns every triangle over; swapping two corners turns it back.
    for (size_t t = 0; t < idx.size(); t += 3) {
        m.indices.push_back(base + idx[t]);
        m.indices.push_back(base + idx[t + 2]);
        m.indices.push_back(base + idx[t + 1]);
    }
    if (nrm.empty()) {
        // No normals in the file: smooth ones from the faces around each vertex.
        for (size_t t = mp.first_index; t < m.indices.size(); t += 3) {
            ModelVertex& a = m.vertices[m.indices[t]];
            ModelVertex& b = m.vertices[m.indices[t + 1]];
            ModelVertex& c = m.vertices[m.indices[t + 2]];
            // Taken from the stored corners, already swapped, so it points out of the mirrored
            // surface. Its length is twice the triangle's area, which lets large faces weigh more
            // in the sum; the loop after this one brings the sums to unit length.
            const Vec3 n = cross(Vec3{b.px - a.px, b.py - a.py, b.pz - a.pz}, Vec3{c.px - a.px, c.py - a.py, c.pz - a.pz});
            for (ModelVertex* v : {&a, &b, &c}) v->nx += n.x, v->ny += n.y, v->nz += n.z;
        }
        for (size_t i = base; i < m.vertices.size(); ++i) {
            ModelVertex& v = m.vertices[i];
            const Vec3 n = normalize(Vec3{v.nx, v.ny, v.nz});
            v.nx = n.x, v.ny = n.y, v.nz = n.z;
        }
    }
    m.primitives.push_back(mp);
    return true;
}

bool Converter::meshes() {
    // Walks the nodes, not the meshes, so a mesh shown by two nodes is converted twice, with its
    // own vertices each time. merge relies on that when it moves a part's vertices by the place of
    // its one node.
    for (size_t gi = 0; gi < g.nodes.size(); ++gi) {
        const int node = node_of[gi];
        const tinygltf::Node& gn = g.nodes[gi];
        if (node < 0 || gn.mesh < 0) continue;
        if (gn.mesh >= static_cast<int>(g.meshes.size())) return p.fail("node '" + gn.name + "' names mesh " + std::to_string(gn.mesh) + ", which does not exist");
        int skin = -1;
        if (gn.skin >= 0) {
            if (gn.skin >= static_cast<int>(gltf_skin_to_ours.size())) return p.fail("node '" + gn.name + "' names skin " + std::to_string(gn.skin) + ", which does not exist");
            skin = gltf_skin_to_ours[static_cast<size_t>(gn.skin)];
        }
        const tinygltf::Mesh& mesh = g.meshes[static_cast<size_t>(gn.mesh)];
        for (size_t i = 0; i < mesh.primitives.size(); ++i)
            if (!primitive(mesh.primitives[i], node, skin, "mesh '" + mesh.name + "' primitive " + std::to_string(i))) return false;
    }
    if (m.primitives.empty()) return p.fail("it has no meshes to show");
    return true;
}

bool Converter::skins(std::vector<std::vector<draw::Mat4>>& inverse_bind) {
    for (const tinygltf::Skin& gs : g.skins) {
        ModelSkin s;
        // Joints are numbered on through all skins: after a skin of 20 the next starts at 20, so
        // the joints of a frame form one block.
        s.first_joint = m.joint_count;
        std::vector<draw::Mat4> ibm(gs.joints.size());
        for (int j : gs.joints) {
            // bake uses these numbers as indices without another check, so a joint outside the
            // scene has to stop the load here.
            if (j < 0 || j >= static_cast<int>(node_of.size()) || node_of[static_cast<size_t>(j)] < 0)
                return p.fail("skin '" + gs.name + "' has a joint outside the scene");
            s.joints.push_back(node_of[static_cast<size_t>(j)]);
        }
        if (gs.inverseBindMatrices >= 0) {
            std::vector<float> f;
            if (!read_floats(g, gs.inverseBindMatrices, 16, f, p, "skin '" + gs.name + "' inverse bind matrices")) return false;
            if (f.size() / 16 != gs.joints.size()) return p.fail("skin '" + gs.name + "': one inverse bind matrix per joint");
            for (size_t j = 0; j < ibm.size(); ++j) {
                draw::Mat4 mat;
                std::copy(f.begin() + static_cast<ptrdiff_t>(j * 16), f.begin() + static_cast<ptrdiff_t>(j * 16 + 16), mat.m);
                // The file's bind matrices are in its own space. Mirrored like the nodes, they can
                // be multiplied with the joints' matrices in bake, where the two mirrors that meet
                // cancel out.
                ibm[j] = mirror(mat);
            }
        }
        m.joint_count += static_cast<uint32_t>(s.joints.size());
        gltf_skin_to_ours.push_back(static_cast<int>(m.skins.size()));
        m.skins.push_back(std::move(s));
        inverse_bind.push_back(std::move(ibm));
    }
    return true;
}

bool Converter::animations() {
    for (size_t ai = 0; ai < g.animations.size(); ++ai) {
        const tinygltf::Animation& ga = g.animations[ai];
        Clip clip;
        // An unnamed clip is called by its place in the file, counted from 0: the third one is
        // clip_2.
        clip.name = ga.name.empty() ? "clip_" + std::to_string(ai) : ga.name;
        const std::string what = "animation '" + clip.name + "'";
        for (const tinygltf::AnimationChannel& gc : ga.channels) {
            if (gc.target_path == "weights") continue;  // morph targets are not drawn
            Channel c;
            if (gc.target_node < 0 || gc.target_node >= static_cast<int>(node_of.size())) return p.fail(what + ": a channel names no node");
            c.node = node_of[static_cast<size_t>(gc.target_node)];
            if (c.node < 0) continue;  // a node outside the scene moves nothing that is drawn
            if (gc.target_path == "translation") c.path = Channel::translation;
            else if (gc.target_path == "rotation") c.path = Channel::rotation;
            else if (gc.target_path == "scale") c.path = Channel::scale;
            else return p.fail(what + ": unknown channel path '" + gc.target_path + "'");
            if (gc.sampler < 0 || gc.sampler >= static_cast<int>(ga.samplers.size())) return p.fail(what + ": a channel names no sampler");
            const tinygltf::AnimationSampler& gs = ga.samplers[static_cast<size_t>(gc.sampler)];
            // Any other text, or none, means linear, glTF's default.
            c.interpolation = gs.interpolation == "STEP" ? Channel::step : gs.interpolation == "CUBICSPLINE" ? Channel::cubic : Channel::linear;
            const int width = c.path == Channel::rotation ? 4 : 3;
            if (!read_floats(g, gs.input, 1, c.times, p, what + " times")) return false;
            if (!read_floats(g, gs.output, width, c.values, p, what + " values")) return false;
            // A cubic key holds a value and two tangents: 5 cubic rotation keys need 5 * 12 = 60
            // floats, 5 linear ones 20.
            const size_t per_key = static_cast<size_t>(width) * (c.interpolation == Channel::cubic ? 3 : 1);
            if (c.times.empty() || c.values.size() != c.times.size() * per_key) return p.fail(what + ": its times and values do not match");
            // Equal neighbouring times pass; sample takes the later key from that moment on, which
            // gives a jump.
            for (size_t k = 1; k < c.times.size(); ++k)
                if (c.times[k] < c.times[k - 1]) return p.fail(what + ": key times must rise");
            // Steps from value to value, not from key to key, so the tangents of cubic keys are
            // mirrored too. The signs match the two mirror functions above, and scales stay as
            // they are.
            for (size_t k = 0; k < c.values.size(); k += static_cast<size_t>(width)) {
                if (c.path == Channel::translation) c.values[k] = -c.values[k];
                if (c.path == Channel::rotation) c.values[k + 1] = -c.values[k + 1], c.values[k + 2] = -c.values[k + 2];
            }
            // The clip lasts as long as its longest channel; shorter ones hold their last value in
            // sample.
            clip.duration = std::max(clip.duration, c.times.back());
            clip.channels.push_back(std::move(c));
        }
        clips.push_back(std::move(clip));
    }
    return true;
}

// --- [bake] ---

// The value of a channel at time t, into `out` (3 or 4 floats).
void sample(const Channel& c, float t, float* out) {
    const int w = c.path == Channel::rotation ? 4 : 3;
    const size_t n = c.times.size();
    const size_t stride = static_cast<size_t>(w) * (c.interpolation == Channel::cubic ? 3 : 1);
    const size_t value_at = c.interpolation == Channel::cubic ? static_cast<size_t>(w) : 0;  // skip the in tangent
    auto value = [&](size_t k, int i) { return c.values[k * stride + value_at + static_cast<size_t>(i)]; };
    if (t <= c.times.front() || n == 1) {
        for (int i = 0; i < w; ++i) out[i] = value(0, i);
    } else if (t >= c.times.back()) {
        for (int i = 0; i < w; ++i) out[i] = value(n - 1, i);
    } else {
        // The first key after t. The two tests above ensure that it exists and that a key comes
        // before it. With times 0, 1, 1, 2 and t = 1, b is 3 and a is 2, the later of the equal
        // keys.
        const size_t b = static_cast<size_t>(std::upper_bound(c.times.begin(), c.times.end(), t) - c.times.begin());
        const size_t a = b - 1;
        const float span = c.times[b] - c.times[a];
        const float f = span > 0 ? (t - c.times[a]) / span : 0;
        if (c.interpolation == Channel::step) {
            for (int i = 0; i < w; ++i) out[i] = value(a, i);
        } else if (c.interpolation == Channel::cubic) {
            // A cubic Hermite curve. Tangents are per second, so they are multiplied by the span
            // to fit f, which runs from 0 to 1. At f = 0.5 the two values weigh 0.5 each, the
            // tangents 0.125 and -0.125 times the span.
            const float f2 = f * f, f3 = f2 * f;
            for (int i = 0; i < w; ++i) {
                const float out_tangent = c.values[a * stride + 2 * static_cast<size_t>(w) + static_cast<size_t>(i)];
                const float in_tangent = c.values[b * stride + static_cast<size_t>(i)];
                out[i] = (2 * f3 - 3 * f2 + 1) * value(a, i) + (f3 - 2 * f2 + f) * span * out_tangent +
                         (-2 * f3 + 3 * f2) * value(b, i) + (f3 - f2) * span * in_tangent;
            }
        } else if (c.path == Channel::rotation) {
            // Along the shorter arc, normalised (close to a slerp for the small steps between keys).
            float sign = 0;
            // q and -q are the same turn. A negative dot product means the second key is written
            // as the far one of the two, and flipping its sign makes the blend go the short way.
            for (int i = 0; i < 4; ++i) sign += value(a, i) * value(b, i);
            const float s = sign < 0 ? -1.0f : 1.0f;
            for (int i = 0; i < 4; ++i) out[i] = value(a, i) + (s * value(b, i) - value(a, i)) * f;
        } else {
            for (int i = 0; i < w; ++i) out[i] = value(a, i) + (value(b, i) - value(a, i)) * f;
        }
    }
}

// Lays out the frame ranges first, so that the tables can be sized once, and then fills them.
// Frame 0 is the rest pose; clips of 61 and 31 frames start at 1 and 62 and make 93 frames in all.
void Converter::bake(const std::vector<std::vector<draw::Mat4>>& inverse_bind) {
    m.frame_count = 1;
    for (const Clip& c : clips) {
        ModelClip mc;
        mc.name = c.name;
        mc.duration = c.duration;
        mc.first_frame = m.frame_count;
        // One frame at time 0 plus enough steps to reach the end: 60.4 steps need 62 frames, the
        // last held at the clip's end time. Taking off 1e-3 keeps a length that rounding made
        // 60.0001 steps at 61 frames. A clip of length 0 gets one frame.
        mc.frame_count = static_cast<uint32_t>(std::ceil(c.duration * Model::frame_rate - 1e-3f)) + 1;
        m.frame_count += mc.frame_count;
        m.clips.push_back(mc);
    }
    const size_t nodes = m.nodes.size();
    // Both tables get their full size before baking, as bake_frame holds pointers into them while
    // it writes.
    m.node_frames.resize(m.frame_count * nodes);
    m.joint_frames.resize(static_cast<size_t>(m.frame_count) * m.joint_count * 12);
    std::vector<ModelNode> pose(m.nodes);
    auto bake_frame = [&](uint32_t frame) {
        draw::Mat4* global = &m.node_frames[frame * nodes];
        for (size_t i = 0; i < nodes; ++i) {
            const draw::Mat4 local = node_matrix(pose[i]);
            // The parent's matrix must already be there for this frame; it is, because nodes()
            // stores parents before their children.
            global[i] = pose[i].parent < 0 ? local : global[pose[i].parent] * local;
        }
        for (size_t s = 0; s < m.skins.size(); ++s) {
            const ModelSkin& skin = m.skins[s];
            for (size_t j = 0; j < skin.joints.size(); ++j) {
                // Read from right to left: the inverse bind matrix takes a vertex from the mesh
                // into the joint's own space, and the joint's global matrix puts it where the
                // joint is in this frame.
                const draw::Mat4 joint = global[skin.joints[j]] * inverse_bind[s][j];
                // Twelve floats per joint, frame after frame: with 50 joints, frame 2, first_joint
                // 20 and j = 3 start at (100 + 23) * 12 = 1476. The bottom row, 0, 0, 0, 1 in a
                // plain transform, is left out.
                float* rows = &m.joint_frames[(static_cast<size_t>(frame) * m.joint_count + skin.first_joint + j) * 12];
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c) rows[r * 4 + c] = joint.at(r, c);
            }
        }
    };
    bake_frame(0);
    for (size_t ci = 0; ci < clips.size(); ++ci) {
        const ModelClip& mc = m.clips[ci];
        for (uint32_t f = 0; f < mc.frame_count; ++f) {
            // Starts again from the rest pose, so that whatever this clip has no channel for does
            // not keep a value from another clip.
            pose = m.nodes;
            const float t = std::min(static_cast<float>(f) / Model::frame_rate, mc.duration);
            for (const Channel& c : clips[ci].channels) {
                float v[4];
                sample(c, t, v);
                ModelNode& n = pose[static_cast<size_t>(c.node)];
                if (c.path == Channel::translation) n.translation = {v[0], v[1], v[2]};
                else if (c.path == Channel::rotation) n.rotation = normalize(Quat{v[0], v[1], v[2], v[3]});
                else n.scale = {v[0], v[1], v[2]};
            }
            bake_frame(mc.first_frame + f);
        }
    }
}

void Converter::bounds() {
    // Starts inside out, so that the first vertex sets both corners.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    std::vector<bool> seen(m.vertices.size(), false);
    for (const ModelPrimitive& prim : m.primitives) {
        for (uint32_t k = prim.first_index; k < prim.first_index + prim.index_count; ++k) {
            const uint32_t i = m.indices[k];
            // Triangles share vertices, and placing one again would change nothing.
            if (seen[i]) continue;
            seen[i] = true;
            const ModelVertex& v = m.vertices[i];
            Vec3 at{v.px, v.py, v.pz};
            if (prim.skin >= 0) {
                Vec3 s;
                for (int j = 0; j < 4; ++j) {
                    // There is no frame offset, so these are the rows of frame 0, the rest pose.
                    // Joints alone place a skinned vertex; glTF ignores the transform of the node
                    // that holds the mesh.
                    const float* r = &m.joint_frames[(m.skins[static_cast<size_t>(prim.skin)].first_joint + v.joints[j]) * 12];
                    s += Vec3{r[0] * at.x + r[1] * at.y + r[2] * at.z + r[3], r[4] * at.x + r[5] * at.y + r[6] * at.z + r[7],
                              r[8] * at.x + r[9] * at.y + r[10] * at.z + r[11]} * v.weights[j];
                }
                at = s;
            } else {
                at = m.node_frames[static_cast<size_t>(prim.node)].transform_point(at);
            }
            lo = {std::min(lo.x, at.x), std::min(lo.y, at.y), std::min(lo.z, at.z)};
            hi = {std::max(hi.x, at.x), std::max(hi.y, at.y), std::max(hi.z, at.z)};
        }
    }
    m.center = (lo + hi) * 0.5f;
    // Half the box's diagonal, so the sphere holds the whole box: 2 x 2 x 1 has a diagonal of 3
    // and a radius of 1.5, or 2.25 when there are clips.
    m.radius = length(hi - lo) * 0.5f;
    // A clip may swing parts out of the rest pose's sphere; half as much again holds a
    // headbang or a strum without baking the bounds of every frame.
    if (!m.clips.empty()) m.radius *= 1.5f;
}

// Copies the plain, unmoving parts, already placed in the model's space and tagged with their
// material, so that one index range covers them together. The originals keep their ranges and are
// marked `merged`. New vertices and indices go at the end, which leaves the stored ranges valid.
void Converter::merge() {
    // A node no clip moves: the same place in every baked frame.
    const size_t nodes = m.nodes.size();
    // Comparing floats exactly works because an untouched node goes through the same arithmetic in
    // each frame. The matrices are global, so a child of a moving node counts as moving too.
    // Without clips there is just frame 0, and every node is still.
    std::vector<bool> still(nodes, true);
    for (uint32_t f = 1; f < m.frame_count; ++f)
        for (size_t n = 0; n < nodes; ++n)
            if (still[n] && !std::equal(std::begin(m.node_frames[n].m), std::end(m.node_frames[n].m),
                                           std::begin(m.node_frames[f * nodes + n].m)))
                still[n] = false;
    auto qualifies = [&](const ModelPrimitive& part) {
        // A skinned part has no single place to be moved to, and the copied vertices carry a
        // material number but no image, so textured parts stay apart as well.
        if (part.skin >= 0 || part.material < 0 || part.material >= Model::max_merged_materials) return false;
        const ModelMaterial& mm = m.materials[static_cast<size_t>(part.material)];
        return mm.image < 0 && mm.color.a >= 0.999f && still[static_cast<size_t>(part.node)];
    };
    size_t count = 0;
    for (const ModelPrimitive& part : m.primitives) count += qualifies(part) ? 1 : 0;
    // A lone part would gain nothing from a copy.
    if (count < 2) return;
    m.merged_first_index = static_cast<uint32_t>(m.indices.size());
    for (ModelPrimitive& part : m.primitives) {
        if (!qualifies(part)) continue;
        part.merged = true;
        const draw::Mat4& place = m.node_frames[static_cast<size_t>(part.node)];
        // Normals need a matrix of their own: under an uneven scale the placement matrix would
        // tilt them off the surface.
        const draw::Mat3 turn = draw::normal_matrix(place);
        // A part's vertices are its own (each part reads its own range), so each is copied once.
        const auto base = static_cast<uint32_t>(m.vertices.size());
        // A part's vertices lie in one unbroken block, so the span from its lowest to its highest
        // index covers what it uses. A part without indices leaves `lowest` above `highest`, and
        // nothing is copied.
        uint32_t lowest = UINT32_MAX, highest = 0;
        for (uint32_t k = part.first_index; k < part.first_index + part.index_count; ++k) {
            lowest = std::min(lowest, m.indices[k]);
            highest = std::max(highest, m.indices[k]);
        }
        for (uint32_t i = lowest; i <= highest; ++i) {
            // Copied by value, since push_back below can move the vertices.
            ModelVertex v = m.vertices[i];
            const Vec3 at = place.transform_point({v.px, v.py, v.pz});
            const float* t = turn.m;  // column-major
            const Vec3 n{t[0] * v.nx + t[3] * v.ny + t[6] * v.nz, t[1] * v.nx + t[4] * v.ny + t[7] * v.nz,
                         t[2] * v.nx + t[5] * v.ny + t[8] * v.nz};
            v.px = at.x, v.py = at.y, v.pz = at.z;
            v.nx = n.x, v.ny = n.y, v.nz = n.z;
            // These parts have no skin, so the first joint field is free to carry the material
            // number; the weights are cleared with it.
            v.joints[0] = static_cast<uint16_t>(part.material);
            v.joints[1] = v.joints[2] = v.joints[3] = 0;
            v.weights[0] = v.weights[1] = v.weights[2] = v.weights[3] = 0;
            m.vertices.push_back(v);
        }
        // Moves each index from the old block to the new one: with lowest = 100 and base = 500,
        // 103 becomes 503.
        for (uint32_t k = part.first_index; k < part.first_index + part.index_count; ++k)
            m.indices.push_back(base + m.indices[k] - lowest);
    }
    m.merged_index_count = static_cast<uint32_t>(m.indices.size()) - m.merged_first_index;
    // The body again (the parts of material 0) for the depth pass, which leaves the details out.
    m.merged_body_first_index = static_cast<uint32_t>(m.indices.size());
    // The end is fixed before the loop, so the indices it appends are not visited. One corner
    // speaks for its triangle, because the three come from one part with one material.
    for (uint32_t k = m.merged_first_index; k < m.merged_first_index + m.merged_index_count; k += 3)
        if (m.vertices[m.indices[k]].joints[0] == 0)
            for (uint32_t c = 0; c < 3; ++c) m.indices.push_back(m.indices[k + c]);
    m.merged_body_index_count = static_cast<uint32_t>(m.indices.size()) - m.merged_body_first_index;
}

}  // namespace

std::shared_ptr<const Model> load_model_file(const std::filesystem::path& file, std::string& error) {
    tinygltf::Model g;
    tinygltf::TinyGLTF loader;
    FileScope scope{file.parent_path()};
    // tinygltf hands &scope back as `user` in scoped_read, so it has to live until the loading
    // below is done.
    loader.SetFsCallbacks({&scoped_exists, &scoped_expand, &scoped_read, &no_write, &scope});
    std::string err, warn;
    bool ok = false;
    try {
        // Any extension other than .gltf is read as the binary form.
        ok = file.extension() == ".gltf" ? loader.LoadASCIIFromFile(&g, &err, &warn, file.string())
                                         : loader.LoadBinaryFromFile(&g, &err, &warn, file.string());
    } catch (const std::exception& e) {
        err = e.what();
    }
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        error = file.string() + ": not a readable glTF 2.0 model" + (err.empty() ? "" : " (" + err + ")");
        return nullptr;
    }
    auto m = std::make_shared<Model>();
    m->name = file.stem().string();
    m->file = file;
    for (const tinygltf::Image& gi : g.images) {
        ModelImage im;
        // Four channels are what tinygltf makes of an image by default. One bad image refuses the
        // model, which keeps the image numbers equal to the file's.
        if (gi.width <= 0 || gi.height <= 0 || gi.image.empty() || (gi.bits != 8 && gi.bits != 16) || gi.component != 4) {
            error = file.string() + ": image '" + gi.name + "' could not be decoded";
            return nullptr;
        }
        im.width = gi.width;
        im.height = gi.height;
        // Counts channel values, not pixels: a 2 x 2 image gives 16.
        const size_t texels = static_cast<size_t>(gi.width) * static_cast<size_t>(gi.height) * 4;
        im.rgba.resize(texels);
        if (gi.bits == 8 && gi.image.size() >= texels) {
            std::copy(gi.image.begin(), gi.image.begin() + static_cast<ptrdiff_t>(texels), im.rgba.begin());
        } else if (gi.bits == 16 && gi.image.size() >= texels * 2) {
            for (size_t i = 0; i < texels; ++i) im.rgba[i] = gi.image[i * 2 + 1];  // the high byte, little endian
        } else {
            error = file.string() + ": image '" + gi.name + "' is shorter than its size";
            return nullptr;
        }
        m->images.push_back(std::move(im));
    }
    Problem problem;
    Converter c{g, *m, problem, {}, {}, {}};
    std::vector<std::vector<draw::Mat4>> inverse_bind;
    // The first step that fails stops the rest, since later steps index with numbers the earlier
    // ones have checked.
    if (!c.nodes() || !c.materials() || !c.skins(inverse_bind) || !c.meshes() || !c.animations()) {
        error = file.string() + ": " + problem.text;
        return nullptr;
    }
    c.bake(inverse_bind);
    c.bounds();
    // Flattened skin by skin, so the matrix at first_joint + j belongs to joint j, the same
    // numbering as in joint_frames.
    for (const auto& skin : inverse_bind) m->inverse_binds.insert(m->inverse_binds.end(), skin.begin(), skin.end());
    c.merge();
    return m;
}

}  // namespace rt
