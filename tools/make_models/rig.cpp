/*
 * Poses a jointed skeleton, bends two-bone limbs to a target, builds skinned tubes and samples
 * motion into clips. Bone order ties these together: add_to() returns nodes in that order, and
 * sample_clip() pairs joint j with rotation j of each pose. reach() starts from the frames world()
 * computes, so a limb's ancestors must be posed before it.
 */
#include "rig.h"

#include <algorithm>

namespace mdl {

// The root is placed by the pose, not by its rest place. Other joints keep their rest offset: a
// parent at height 1 and a child at 1.5 give 0.5 up, which the parent's rotation then swings.
Frame Skeleton::world(const Pose& p, int j) const {
    const Bone& bone = bones_[static_cast<size_t>(j)];
    if (bone.parent < 0) return at(p.root, p.rotation[static_cast<size_t>(j)]);
    const Frame parent = world(p, bone.parent);
    const Vec3 offset = bone.rest - bones_[static_cast<size_t>(bone.parent)].rest;
    return parent * at(offset, p.rotation[static_cast<size_t>(j)]);
}

namespace {

// The bend plane's normal for a limb along `along` bending toward `pole`.
Vec3 hinge(Vec3 along, Vec3 pole) {
    // A limb pointing down with its pole toward -z gives +x. A pole in line with the limb defines
    // no plane, so z stands in, or x when the limb itself runs along z.
    Vec3 h = cross(along, pole);
    if (length(h) < 1e-4f) h = cross(along, Vec3{0, 0, 1});
    if (length(h) < 1e-4f) h = cross(along, Vec3{1, 0, 0});
    return normalize(h);
}

// The rotation carrying a bone's rest frame (direction `rest_along`, hinge `rest_hinge`) to
// the frame of direction `along` and hinge `h`: a turn with no ambiguity, even half round.
Quat carry(Vec3 rest_along, Vec3 rest_hinge, Vec3 along, Vec3 h) {
    const Quat from = from_axes(rest_along, rest_hinge, cross(rest_along, rest_hinge));
    const Quat to = from_axes(along, h, cross(along, h));
    return to * conjugate(from);
}

}  // namespace

// `upper` must have a parent, `lower` must be its child and `end` the child of `lower`. Only the
// first two rotations are written; `end` keeps its own, relative to `lower`.
void Skeleton::reach(Pose& p, int upper, int lower, int end, Vec3 target, Vec3 pole, Vec3 rest_pole) const {
    const Vec3 r_upper = bones_[static_cast<size_t>(upper)].rest, r_lower = bones_[static_cast<size_t>(lower)].rest,
               r_end = bones_[static_cast<size_t>(end)].rest;
    const float l1 = length(r_lower - r_upper), l2 = length(r_end - r_lower);
    const Frame parent = world(p, bones_[static_cast<size_t>(upper)].parent);
    const Vec3 start = world(p, upper).origin;
    Vec3 to = target - start;
    // Stopping just short of straight or fully folded keeps the triangle solvable and `d` above
    // zero. Bones of 0.3 and 0.25 reach from 0.051 to 0.549. Both must be longer than 0.001, or
    // the clamp's bounds cross.
    const float d = std::clamp(length(to), std::fabs(l1 - l2) + 1e-3f, l1 + l2 - 1e-3f);
    to = length(to) > 1e-5f ? normalize(to) : Vec3{0, -1, 0};
    // The elbow (or knee) on the circle where the two bones meet, toward the pole.
    const float cos_a = std::clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1.0f, 1.0f);
    // Only the part of the pole square to the reach can steer the bend; if almost nothing is left,
    // hinge() supplies a direction.
    Vec3 side = pole - to * dot(pole, to);
    side = length(side) > 1e-4f ? normalize(side) : normalize(cross(to, hinge(to, pole)));
    // With bones of 3 and 4 and `d` 5, cos_a is 0.6, so the middle joint lies 1.8 along the reach
    // and 2.4 to the side.
    const Vec3 middle = start + to * (l1 * cos_a) + side * (l1 * std::sqrt(1 - cos_a * cos_a));
    const Vec3 finish = start + to * d;
    const Vec3 up_dir = normalize(middle - start), low_dir = normalize(finish - middle);
    const Vec3 rest_up = normalize(r_lower - r_upper), rest_low = normalize(r_end - r_lower);
    // Both bones bend in one plane and share a hinge. This needs a rest limb that is straight or
    // bent within the plane of `rest_pole`, or `rest_h` is not square to the lower bone.
    const Vec3 h = hinge(up_dir, side), rest_h = hinge(rest_up, rest_pole);
    const Quat upper_world = carry(rest_up, rest_h, up_dir, h);
    const Quat lower_world = carry(rest_low, rest_h, low_dir, h);
    // Poses hold rotations relative to the parent, so each world rotation has its parent's taken
    // off; for the lower bone that is the new upper one.
    p.rotation[static_cast<size_t>(upper)] = conjugate(parent.rotation) * upper_world;
    p.rotation[static_cast<size_t>(lower)] = conjugate(upper_world) * lower_world;
}

std::vector<int> Skeleton::add_to(Model& m, int parent) const {
    std::vector<int> nodes;
    for (const Bone& b : bones_) {
        // Parents must come before their children in the bone list, because their node is looked
        // up here.
        const int under = b.parent < 0 ? parent : nodes[static_cast<size_t>(b.parent)];
        const Vec3 offset = b.parent < 0 ? b.rest : b.rest - bones_[static_cast<size_t>(b.parent)].rest;
        nodes.push_back(m.add_node(b.name, under, offset));
    }
    m.joints = nodes;
    return nodes;
}

