/*
 * Turns a skeleton, or a single body, into linked particles that fall under simulation, and copies
 * the result back onto the transforms. Enabling reads the current pose, fills solver_ with
 * particles, bones and limits, and records in drives_ which particles steer which transform. From
 * then on the late update advances the solver in fixed steps against solid shapes gathered from
 * the physics world, then writes the pose. Whether joints_[0] is set tells a full figure from a
 * lone body, both while building and while writing. Particles are addressed by index, so the
 * solver must be cleared before each build.
 */
#include "engine/physics/ragdoll.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {

// Particles of the figure: the joints in name order, then the tips of head, hands and toes.
enum P : int {
    // Values below Ragdoll::kJointCount index joints_, kJointNames and kJointRadius as well as the
    // solver's particles. A change of order here has to be made in all of them.
    Hips,
    Spine,
    Chest,
    Neck,
    Head,
    UpperArmL,
    LowerArmL,
    HandL,
    UpperArmR,
    LowerArmR,
    HandR,
    UpperLegL,
    LowerLegL,
    FootL,
    UpperLegR,
    LowerLegR,
    FootR,
    // Particles from here on have no joint of their own. BuildFigure must add them in exactly this
    // order, because bones, links and drives refer to them by these values.
    HeadTop,
    HandTipL,
    HandTipR,
    ToeL,
    ToeR,
    Belly,
    Breast,
    KneeCapL,
    KneeCapR,
};

// In the order of the joints in P; BuildFigure pairs each radius with the joint of the same index.
constexpr float kJointRadius[Ragdoll::kJointCount] = {
    0.12f, 0.12f, 0.13f,  0.06f, 0.09f,  // hips to head
    0.06f, 0.05f, 0.045f,                // left arm
    0.06f, 0.05f, 0.045f,                // right arm
    0.08f, 0.06f, 0.05f,                 // left leg
    0.08f, 0.06f, 0.05f,                 // right leg
};

constexpr float kMaxFrameTime = 0.1f;  // a longer frame is simulated as this long
// Bounds the work of one frame; LateUpdate drops the time still owed when it is reached.
constexpr int kMaxStepsAFrame = 24;
constexpr int kReservedColliders = 64;

// Depth first, a parent before its children, so the first exact match wins when a name occurs
// twice. The whole subtree under `skip` is left out.
Transform* FindByName(Transform& t, const char* name, const Transform* skip) {
    if (&t == skip) return nullptr;
    if (std::strcmp(t.gameObject().name().c_str(), name) == 0) return &t;
    for (Transform* child : t.children())
        if (Transform* found = FindByName(*child, name, skip)) return found;
    return nullptr;
}

// Unit vector between two points. Points closer than 1e-5 give `otherwise`, which avoids dividing
// by a length near zero when joints coincide.
Vector3 Direction(Vector3 from, Vector3 to, Vector3 otherwise) {
    const Vector3 d = to - from;
    const float len = d.magnitude();
    return len > 1e-5f ? d / len : otherwise;
}

}  // namespace

// Matched exactly, including case and the dot. Entry i names the joint with value i in P.
const std::array<const char*, Ragdoll::kJointCount> Ragdoll::kJointNames = {
    "Hips",       "Spine",  "Chest",      "Neck",       "Head",   "UpperArm.L",
    "LowerArm.L", "Hand.L", "UpperArm.R", "LowerArm.R", "Hand.R", "UpperLeg.L",
    "LowerLeg.L", "Foot.L", "UpperLeg.R", "LowerLeg.R", "Foot.R"};

void Ragdoll::Reflect(TypeBuilder<Ragdoll>& t) {
    t.Field("skeleton", &Ragdoll::skeleton)
        .Field("body", &Ragdoll::body)
        .Field("startVelocity", &Ragdoll::startVelocity)
        .Field("friction", &Ragdoll::friction);
}

void Ragdoll::OnLoaded() {
    // Written as a negation so that NaN fails too: every comparison with NaN is false.
    if (!(friction >= 0) || !std::isfinite(friction))
        throw DataError("friction: must be 0 or more, got " + std::to_string(friction));
    if (!std::isfinite(startVelocity.x) || !std::isfinite(startVelocity.y) ||
        !std::isfinite(startVelocity.z))
        throw DataError("startVelocity: must be finite");
    // The level is being built: everything a fall needs is taken now.
    candidates_.reserve(kReservedColliders);
    // A starting capacity, not a limit: with more than 64 colliders nearby the vectors grow during
    // the fall.
    shapes_.reserve(kReservedColliders);
}

