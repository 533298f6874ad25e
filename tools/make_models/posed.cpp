/*
 * Turns a loaded glTF model into plain triangles at one moment. Key times, key values, vertices,
 * indices and bind matrices all come through one checked reader that unpacks accessors into
 * floats. node_world lays a clip's values over the rest pose and multiplies down the scene tree;
 * posed_triangles then carries the vertices through those matrices, by skin or by node. It has to
 * call node_world first, because that walk rejects missing and repeated nodes and the later one
 * relies on it. Broken input that is detected throws std::runtime_error.
 */
#include "posed.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace mdl {

namespace {

[[noreturn]] void bad(const std::string& what) { throw std::runtime_error(what); }

// Bytes per component, or 0 for a type this reader does not know, which read_floats turns into an
// error before it reads any value.
size_t component_size(int type) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
    }
}

float component(const unsigned char* p, int type, bool normalized) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? *p / 255.0f : *p;
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const auto v = static_cast<signed char>(*p);
            // A signed byte reaches -128, and -128 / 127 is about -1.008, so the low end is held
            // at -1, as glTF asks. Shorts are treated the same way.
            return normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? v / 65535.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        // Unsigned int is the one type left once component_size has accepted it. A float holds
        // whole numbers exactly up to 16,777,216, which bounds the vertex indices that come
        // through unchanged.
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(v);
        }
    }
}

Mat4 local_matrix(const tinygltf::Node& n) {
    if (n.matrix.size() == 16) {
        Mat4 m;
        for (size_t i = 0; i < 16; ++i) m.m[i] = static_cast<float>(n.matrix[i]);
        return m;
    }
    Vec3 t, s{1, 1, 1};
    Quat r;
    if (n.translation.size() == 3) t = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
    if (n.rotation.size() == 4)
        r = normalize(Quat{float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2]), float(n.rotation[3])});
    if (n.scale.size() == 3) s = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
    return trs(t, r, s);
}

// A node's transform kept in parts, so that a clip can replace one, say the rotation, and leave
// the others at rest. The flag makes node_world build the matrix from these parts even if the node
// carries one of its own.
struct Local {
    Vec3 t, s{1, 1, 1};
    Quat r;
    bool animated = false;
};

// The value of a sampler at `seconds`, `width` floats (3 or 4).
std::vector<float> sample(const tinygltf::Model& model, const tinygltf::AnimationSampler& s, float seconds, int width) {
    int ci = 0, co = 0;
    const std::vector<float> times = read_floats(model, s.input, ci);
    const std::vector<float> values = read_floats(model, s.output, co);
    if (times.empty() || co != width) bad("an animation sampler has no times or the wrong kind of values");
    const bool cubic = s.interpolation == "CUBICSPLINE";
    // A cubic key holds an in-tangent, the value and an out-tangent, `width` floats each: for
    // width 3 the value of key 2 starts at 2 * 9 + 3 = 21. The tangents are skipped, so cubic keys
    // are blended the same way as linear ones.
    const size_t stride = static_cast<size_t>(width) * (cubic ? 3 : 1), offset = cubic ? static_cast<size_t>(width) : 0;
    if (values.size() < times.size() * stride) bad("an animation sampler has fewer values than times");
    auto key = [&](size_t k) {
        return std::vector<float>(values.begin() + static_cast<long>(k * stride + offset),
                                  values.begin() + static_cast<long>(k * stride + offset + static_cast<size_t>(width)));
    };
    // Before the first key and after the last the end values hold. Past these two returns the time
    // lies between the first and last key, so key k + 1 below exists.
    if (seconds <= times.front()) return key(0);
    if (seconds >= times.back()) return key(times.size() - 1);
    size_t k = 0;
    while (k + 1 < times.size() && times[k + 1] <= seconds) ++k;
    const std::vector<float> a = key(k), b = key(k + 1);
    if (s.interpolation == "STEP") return a;
    // With keys at 0, 0.5 and 1, a time of 0.6 finds k = 1 and t = 0.2.
    const float span = times[k + 1] - times[k], t = span > 0 ? (seconds - times[k]) / span : 0;
    // Four values are a rotation and are blended along the arc; mixing them one by one would
    // shorten the quaternion and make the turning speed uneven.
    if (width == 4) {
        const Quat q = slerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, t);
        return {q.x, q.y, q.z, q.w};
    }
    return {lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t)};
}

}  // namespace

