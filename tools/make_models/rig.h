// Skinned figures: a skeleton of joints (their rest places in the figure's space; every joint's
// rest rotation is none), poses over it (forward kinematics, two-bone reaching), the skin's
// tubes, and clips sampled from a pose function.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model.h"

namespace mdl {

struct Bone {
    const char* name;
    int parent;  ///< -1 for the root joint
    Vec3 rest;   ///< where the joint is in the rest pose, in the figure's space
};

/// A pose: each joint's rotation relative to its parent, and where the root joint is.
struct Pose {
    std::vector<Quat> rotation;
    Vec3 root;
};

class Skeleton {
public:
    explicit Skeleton(std::vector<Bone> bones) : bones_(std::move(bones)) {}

    const std::vector<Bone>& bones() const { return bones_; }
    /// The rest pose: no joint turned.
    Pose rest() const { return {std::vector<Quat>(bones_.size()), bones_[0].rest}; }
    /// Where joint `j` is and how it is turned, in the figure's space, in pose `p`.
    Frame world(const Pose& p, int j) const;

    /// Turns the chain `upper` -> `lower` -> `end` (a shoulder, elbow and wrist, or hip, knee
    /// and ankle) so `end` reaches `target` (or as near as the bones allow), the middle joint
    /// bending toward `pole`. `rest_pole` is the bending direction of the rest pose, which
    /// fixes how the bones turn about their own length.
    void reach(Pose& p, int upper, int lower, int end, Vec3 target, Vec3 pole, Vec3 rest_pole) const;

    /// Adds the joints as nodes under `parent` (the root joint first) and makes them the skin.
    /// Returns the node of each joint.
    std::vector<int> add_to(Model& m, int parent) const;

private:
    std::vector<Bone> bones_;
};

/// A ring of a tube: an ellipse round `centre`, square to the tube's run, `rx` across (the
/// figure's x where it can be) and `rz` the other way, following `skin`.
struct Ring {
    Vec3 centre;
    float rx, rz;
    Weights skin;
};

/// A smooth tube through `rings`, closed at either end when asked.
void tube(MeshBuilder& b, int slot, const std::vector<Ring>& rings, int sides, bool close_start, bool close_end);

/// A clip named `name` of `seconds`, `per_second` keys a second, every joint's rotation and the
/// root's place taken from `pose(t)`. `joints` are the joints' nodes (Skeleton::add_to).
Clip sample_clip(std::string name, float seconds, int per_second, const std::vector<int>& joints,
                 const std::function<Pose(float)>& pose);

}  // namespace mdl
