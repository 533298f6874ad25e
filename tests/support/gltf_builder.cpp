/*
 * Builds a glTF model in memory by appending to tinygltf's arrays, each adding call handing back
 * an index that later calls take. Geometry goes through three stages: boxes gather corners in the
 * vertex arrays, primitive() copies these into buffer 0, and mesh() collects the primitives ended
 * so far. Nodes then place meshes in the scene. Skins and clips refer to nodes by index, so joints
 * come first, then their skin, then the node that wears it. write() puts the whole model on disk.
 */
#include "tests/support/gltf_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/draw/draw_math.h"

namespace test {

namespace {

// tinygltf keeps factors and transforms as vectors of double, while the runtime's types hold
// floats.
std::vector<double> doubles(std::initializer_list<float> v) { return std::vector<double>(v.begin(), v.end()); }

// A rigid transform's inverse (rotation and translation only).
rt::draw::Mat4 rigid_inverse(const rt::draw::Mat4& m) {
    // The loops below set only the upper three rows; the last row stays as Mat4's constructor
    // leaves it.
    rt::draw::Mat4 r;
    // The inverse of a pure rotation is its transpose. With scale in the matrix this would no
    // longer hold, so callers must pass rigid transforms only.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.at(i, j) = m.at(j, i);
    // The translation is the old one turned back and negated, so the rotation part of r has to be
    // filled first. Without rotation, a move by (0, 2, 0) becomes (0, -2, 0).
    for (int i = 0; i < 3; ++i) r.at(i, 3) = -(r.at(i, 0) * m.at(0, 3) + r.at(i, 1) * m.at(1, 3) + r.at(i, 2) * m.at(2, 3));
    return r;
}

}  // namespace

// Makes buffer 0 and scene 0 up front, since accessor(), node() and write() use them by fixed
// index.
GltfBuilder::GltfBuilder() {
    model.asset.version = "2.0";
    model.asset.generator = "riffball tests";
    model.buffers.emplace_back();
    model.scenes.emplace_back();
    model.defaultScene = 0;
}

// Appends a block of raw data to buffer 0 with a view and an accessor of its own. The bytes are
// copied, so the caller may clear or drop its array afterwards. With bounds set, the data is read
// as three floats per element, so it suits float VEC3 data only.
int GltfBuilder::accessor(const void* data, size_t bytes, int component, int type, size_t count, int target, bool bounds) {
    // glTF wants data aligned to its component size, at most 4 bytes here, so each block starts at
    // a multiple of 4: a buffer of 10 bytes would grow to 12 first.
    std::vector<unsigned char>& buffer = model.buffers[0].data;
    while (buffer.size() % 4) buffer.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    // Read after the padding and before the insert, so it points at the first byte of the new
    // block.
    view.byteOffset = buffer.size();
    view.byteLength = bytes;
    // Vertex and index data name their GPU binding here; matrices and keyframes pass 0, as they
    // are neither.
    view.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    buffer.insert(buffer.end(), p, p + bytes);
    model.bufferViews.push_back(view);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(model.bufferViews.size()) - 1;
    a.componentType = component;
    a.type = type;
    a.count = count;
    if (bounds) {
        // glTF requires the extent of positions.
        const auto* f = static_cast<const float*>(data);
        // The extent starts inside out, so the first position replaces both limits on every axis.
        a.minValues = {1e30, 1e30, 1e30};
        a.maxValues = {-1e30, -1e30, -1e30};
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < 3; ++c) {
                a.minValues[c] = std::min(a.minValues[c], static_cast<double>(f[i * 3 + c]));
                a.maxValues[c] = std::max(a.maxValues[c], static_cast<double>(f[i * 3 + c]));
            }
    }
    model.accessors.push_back(a);
    return static_cast<int>(model.accessors.size()) - 1;
}

int GltfBuilder::material(const std::string& name, rt::Color color, rt::Color emission, int image, float metallic,
                          float roughness) {
    tinygltf::Material m;
    m.name = name;
    m.pbrMetallicRoughness.baseColorFactor = doubles({color.r, color.g, color.b, color.a});
    m.pbrMetallicRoughness.metallicFactor = metallic;
    m.pbrMetallicRoughness.roughnessFactor = roughness;
    m.emissiveFactor = doubles({emission.r, emission.g, emission.b});
    // In glTF's default mode, OPAQUE, alpha is ignored, so a see-through color needs BLEND to show
    // as such.
    if (color.a < 1) m.alphaMode = "BLEND";
    // A glTF material refers to a texture and the texture to the image, so each material with a
    // picture gets a texture entry of its own.
    if (image >= 0) {
        tinygltf::Texture t;
        t.source = image;
        model.textures.push_back(t);
        m.pbrMetallicRoughness.baseColorTexture.index = static_cast<int>(model.textures.size()) - 1;
    }
    model.materials.push_back(m);
    return static_cast<int>(model.materials.size()) - 1;
}