std::vector<float> read_floats(const tinygltf::Model& model, int index, int& components) {
    if (index < 0 || index >= static_cast<int>(model.accessors.size())) bad("accessor " + std::to_string(index) + " does not exist");
    const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(index)];
    const std::string name = "accessor " + std::to_string(index);
    if (a.sparse.isSparse) bad(name + " is sparse, which these tools do not read");
    components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    const size_t size = component_size(a.componentType);
    if (components <= 0 || size == 0) bad(name + " has an unknown type");
    std::vector<float> out(a.count * static_cast<size_t>(components), 0.0f);
    if (a.bufferView < 0) return out;  // all zeros, as glTF says
    if (a.bufferView >= static_cast<int>(model.bufferViews.size())) bad(name + " names a missing buffer view");
    const tinygltf::BufferView& v = model.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(model.buffers.size())) bad(name + " names a missing buffer");
    const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(v.buffer)].data;
    const size_t element = size * static_cast<size_t>(components);
    // A stride of 0 means the elements are packed. Otherwise other data may lie between them; the
    // output is packed either way.
    const size_t stride = v.byteStride ? v.byteStride : element;
    const size_t start = v.byteOffset + a.byteOffset;
    // The last element needs its own bytes but not a whole stride: 100 positions of 12 bytes at a
    // stride of 24 end 24 * 99 + 12 = 2388 bytes after the start. An empty accessor skips the
    // test, since count - 1 would wrap round.
    if (a.count > 0 && (start + stride * (a.count - 1) + element > v.byteOffset + v.byteLength ||
                        v.byteOffset + v.byteLength > data.size()))
        bad(name + " reaches outside its buffer");
    for (size_t i = 0; i < a.count; ++i)
        for (size_t c = 0; c < static_cast<size_t>(components); ++c)
            out[i * static_cast<size_t>(components) + c] =
                component(&data[start + i * stride + c * size], a.componentType, a.normalized);
    return out;
}

// The first clip of that name wins. node_world takes -1 as the rest pose, so a caller that needs
// the clip has to test the result.
int find_clip(const tinygltf::Model& model, std::string_view name) {
    for (size_t i = 0; i < model.animations.size(); ++i)
        if (model.animations[i].name == name) return static_cast<int>(i);
    return -1;
}

float clip_length(const tinygltf::Model& model, int clip) {
    float end = 0;
    if (clip < 0 || clip >= static_cast<int>(model.animations.size())) return 0;
    for (const tinygltf::AnimationSampler& s : model.animations[static_cast<size_t>(clip)].samplers) {
        int c = 0;
        const std::vector<float> times = read_floats(model, s.input, c);
        // Samplers may end at different times and the longest counts: ends at 1 and 1.5 give 1.5,
        // and sample holds the shorter one at its last key meanwhile. The last time is the largest
        // because glTF requires ascending key times.
        if (!times.empty()) end = std::max(end, times.back());
    }
    return end;
}

