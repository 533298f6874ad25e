// The made models, read back the way the game reads them (tinygltf): every file loads, has the
// material slots, nodes and clips docs/models.md promises, sound meshes, skins and clips, the
// size and the facing of the thing it is named after (glTF's: +y up, the front toward +z), and
// comes out the same from every run.
// The checks hold for a model an artist put in place of a made one, too.
#include <tiny_gltf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parts.h"
#include "posed.h"

namespace fs = std::filesystem;
using mdl::Vec3;

namespace {

// Picks which height check the rest pose gets. base wants the lowest point at y = 0, top the
// highest, centre the two to cancel out, and eyes a head reaching both above and below zero. It
// says nothing about x, which has a check of its own.
enum class Origin { base, top, centre, eyes };

struct Clip {
    const char* name;
    // Compared with the length read from the file to within a millisecond, so a clip that gains or
    // loses a key at its end fails.
    float seconds;
};

// One row of the contract. The rows are filled by position, so a new field belongs at the end or
// every row has to be changed with it.
struct Expected {
    const char* name;
    // Order matters: entry i must be the name of material i, and front_slot and back_slot are
    // indices into this list.
    std::vector<const char*> slots;
    // The file must have these clips and no others, since their number is compared too. The nodes
    // below are looser: each one listed must exist, but further nodes are allowed.
    std::vector<Clip> clips;
    std::vector<const char*> nodes;  // named nodes a scene may rely on
    // Limits for each axis on its own, both ends included. The guitar's outlines run from y = 0 to
    // 1.09 and to 0.235 either side of x = 0, so it is 1.09 high and 0.47 wide, inside 0.9 to 1.2
    // and 0.3 to 0.6.
    Vec3 min_size, max_size;         // of the rest pose's bounds, metres
    Origin origin;
    // Judged by the average z of the slot's surface, so single triangles of it may lie on the
    // other side. The recipes build fronts toward -z and write_glb turns them to +z, so this
    // catches a file whose front was not turned.
    int front_slot;  // a slot that lies in front (+z, glTF's front) of the origin, or -1
    int back_slot;   // a slot that lies behind (-z) it, or -1
    // The upper limit only. MeshesAreSound also wants more than 100 triangles from any model,
    // whatever stands here.
    int max_triangles;
    // True asks for exactly one skin and false for none. It also decides whether
    // SkinsBindTheRestPose looks at the model.
    bool skinned;
};

// The three band figures share this list, so the drummer must have "strum" and the string players
// "drum". A clip added here has to be added to all three recipes.
const std::vector<Clip> kBandClips = {{"idle", 4}, {"strum", 1}, {"headbang", 1}, {"drum", 1}, {"sit", 4}};
// The _l and _r endings are the figure's own left and right, not the viewer's. Seen from the
// front, hand_l is therefore on the viewer's right.
const std::vector<const char*> kBandJoints = {"hips",       "spine",     "chest",  "neck",       "head",
                                              "shoulder_l", "arm_l",     "forearm_l", "hand_l",  "shoulder_r",
                                              "arm_r",      "forearm_r", "hand_r", "thigh_l",    "shin_l",
                                              "foot_l",     "thigh_r",   "shin_r", "foot_r",     "body"};
// The finger test puts these names together from a finger and "_1", "_2" or "_3", so the numbering
// is part of the contract. Both hands use the same names, without a side in them.
const std::vector<const char*> kHandJoints = {"hand",     "thumb_1",  "thumb_2", "thumb_3", "index_1", "index_2",
                                              "index_3",  "middle_1", "middle_2", "middle_3", "ring_1", "ring_2",
                                              "ring_3",   "pinky_1",  "pinky_2",  "pinky_3",  "body"};
// Takes the list by value, so the shared joint list is copied and stays as it is for the next
// figure.
std::vector<const char*> with(std::vector<const char*> a, std::initializer_list<const char*> b) {
    a.insert(a.end(), b);
    return a;
}

// The contract with the scenes, as docs/models.md writes it.
const std::vector<Expected>& expected() {
    // Built on the first call and kept until the program ends, so the tests can hold references
    // into it. The order of the rows has no effect on any result.
    static const std::vector<Expected> all = {
        {"pa_stack", {"body", "grille", "cones", "metal", "badge"}, {}, {"sub_1", "sub_2", "mid_1", "mid_2", "top"},
         {1.0f, 2.8f, 0.6f}, {1.5f, 3.8f, 1.2f}, Origin::base, 2, -1, 8000, false},
        {"amp_stack", {"tolex", "grille_cloth", "piping", "metal", "panel", "knobs", "lamp"}, {},
         {"cabinet_bottom", "cabinet_top", "head"}, {0.6f, 1.6f, 0.25f}, {1.0f, 2.2f, 0.6f}, Origin::base, 1, -1, 4000, false},
        {"amp_cabinet", {"tolex", "grille_cloth", "piping", "metal"}, {}, {"cabinet"}, {0.6f, 0.6f, 0.25f},
         {1.0f, 1.0f, 0.6f}, Origin::base, 1, -1, 2000, false},
        {"monitor_wedge", {"body", "grille", "cone", "metal", "badge"}, {}, {"cabinet"}, {0.5f, 0.3f, 0.4f},
         {1.0f, 0.7f, 0.8f}, Origin::base, 1, -1, 3000, false},
        {"drum_kit", {"shells", "heads", "hardware", "cymbals", "logo", "seat"}, {},
         {"kick", "snare", "tom_1", "tom_2", "floor_tom", "hihat", "crash", "ride", "stool", "drummer_seat"},
         {1.4f, 1.0f, 0.9f}, {2.6f, 1.6f, 1.6f}, Origin::base, 4, 5, 8000, false},
        {"guitar", {"finish", "neck", "hardware", "pickups"}, {}, {"body"}, {0.3f, 0.9f, 0.03f}, {0.6f, 1.2f, 0.12f},
         Origin::base, 3, -1, 2000, false},
        {"bass", {"finish", "neck", "hardware", "pickups"}, {}, {"body"}, {0.25f, 1.0f, 0.03f}, {0.5f, 1.35f, 0.12f},
         Origin::base, 3, -1, 2000, false},
        {"truss_section", {"aluminium", "coupler"}, {}, {"truss"}, {2.9f, 0.28f, 0.28f}, {3.1f, 0.4f, 0.4f},
         Origin::centre, -1, -1, 2000, false},
        {"moving_head", {"housing", "lens", "metal"}, {{"sweep", 4}}, {"base", "yoke", "head"}, {0.25f, 0.4f, 0.2f},
         {0.5f, 0.7f, 0.4f}, Origin::top, -1, -1, 1500, false},
        {"par_can", {"body", "lens", "metal"}, {}, {"yoke", "can"}, {0.2f, 0.3f, 0.2f}, {0.4f, 0.5f, 0.4f}, Origin::top,
         -1, -1, 1000, false},
        {"mirror_ball", {"mirror", "core", "metal"}, {{"spin", 8}}, {"motor", "ball"}, {0.45f, 0.6f, 0.45f},
         {0.55f, 0.85f, 0.55f}, Origin::top, -1, -1, 3000, false},
        {"merch_booth", {"cloth", "board", "shirts", "prints", "records", "metal"}, {},
         {"table", "shirts", "records", "backboard"}, {1.7f, 1.6f, 0.8f}, {2.3f, 2.2f, 1.4f}, Origin::base, -1, 1, 4000, false},
        {"merch_sign", {"board", "letters", "frame"}, {}, {"board"}, {1.8f, 0.7f, 0.05f}, {2.2f, 1.5f, 0.2f}, Origin::base, 1,
         -1, 2000, false},
        {"sound_desk", {"console", "case", "faders", "knobs", "leds", "metal"}, {}, {"case", "console"},
         {1.3f, 0.8f, 0.6f}, {1.9f, 1.2f, 1.0f}, Origin::base, 2, -1, 6000, false},
        {"sound_sign", {"board", "letters", "frame"}, {}, {"board"}, {1.8f, 0.7f, 0.05f}, {2.2f, 1.5f, 0.2f}, Origin::base, 1,
         -1, 2000, false},
        {"stage_deck", {"deck", "skirt", "edge", "strip"}, {}, {"platform"}, {7.0f, 0.7f, 4.3f}, {7.5f, 0.9f, 4.8f},
         Origin::base, 3, -1, 3000, false},
        {"drum_riser", {"deck", "skirt", "edge", "strip"}, {}, {"platform"}, {3.2f, 0.35f, 1.3f}, {3.7f, 0.5f, 1.7f},
         Origin::base, 3, -1, 2000, false},
        {"target_arrow", {"face", "rim"}, {}, {"arrow"}, {0.95f, 0.95f, 0.95f}, {1.05f, 1.05f, 1.05f}, Origin::centre, 0, 1,
         1000, false},
        {"bassist", {"shirt", "skin", "hair", "trousers", "boots", "finish", "neck", "hardware", "pickups"}, kBandClips,
         with(kBandJoints, {"bass"}), {0.4f, 1.7f, 0.2f}, {1.4f, 1.95f, 0.5f}, Origin::base, 5, -1, 3000, true},
        {"drummer", {"shirt", "skin", "hair", "trousers", "boots", "sticks"}, kBandClips, with(kBandJoints, {"stick_l", "stick_r"}),
         {0.4f, 1.7f, 0.2f}, {0.9f, 1.95f, 0.6f}, Origin::base, 4, -1, 3000, true},
        {"guitarist", {"shirt", "skin", "hair", "trousers", "boots", "finish", "neck", "hardware", "pickups"}, kBandClips,
         with(kBandJoints, {"guitar"}), {0.4f, 1.7f, 0.2f}, {1.4f, 1.95f, 0.5f}, Origin::base, 5, -1, 3000, true},
        {"crowd_figure", {"shirt", "skin", "dark"}, {{"idle", 2}, {"jump", 1}}, {"hips", "chest", "head", "body"},
         {0.35f, 1.6f, 0.18f}, {0.7f, 1.85f, 0.45f}, Origin::base, -1, -1, 500, true},
        {"avatar_head", {"skin", "visor", "trim", "hair"}, {}, {"head", "body"}, {0.15f, 0.22f, 0.17f},
         {0.26f, 0.35f, 0.28f}, Origin::eyes, 1, 3, 2500, true},
        {"avatar_hand_left", {"glove", "skin", "studs"}, {}, kHandJoints, {0.07f, 0.03f, 0.17f}, {0.12f, 0.07f, 0.26f},
         Origin::centre, 1, 2, 2500, true},
        {"avatar_hand_right", {"glove", "skin", "studs"}, {}, kHandJoints, {0.07f, 0.03f, 0.17f}, {0.12f, 0.07f, 0.26f},
         Origin::centre, 1, 2, 2500, true},
        {"ramp", {"plate", "channel", "tread"}, {}, {"deck"}, {0.95f, 0.95f, 0.95f}, {1.05f, 1.05f, 1.05f}, Origin::centre, -1, -1,
         2000, false},
        {"ramp_rail", {"tube", "posts"}, {}, {"rail"}, {0.03f, 0.1f, 2.4f}, {0.1f, 0.2f, 2.6f}, Origin::base, -1, -1, 1500, false},
        {"drop_target", {"lid", "edge", "corners", "latches"}, {}, {"lid"}, {0.95f, 0.95f, 0.95f}, {1.2f, 1.2f, 1.2f},
         Origin::centre, -1, -1, 1000, false},
        {"stage_fan", {"housing", "blades", "cage", "stand"}, {{"spin", 0.5f}}, {"stand", "cage", "blades"}, {0.5f, 0.8f, 0.2f},
         {0.9f, 1.1f, 0.5f}, Origin::base, -1, -1, 4000, false},
        {"ball_lock", {"case", "edge", "ring", "corners"}, {}, {"case"}, {1.0f, 0.85f, 0.28f}, {1.2f, 1.0f, 0.4f}, Origin::centre, 2,
         -1, 2000, false},
        {"lock_light", {"lens", "bezel", "guard"}, {}, {"beacon"}, {0.4f, 0.4f, 0.05f}, {0.5f, 0.5f, 0.15f}, Origin::centre, 0, -1,
         1000, false},
        {"metal_letter_m", {"face", "letter", "edge", "corners"}, {}, {"case"}, {0.8f, 0.4f, 0.1f}, {0.95f, 0.5f, 0.2f},
         Origin::centre, 1, -1, 2000, false},
        {"metal_letter_e", {"face", "letter", "edge", "corners"}, {}, {"case"}, {0.8f, 0.4f, 0.1f}, {0.95f, 0.5f, 0.2f},
         Origin::centre, 1, -1, 2000, false},
        {"metal_letter_t", {"face", "letter", "edge", "corners"}, {}, {"case"}, {0.8f, 0.4f, 0.1f}, {0.95f, 0.5f, 0.2f},
         Origin::centre, 1, -1, 2000, false},
        {"metal_letter_a", {"face", "letter", "edge", "corners"}, {}, {"case"}, {0.8f, 0.4f, 0.1f}, {0.95f, 0.5f, 0.2f},
         Origin::centre, 1, -1, 2000, false},
        {"metal_letter_l", {"face", "letter", "edge", "corners"}, {}, {"case"}, {0.8f, 0.4f, 0.1f}, {0.95f, 0.5f, 0.2f},
         Origin::centre, 1, -1, 2000, false},
    };
    return all;
}

// The folder the build filled, which may hold artists' models. Tests that run the generator
// themselves write to a TempDir instead.
fs::path models_dir() { return RIFFBALL_MODELS_DIR; }

// A failed load is recorded with EXPECT and whatever was read is still returned, because gtest's
// ASSERT macros need a function returning void. The caller's own size checks then stop the test
// before it indexes into an empty model.
tinygltf::Model load(const fs::path& file) {
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string error, warning;
    const bool ok = loader.LoadBinaryFromFile(&model, &error, &warning, file.string());
    EXPECT_TRUE(ok) << file << ": " << error;
    // A warning counts as a failure even when the file loads, so a model tinygltf only puts up
    // with does not pass.
    EXPECT_TRUE(warning.empty()) << file << ": " << warning;
    return model;
}

// A file that cannot be opened gives an empty string, not an error. Two missing files would
// therefore compare equal, so check for empty before comparing.
std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first match wins, and -1 means there is none. Test for -1 before casting the result to
// size_t, where it would become a huge index.
int node_named(const tinygltf::Model& m, const std::string& name) {
    for (size_t i = 0; i < m.nodes.size(); ++i)
        if (m.nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

struct Box {
    // Starts inside out, so the first point added sets both corners. A box that got no points
    // keeps min above max and has a size of -2e9, which fails the lower size limits instead of
    // passing as a small model.
    Vec3 min{1e9f, 1e9f, 1e9f}, max{-1e9f, -1e9f, -1e9f};
    void add(Vec3 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
};

// Goes by triangle corners, so a vertex that no triangle uses does not stretch the box.
Box bounds(const std::vector<mdl::PosedTriangle>& tris) {
    Box b;
    for (const auto& t : tris)
        for (const Vec3& p : t.position) b.add(p);
    return b;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Runs the generator; returns its exit status, its output in `output`.
int run(const std::string& arguments, std::string& output) {
    // The shell splits the arguments, so one string can carry a folder and several names. Standard
    // error is merged in because the tool prints "keeping" lines to standard output but its errors
    // to standard error, and the tests look for both in one text.
    const std::string command = std::string(MAKE_MODELS) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    output.clear();
    // fread returns 0 at the end of the output, and n can be less than the buffer, so the length
    // is passed to append. Reading to the end before pclose lets the tool finish writing instead
    // of meeting a closed pipe.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose gives a wait status, not an exit code, and WEXITSTATUS means something only after a
    // normal exit. A crash becomes -1, which cannot be mistaken for the tool's own 0, 1 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("riffball-models-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    // The error_code form keeps a failed clean-up from throwing out of a destructor, which would
    // end the whole test program.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Compares three lists that are kept by hand in different places: the build's, the table above and
// the tool's own recipes. A model added to only one or two of them fails here.
TEST(MadeModels, TheBuildMakesExactlyTheDocumentedModels) {
    std::set<std::string> built, documented;
    std::stringstream list(RIFFBALL_MODELS);
    // The build passes its list as one string with commas between the names. Spaces are not
    // trimmed, so "guitar, bass" would give a name starting with a space and fail.
    for (std::string n; std::getline(list, n, ',');) built.insert(n);
    for (const Expected& e : expected()) documented.insert(e.name);
    EXPECT_EQ(built, documented);
    std::string out;
    ASSERT_EQ(run("--list", out), 0);
    std::set<std::string> listed;
    std::stringstream lines(out);
    // Relies on --list printing one bare name a line. As run merges standard error, a stray
    // message would show up here as an extra model.
    for (std::string n; std::getline(lines, n);) listed.insert(n);
    EXPECT_EQ(listed, documented);
}

// Here and in the tests below, EXPECT records a fault and goes on, while ASSERT guards what the
// next lines index or divide by. A failed ASSERT leaves the whole test, so the models after it in
// the table go unchecked in that run.
TEST(MadeModels, EveryModelHasItsSlotsNodesAndClips) {
    for (const Expected& e : expected()) {
        SCOPED_TRACE(e.name);
        const tinygltf::Model m = load(models_dir() / (std::string(e.name) + ".glb"));
        EXPECT_EQ(m.asset.version, "2.0");
        ASSERT_EQ(m.materials.size(), e.slots.size());
        for (size_t i = 0; i < e.slots.size(); ++i) EXPECT_EQ(m.materials[i].name, e.slots[i]) << "slot " << i;
        // Collects the material of each primitive. A slot no primitive uses would be a name that a
        // scene can recolour with no effect.
        std::set<int> used;
        for (const auto& mesh : m.meshes)
            for (const auto& p : mesh.primitives) used.insert(p.material);
        for (size_t i = 0; i < e.slots.size(); ++i) EXPECT_TRUE(used.count(static_cast<int>(i))) << "slot " << e.slots[i] << " is unused";
        // tinygltf leaves the material at -1 when the file gives none. Such a surface belongs to
        // no slot.
        EXPECT_FALSE(used.count(-1)) << "a primitive has no material";
        for (const char* n : e.nodes) EXPECT_GE(node_named(m, n), 0) << "no node " << n;
        // With equal counts and each expected name found below, a clip under an unexpected name
        // cannot slip in unless two expected names are alike.
        ASSERT_EQ(m.animations.size(), e.clips.size());
        for (const Clip& c : e.clips) {
            const int clip = mdl::find_clip(m, c.name);
            ASSERT_GE(clip, 0) << "no clip " << c.name;
            EXPECT_NEAR(mdl::clip_length(m, clip), c.seconds, 1e-3) << c.name;
        }
        EXPECT_EQ(m.skins.size(), e.skinned ? 1u : 0u);
        // The root is one node named after the model, at the origin, as a scene places it.
        ASSERT_EQ(m.scenes.size(), 1u);
        ASSERT_EQ(m.scenes[0].nodes.size(), 1u);
        EXPECT_EQ(m.nodes[static_cast<size_t>(m.scenes[0].nodes[0])].name, e.name);
    }
}

TEST(MadeModels, MeshesAreSound) {
    for (const Expected& e : expected()) {
        SCOPED_TRACE(e.name);
        const tinygltf::Model m = load(models_dir() / (std::string(e.name) + ".glb"));
        size_t triangles = 0;
        for (const auto& mesh : m.meshes)
            for (const auto& p : mesh.primitives) {
                SCOPED_TRACE(mesh.name);
                EXPECT_EQ(p.mode, TINYGLTF_MODE_TRIANGLES);
                // Checked first because attributes.at throws on a missing key, which would hide
                // which attribute was absent.
                for (const char* a : {"POSITION", "NORMAL", "TEXCOORD_0"}) ASSERT_TRUE(p.attributes.count(a)) << a;
                // read_floats stores the number of components per element here: 3 for positions,
                // 16 for matrices. Each call overwrites it, so it has to be checked before the
                // next one.
                int c = 0;
                const auto pos = mdl::read_floats(m, p.attributes.at("POSITION"), c);
                ASSERT_EQ(c, 3);
                const auto nor = mdl::read_floats(m, p.attributes.at("NORMAL"), c);
                ASSERT_EQ(nor.size(), pos.size());
                const auto uv = mdl::read_floats(m, p.attributes.at("TEXCOORD_0"), c);
                // Two floats a vertex against three, so this compares vertex counts: 8 texture
                // floats go with 12 position floats, both being 4 vertices.
                ASSERT_EQ(uv.size() / 2, pos.size() / 3);
                // glTF requires these limits on positions, and viewers use them for bounds and
                // culling. If they were too tight, a model could vanish while still partly on
                // screen.
                const auto& accessor = m.accessors[static_cast<size_t>(p.attributes.at("POSITION"))];
                ASSERT_EQ(accessor.minValues.size(), 3u);
                ASSERT_EQ(accessor.maxValues.size(), 3u);
                for (size_t i = 0; i < pos.size(); i += 3) {
                    const Vec3 v{pos[i], pos[i + 1], pos[i + 2]}, n{nor[i], nor[i + 1], nor[i + 2]};
                    ASSERT_TRUE(finite(v) && finite(n));
                    // Lighting expects unit normals. A zero normal, as left by normalising a
                    // triangle without area, fails here too.
                    ASSERT_NEAR(length(n), 1.0f, 1e-3f);
                    for (size_t k = 0; k < 3; ++k) {
                        ASSERT_GE(pos[i + k], accessor.minValues[k] - 1e-6);
                        ASSERT_LE(pos[i + k], accessor.maxValues[k] + 1e-6);
                    }
                }
                for (float x : uv) ASSERT_TRUE(std::isfinite(x));
                ASSERT_GE(p.indices, 0);
                // Indices are read as floats like everything else. Floats hold whole numbers
                // exactly up to 2^24, far above the vertex counts these triangle limits lead to.
                const auto idx = mdl::read_floats(m, p.indices, c);
                ASSERT_EQ(idx.size() % 3, 0u);
                ASSERT_FALSE(idx.empty());
                // Wound counter-clockwise seen from the side the normals point to: the game
                // culls back faces.
                size_t agreeing = 0;
                for (size_t t = 0; t < idx.size(); t += 3) {
                    Vec3 corner[3], normal_sum;
                    for (size_t k = 0; k < 3; ++k) {
                        const auto v = static_cast<size_t>(idx[t + k]);
                        ASSERT_LT(v, pos.size() / 3);
                        corner[k] = {pos[v * 3], pos[v * 3 + 1], pos[v * 3 + 2]};
                        normal_sum = normal_sum + Vec3{nor[v * 3], nor[v * 3 + 1], nor[v * 3 + 2]};
                    }
                    // The cross product points to the side from which the corners run
                    // counter-clockwise. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and with
                    // three normals along +z the dot product is 3; swapping two corners gives -3.
                    // Only the sign matters, so the normals are summed and not averaged. A
                    // triangle without area gives 0 and counts as wrong.
                    if (dot(cross(corner[1] - corner[0], corner[2] - corner[0]), normal_sum) > 0) ++agreeing;
                }
                EXPECT_EQ(agreeing, idx.size() / 3) << "triangles wound against their normals";
                triangles += idx.size() / 3;
            }
        // The floor catches a recipe that lost most of its parts but still writes a valid file.
        EXPECT_GT(triangles, 100u);
        EXPECT_LE(triangles, static_cast<size_t>(e.max_triangles));
    }
}

TEST(MadeModels, SizesOriginsAndFrontsAreTheThingsTheyAreNamedAfter) {
    for (const Expected& e : expected()) {
        SCOPED_TRACE(e.name);
        const tinygltf::Model m = load(models_dir() / (std::string(e.name) + ".glb"));
        // Clip -1 stands for the rest pose, in which case the time has no meaning. For a skinned
        // model these are the triangles after skinning.
        const auto tris = mdl::posed_triangles(m, -1, 0);
        const Box b = bounds(tris);
        const Vec3 size = b.max - b.min;
        EXPECT_GE(size.x, e.min_size.x);
        EXPECT_LE(size.x, e.max_size.x);
        EXPECT_GE(size.y, e.min_size.y);
        EXPECT_LE(size.y, e.max_size.y);
        EXPECT_GE(size.z, e.min_size.z);
        EXPECT_LE(size.z, e.max_size.z);
        switch (e.origin) {
            case Origin::base: EXPECT_NEAR(b.min.y, 0.0f, 0.01f) << "stands on its origin"; break;
            case Origin::top: EXPECT_NEAR(b.max.y, 0.0f, 0.01f) << "hangs from its origin"; break;
            // The sum is twice the distance of the middle from zero, so 0.02 lets the middle be
            // off by 0.01.
            case Origin::centre: EXPECT_NEAR(b.min.y + b.max.y, 0.0f, 0.02f) << "centred on its origin"; break;
            // A head has no floor or hook to measure from, so this brackets it: at least 8 cm
            // above and below the origin, with the foremost point between 1 and 8 cm in front.
            case Origin::eyes:
                EXPECT_LT(b.min.y, -0.08f) << "the origin is between the eyes: the chin below it";
                EXPECT_GT(b.max.y, 0.08f) << "the origin is between the eyes: the crown above it";
                EXPECT_GT(b.max.z, 0.01f) << "the face just in front of the eyes";
                EXPECT_LT(b.max.z, 0.08f) << "the face just in front of the eyes";
                break;
        }
        // Centred across; figures holding an instrument reach further to one side.
        if (std::string(e.name) != "bassist" && std::string(e.name) != "guitarist" && std::string(e.name) != "drum_kit") {
            // The allowance grows with the width. A model 2 m wide may have a sum of 0.11, which
            // puts its middle at most 5.5 cm to one side.
            EXPECT_NEAR(b.min.x + b.max.x, 0.0f, 0.05f * size.x + 0.01f);
        }
        // The front faces +z, as glTF has it: where the slot that must be in front (or behind) lies.
        for (const auto& [slot, side] : {std::pair{e.front_slot, 1.0f}, std::pair{e.back_slot, -1.0f}}) {
            // -1 means that this model has no slot which tells its front or its back, so there is
            // nothing to measure.
            if (slot < 0) continue;
            float area = 0, z = 0;
            for (const auto& t : tris) {
                if (t.material != slot) continue;
                // The length of the cross product is twice the triangle's area. The factor appears
                // in both sums and cancels in z / area.
                const float a = length(cross(t.position[1] - t.position[0], t.position[2] - t.position[0]));
                area += a;
                // Weighting by area keeps a cluster of tiny triangles from outvoting a large face.
                // With weights 2 at z = 0.3 and 1 at z = -0.1 the mean is (0.6 - 0.1) / 3 = 0.17,
                // which counts as in front.
                z += a * (t.position[0].z + t.position[1].z + t.position[2].z) / 3;
            }
            // Stops the division below when the slot has no surface at all.
            ASSERT_GT(area, 0) << e.slots[static_cast<size_t>(slot)];
            // side turns the sign round for the back slot, so a mean z of -0.2 becomes 0.2 and one
            // comparison serves both.
            EXPECT_GT(side * z / area, 0.01f) << e.slots[static_cast<size_t>(slot)] << " is on the wrong side";
        }
    }
}

TEST(MadeModels, SkinsBindTheRestPose) {
    for (const Expected& e : expected()) {
        if (!e.skinned) continue;
        SCOPED_TRACE(e.name);
        const tinygltf::Model m = load(models_dir() / (std::string(e.name) + ".glb"));
        ASSERT_EQ(m.skins.size(), 1u);
        const tinygltf::Skin& skin = m.skins[0];
        int c = 0;
        const auto inverse = mdl::read_floats(m, skin.inverseBindMatrices, c);
        ASSERT_EQ(c, 16);
        // One matrix of 16 floats per joint, in the order of skin.joints. The loop below relies on
        // that pairing.
        ASSERT_EQ(inverse.size(), skin.joints.size() * 16);
        const auto world = mdl::node_world(m, -1, 0);
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            ASSERT_GE(skin.joints[j], 0);
            ASSERT_LT(skin.joints[j], static_cast<int>(m.nodes.size()));
            mdl::Mat4 ibm;
            std::copy_n(inverse.begin() + static_cast<long>(j * 16), 16, ibm.m.begin());
            // Skinning moves a vertex by joint world times inverse bind. If the product is the
            // identity for each joint, the rest pose leaves the mesh exactly where it was
            // modelled; a joint moved without renewing its matrix would bend the figure before any
            // clip plays.
            const mdl::Mat4 should_be_identity = world[static_cast<size_t>(skin.joints[j])] * ibm;
            // Elements 0, 5, 10 and 15 are the diagonal whether the matrix is stored by rows or by
            // columns.
            for (int k = 0; k < 16; ++k) EXPECT_NEAR(should_be_identity.m[static_cast<size_t>(k)], k % 5 == 0 ? 1.0f : 0.0f, 1e-4f);
        }
        for (const auto& node : m.nodes) {
            if (node.mesh < 0 || node.skin < 0) continue;
            for (const auto& p : m.meshes[static_cast<size_t>(node.mesh)].primitives) {
                ASSERT_TRUE(p.attributes.count("JOINTS_0") && p.attributes.count("WEIGHTS_0"));
                const auto joints = mdl::read_floats(m, p.attributes.at("JOINTS_0"), c);
                const auto weights = mdl::read_floats(m, p.attributes.at("WEIGHTS_0"), c);
                ASSERT_EQ(joints.size(), weights.size());
                // Four joint and weight pairs per vertex, which is what one JOINTS_0 and WEIGHTS_0
                // set holds.
                for (size_t v = 0; v < weights.size(); v += 4) {
                    float sum = 0;
                    for (size_t k = 0; k < 4; ++k) {
                        ASSERT_GE(weights[v + k], 0.0f);
                        if (weights[v + k] > 0) {
                            // The numbers are positions in skin.joints, not node indices. They are
                            // checked only where the weight is above zero, as an unused pair has
                            // no influence.
                            ASSERT_LT(joints[v + k], static_cast<float>(skin.joints.size()));
                        }
                        sum += weights[v + k];
                    }
                    // Weights that add up to less than 1 would pull the vertex toward the origin,
                    // and more would push it away.
                    ASSERT_NEAR(sum, 1.0f, 1e-4f);
                }
            }
        }
    }
}

// glTF stores a turn as q or -q alike.
float turn_difference(const std::vector<float>& a, const std::vector<float>& b, size_t i, size_t j) {
    // i and j are offsets into flat arrays, four floats a turn, not key numbers. The dot product
    // is the cosine of half the angle between the turns, so the result is 0 for the same turn,
    // about 0.29 for a quarter turn apart and 1 for a half turn. The absolute value makes q and -q
    // equal: the mirror ball ends its spin at 360 degrees, where w is cos 180 = -1 against 1 at
    // the start.
    float d = 0;
    for (size_t k = 0; k < 4; ++k) d += a[i + k] * b[j + k];
    return 1 - std::fabs(d);
}

TEST(MadeModels, ClipsAreLinearLoopsOverTheirNodes) {
    for (const Expected& e : expected()) {
        SCOPED_TRACE(e.name);
        const tinygltf::Model m = load(models_dir() / (std::string(e.name) + ".glb"));
        for (const auto& anim : m.animations) {
            SCOPED_TRACE(anim.name);
            ASSERT_FALSE(anim.channels.empty());
            for (const auto& ch : anim.channels) {
                ASSERT_GE(ch.target_node, 0);
                ASSERT_LT(ch.target_node, static_cast<int>(m.nodes.size()));
                // Morph target weights are the one other path glTF has, and they are refused here.
                ASSERT_TRUE(ch.target_path == "translation" || ch.target_path == "rotation" || ch.target_path == "scale");
                const auto& s = anim.samplers[static_cast<size_t>(ch.sampler)];
                EXPECT_EQ(s.interpolation, "LINEAR");
                int c = 0, w = 0;
                const auto times = mdl::read_floats(m, s.input, c);
                const auto values = mdl::read_floats(m, s.output, w);
                ASSERT_GE(times.size(), 2u);
                // Exact on purpose: a clip starting later would hold its first pose for a while on
                // each loop.
                EXPECT_EQ(times.front(), 0.0f);
                for (size_t k = 1; k < times.size(); ++k) ASSERT_GT(times[k], times[k - 1]) << "times must increase";
                // w is the number of floats a key holds, 3 for a translation or scale and 4 for a
                // rotation. Cubic splines, which store three values a key, would fail this as
                // well.
                ASSERT_EQ(values.size(), times.size() * static_cast<size_t>(w));
                for (float v : values) ASSERT_TRUE(std::isfinite(v));
                // Where the last key begins in the flat array, for comparing it with the first.
                const size_t last = values.size() - static_cast<size_t>(w);
                if (ch.target_path == "rotation") {
                    ASSERT_EQ(w, 4);
                    for (size_t k = 0; k < values.size(); k += 4) {
                        const float n = std::sqrt(values[k] * values[k] + values[k + 1] * values[k + 1] +
                                                  values[k + 2] * values[k + 2] + values[k + 3] * values[k + 3]);
                        // Checked at the keys only. Between them, blending is left to the player,
                        // which expects unit quaternions to start from.
                        ASSERT_NEAR(n, 1.0f, 1e-4f);
                    }
                    // 1e-5 allows about half a degree between the two ends, too little to show as
                    // a jump when the clip starts over.
                    EXPECT_LT(turn_difference(values, values, 0, last), 1e-5f) << "the loop's ends differ";
                } else {
                    for (size_t k = 0; k < static_cast<size_t>(w); ++k) EXPECT_NEAR(values[k], values[last + k], 1e-4f) << "the loop's ends differ";
                }
            }
        }
    }
}

struct Moment {
    float t;
    // The position of the node's own origin in the model's space, with its parents' movements
    // included.
    Vec3 at;
};

// Where node `name` is through `clip`, eight moments a second.
std::vector<Moment> track(const tinygltf::Model& m, const char* clip_name, const char* name) {
    const int clip = mdl::find_clip(m, clip_name), node = node_named(m, name);
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The early return
    // below then keeps the -1 from being used as an index.
    EXPECT_GE(clip, 0) << clip_name;
    EXPECT_GE(node, 0) << name;
    std::vector<Moment> out;
    if (clip < 0 || node < 0) return out;
    // An eighth is exact in binary, so the times do not drift, and the small margin makes sure the
    // last moment is included. A clip of 1 second gives 9 moments, and number 2 is at 0.25 s.
    for (float t = 0; t <= mdl::clip_length(m, clip) + 1e-4f; t += 0.125f)
        out.push_back({t, mdl::node_world(m, clip, t)[static_cast<size_t>(node)].point({})});
    return out;
}

// The diagonal of the box round the positions, not the length of the path: a hand going back and
// forth 5 cm ten times still gives 0.05. An empty list gives a huge value, but track has already
// failed the test by then.
float spread(const std::vector<Moment>& ms) {
    Box b;
    for (const Moment& mo : ms) b.add(mo.at);
    return length(b.max - b.min);
}

TEST(MadeModels, BandClipsMoveTheBodyAsTheirNamesSay) {
    for (const char* name : {"bassist", "drummer", "guitarist"}) {
        SCOPED_TRACE(name);
        const tinygltf::Model m = load(models_dir() / (std::string(name) + ".glb"));
        // Headbanging: the head drops forward and down on the beat, clearly.
        const auto head = track(m, "headbang", "head");
        // Guards the indices below and fixes what they mean: 0 is the beat and 2 is a quarter of a
        // second later.
        ASSERT_EQ(head.size(), 9u);
        EXPECT_GT(head[0].at.z, head[2].at.z + 0.08f) << "forward (+z) on the beat";
        EXPECT_LT(head[0].at.y, head[2].at.y - 0.05f) << "and down";
        // Strumming: the picking hand moves; the figure stands.
        EXPECT_GT(spread(track(m, "strum", "hand_r")), 0.04f);
        // The hips have to stay above 0.85 m at each moment, so a strum that bends the knees
        // deeply fails. The seated clips below must keep them under 0.7 m, which leaves a clear
        // gap between standing and sitting.
        for (const Moment& mo : track(m, "strum", "hips")) EXPECT_GT(mo.at.y, 0.85f);
        // Drumming: seated (the hips at stool height) with both hands working.
        for (const Moment& mo : track(m, "drum", "hips")) EXPECT_LT(mo.at.y, 0.7f);
        EXPECT_GT(spread(track(m, "drum", "hand_r")), 0.04f);
        EXPECT_GT(spread(track(m, "drum", "hand_l")), 0.04f);
        // Sitting: at stool height, the hands still, the head looking round.
        for (const Moment& mo : track(m, "sit", "hips")) EXPECT_LT(mo.at.y, 0.7f);
        // Under 3 cm allows for breathing, while drumming needs more than 4 cm from the same hand.
        // The two limits do not overlap, so one clip cannot pass for the other.
        EXPECT_LT(spread(track(m, "sit", "hand_r")), 0.03f);
        EXPECT_GT(spread(track(m, "sit", "head")), 0.005f);
        // Idle: standing, moving a little.
        const auto idle_head = track(m, "idle", "head");
        EXPECT_GT(spread(idle_head), 0.005f);
        // The upper limit separates idling from a headbang that was stored under the wrong name.
        EXPECT_LT(spread(idle_head), 0.15f);
        // Every clip changes the skinned body, not only its joints.
        const auto rest = mdl::posed_triangles(m, -1, 0);
        for (const char* clip : {"idle", "strum", "headbang", "drum", "sit"}) {
            const auto posed = mdl::posed_triangles(m, mdl::find_clip(m, clip), 0.25f);
            // The same triangles in the same order are needed, because entry i of one pose is
            // compared with entry i of the other.
            ASSERT_EQ(posed.size(), rest.size());
            float moved = 0;
            // Looks at the first corner of each triangle and keeps the largest movement. If joints
            // turned without any vertex following them, this would stay at 0 although the checks
            // on node positions pass.
            for (size_t i = 0; i < rest.size(); ++i) moved = std::max(moved, length(posed[i].position[0] - rest[i].position[0]));
            EXPECT_GT(moved, 0.02f) << clip;
        }
    }
}

// The guitarist and the bassist play right-handed: the neck to their own left, the picking hand
// on their right. In a right-handed file a figure facing `front` with +y up has its left along
// up x front; a file written mirrored would make them left-handed players.
TEST(MadeModels, TheStringPlayersAreRightHanded) {
    for (const auto& [name, instrument] : {std::pair{"bassist", "bass"}, std::pair{"guitarist", "guitar"}}) {
        SCOPED_TRACE(name);
        const tinygltf::Model m = load(models_dir() / (std::string(name) + ".glb"));
        const int body = node_named(m, instrument), hand_r = node_named(m, "hand_r"), hand_l = node_named(m, "hand_l");
        ASSERT_GE(body, 0);
        ASSERT_GE(hand_r, 0);
        ASSERT_GE(hand_l, 0);
        // Where the figure looks: the way its head goes on the headbang.
        const auto head = track(m, "headbang", "head");
        ASSERT_EQ(head.size(), 9u);
        // The height is dropped because the head also goes down on the beat, which would tilt the
        // direction toward the floor.
        const Vec3 front = normalize(Vec3{head[0].at.x - head[2].at.x, 0, head[0].at.z - head[2].at.z});
        // With front at (0,0,1) this is (0,1,0) x (0,0,1) = (1,0,0), so a figure facing +z has its
        // left at +x. Swapping the two factors would give its right.
        const Vec3 left = cross(Vec3{0, 1, 0}, front);
        for (const char* clip : {"strum", "headbang"}) {
            SCOPED_TRACE(clip);
            const auto world = mdl::node_world(m, mdl::find_clip(m, clip), 0.25f);
            // An instrument is built standing on its tail with the neck up +y, so turning that
            // axis into the model's space gives the way the neck points. Above 0.5 means within 60
            // degrees of the figure's left.
            const Vec3 neck = world[static_cast<size_t>(body)].direction({0, 1, 0});
            EXPECT_GT(dot(neck, left), 0.5f) << "the neck points to the figure's own left";
            // From the right hand to the left one. Its part along left must be over 10 cm, so
            // crossed hands or hands one above the other fail.
            const Vec3 hands = world[static_cast<size_t>(hand_l)].point({}) - world[static_cast<size_t>(hand_r)].point({});
            EXPECT_GT(dot(hands, left), 0.1f) << "the right hand is on the figure's right";
        }
    }
}

// The signs' letters stand out of the board's front (+z) and, seen from there (+x to the right),
// spell the word left to right in the tool's block letters: a mirrored file would read "HCREM"
// or show its letters from behind.
TEST(MadeModels, TheSignsReadLeftToRightFromTheFront) {
    for (const auto& [name, word] : {std::pair{"merch_sign", "MERCH"}, std::pair{"sound_sign", "SOUND"}}) {
        SCOPED_TRACE(name);
        const tinygltf::Model m = load(models_dir() / (std::string(name) + ".glb"));
        // The same text as mdl::kGenerator, written out again. If that constant changes, this has
        // to follow, or both signs would be skipped without a word.
        if (m.asset.generator != "Riffball make_models") continue;  // an artist's sign has its own lettering
        int letters = -1;
        for (size_t i = 0; i < m.materials.size(); ++i)
            if (m.materials[i].name == "letters") letters = static_cast<int>(i);
        ASSERT_GE(letters, 0);
        std::vector<mdl::PosedTriangle> front;
        Box box;
        for (const auto& t : mdl::posed_triangles(m, -1, 0)) {
            // Keeps the faces turned to within about 26 degrees of +z. The sides of the raised
            // letters would add nothing when seen from the front, and their backs would cover the
            // same pixels in a file that faces the wrong way.
            if (t.material != letters || normalize(cross(t.position[1] - t.position[0], t.position[2] - t.position[0])).z < 0.9f)
                continue;
            front.push_back(t);
            for (const Vec3& p : t.position) box.add(p);
        }
        ASSERT_FALSE(front.empty());
        // Raised from the board's front, toward the viewer.
        float board_front = -1e9f;
        // Material 0 is "board" on both signs, the first slot in their rows of the table.
        for (const auto& t : mdl::posed_triangles(m, -1, 0))
            if (t.material == 0)
                for (const Vec3& p : t.position) board_front = std::max(board_front, p.z);
        EXPECT_GT(box.max.z, board_front + 0.01f) << "the letters stand out of the front";
        // A letter is 5 pixels wide with 1 between letters, and the last has no gap after it: 5
        // letters give 5 * 6 - 1 = 29 columns.
        const int columns = static_cast<int>(std::string_view(word).size()) * 6 - 1;
        // The pixel size comes from the letters' own box, so a sign can be scaled or moved freely.
        // This needs the word to reach the outer columns and the top and bottom rows of its grid.
        const float px = (box.max.x - box.min.x) / static_cast<float>(columns), py = (box.max.y - box.min.y) / 7;
        auto covered = [&](float x, float y) {
            for (const auto& t : front) {
                auto side = [&](Vec3 a, Vec3 b) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
                // Each value tells on which side of one edge the point lies. Three equal signs put
                // it inside, and taking both signs makes the winding irrelevant; a point exactly
                // on an edge gives 0 and counts as inside.
                const float s0 = side(t.position[0], t.position[1]), s1 = side(t.position[1], t.position[2]),
                            s2 = side(t.position[2], t.position[0]);
                if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) return true;
            }
            return false;
        };
        // Gathers all differing pixels into one message. The pattern shows at once whether the
        // word is mirrored, shifted or lacks a single block.
        std::string wrong;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < columns; ++col) {
                // Samples the middle of a pixel, away from the edges where rounding could decide.
                // Row 0 is the top one, so y counts down from the box's upper edge while x counts
                // up from the left.
                const float x = box.min.x + (static_cast<float>(col) + 0.5f) * px;
                const float y = box.max.y - (static_cast<float>(row) + 0.5f) * py;
                if (covered(x, y) != mdl::block_text_pixel(word, row, col))
                    wrong += " (" + std::to_string(row) + ", " + std::to_string(col) + ")";
            }
        EXPECT_TRUE(wrong.empty()) << "pixels that differ from the word:" << wrong;
    }
}

TEST(MadeModels, TheCrowdJumpsOffTheFloorAndLands) {
    const tinygltf::Model m = load(models_dir() / "crowd_figure.glb");
    const int jump = mdl::find_clip(m, "jump");
    ASSERT_GE(jump, 0);
    EXPECT_NEAR(bounds(mdl::posed_triangles(m, jump, 0)).min.y, 0.0f, 0.02f) << "starts on the floor";
    float highest_feet = 0, highest_fist = 0;
    // Covers the 1 second the clip lasts in steps of 0.05 s. The peak may fall between two
    // samples, so the limits below ask for less than a full jump.
    for (float t = 0; t < 1; t += 0.05f) {
        const Box b = bounds(mdl::posed_triangles(m, jump, t));
        // The lowest point of the whole body, so it rises above the floor only when both feet are
        // off it at the same moment.
        highest_feet = std::max(highest_feet, b.min.y);
        highest_fist = std::max(highest_fist, b.max.y);
    }
    EXPECT_GT(highest_feet, 0.12f) << "both feet leave the floor";
    // At rest the figure is at most 1.85 m tall by its size limits, so 2 m asks for the jump and
    // the raised arm together.
    EXPECT_GT(highest_fist, 2.0f) << "a fist goes up above the head";
}

TEST(MadeModels, NoClipSinksAFigureIntoTheFloor) {
    for (const char* name : {"bassist", "drummer", "guitarist", "crowd_figure"}) {
        SCOPED_TRACE(name);
        const tinygltf::Model m = load(models_dir() / (std::string(name) + ".glb"));
        for (size_t c = 0; c < m.animations.size(); ++c) {
            SCOPED_TRACE(m.animations[c].name);
            // The lowest point over the whole clip. It must not be under -0.02, and not over 0.03
            // either, so a seated figure whose feet dangle through all of its clip fails as well.
            float lowest = 1e9f;
            for (float t = 0; t <= mdl::clip_length(m, static_cast<int>(c)); t += 0.05f)
                lowest = std::min(lowest, bounds(mdl::posed_triangles(m, static_cast<int>(c), t)).min.y);
            EXPECT_GT(lowest, -0.02f);
            EXPECT_LT(lowest, 0.03f) << "the feet stay on the floor at some moment";
        }
    }
}

TEST(MadeModels, RigClipsTurnTheirNodes) {
    const tinygltf::Model ball = load(models_dir() / "mirror_ball.glb");
    const int spin = mdl::find_clip(ball, "spin"), node = node_named(ball, "ball");
    ASSERT_GE(spin, 0);
    ASSERT_GE(node, 0);
    const Vec3 x = mdl::node_world(ball, spin, 2)[static_cast<size_t>(node)].direction({1, 0, 0});
    // The clip turns 45 degrees a second, so at 2 s the ball's x axis has gone 90 degrees and lies
    // along z. The sign is left open, as this only checks how far it turns and about which axis.
    EXPECT_NEAR(std::fabs(x.z), 1.0f, 1e-3f) << "a quarter turn about the rod in 2 of its 8 seconds";
    const tinygltf::Model light = load(models_dir() / "moving_head.glb");
    const int sweep = mdl::find_clip(light, "sweep"), head = node_named(light, "head");
    ASSERT_GE(sweep, 0);
    ASSERT_GE(head, 0);
    const Vec3 beam0 = mdl::node_world(light, sweep, 0)[static_cast<size_t>(head)].direction({0, -1, 0});
    const Vec3 beam1 = mdl::node_world(light, sweep, 1)[static_cast<size_t>(head)].direction({0, -1, 0});
    // At 0 s and at 1 s the tilt is 35 degrees, while the pan goes from 0 to 55. That gives cos²35
    // + sin²35 * cos 55 = 0.67 + 0.19 = 0.86. The pan belongs to the yoke, so this also fails if
    // the head does not follow its parent.
    EXPECT_LT(dot(beam0, beam1), 0.9f) << "the beam swings";
}

// The game curls an avatar's finger by turning its joints about x: the finger's tip goes down
// (toward the palm, -y) and forward no more, the other fingers and the palm stay. The thumb
// sits on the hand's own left for the right hand (+x in glTF), on its right for the left.
TEST(MadeModels, TheAvatarsFingersBendAtTheirJointsAndTheThumbsAreOnTheInside) {
    for (const char* name : {"avatar_hand_left", "avatar_hand_right"}) {
        SCOPED_TRACE(name);
        const tinygltf::Model rest = load(models_dir() / (std::string(name) + ".glb"));
        const auto rest_tris = mdl::posed_triangles(rest, -1, 0);
        for (const char* finger : {"index", "middle", "ring", "pinky"}) {
            SCOPED_TRACE(finger);
            // A fresh copy for each finger, so one that is already bent cannot make the next one
            // pass.
            tinygltf::Model bent = rest;
            for (const char* j : {"_1", "_2", "_3"}) {
                const int node = node_named(bent, std::string(finger) + j);
                ASSERT_GE(node, 0);
                const mdl::Quat q = mdl::rot_x(60);
                // tinygltf keeps a rotation as x, y, z, w. Each joint passes its turn on to the
                // next, so three of 60 degrees leave the last bone turned 180 degrees in all.
                bent.nodes[static_cast<size_t>(node)].rotation = {q.x, q.y, q.z, q.w};
            }
            const auto bent_tris = mdl::posed_triangles(bent, -1, 0);
            // The lowest point of the whole hand has to drop by 2 cm. Joints that turn without
            // carrying the skin, or that bend upward, leave it where it was.
            EXPECT_LT(bounds(bent_tris).min.y, bounds(rest_tris).min.y - 0.02f) << "the tip curls down under the palm";
            EXPECT_LT(bounds(bent_tris).max.z, bounds(rest_tris).max.z + 1e-4f);
        }
        // Where the thumb lies across: its first joint's side of the hand.
        const auto world = mdl::node_world(rest, -1, 0);
        // Row 0, column 3 of a world matrix is the x of the joint's position.
        const float thumb_x = world[static_cast<size_t>(node_named(rest, "thumb_1"))].at(0, 3);
        const float pinky_x = world[static_cast<size_t>(node_named(rest, "pinky_1"))].at(0, 3);
        if (std::string(name) == "avatar_hand_right") {
            // Thumb and little finger must lie on opposite sides, 2 cm out or more, so two copies
            // of the same hand under both names fail.
            EXPECT_GT(thumb_x, 0.02f);
            EXPECT_LT(pinky_x, -0.02f);
        } else {
            EXPECT_LT(thumb_x, -0.02f);
            EXPECT_GT(pinky_x, 0.02f);
        }
    }
}

TEST(MadeModels, TwoRunsWriteTheSameBytes) {
    TempDir a, b;
    std::string out;
    ASSERT_EQ(run(a.path.string(), out), 0) << out;
    ASSERT_EQ(run(b.path.string(), out), 0) << out;
    for (const Expected& e : expected()) {
        SCOPED_TRACE(e.name);
        const std::string file = std::string(e.name) + ".glb";
        const std::string first = bytes_of(a.path / file);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first == bytes_of(b.path / file));
        // The built file is the same, unless an artist's model stands in its place.
        const tinygltf::Model built = load(models_dir() / file);
        // Files that carry another generator are left out of the comparison, since the tool would
        // not have written them. For its own, a difference means the folder holds models from an
        // older build of the tool.
        if (built.asset.generator == "Riffball make_models") {
            EXPECT_TRUE(first == bytes_of(models_dir() / file)) << "differs from the built model";
        }
    }
}

TEST(MadeModels, AnArtistsModelIsKeptAndTheToolsOwnAreRenewed) {
    TempDir dir;
    // An artist's guitar: a valid glTF binary from another tool.
    tinygltf::Model artist = load(models_dir() / "guitar.glb");
    // Only the generator text changes and the geometry stays the tool's own, so this shows that
    // the text alone decides whether a file is kept.
    artist.asset.generator = "An artist's modelling tool";
    tinygltf::TinyGLTF writer;
    // The flags embed images and buffers, turn off pretty printing and ask for binary output.
    // Without the last one the file would be JSON, and the tool would keep it for the wrong
    // reason, as one that does not load.
    ASSERT_TRUE(writer.WriteGltfSceneToFile(&artist, (dir.path / "guitar.glb").string(), true, true, false, true));
    // Read before the generator runs, so there is something to compare with afterwards.
    const std::string artists_guitar = bytes_of(dir.path / "guitar.glb");
    // A broken file in the bass's place, and a stale model of the tool's own in the PA's.
    { std::ofstream(dir.path / "bass.glb") << "not a model"; }
    // The cabinet's bytes under the PA's name carry the tool's generator but the wrong content,
    // which is how an outdated file looks to the tool.
    fs::copy_file(models_dir() / "amp_cabinet.glb", dir.path / "pa_stack.glb");
    std::string out;
    // Keeping a file is not a failure, so the exit status stays 0 although two models were not
    // written.
    EXPECT_EQ(run(dir.path.string(), out), 0) << out;
    EXPECT_EQ(bytes_of(dir.path / "guitar.glb"), artists_guitar);
    EXPECT_NE(out.find("keeping " + (dir.path / "guitar.glb").string()), std::string::npos) << out;
    // A file that cannot be read is treated like an artist's: it is kept and reported with the
    // reason, and never overwritten.
    EXPECT_EQ(bytes_of(dir.path / "bass.glb"), "not a model");
    EXPECT_NE(out.find((dir.path / "bass.glb").string()), std::string::npos) << out;
    EXPECT_NE(out.find("does not load"), std::string::npos) << out;
    TempDir fresh;
    ASSERT_EQ(run(fresh.path.string(), out), 0) << out;
    EXPECT_TRUE(bytes_of(dir.path / "pa_stack.glb") == bytes_of(fresh.path / "pa_stack.glb")) << "the stale model is made again";
}

TEST(MadeModels, AModelListThatDisagreesWithTheToolIsRefused) {
    TempDir dir;
    std::string out;
    // This list is wrong both ways: "spaceship" has no recipe, and every model but pa_stack is
    // missing from it. The tool reports both kinds before it gives up.
    EXPECT_EQ(run(dir.path.string() + " pa_stack spaceship", out), 1);
    EXPECT_NE(out.find("no recipe for \"spaceship\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"guitar\" is missing from the build's model list"), std::string::npos) << out;
    // pa_stack is a name the tool knows, yet it is not written either, because the lists are
    // compared before the first file is made.
    EXPECT_FALSE(fs::exists(dir.path / "pa_stack.glb")) << "nothing is written";
    // No arguments at all is a usage error with its own status, 2, so a build can tell it from a
    // refused list or a failed write.
    EXPECT_EQ(run("", out), 2);
}

}  // namespace