// The assigned skeleton comes first, then the parent, then the ragdoll's own transform. Also
// supplies the axes for the figure and for startVelocity.
Transform& Ragdoll::SkeletonRoot() const {
    if (Transform* s = skeleton.get()) return *s;
    if (Transform* p = transform().parent()) return *p;
    return transform();
}

// Takes a world-space velocity. Before the ragdoll runs, pushes add up and join the start velocity
// on the next enable; while it runs they act at once, and the solver is woken because LateUpdate
// skips a sleeping one.
void Ragdoll::Push(Vector3 velocity) {
    if (running_) {
        ApplyPush(velocity);
        solver_.Wake();
    } else {
        pendingPush_ += velocity;
    }
}

// Rebuilds everything from the pose at this moment, so enabling again starts a new fall from
// wherever the transforms are. Friction is copied here, so a later change to the field waits for
// the next enable. Stored pushes are cleared even when nothing could be built.
void Ragdoll::OnEnable() {
    solver_.Clear();
    solver_.settings.friction = friction;
    driveCount_ = 0;
    pending_ = 0;
    FindJoints();
    if (joints_[0])
        BuildFigure();
    else if (body)
        BuildStick();
    running_ = solver_.particleCount() > 0;
    if (running_) StartMoving();
    pendingPush_ = Vector3::zero();
}

// The transforms keep the last written pose, and pushes are stored again from here on.
void Ragdoll::OnDisable() {
    running_ = false;
}

// All or nothing: either every joint is set or every one is null, so testing joints_[0] is enough
// elsewhere. The ragdoll's own subtree is not searched.
void Ragdoll::FindJoints() {
    joints_.fill(nullptr);
    Transform& root = SkeletonRoot();
    for (int i = 0; i < kJointCount; ++i) {
        joints_[i] = FindByName(root, kJointNames[i], &transform());
        if (!joints_[i]) {
            joints_.fill(nullptr);  // a partial skeleton is no figure
            return;
        }
    }
}