// Works in three steps: rest values for each node, the clip's channels over them, then matrices
// from the roots down. The result is indexed like model.nodes.
std::vector<Mat4> node_world(const tinygltf::Model& model, int clip, float seconds) {
    const size_t count = model.nodes.size();
    std::vector<Local> locals(count);
    for (size_t i = 0; i < count; ++i) {
        const tinygltf::Node& n = model.nodes[i];
        if (n.translation.size() == 3) locals[i].t = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
        if (n.rotation.size() == 4)
            locals[i].r = normalize(Quat{float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2]), float(n.rotation[3])});
        if (n.scale.size() == 3) locals[i].s = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
    }
    if (clip >= 0 && clip < static_cast<int>(model.animations.size())) {
        const tinygltf::Animation& anim = model.animations[static_cast<size_t>(clip)];
        for (const tinygltf::AnimationChannel& ch : anim.channels) {
            if (ch.target_node < 0 || ch.target_node >= static_cast<int>(count)) bad("clip " + anim.name + " animates a missing node");
            if (ch.sampler < 0 || ch.sampler >= static_cast<int>(anim.samplers.size())) bad("clip " + anim.name + " names a missing sampler");
            const tinygltf::AnimationSampler& s = anim.samplers[static_cast<size_t>(ch.sampler)];
            Local& l = locals[static_cast<size_t>(ch.target_node)];
            // glTF lets a clip move only nodes stored as translation, rotation and scale, so an
            // animated node is rebuilt from those.
            l.animated = true;
            if (ch.target_path == "translation") {
                const auto v = sample(model, s, seconds, 3);
                l.t = {v[0], v[1], v[2]};
            } else if (ch.target_path == "rotation") {
                const auto v = sample(model, s, seconds, 4);
                // Stored keys can be slightly off unit length, which would scale the node as well
                // as turn it.
                l.r = normalize(Quat{v[0], v[1], v[2], v[3]});
            } else if (ch.target_path == "scale") {
                const auto v = sample(model, s, seconds, 3);
                l.s = {v[0], v[1], v[2]};
            }
        }
    }
    std::vector<Mat4> world(count);
    std::vector<int> visits(count, 0);
    // A file may name no default scene; the first one then stands in.
    const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (scene >= static_cast<int>(model.scenes.size())) return world;
    // Each entry carries its parent's finished matrix, so a node is computed only after the one
    // above it.
    std::vector<std::pair<int, Mat4>> stack;
    for (int root : model.scenes[static_cast<size_t>(scene)].nodes) stack.push_back({root, Mat4{}});
    while (!stack.empty()) {
        const auto [node, parent] = stack.back();
        stack.pop_back();
        if (node < 0 || node >= static_cast<int>(count)) bad("the scene names a missing node");
        // A node reached twice is shared between parents or is its own ancestor. Throwing here
        // also ends the walk of a looped tree, which would otherwise never finish.
        if (++visits[static_cast<size_t>(node)] > 1) bad("node " + std::to_string(node) + " is in the tree twice");
        const tinygltf::Node& n = model.nodes[static_cast<size_t>(node)];
        const Local& l = locals[static_cast<size_t>(node)];
        const Mat4 local = n.matrix.size() == 16 && !l.animated ? local_matrix(n) : trs(l.t, l.r, l.s);
        world[static_cast<size_t>(node)] = parent * local;
        for (int child : n.children) stack.push_back({child, world[static_cast<size_t>(node)]});
    }
    return world;
}

