/*
 * Turns a finished model into the bytes of a binary glTF file. write_glb first mirrors a copy into
 * glTF's space, then the add_ functions fill one tinygltf model from it, and Writer packs their
 * numbers into a single shared buffer and hands back accessor indices. Materials, meshes and nodes
 * are written in the model's own order with none left out, because they refer to each other by
 * position. Bad node order and a failed write are reported by exceptions.
 */
#include "gltf_export.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace mdl {

namespace {

// Factors are written with four decimals: the files stay readable and nothing shows the
// float's last bits.
double tidy(float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0; }

// Appends raw data to the model's only buffer and describes it by views and accessors. It keeps a
// reference to the model, which must outlive it.
class Writer {
public:
    // The buffer is created here and views name it as number 0, so one Writer serves a whole model
    // and is made before anything is added.
    explicit Writer(tinygltf::Model& out) : out_(out) { out_.buffers.emplace_back(); }

    /// A buffer view of `bytes`, starting on a 4-byte boundary.
    int view(const void* bytes, size_t size, int target) {
        std::vector<unsigned char>& data = out_.buffers[0].data;
        while (data.size() % 4) data.push_back(0);
        tinygltf::BufferView v;
        v.buffer = 0;
        // The offset is taken after the padding and before the data goes in. Three 16-bit indices
        // fill 6 bytes, so the next view starts at 8.
        v.byteOffset = data.size();
        v.byteLength = size;
        v.target = target;
        const auto* p = static_cast<const unsigned char*>(bytes);
        data.insert(data.end(), p, p + size);
        out_.bufferViews.push_back(v);
        return static_cast<int>(out_.bufferViews.size() - 1);
    }

    // Each accessor covers a view of its own from the first byte. `count` is in elements, not
    // numbers or bytes, and empty bounds mean that none are given.
    int accessor(int view_index, int component, size_t count, int type, std::vector<double> min = {},
                 std::vector<double> max = {}) {
        tinygltf::Accessor a;
        a.bufferView = view_index;
        a.byteOffset = 0;
        a.componentType = component;
        a.count = count;
        a.type = type;
        a.normalized = false;
        a.minValues = std::move(min);
        a.maxValues = std::move(max);
        out_.accessors.push_back(a);
        return static_cast<int>(out_.accessors.size() - 1);
    }