int GltfBuilder::image(int width, int height, rt::Color left, rt::Color right) {
    tinygltf::Image im;
    im.width = width;
    im.height = height;
    im.component = 4;
    im.bits = 8;
    im.pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    im.mimeType = "image/png";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division puts the middle column of an odd width on the right: a width of 5
            // has 2 columns of left and 3 of right.
            const rt::Color c = x < width / 2 ? left : right;
            // Adding 0.5 before the cast rounds instead of cutting off, so 0.5 becomes 128.
            // Components must lie in 0 to 1, or the result does not fit a byte.
            for (float v : {c.r, c.g, c.b, c.a}) im.image.push_back(static_cast<unsigned char>(v * 255 + 0.5f));
        }
    model.images.push_back(im);
    return static_cast<int>(model.images.size()) - 1;
}

// Adds six faces of four corners, 24 vertices and 36 indices. Neighbouring faces do not share
// corners, because each needs its own normal and texture coordinates.
void GltfBuilder::box(rt::Vec3 c, rt::Vec3 size, int joint) {
    const rt::Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const rt::Vec3 n : normals) {
        // u must not be parallel to n, or the cross product below would be zero; so it is X for
        // the top and bottom faces and Y for the others. With v = n x u, u x v points along n,
        // which makes the corner order below run counter-clockwise from outside.
        const rt::Vec3 u = std::fabs(n.y) > 0.5f ? rt::Vec3{1, 0, 0} : rt::Vec3{0, 1, 0};
        const rt::Vec3 v = cross(n, u);
        // Number of vertices already in this primitive, at three floats each; the second face of a
        // fresh primitive starts at 4.
        const auto base = static_cast<uint32_t>(positions_.size() / 3);
        const float corner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (const auto& k : corner) {
            const rt::Vec3 p = n * 0.5f + u * k[0] + v * k[1];
            positions_.insert(positions_.end(), {c.x + p.x * size.x, c.y + p.y * size.y, c.z + p.z * size.z});
            normals_.insert(normals_.end(), {n.x, n.y, n.z});
            // glTF's texture coordinates run downwards from the top left, so v is flipped: corner
            // (-0.5, -0.5) gets (0, 1) and corner (0.5, 0.5) gets (1, 0).
            uvs_.insert(uvs_.end(), {k[0] + 0.5f, 0.5f - k[1]});
            // Boxes without a joint are written as bound to joint 0, which keeps this array as
            // long as the positions when skinned and unskinned boxes share a primitive.
            joints_.insert(joints_.end(), {static_cast<uint16_t>(joint < 0 ? 0 : joint), 0, 0, 0});
            weights_.insert(weights_.end(), {1, 0, 0, 0});
        }
        // Counter-clockwise seen from outside, as glTF wants.
        indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // One box with a joint makes the whole primitive skinned; if none has one, primitive() leaves
    // joints and weights out.
    skinned_ = skinned_ || joint >= 0;
}