void Ragdoll::BuildFigure() {
    physics::RagdollSolver& s = solver_;
    for (int i = 0; i < kJointCount; ++i) s.AddParticle(joints_[i]->position(), kJointRadius[i]);
    const Vector3 up = SkeletonRoot().up();
    const Vector3 forward = SkeletonRoot().forward();
    // Returns a copy, so a position stays valid as an argument while AddParticle extends the
    // solver.
    auto at = [&](int i) { return s.particle(i).position; };
    s.AddParticle(at(Head) + Direction(at(Neck), at(Head), up) * 0.2f, 0.1f);
    s.AddParticle(at(HandL) + Direction(at(LowerArmL), at(HandL), -up) * 0.12f, 0.04f);
    s.AddParticle(at(HandR) + Direction(at(LowerArmR), at(HandR), -up) * 0.12f, 0.04f);
    s.AddParticle(at(FootL) + forward * 0.15f - up * 0.03f, 0.04f);
    s.AddParticle(at(FootR) + forward * 0.15f - up * 0.03f, 0.04f);
    // Joints of a torso lie in one plane; a point in front of each half gives it depth.
    s.AddParticle(at(Hips) + forward * 0.1f, 0.1f);
    s.AddParticle(at(Chest) + forward * 0.1f, 0.1f);
    // A point in front of each knee, fixed to the thigh: the shin may swing away from it (the
    // knee bends forward) but not towards it (the knee would bend backwards).
    auto kneeFront = [&](int upper, int knee) {
        // Removes from `forward` its part along the thigh, leaving the direction square to it.
        // Standing, with the thigh at (0,-1,0) and forward (0,0,1), the point lies 0.08 ahead of
        // the knee. Seated, with the thigh along forward, nothing is left and `up` puts it above
        // the knee.
        const Vector3 thigh = Direction(at(upper), at(knee), -up);
        const Vector3 front = forward - thigh * Vector3::Dot(forward, thigh);
        return at(knee) + Direction(Vector3::zero(), front, up) * 0.08f;
    };
    s.AddParticle(kneeFront(UpperLegL, LowerLegL), 0.05f);
    s.AddParticle(kneeFront(UpperLegR, LowerLegR), 0.05f);

    // Bones.
    const int bones[][2] = {{Hips, Spine},
                            {Spine, Chest},
                            {Chest, Neck},
                            {Neck, Head},
                            {Head, HeadTop},
                            {Chest, UpperArmL},
                            {UpperArmL, LowerArmL},
                            {LowerArmL, HandL},
                            {HandL, HandTipL},
                            {Chest, UpperArmR},
                            {UpperArmR, LowerArmR},
                            {LowerArmR, HandR},
                            {HandR, HandTipR},
                            {Hips, UpperLegL},
                            {UpperLegL, LowerLegL},
                            {LowerLegL, FootL},
                            {FootL, ToeL},
                            {Hips, UpperLegR},
                            {UpperLegR, LowerLegR},
                            {LowerLegR, FootR},
                            {FootR, ToeR},
                            // The pelvis and the ribcage hold their shape.
                            {UpperLegL, UpperLegR},
                            {Spine, UpperLegL},
                            {Spine, UpperLegR},
                            {UpperArmL, UpperArmR},
                            {Neck, UpperArmL},
                            {Neck, UpperArmR},
                            {Spine, UpperArmL},
                            {Spine, UpperArmR},
                            {Belly, Hips},
                            {Belly, Spine},
                            {Belly, UpperLegL},
                            {Belly, UpperLegR},
                            {Breast, Chest},
                            {Breast, Spine},
                            {Breast, Neck},
                            {Breast, UpperArmL},
                            {Breast, UpperArmR},
                            {KneeCapL, UpperLegL},
                            {KneeCapL, LowerLegL},
                            {KneeCapR, UpperLegR},
                            {KneeCapR, LowerLegR}};
    for (const auto& b : bones) s.AddBone(b[0], b[1]);

    // Joint-angle limits, as bends away from the pose the fall starts from.
    s.AddBendLimit(Hips, Spine, Chest, 30, 30);
    s.AddBendLimit(Spine, Chest, Neck, 20, 20);
    s.AddBendLimit(Chest, Neck, Head, 40, 40);
    s.AddBendLimit(Neck, Head, HeadTop, 30, 30);
    s.AddBendLimit(LowerArmL, HandL, HandTipL, 50, 50);
    s.AddBendLimit(LowerArmR, HandR, HandTipR, 50, 50);
    s.AddBendLimit(LowerLegL, FootL, ToeL, 30, 30);
    s.AddBendLimit(LowerLegR, FootR, ToeR, 30, 30);
    // Elbows, hips and knees: from straight to well bent, whatever the pose.
    auto bendRange = [&](int a, int b, int c, float minDeg, float maxDeg) {
        const float bend = s.Bend(a, b, c);
        // Converts an absolute range into room on either side of the starting bend. A knee
        // starting at 40 degrees with a range of 0 to 140 gets 40 one way and 100 the other. A
        // start outside the range gets 0 on that side, never a negative limit.
        s.AddBendLimit(a, b, c, std::max(0.0f, bend - minDeg), std::max(0.0f, maxDeg - bend));
    };
    bendRange(UpperArmL, LowerArmL, HandL, 0, 150);
    bendRange(UpperArmR, LowerArmR, HandR, 0, 150);
    bendRange(Spine, UpperLegL, LowerLegL, 0, 110);
    bendRange(Spine, UpperLegR, LowerLegR, 0, 110);
    bendRange(UpperLegL, LowerLegL, FootL, 0, 140);
    bendRange(UpperLegR, LowerLegR, FootR, 0, 140);
    // The torso twists a little; the knees neither cross nor split far.
    const float twistL = Vector3::Distance(at(UpperArmL), at(UpperLegL));
    const float twistR = Vector3::Distance(at(UpperArmR), at(UpperLegR));
    // Shoulder to hip on the same side: a distance of 0.5 at the start may vary from 0.44 to 0.53.
    s.AddLink(UpperArmL, UpperLegL, twistL * 0.88f, twistL * 1.06f);
    s.AddLink(UpperArmR, UpperLegR, twistR * 0.88f, twistR * 1.06f);
    const float knees = Vector3::Distance(at(LowerLegL), at(LowerLegR));
    // The range is widened to include the starting distance, so the link does not pull at the
    // outset. Knees 0.3 apart may range from 0.12 to 0.9; knees 0.1 apart, from 0.1 to 0.9.
    s.AddLink(LowerLegL, LowerLegR, std::min(knees, 0.12f), std::max(knees, 0.9f));

    // Knees bend forward only, and the thighs turn about themselves a little.
    for (const auto& leg :
         {std::array{KneeCapL, LowerLegL, FootL}, std::array{KneeCapR, LowerLegR, FootR}}) {
        const float cap = Vector3::Distance(at(leg[0]), at(leg[1]));
        const float shin = Vector3::Distance(at(leg[1]), at(leg[2]));
        // The shortest length is the one at a right angle between cap and shin, which is a
        // straight leg; the longest has them in line. With cap 0.08 and shin 0.4 that is about
        // 0.408 to 0.48. Bending forward would bring the foot nearer the cap than the minimum.
        s.AddLink(leg[0], leg[2], std::sqrt(cap * cap + shin * shin), cap + shin);
    }
    for (int cap : {KneeCapL, KneeCapR}) {
        // The cap sits off the thigh's axis, so turning the thigh about itself changes this
        // distance; the range bounds that turn.
        const float d = Vector3::Distance(at(cap), at(Belly));
        s.AddLink(cap, Belly, d * 0.7f, d * 1.3f);
    }

    // The torso joints have two side particles, which fix their twist as well as their aim. Drives
    // are listed from the hips outwards because WritePose sets them in this order, and a parent
    // moved after its child would carry the child away.
    AddDrive(joints_[Hips], Hips, Spine, UpperLegL, UpperLegR);
    AddDrive(joints_[Spine], Spine, Chest, UpperArmL, UpperArmR);
    AddDrive(joints_[Chest], Chest, Neck, UpperArmL, UpperArmR);
    const int carried[][2] = {{Neck, Head},       {Head, HeadTop},   {UpperArmL, LowerArmL},
                              {LowerArmL, HandL}, {HandL, HandTipL}, {UpperArmR, LowerArmR},
                              {LowerArmR, HandR}, {HandR, HandTipR}, {UpperLegL, LowerLegL},
                              {LowerLegL, FootL}, {FootL, ToeL},     {UpperLegR, LowerLegR},
                              {LowerLegR, FootR}, {FootR, ToeR}};
    // Limb, neck and head joints have only a particle to aim at, so their twist is carried along
    // from the starting pose.
    for (const auto& c : carried) AddDrive(joints_[c[0]], c[0], c[1]);
}