std::vector<PosedTriangle> posed_triangles(const tinygltf::Model& model, int clip, float seconds) {
    const std::vector<Mat4> world = node_world(model, clip, seconds);
    // Nodes outside the scene have the identity in `world`, but so may a node inside it, so
    // membership is worked out separately. This walk indexes without range checks because
    // node_world has already thrown on missing or repeated nodes.
    std::vector<bool> in_scene(model.nodes.size(), false);
    {
        const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
        std::vector<int> stack;
        if (scene < static_cast<int>(model.scenes.size())) stack = model.scenes[static_cast<size_t>(scene)].nodes;
        while (!stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            in_scene[static_cast<size_t>(n)] = true;
            for (int c : model.nodes[static_cast<size_t>(n)].children) stack.push_back(c);
        }
    }
    std::vector<PosedTriangle> out;
    for (size_t ni = 0; ni < model.nodes.size(); ++ni) {
        const tinygltf::Node& node = model.nodes[ni];
        if (!in_scene[ni] || node.mesh < 0) continue;
        if (node.mesh >= static_cast<int>(model.meshes.size())) bad("node " + node.name + " names a missing mesh");
        std::vector<Mat4> joints;
        if (node.skin >= 0) {
            if (node.skin >= static_cast<int>(model.skins.size())) bad("node " + node.name + " names a missing skin");
            const tinygltf::Skin& skin = model.skins[static_cast<size_t>(node.skin)];
            std::vector<float> inverse;
            // Starting at 16 lets a skin without inverse bind matrices pass the check below; its
            // joints then use a default Mat4.
            int c = 16;
            if (skin.inverseBindMatrices >= 0) inverse = read_floats(model, skin.inverseBindMatrices, c);
            if (c != 16 || (skin.inverseBindMatrices >= 0 && inverse.size() < skin.joints.size() * 16))
                bad("skin " + skin.name + " has too few inverse bind matrices");
            for (size_t j = 0; j < skin.joints.size(); ++j) {
                if (skin.joints[j] < 0 || skin.joints[j] >= static_cast<int>(world.size())) bad("skin " + skin.name + " names a missing joint");
                Mat4 ibm;
                if (!inverse.empty()) std::copy_n(inverse.begin() + static_cast<long>(j * 16), 16, ibm.m.begin());
                // Read from the right: out of the bind pose into the joint's own space, then to
                // where the joint is now.
                joints.push_back(world[static_cast<size_t>(skin.joints[j])] * ibm);
            }
        }
        for (const tinygltf::Primitive& prim : model.meshes[static_cast<size_t>(node.mesh)].primitives) {
            if (prim.mode != TINYGLTF_MODE_TRIANGLES) continue;
            const auto attr = [&](const char* key) {
                auto it = prim.attributes.find(key);
                return it == prim.attributes.end() ? -1 : it->second;
            };
            if (attr("POSITION") < 0) bad("mesh " + model.meshes[static_cast<size_t>(node.mesh)].name + " has a primitive without positions");
            int pc = 0, nc = 0, jc = 0, wc = 0, ic = 0;
            const std::vector<float> pos = read_floats(model, attr("POSITION"), pc);
            const size_t count = pos.size() / 3;
            std::vector<float> nor = attr("NORMAL") >= 0 ? read_floats(model, attr("NORMAL"), nc) : std::vector<float>{};
            std::vector<float> jo, we;
            if (!joints.empty() && attr("JOINTS_0") >= 0 && attr("WEIGHTS_0") >= 0) {
                jo = read_floats(model, attr("JOINTS_0"), jc);
                we = read_floats(model, attr("WEIGHTS_0"), wc);
            }
            std::vector<Vec3> p(count), n(count, Vec3{0, 1, 0});
            for (size_t i = 0; i < count; ++i) {
                const Vec3 v{pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]};
                const Vec3 vn = nor.size() >= count * 3 ? Vec3{nor[i * 3], nor[i * 3 + 1], nor[i * 3 + 2]} : Vec3{0, 1, 0};
                // A skinned vertex follows its joints alone; the mesh node's own matrix is left
                // out, as glTF asks. The result is the weighted sum of what each joint makes of
                // the vertex, so weights of 0.75 and 0.25 put it a quarter of the way from the
                // first result to the second. Weights are used as stored and have to add up to 1.
                if (jo.size() >= count * 4 && we.size() >= count * 4) {
                    Vec3 sp, sn;
                    for (size_t k = 0; k < 4; ++k) {
                        const float w = we[i * 4 + k];
                        // An unused slot has weight 0, so it is passed over before its joint
                        // number is looked at.
                        if (w == 0) continue;
                        const auto j = static_cast<size_t>(jo[i * 4 + k]);
                        if (j >= joints.size()) bad("mesh " + model.meshes[static_cast<size_t>(node.mesh)].name + " names a joint its skin lacks");
                        sp = sp + joints[j].point(v) * w;
                        sn = sn + joints[j].direction(vn) * w;
                    }
                    p[i] = sp;
                    n[i] = normalize(sn);
                } else {
                    p[i] = world[ni].point(v);
                    n[i] = normalize(world[ni].direction(vn));
                }
            }
            std::vector<float> idx;
            // Without indices the vertices are taken in threes, in stored order.
            if (prim.indices >= 0) idx = read_floats(model, prim.indices, ic);
            else
                for (size_t i = 0; i < count; ++i) idx.push_back(static_cast<float>(i));
            // Left-over indices at the end are dropped: seven indices give two triangles.
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                PosedTriangle tri;
                tri.material = prim.material;
                for (size_t k = 0; k < 3; ++k) {
                    const auto v = static_cast<size_t>(idx[t + k]);
                    if (v >= count) bad("mesh " + model.meshes[static_cast<size_t>(node.mesh)].name + " has an index past its vertices");
                    tri.position[k] = p[v];
                    tri.normal[k] = n[v];
                }
                out.push_back(tri);
            }
        }
    }
    return out;
}

}  // namespace mdl