void GltfBuilder::primitive(int material) {
    tinygltf::Primitive p;
    const size_t count = positions_.size() / 3;
    p.attributes["POSITION"] = accessor(positions_.data(), positions_.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                        TINYGLTF_TYPE_VEC3, count, TINYGLTF_TARGET_ARRAY_BUFFER, true);
    p.attributes["NORMAL"] = accessor(normals_.data(), normals_.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                      TINYGLTF_TYPE_VEC3, count, TINYGLTF_TARGET_ARRAY_BUFFER);
    p.attributes["TEXCOORD_0"] = accessor(uvs_.data(), uvs_.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                          TINYGLTF_TYPE_VEC2, count, TINYGLTF_TARGET_ARRAY_BUFFER);
    if (skinned_) {
        p.attributes["JOINTS_0"] = accessor(joints_.data(), joints_.size() * 2, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                            TINYGLTF_TYPE_VEC4, count, TINYGLTF_TARGET_ARRAY_BUFFER);
        p.attributes["WEIGHTS_0"] = accessor(weights_.data(), weights_.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                             TINYGLTF_TYPE_VEC4, count, TINYGLTF_TARGET_ARRAY_BUFFER);
    }
    p.indices = accessor(indices_.data(), indices_.size() * 4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                         indices_.size(), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    p.material = material;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    primitives_.push_back(p);
    // The accessors hold copies by now. Emptying the arrays together makes the vertex numbers of
    // the next primitive start at 0 again.
    positions_.clear(), normals_.clear(), uvs_.clear(), weights_.clear(), joints_.clear(), indices_.clear();
    skinned_ = false;
}

// Takes only primitives already ended: boxes added since the last primitive() call stay behind and
// go into a later mesh.
int GltfBuilder::mesh(const std::string& name) {
    tinygltf::Mesh m;
    m.name = name;
    m.primitives = primitives_;
    primitives_.clear();
    model.meshes.push_back(m);
    return static_cast<int>(model.meshes.size()) - 1;
}

int GltfBuilder::node(const std::string& name, int parent, rt::Vec3 t, rt::Quat r, int mesh, int skin, rt::Vec3 s) {
    tinygltf::Node n;
    n.name = name;
    // Translation and rotation are always written, even when they change nothing, because skin()
    // reads their components without checking that they are there.
    n.translation = doubles({t.x, t.y, t.z});
    n.rotation = doubles({r.x, r.y, r.z, r.w});
    n.scale = doubles({s.x, s.y, s.z});
    n.mesh = mesh;
    n.skin = skin;
    model.nodes.push_back(n);
    const int index = static_cast<int>(model.nodes.size()) - 1;
    // A node without a parent becomes a root of the scene; any other parent must be the index of a
    // node made earlier.
    if (parent < 0) model.scenes[0].nodes.push_back(index);
    else model.nodes[static_cast<size_t>(parent)].children.push_back(index);
    return index;
}

int GltfBuilder::skin(const std::vector<int>& joints) {
    // The rest pose of each joint: its node's and its ancestors' transforms.
    auto parent_of = [&](int n) {
        // glTF stores only the children of a node, so the parent is found by searching every child
        // list; -1 means a root and ends the walk below.
        for (size_t i = 0; i < model.nodes.size(); ++i)
            for (int c : model.nodes[i].children)
                if (c == n) return static_cast<int>(i);
        return -1;
    };
    std::vector<float> matrices;
    for (int j : joints) {
        rt::draw::Mat4 global;
        // Walks from the joint up to its root, putting each ancestor's transform on the left. A
        // joint at (0, 1, 0) under a parent at (0, 2, 0) ends at (0, 3, 0), and its inverse moves
        // by (0, -3, 0).
        for (int n = j; n >= 0; n = parent_of(n)) {
            const auto& node = model.nodes[static_cast<size_t>(n)];
            const rt::Vec3 t{static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                             static_cast<float>(node.translation[2])};
            const rt::Quat q{static_cast<float>(node.rotation[0]), static_cast<float>(node.rotation[1]),
                             static_cast<float>(node.rotation[2]), static_cast<float>(node.rotation[3])};
            // Scale is left out to keep the product rigid for rigid_inverse(), so joints and their
            // ancestors should have a scale of 1.
            global = rt::draw::trs(t, q, {1, 1, 1}) * global;
        }
        const rt::draw::Mat4 inverse = rigid_inverse(global);
        matrices.insert(matrices.end(), inverse.m, inverse.m + 16);
    }
    tinygltf::Skin s;
    s.joints = joints;
    // One matrix per joint, in the order of s.joints, which is how glTF pairs them.
    s.inverseBindMatrices = accessor(matrices.data(), matrices.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                     TINYGLTF_TYPE_MAT4, joints.size(), 0);
    model.skins.push_back(s);
    return static_cast<int>(model.skins.size()) - 1;
}

void GltfBuilder::rotation_clip(const std::string& name, int node, const std::vector<float>& times,
                                const std::vector<rt::Quat>& rotations) {
    std::vector<float> values;
    for (const rt::Quat& q : rotations) values.insert(values.end(), {q.x, q.y, q.z, q.w});
    tinygltf::Animation a;
    a.name = name;
    tinygltf::AnimationSampler sampler;
    sampler.input = accessor(times.data(), times.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR,
                             times.size(), 0);
    // glTF requires the range of the key times, and accessor() can only work out bounds for
    // vectors of three. First and last serve as the limits, so times must be ascending and not
    // empty.
    model.accessors[static_cast<size_t>(sampler.input)].minValues = {times.front()};
    model.accessors[static_cast<size_t>(sampler.input)].maxValues = {times.back()};
    // Each time needs one rotation, so both lists must have the same length.
    sampler.output = accessor(values.data(), values.size() * 4, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4,
                              rotations.size(), 0);
    sampler.interpolation = "LINEAR";
    a.samplers.push_back(sampler);
    tinygltf::AnimationChannel c;
    c.sampler = 0;
    c.target_node = node;
    c.target_path = "rotation";
    a.channels.push_back(c);
    model.animations.push_back(a);
}

bool GltfBuilder::write(const std::filesystem::path& file, std::string& error, bool binary) {
    std::filesystem::create_directories(file.parent_path());
    // Without a uri the buffer goes into the .glb itself; otherwise it is named after the model,
    // so horse.gltf gets horse.bin.
    model.buffers[0].uri = binary ? "" : file.stem().string() + ".bin";
    tinygltf::TinyGLTF writer;
    // The flags are, in order: embed images, embed buffers, indent the JSON, write binary.
    // Pictures stay inside the model file in both forms.
    if (!writer.WriteGltfSceneToFile(&model, file.string(), true, binary, true, binary)) {
        error = "tinygltf could not write " + file.string();
        return false;
    }
    return true;
}

}  // namespace test
