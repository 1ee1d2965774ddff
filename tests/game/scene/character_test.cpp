// The shipped characters as the game plays them: their models, controllers and clips.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/trace.h"
#include "engine/data/asset_database.h"
#include "engine/model/model.h"
#include "engine/render/renderers.h"
#include "game/gameplay/scene/scene_types.h"
#include "tests/support/test_world.h"

namespace {

using engine::JointPose;
using engine::Quaternion;

// Expected clip times below are counted in this step, so it has to match the frame time that
// Frames() advances the world by.
constexpr float kDt = 1.0f / 60.0f;

// Binary mode keeps the bytes of a .glb unchanged on every platform. A file that can't be opened
// yields an empty string here, not an error.
std::string Shipped(const std::string& relative) {
    std::ifstream in(std::string(GHOST_DATA_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class CharacterTest : public test::WorldTest {
protected:
    CharacterTest() { RegisterSceneTypes(); }
    // Each file keeps its relative path, so "models/Agent.glb" is what a scene's
    // "@models/Agent.glb" refers to. Call this before loading a scene that uses the files.
    void Ship(std::initializer_list<const char*> files) {
        for (const char* f : files) WriteData(f, Shipped(f));
    }
    // A character: an animator on the root, the model on a child, joints declared as given.
    void LoadCharacter(const std::string& name, const std::string& controller,
                       const std::string& model, const std::string& joints = "[]") {
        // The model name gets ".glb" appended while the controller reference stays without an
        // extension. `joints` is pasted in as it is, so it must be a complete JSON array.
        LoadScene(R"([{"name": ")" + name + R"(", "components": [
            {"type": "Animator", "controller": "@anim/)" +
                  controller + R"("}], "children": [
            {"name": "Model", "components": [
               {"type": "SkinnedMeshRenderer", "model": "@models/)" +
                  model + R"(.glb"}],
             "children": )" +
                  joints + "}]}]");
    }
    engine::Animator& AnimatorOf(const std::string& name) {
        return *world().FindByName(name)->GetComponent<engine::Animator>();
    }
    // The path starts below the "Model" child. Joints resolve even when the scene declares none,
    // as in the tests that load with the default "[]".
    engine::Transform& Joint(const std::string& name, const std::string& path) {
        return *world().FindByName(name)->transform().Find("Model/" + path);
    }
    const engine::Model& ModelAsset(const std::string& model) {
        return world().assets().Load<engine::Model>("models/" + model + ".glb");
    }
    // A clip's pose at `t` from the rest pose, as the file gives it.
    std::vector<JointPose> Clip(const engine::Model& m, const char* clip, float t) {
        // One entry per model joint, in the model's order, so an index from FindJoint also indexes
        // the pose. Sample receives only a pointer, so the buffer must have its full size
        // beforehand.
        std::vector<JointPose> pose(m.joints.size());
        for (size_t i = 0; i < pose.size(); ++i) pose[i] = m.joints[i].rest;
        m.FindClip(clip)->Sample(t, pose.data());
        return pose;
    }
};

// q and -q are the same rotation, hence the absolute value. The dot product is the cosine of half
// the angle between them, so a tolerance of 1e-5 allows about 0.5 degrees.
void ExpectSameRotation(Quaternion a, Quaternion b, float tolerance) {
    EXPECT_GT(std::fabs(Quaternion::Dot(a, b)), 1 - tolerance)
        << "(" << a.x << " " << a.y << " " << a.z << " " << a.w << ") vs (" << b.x << " " << b.y
        << " " << b.z << " " << b.w << ")";
}

TEST_F(CharacterTest, ATransitionCrossFadesFromThePoseItLeavesOverItsDuration) {
    Ship({"models/Agent.glb", "anim/Agent.json"});
    LoadCharacter("Agent", "Agent", "Agent");
    const engine::Model& m = ModelAsset("Agent");
    const int arm = m.FindJoint("UpperArm.L");
    engine::Animator& a = AnimatorOf("Agent");
    Frames(31);  // patrol (idle, the walk blend at 0) for 30 frames after the first
    a.SetTrigger("Charge");
    Frames(1);
    ASSERT_TRUE(a.IsInState("Charge"));
    // The frame of the switch still shows the pose it leaves.
    const float left = 31 * kDt;
    // The first frame shows the clip at time 0, so the 31 frames before the trigger end at 30 *
    // kDt and the switching frame samples Idle at 31 * kDt, about 0.517 s. The state already reads
    // Charge although the pose is still Idle's.
    ExpectSameRotation(Joint("Agent", "Hips/Spine/Chest/UpperArm.L").localRotation(),
                       Clip(m, "Idle", left)[arm].rotation, 1e-6f);
    const float duration = 0.15f;  // the transition's, in anim/Agent.json
    // At 60 frames a second the fade lasts 9 frames, so the last three passes check that the pose
    // stays fully on Charge, with the weight capped at 1.
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k) + " of the fade");
        Frames(1);
        const float w = std::min(1.0f, k * kDt / duration);
        // Both clips keep running during the fade. At k = 3 Idle is at 34 frames, Charge at 3
        // frames (0.05 s), and the weight is 0.05 / 0.15, a third.
        const auto from = Clip(m, "Idle", left + k * kDt);
        const auto to = Clip(m, "Charge", k * kDt);
        std::vector<JointPose> expected(m.joints.size());
        engine::BlendPoses(from.data(), to.data(), w, expected.data(), expected.size());
        ExpectSameRotation(Joint("Agent", "Hips/Spine/Chest/UpperArm.L").localRotation(),
                           expected[arm].rotation, 1e-5f);
        const engine::Vector3 hips = Joint("Agent", "Hips").localPosition();
        // Joint 0 is taken to be the hips. Their height checks that positions are blended as well
        // as rotations.
        EXPECT_NEAR(hips.y, expected[0].position.y, 1e-4f);
    }
}

TEST_F(CharacterTest, TheBouncersHitFiresOnceOnTheFrameItsFistLands) {
    Ship({"models/Bouncer.glb", "anim/Bouncer.json"});
    LoadCharacter("Bouncer", "Bouncer", "Bouncer");
    Frames(20);
    AnimatorOf("Bouncer").SetTrigger("Punch");
    // Reach: how far the right fist is in front of the chest, frame by frame.
    std::vector<float> reach;
    std::vector<uint64_t> frames;
    for (int i = 0; i < 40; ++i) {
        Frames(1);
        const engine::Vector3 fist =
            Joint("Bouncer", "Hips/Spine/Chest/UpperArm.R/LowerArm.R/Hand.R").position();
        const engine::Vector3 chest = Joint("Bouncer", "Hips/Spine/Chest").position();
        // World z can stand for "in front" because the character is loaded without a rotation of
        // its own.
        reach.push_back(fist.z - chest.z);
        frames.push_back(world().time().frameCount);
    }
    const auto events = world().trace().OfKind("animator.event");
    // The events aren't filtered by time, so a stray one from the 20 frames before the punch would
    // also break this count.
    ASSERT_EQ(events.size(), 1u) << "one punch, one hit";
    EXPECT_EQ(events[0]["event"], "Hit");
    EXPECT_EQ(events[0]["state"], "Punch");
    const uint64_t hitFrame = events[0]["frame"].get<uint64_t>();
    size_t at = 0;
    while (at < frames.size() && frames[at] != hitFrame) ++at;
    // Stops the test if the hit fell outside the 40 recorded frames, since `at` indexes `reach`
    // below.
    ASSERT_LT(at, frames.size());
    const float best = *std::max_element(reach.begin(), reach.end());
    EXPECT_GT(best, 0.5f) << "the fist goes well out in front";
    // First frame with at least 95% of the longest reach: for a best of 0.8, the first at 0.76 or
    // more. With a positive best the search ends no later than the frame of the best itself.
    size_t out = 0;
    while (reach[out] < 0.95f * best) ++out;
    EXPECT_GE(reach[at], 0.95f * best) << "the hit comes when the fist is out";
    EXPECT_GE(at, out) << "not before it gets there";
    EXPECT_LE(at, out + 2) << "and within two frames of its getting there";
}

TEST_F(CharacterTest, ABoneLockerHoldsAJointTheClipTurns) {
    Ship({"models/Agent.glb", "anim/Agent.json"});
    // Both characters play the same controller and model, and Free is the control. Locked spells
    // out the joint chain down to Head only to hang the BoneLocker on that joint.
    LoadScene(R"([
      {"name": "Free", "components": [{"type": "Animator", "controller": "@anim/Agent"}],
       "children": [{"name": "Model", "components": [
         {"type": "SkinnedMeshRenderer", "model": "@models/Agent.glb"}]}]},
      {"name": "Locked", "components": [{"type": "Animator", "controller": "@anim/Agent"}],
       "children": [{"name": "Model", "components": [
         {"type": "SkinnedMeshRenderer", "model": "@models/Agent.glb"}], "children": [
         {"name": "Hips", "children": [{"name": "Spine", "children": [{"name": "Chest",
          "children": [{"name": "Neck", "children": [{"name": "Head",
            "components": [{"type": "BoneLocker"}]}]}]}]}]}]}]}])");
    // Largest turns over two seconds, because a moving joint may pass through its rest rotation on
    // any single frame.
    float freeTurn = 0, lockedTurn = 0, chestTurn = 0;
    for (int i = 0; i < 120; ++i) {
        Frames(1);
        const auto turn = [&](const char* who) {
            return Quaternion::Angle(Quaternion::identity(),
                                     Joint(who, "Hips/Spine/Chest/Neck/Head").localRotation());
        };
        freeTurn = std::max(freeTurn, turn("Free"));
        chestTurn = std::max(
            chestTurn, Quaternion::Angle(Quaternion::identity(),
                                         Joint("Locked", "Hips/Spine/Chest").localRotation()));
        lockedTurn = std::max(lockedTurn, turn("Locked"));
    }
    EXPECT_GT(freeTurn, 5.0f) << "the idle clip turns the head";
    EXPECT_LT(lockedTurn, 0.01f) << "the locker holds it at its rest pose";
    // Without this, an animator that never ran on Locked would also leave the head still and pass
    // the check above.
    EXPECT_GT(chestTurn, 0.5f) << "the rest of the body still plays the clip";
}

}  // namespace