void Ragdoll::BuildStick() {
    Transform& b = *body;
    const Vector3 scale = b.lossyScale();
    // Treats the body as one unit wide and high before scaling. A scale of (0.3, 2, 0.2) gives
    // radius 0.15 and ends 1 unit either side of the centre; fabs handles mirrored scales.
    const float radius = 0.5f * std::max(std::fabs(scale.x), std::fabs(scale.z));
    const float half = 0.5f * std::fabs(scale.y);
    const Vector3 c = b.position(), axis = b.up();
    solver_.AddParticle(c - axis * half, radius);
    solver_.AddParticle(c + axis * half, radius);
    solver_.AddBone(0, 1);
    AddDrive(&b, 0, 1);
}

// Needs its particles to be in the solver already, as it records the starting pose from them. A
// negative sideA marks a drive that only aims.
void Ragdoll::AddDrive(Transform* t, int particle, int aim, int sideA, int sideB) {
    Drive& d = drives_[driveCount_++];
    d.transform = t;
    d.particle = particle;
    d.aim = aim;
    d.sideA = sideA;
    d.sideB = sideB;
    d.rotation = t->rotation();
    d.lastAim = solver_.particle(aim).position - solver_.particle(particle).position;
    if (sideA >= 0)
        d.offset = Quaternion::Inverse(solver_.Frame(particle, aim, sideA, sideB)) * d.rotation;
}