    // Takes a flat run of numbers, so 12 values of 3 components make 4 elements. Bounds are kept
    // per component; glTF demands them for positions and for animation times, which is where
    // callers ask for them.
    int floats(const std::vector<float>& values, int type, int components, int target, bool bounds) {
        const size_t count = values.size() / static_cast<size_t>(components);
        std::vector<double> min, max;
        if (bounds) {
            min.assign(static_cast<size_t>(components), INFINITY);
            max.assign(static_cast<size_t>(components), -INFINITY);
            for (size_t i = 0; i < values.size(); ++i) {
                // The remainder tells which component a value belongs to: with three of them,
                // value 7 is a y.
                const size_t c = i % static_cast<size_t>(components);
                min[c] = std::min(min[c], static_cast<double>(values[i]));
                max[c] = std::max(max[c], static_cast<double>(values[i]));
            }
        }
        return accessor(view(values.data(), values.size() * sizeof(float), target), TINYGLTF_COMPONENT_TYPE_FLOAT,
                        count, type, std::move(min), std::move(max));
    }

private:
    tinygltf::Model& out_;
};

// The order is kept, since a primitive's slot number is written unchanged as its material index.
void add_materials(const Model& model, tinygltf::Model& out) {
    for (const Material& m : model.materials) {
        tinygltf::Material g;
        g.name = m.name;
        g.pbrMetallicRoughness.baseColorFactor = {tidy(m.color[0]), tidy(m.color[1]), tidy(m.color[2]), tidy(m.color[3])};
        g.pbrMetallicRoughness.metallicFactor = tidy(m.metallic);
        g.pbrMetallicRoughness.roughnessFactor = tidy(m.roughness);
        g.emissiveFactor = {tidy(m.emission[0]), tidy(m.emission[1]), tidy(m.emission[2])};
        out.materials.push_back(g);
    }
}

void add_meshes(const Model& model, Writer& w, tinygltf::Model& out) {
    // Whether a mesh carries joints is known only from the nodes that show it, so they are gone
    // through first; one skinned use is enough.
    std::vector<bool> skinned(model.meshes.size(), false);
    for (const Node& n : model.nodes)
        if (n.mesh >= 0 && n.skinned) skinned[static_cast<size_t>(n.mesh)] = true;
    for (size_t mi = 0; mi < model.meshes.size(); ++mi) {
        tinygltf::Mesh g;
        // A mesh has no name of its own here and takes that of a node showing it, the last one if
        // there are several.
        for (const Node& n : model.nodes)
            if (n.mesh == static_cast<int>(mi)) g.name = n.name;
        for (const Primitive& p : model.meshes[mi].primitives) {
            // A slot can hold vertices and yet no triangles when all of them were dropped for lack
            // of area.
            if (p.indices.empty()) continue;
            std::vector<float> positions, normals, uvs, weights;
            std::vector<uint8_t> joints;
            for (const Vertex& v : p.vertices) {
                positions.insert(positions.end(), {v.position.x, v.position.y, v.position.z});
                normals.insert(normals.end(), {v.normal.x, v.normal.y, v.normal.z});
                uvs.insert(uvs.end(), {v.uv.x, v.uv.y});
                float sum = 0;
                for (float x : v.skin.weights) sum += x;
                for (size_t k = 0; k < 4; ++k) {
                    joints.push_back(v.skin.joints[k]);
                    // Weights are scaled to add up to 1, as glTF expects: 1 and 3 become 0.25 and
                    // 0.75. If they add up to nothing, the vertex follows its first joint entirely
                    // instead of dividing by zero.
                    weights.push_back(sum > 0 ? v.skin.weights[k] / sum : (k == 0 ? 1.0f : 0.0f));
                }
            }
            tinygltf::Primitive prim;
            prim.mode = TINYGLTF_MODE_TRIANGLES;
            prim.material = p.material;
            prim.attributes["POSITION"] = w.floats(positions, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
            prim.attributes["NORMAL"] = w.floats(normals, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
            prim.attributes["TEXCOORD_0"] = w.floats(uvs, TINYGLTF_TYPE_VEC2, 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
            if (skinned[mi]) {
                prim.attributes["JOINTS_0"] =
                    w.accessor(w.view(joints.data(), joints.size(), TINYGLTF_TARGET_ARRAY_BUFFER),
                               TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, p.vertices.size(), TINYGLTF_TYPE_VEC4);
                prim.attributes["WEIGHTS_0"] = w.floats(weights, TINYGLTF_TYPE_VEC4, 4, TINYGLTF_TARGET_ARRAY_BUFFER, false);
            }
            // Up to 65535 vertices the highest index is 65534, which fits 16 bits and leaves out
            // 65535, a value glTF forbids as an index because it restarts primitives. Bigger
            // primitives use 32 bits.
            if (p.vertices.size() <= 65535) {
                std::vector<uint16_t> small(p.indices.begin(), p.indices.end());
                prim.indices = w.accessor(w.view(small.data(), small.size() * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                                          TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, small.size(), TINYGLTF_TYPE_SCALAR);
            } else {
                prim.indices = w.accessor(w.view(p.indices.data(), p.indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                                          TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, p.indices.size(), TINYGLTF_TYPE_SCALAR);
            }
            g.primitives.push_back(prim);
        }
        // The mesh is added even if all its primitives were skipped, so that the nodes' mesh
        // numbers still fit.
        out.meshes.push_back(g);
    }
}

void add_nodes(const Model& model, tinygltf::Model& out) {
    tinygltf::Scene scene;
    scene.name = model.name;
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const Node& n = model.nodes[i];
        // A parent must come earlier in the list because its output node has to exist when the
        // child is hung on it below. This also catches a node naming itself.
        if (n.parent >= static_cast<int>(i)) throw std::logic_error(model.name + ": node " + n.name + " comes before its parent");
        tinygltf::Node g;
        g.name = n.name;
        g.mesh = n.mesh;
        // add_skin writes at most one skin, so its number is 0; a skinned node needs a model with
        // joints.
        if (n.skinned) g.skin = 0;
        // A zero move and an identity rotation are glTF's defaults and are left out to keep the
        // file small.
        if (n.translation.x != 0 || n.translation.y != 0 || n.translation.z != 0)
            g.translation = {n.translation.x, n.translation.y, n.translation.z};
        const Quat r = normalize(n.rotation);
        if (r.x != 0 || r.y != 0 || r.z != 0) g.rotation = {r.x, r.y, r.z, r.w};
        out.nodes.push_back(g);
        // Nodes without a parent become roots of the scene; the others are reached through their
        // parents' child lists.
        if (n.parent < 0) scene.nodes.push_back(static_cast<int>(i));
        else out.nodes[static_cast<size_t>(n.parent)].children.push_back(static_cast<int>(i));
    }
    out.scenes.push_back(scene);
    out.defaultScene = 0;
}

// Writes the joints and, in the same order, the matrices that carry the mesh from its rest pose
// into each joint's space. Vertices name joints by their place in this list, not by node number,
// so the order must not change.
void add_skin(const Model& model, Writer& w, tinygltf::Model& out) {
    if (model.joints.empty()) return;
    tinygltf::Skin skin;
    skin.name = model.name;
    std::vector<float> inverse_binds;
    for (int joint : model.joints) {
        const Frame f = model.rest_frame(joint);
        // The frame has only a rotation and a move, which is what lets rigid_inverse do without a
        // general inverse.
        const Mat4 m = rigid_inverse(trs(f.origin, f.rotation));
        // Mat4 stores its numbers by columns as glTF does, so they are copied straight across.
        inverse_binds.insert(inverse_binds.end(), m.m.begin(), m.m.end());
        skin.joints.push_back(joint);
    }
    skin.skeleton = model.joints.front();
    // A target of 0 marks data that is neither vertex attributes nor indices.
    skin.inverseBindMatrices = w.floats(inverse_binds, TINYGLTF_TYPE_MAT4, 16, 0, false);
    out.skins.push_back(skin);
}

// Every track becomes one sampler and one channel pointing at it. A track needs as many keys as it
// has times, which isn't checked here.
void add_clips(const Model& model, Writer& w, tinygltf::Model& out) {
    for (const Clip& clip : model.clips) {
        tinygltf::Animation anim;
        anim.name = clip.name;
        std::map<std::vector<float>, int> times;  // tracks sampled at the same moments share them
        for (const Track& t : clip.tracks) {
            // Only exactly equal time lists are shared, and only within a clip, as the map starts
            // empty for each.
            auto found = times.find(t.times);
            const int input = found != times.end()
                                  ? found->second
                                  : times[t.times] = w.floats(t.times, TINYGLTF_TYPE_SCALAR, 1, 0, true);
            std::vector<float> values;
            if (t.path == Track::Path::translation) {
                for (const Vec3& v : t.translations) values.insert(values.end(), {v.x, v.y, v.z});
            } else {
                for (const Quat& q0 : t.rotations) {
                    // glTF wants unit quaternions, and keys made by multiplying rotations may have
                    // drifted from that.
                    const Quat q = normalize(q0);
                    values.insert(values.end(), {q.x, q.y, q.z, q.w});
                }
            }
            const bool move = t.path == Track::Path::translation;
            tinygltf::AnimationSampler sampler;
            sampler.input = input;
            sampler.output = w.floats(values, move ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC4, move ? 3 : 4, 0, false);
            sampler.interpolation = "LINEAR";
            anim.samplers.push_back(sampler);
            tinygltf::AnimationChannel channel;
            channel.sampler = static_cast<int>(anim.samplers.size() - 1);
            channel.target_node = t.node;
            channel.target_path = move ? "translation" : "rotation";
            anim.channels.push_back(channel);
        }
        out.animations.push_back(anim);
    }
}

// The recipes build a model as the player sees it standing in front of it: in the game's
// left-handed space (+x right, +y up, +z away from the player) with its front toward the player,
// at -z. A glTF file is right-handed with the front toward +Z, and the game reads one by
// mirroring x. Turning the model round (its front to +z) and mirroring x come to flipping z:
// positions, normals, node placements and clip keys, and every triangle's winding, since a
// mirror turns triangles over. The skin's inverse bind matrices follow from the flipped rest pose.
Vec3 flip(Vec3 v) { return {v.x, v.y, -v.z}; }
// A mirror across z keeps turns about z and reverses those about x and y. A quarter turn about x
// takes +y to +z; mirrored it must take +y to -z, which is the opposite turn.
Quat flip(Quat q) { return {-q.x, -q.y, q.z, q.w}; }

// Works on its own copy, so the caller's model stays as built. Each node's placement is mirrored
// in its parent's space, which mirrors the whole chain without working out any world positions.
Model in_gltf_space(Model model) {
    for (Mesh& mesh : model.meshes)
        for (Primitive& p : mesh.primitives) {
            for (Vertex& v : p.vertices) {
                v.position = flip(v.position);
                v.normal = flip(v.normal);
            }
            // Swapping two corners of each triple reverses its winding, so triangles still face
            // the way their mirrored normals point.
            for (size_t t = 0; t + 2 < p.indices.size(); t += 3) std::swap(p.indices[t + 1], p.indices[t + 2]);
        }
    for (Node& n : model.nodes) {
        n.translation = flip(n.translation);
        n.rotation = flip(n.rotation);
    }
    for (Clip& clip : model.clips)
        for (Track& t : clip.tracks) {
            for (Vec3& v : t.translations) v = flip(v);
            for (Quat& q : t.rotations) q = flip(q);
        }
    return model;
}

}  // namespace

// The mirroring has to come first, because add_skin derives its matrices from the nodes' rest
// pose. The result is binary data that may hold zero bytes, so its length must be taken from the
// string.
std::string write_glb(const Model& built) {
    const Model model = in_gltf_space(built);
    tinygltf::Model out;
    out.asset.version = "2.0";
    out.asset.generator = kGenerator;
    Writer w(out);
    add_materials(model, out);
    add_meshes(model, w, out);
    add_nodes(model, out);
    add_skin(model, w, out);
    add_clips(model, w, out);
    std::ostringstream bytes;
    tinygltf::TinyGLTF gltf;
    // The last two arguments switch indented JSON off and the binary form on. The stream is tested
    // as well, since a write can fail there after tinygltf has done its part.
    if (!gltf.WriteGltfSceneToStream(&out, bytes, false, true) || !bytes)
        throw std::runtime_error(model.name + ": tinygltf could not write the model");
    return bytes.str();
}

}  // namespace mdl