// Needs at least two rings, neighbouring centres apart and radii above zero; otherwise the
// directions, normals or texture coordinates divide by zero.
void tube(MeshBuilder& b, int slot, const std::vector<Ring>& rings, int sides, bool close_start, bool close_end) {
    const size_t n = rings.size();
    std::vector<uint32_t> first(n);
    std::vector<Vec3> runs(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3 prev = rings[i > 0 ? i - 1 : i].centre, next = rings[i + 1 < n ? i + 1 : i].centre;
        const Vec3 run = normalize(next - prev);
        runs[i] = run;
        Vec3 across = cross(Vec3{0, 0, 1}, run);
        // The length is the sine of the angle to z, so a run within about 17 degrees of that axis
        // uses y instead.
        if (length(across) < 0.3f) across = cross(Vec3{0, 1, 0}, run);
        across = normalize(across);
        if (across.x < 0) across = -across;  // rx lies along the figure's +x wherever it can
        // Taken after the flip, so the axes keep their handedness and the side triangles their
        // winding.
        const Vec3 other = normalize(cross(run, across));
        b.skin = rings[i].skin;
        // The last vertex repeats the first one's place with u at 1 instead of 0, so 8 sides take
        // 9 vertices and the texture closes without running backwards.
        for (int k = 0; k <= sides; ++k) {
            const float a = 2 * pi * static_cast<float>(k) / static_cast<float>(sides);
            const float c = std::cos(a), s = std::sin(a);
            const Vec3 pos = rings[i].centre + across * (rings[i].rx * c) + other * (rings[i].rz * s);
            // An ellipse's normal leans toward its short axis, hence the division: with rx 2 and
            // rz 1, the point at 45 degrees has a normal in proportion 1 to 2.
            const Vec3 nor = normalize(across * (c / rings[i].rx) + other * (s / rings[i].rz));
            const uint32_t index = b.vertex(slot, pos, nor, {static_cast<float>(k) / static_cast<float>(sides),
                                                             static_cast<float>(i) / static_cast<float>(n - 1)});
            if (k == 0) first[i] = index;
        }
    }
    for (size_t i = 0; i + 1 < n; ++i)
        for (uint32_t k = 0; k < static_cast<uint32_t>(sides); ++k) {
            const uint32_t a = first[i] + k, c = first[i + 1] + k;
            b.triangle(slot, a, a + 1, c + 1);
            b.triangle(slot, a, c + 1, c);
        }
    for (int end = 0; end < 2; ++end) {
        if (!(end ? close_end : close_start)) continue;
        const size_t i = end ? n - 1 : 0;
        const Vec3 out = end ? runs[i] : -runs[i];
        b.skin = rings[i].skin;
        const uint32_t centre = b.vertex(slot, rings[i].centre + out * (std::min(rings[i].rx, rings[i].rz) * 0.3f), out);
        // The cap shares the ring's places but points along the tube, so it shades flat.
        uint32_t ring_start = 0;
        for (int k = 0; k <= sides; ++k) {
            const float a = 2 * pi * static_cast<float>(k) / static_cast<float>(sides);
            // These axes must match those of the side rings, or the cap's rim would part from the
            // tube.
            Vec3 across = cross(Vec3{0, 0, 1}, runs[i]);
            if (length(across) < 0.3f) across = cross(Vec3{0, 1, 0}, runs[i]);
            across = normalize(across);
            if (across.x < 0) across = -across;
            const Vec3 other = normalize(cross(runs[i], across));
            const Vec3 pos = rings[i].centre + across * (rings[i].rx * std::cos(a)) + other * (rings[i].rz * std::sin(a));
            const uint32_t index = b.vertex(slot, pos, out);
            if (k == 0) ring_start = index;
        }
        for (uint32_t k = 0; k < static_cast<uint32_t>(sides); ++k) b.triangle(slot, centre, ring_start + k, ring_start + k + 1);
    }
    b.skin = {};
}

Clip sample_clip(std::string name, float seconds, int per_second, const std::vector<int>& joints,
                 const std::function<Pose(float)>& pose) {
    // This counts intervals, and both ends are sampled: 1.5 seconds at 10 a second gives 15
    // intervals and 16 keys.
    const int keys = std::max(2, static_cast<int>(std::lround(seconds * static_cast<float>(per_second))));
    std::vector<float> times;
    std::vector<Pose> poses;
    for (int k = 0; k <= keys; ++k) {
        const float t = seconds * static_cast<float>(k) / static_cast<float>(keys);
        times.push_back(t);
        poses.push_back(pose(t));
    }
    Clip clip{std::move(name), {}};
    // The root joint must come first in `joints`, since it alone gets a translation track.
    Track root{joints[0], Track::Path::translation, times, {}, {}};
    for (const Pose& p : poses) root.translations.push_back(p.root);
    clip.tracks.push_back(root);
    for (size_t j = 0; j < joints.size(); ++j) {
        Track t{joints[j], Track::Path::rotation, times, {}, {}};
        Quat previous;
        for (const Pose& p : poses) {
            // Keep neighbouring keys in the same hemisphere, so blending between them never
            // takes the long way round.
            Quat q = normalize(p.rotation[j]);
            // q and -q are the same rotation, so negating all four parts changes the blend's path
            // but not the key.
            if (q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
            t.rotations.push_back(q);
            previous = q;
        }
        clip.tracks.push_back(t);
    }
    return clip;
}

}  // namespace mdl