void Ragdoll::StartMoving() {
    const Transform& root = SkeletonRoot();
    // startVelocity is given in the skeleton root's axes and is turned into world space; pushes
    // already are in world space.
    ApplyPush(root.rotation() * startVelocity + pendingPush_);
}

// Adds velocity in proportion to height, so the figure topples instead of sliding. With bounds
// from 0 to 2 and a push of 4, a particle at 1.5 gains 3 and one at 0 gains nothing. A figure with
// almost no height ignores the push, since the share would divide by nearly zero.
void Ragdoll::ApplyPush(Vector3 velocity) {
    const physics::Aabb box = solver_.Bounds();
    const float height = box.max.y - box.min.y;
    if (height <= 1e-4f) return;
    for (int i = 0; i < solver_.particleCount(); ++i) {
        const float share = (solver_.particle(i).position.y - box.min.y) / height;
        solver_.SetVelocity(i, solver_.Velocity(i) + velocity * share);
    }
}

void Ragdoll::LateUpdate() {
    if (!running_ || solver_.asleep()) return;
    // Time short of a whole step stays in pending_ for the next frame, so the step length does not
    // depend on the frame rate.
    pending_ += std::min(world().time().deltaTime, kMaxFrameTime);
    int steps = 0;
    while (pending_ >= physics::RagdollSolver::kStep && steps < kMaxStepsAFrame) {
        // Gathered once, and only in a frame that steps; all steps of the frame share the same
        // shapes.
        if (steps == 0) GatherShapes();
        solver_.Step(shapes_);
        pending_ -= physics::RagdollSolver::kStep;
        ++steps;
    }
    // Drops the backlog; otherwise slow frames would leave ever more steps to catch up on.
    if (steps == kMaxStepsAFrame) pending_ = 0;
    if (steps > 0) WritePose();
}

void Ragdoll::GatherShapes() {
    PhysicsWorld& physics = world().Service<PhysicsWorld>();
    // The farthest a particle can travel in the longest frame at the solver's top speed. The query
    // box grows by this much, so shapes met in a later step are already in the list.
    const float reach = solver_.settings.maxSpeed * kMaxFrameTime;
    candidates_.clear();
    physics.QueryCandidates(solver_.Bounds().Expanded(reach), candidates_);
    const uint32_t meets = physics.CollisionMaskOf(gameObject().layer());
    // Its own character: the skeleton and whatever the ragdoll's object sits in (a person's
    // capsule is on the object above a model's joints).
    const Transform& skeletonRoot = SkeletonRoot();
    const Transform* character = transform().parent();
    shapes_.clear();
    for (Collider* c : candidates_) {
        if (!c->isActiveAndEnabled() || !c->IsSolidObstacle()) continue;
        if (dynamic_cast<CharacterController*>(c)) continue;
        const int layer = c->gameObject().layer();
        // The range test must come before the shift, since shifting a 32-bit value by 32 or more,
        // or by a negative count, is undefined.
        if (layer < 0 || layer >= PhysicsWorld::kLayerCount || (meets & (1u << layer)) == 0)
            continue;
        if (c->transform().IsChildOf(skeletonRoot)) continue;
        if (character && c->transform().IsChildOf(*character)) continue;
        // Computed from the collider now, while the query went by its last known bounds.
        shapes_.push_back(c->ComputeWorldShape());
    }
}

void Ragdoll::WritePose() {
    for (int i = 0; i < driveCount_; ++i) {
        Drive& d = drives_[i];
        const Vector3 at = solver_.particle(d.particle).position;
        const Vector3 aim = solver_.particle(d.aim).position - at;
        Quaternion rotation;
        if (d.sideA >= 0) {
            rotation = solver_.Frame(d.particle, d.aim, d.sideA, d.sideB) * d.offset;
        } else {
            // Turns the previous rotation by the shortest arc from the old aim to the new one,
            // which adds no twist of its own. Because each frame builds on the last, the result is
            // normalized to stop rounding errors from piling up.
            rotation = (Quaternion::FromToRotation(d.lastAim, aim) * d.rotation).normalized();
            d.rotation = rotation;
            d.lastAim = aim;
        }
        d.transform->SetRotation(rotation);
        // A lone body's particles are its ends.
        d.transform->SetPosition(joints_[0] ? at : at + aim * 0.5f);
    }
}

}  // namespace engine
