/*
 * Runs small JSON scenes frame by frame and checks the props, bones, animated characters, outlines
 * and hand hint that play without the player's control. Most tests load a scene, look objects up
 * by name, step the world and compare poses or component values with numbers worked out by hand.
 * The outline test calls its component directly instead of stepping frames, and one test checks
 * the static turning function with no scene. Because motion is counted per frame, expected values
 * depend on exactly how many frames have run since loading, so adding or moving a step shifts
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/animation_types.h"
#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/renderers.h"
#include "engine/ui/ui_elements.h"
#include "game/gameplay/scene/prop_movement_script.h"
#include "game/gameplay/scene/scene_types.h"
#include "game/gameplay/scene/set_outlinable.h"
#include "tests/support/test_world.h"

namespace {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// Frame counts times this give seconds, as in the delay check of the random action test; per-frame
// distances below, such as speed 6 giving 0.1, rest on it too.
constexpr float kDt = 1.0f / 60.0f;

// Scene types are registered in the constructor, so this is done before a test body loads its
// first scene.
class AmbientTest : public test::WorldTest {
protected:
    AmbientTest() { RegisterSceneTypes(); }
    // Throws on an unknown name instead of returning null, so a misspelt name ends the test with
    // that name in the message rather than with a null dereference.
    engine::GameObject& Object(const std::string& name) {
        engine::GameObject* go = world().FindByName(name);
        if (!go) throw std::runtime_error("no object " + name);
        return *go;
    }
    engine::Transform& Pose(const std::string& name) { return Object(name).transform(); }
};

// The tolerance applies to each axis separately, not to the distance; a tolerance of 0 demands
// exactly equal values.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Fan sets no SpeedRotation and is expected to turn 5 degrees a frame. Wheel has xRotation 2 and
// SpeedRotation 3 and is expected to turn 3 a frame, not 6, so xRotation picks the axis and does
// not scale the angle.
TEST_F(AmbientTest, SpinningPropTurnsAFixedAngleEveryFrameAboutItsOwnAxis) {
    // The same number of frames gives the same angle whatever the frame time: at twice the frame
    // rate the prop turns twice as fast.
    struct Case {
        float dt;
        int frames;
    };
    for (Case c : {Case{kDt, 12}, Case{kDt / 2, 12}, Case{kDt, 1}}) {
        SCOPED_TRACE(c.dt);
        // Each case drops the last world first, so its angles count from the rotations in the
        // scene text.
        world_.reset();
        LoadScene(R"([
          {"name": "Fan", "rotation": [0, 0, 0], "components": [
             {"type": "RotatingScript", "yRotation": 1}]},
          {"name": "Wheel", "rotation": [0, 90, 0], "components": [
             {"type": "RotatingScript", "xRotation": 2, "SpeedRotation": 3}]}])");
        // Steps the world directly because the frame time differs between cases. Twelve frames
        // must give Fan 60 degrees at either frame time.
        for (int i = 0; i < c.frames; ++i) world().Step(c.dt);
        EXPECT_NEAR(Pose("Fan").eulerAngles().y, 5.0f * c.frames, 1e-3f);
        // About its own x axis whatever its yaw: its forward tips down by the angle.
        const Quaternion expected =
            Quaternion::Euler(0, 90, 0) * Quaternion::AngleAxis(3.0f * c.frames, Vector3::right());
        // The spin stands to the right of the starting yaw, which makes it a turn about the prop's
        // own x axis; the other order would turn it about the world's. After 12 frames it is 36
        // degrees, so forward.y is about -0.588.
        EXPECT_LT(Quaternion::Angle(Pose("Wheel").rotation(), expected), 0.01f);
        EXPECT_NEAR(Pose("Wheel").forward().y, -std::sin(3.0f * c.frames * engine::Mathf::Deg2Rad),
                    1e-4f);
    }
}

// Cart shows the lap, Close the arrival rule and Still the switches. Close is 0.1 off on each
// axis, about 0.173 in a straight line, so it counts as arrived only because the axes are compared
// one by one with 0.15.
TEST_F(AmbientTest, SlidingPropRestartsFromItsStartOnArrivalWithinTheRaisedTolerance) {
    LoadScene(R"([
      {"name": "Cart", "position": [0, 0, 0], "components": [
         {"type": "PropMovementScript", "isMoving": true, "targetPosition": [1, 0, 0],
          "speed": 6}]},
      {"name": "Close", "position": [5, 0.1, 0], "components": [
         {"type": "PropMovementScript", "isMoving": true, "targetPosition": [5.1, 0, 0.1],
          "speed": 0.6}]},
      {"name": "Still", "position": [3, 0, 3], "rotation": [0, 10, 0], "components": [
         {"type": "PropMovementScript", "targetPosition": [9, 9, 9], "speed": 5,
          "targetRotation": [0, 90, 0], "speedRotation": 5}]}])");
    auto& cart = *Object("Cart").GetComponent<PropMovementScript>();
    // Read before a frame has run: loading leaves the tolerance at 0, and it is raised to the
    // minimum only once the script runs.
    EXPECT_EQ(cart.TrahsHold, 0.0f);
    // 0.1 a frame: frame 8 is at 0.8; frame 9 would be 0.9, within 0.15 of 1, so it jumps back.
    std::vector<float> xs;
    // Eleven frames cover one lap and the start of the next. The arriving frame already shows the
    // start position, so index 8 holds 0.0 and neither 0.9 nor 1.0 is ever seen.
    for (int i = 0; i < 11; ++i) {
        Frames(1);
        xs.push_back(Pose("Cart").position().x);
        // Within 0.15 of its target on every axis from the start: back at its start every frame.
        ExpectNear(Pose("Close").position(), {5, 0.1f, 0}, 1e-6f);
    }
    EXPECT_EQ(cart.TrahsHold, PropMovementScript::kMinTrahsHold);
    const std::vector<float> expected{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f,
                                      0.7f, 0.8f, 0.0f, 0.1f, 0.2f};
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], expected[i], 1e-4f) << "frame " << i;
    // Both loops off: nothing moves.
    ExpectNear(Pose("Still").position(), {3, 0, 3}, 0);
    // Still has targets and speeds for both motions but sets neither isMoving nor isRotating, so
    // those flags alone decide whether it moves.
    EXPECT_NEAR(Pose("Still").eulerAngles().y, 10.0f, 1e-4f);
}

// Frames 1 to 9 show 81 to 89. At 89 the gap of 1 is still more than the tolerance of 0.5; the
// tenth step reaches 90 and shows 80, and the eleventh starts again with 81.
TEST_F(AmbientTest, TurningPropChangesItsAnglesByAtMostOneDegreeAFrameAndRestarts) {
    // The Euler angles are treated as a vector: same direction, so only the length changes, by
    // at most 1 a frame; at 90 it is within the tolerance and starts over from 80.
    LoadScene(R"([
      {"name": "Door", "rotation": [0, 80, 0], "components": [
         {"type": "PropMovementScript", "isRotating": true, "targetRotation": [0, 90, 0],
          "speedRotation": 1, "TrahsHold": 0.5}]}])");
    std::vector<float> ys;
    for (int i = 0; i < 11; ++i) {
        Frames(1);
        ys.push_back(Pose("Door").localEulerAngles().y);
    }
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(ys[i], 81.0f + i, 1e-3f) << "frame " << i;
    EXPECT_NEAR(ys[9], 80.0f, 1e-3f);
    EXPECT_NEAR(ys[10], 81.0f, 1e-3f);
    // A tolerance already above the minimum is kept as set; only smaller ones are raised.
    EXPECT_EQ(Object("Door").GetComponent<PropMovementScript>()->TrahsHold, 0.5f);
}

// Turn and length have separate limits. The first case turns 45 of 90 degrees and keeps length 10,
// giving about 7.07 on x and z. The third allows more turn and length than needed and must stop on
// the target without overshooting. A zero vector has no direction to turn from, so it takes the
// target's and grows by the length limit.
TEST_F(AmbientTest, RotateTowardsLimitsTheTurnAndTheLengthChange) {
    struct Case {
        Vector3 from, to;
        float maxRadians, maxLength;
        Vector3 expected;
    };
    const float quarter = engine::Mathf::PI / 2;
    for (const Case& c : {
             Case{{10, 0, 0},
                  {0, 0, 10},
                  quarter / 2,
                  1,
                  Vector3{1, 0, 1}.normalized() * 10},              // half the turn, same length
             Case{{10, 0, 0}, {0, 0, 12}, quarter, 1, {0, 0, 11}},  // whole turn, length +1
             Case{{10, 0, 0}, {0, 0, 10.5f}, 4, 5, {0, 0, 10.5f}},  // lands exactly
             Case{{0, 0, 0}, {0, 3, 0}, 1, 1, {0, 1, 0}},           // from nothing: length only
         }) {
        const Vector3 r =
            PropMovementScript::RotateTowards(c.from, c.to, c.maxRadians, c.maxLength);
        ExpectNear(r, c.expected, 1e-4f);
    }
    // Opposite directions still turn, by the step and in a plane through both.
    const Vector3 r = PropMovementScript::RotateTowards({1, 0, 0}, {-1, 0, 0}, quarter, 0);
    // Opposite vectors define no single plane to turn in, so only the length and the zero x of a
    // quarter turn are checked; which perpendicular comes out is left open.
    EXPECT_NEAR(r.magnitude(), 1.0f, 1e-5f);
    EXPECT_NEAR(r.x, 0.0f, 1e-5f);
}

TEST_F(AmbientTest, LockedBoneKeepsItsRotationAgainstEverythingThatTurnsItDuringTheFrame) {
    LoadScene(R"([
      {"name": "Body", "components": [{"type": "RotatingScript", "yRotation": 1}], "children": [
        {"name": "Neck", "rotation": [10, 20, 0], "components": [
           {"type": "RotatingScript", "xRotation": 1, "SpeedRotation": 7},
           {"type": "BoneLocker"}]}]}])");
    // Without the lock, the neck's own script would have turned it 35 degrees by now, 7 in each of
    // 5 frames.
    Frames(5);
    // The parent still turns it in the world; its own local pose is held.
    ExpectNear(Pose("Neck").localEulerAngles(), {10, 20, 0}, 1e-3f);
    EXPECT_NEAR(Pose("Body").eulerAngles().y, 25.0f, 1e-3f);
}

// ActionNo starts at -1, outside the range 0 to 2 that three actions allow, so a value of 0 or
// more proves the behaviour has set it. The two states lead to each other, which makes every actor
// enter Action again and again.
const char* kActor = R"({"format": 1, "type": "AnimatorController",
  "parameters": [{"name": "ActionNo", "type": "Int", "defaultInt": -1}],
  "defaultState": "Action",
  "states": [{"name": "Action", "length": 1.5,
              "behaviours": [{"type": "TransitionStateBehaviour", "actionCount": 3,
                              "shouldChangeWithDelay": true}]},
             {"name": "Rest", "length": 0.25}],
  "transitions": [{"from": "Action", "to": "Rest", "hasExitTime": true},
                  {"from": "Rest", "to": "Action", "hasExitTime": true}]})";

TEST_F(AmbientTest, RandomActionWaitsOnlyOnEachCharactersFirstEntry) {
    WriteData("anim/Actor.json", kActor);
    std::string objects = "[";
    // All six actors share one controller asset, so a first-entry flag or delay kept per asset
    // instead of per character would show up here.
    for (int i = 0; i < 6; ++i)
        objects += std::string(i ? "," : "") + R"({"name": "Actor)" + std::to_string(i) +
                   R"(", "components": [{"type": "Animator", "controller": "@anim/Actor"}]})";
    LoadScene(objects + "]");
    std::vector<engine::Animator*> actors;
    for (int i = 0; i < 6; ++i)
        actors.push_back(Object("Actor" + std::to_string(i)).GetComponent<engine::Animator>());

    // Per actor: the frame it entered Action and the frame ActionNo was set, for each entry.
    struct Entry {
        // Both are frame numbers; -1 in set means no value has been seen during that entry yet.
        int entered = -1, set = -1;
    };
    std::vector<std::vector<Entry>> entries(actors.size());
    std::vector<bool> inAction(actors.size(), false);
    // 400 frames are about 6.7 s; a round of Action and Rest lasts about 1.75 s, which leaves room
    // for the three entries required below.
    for (int frame = 1; frame <= 400; ++frame) {
        Frames(1);
        for (size_t a = 0; a < actors.size(); ++a) {
            engine::Animator& anim = *actors[a];
            const bool now = anim.IsInState("Action");
            if (now && !inAction[a]) entries[a].push_back({frame, -1});
            // Without this reset, the value left from the last visit would pass for a new one as
            // soon as Action is entered again. It must come before the value is read below.
            if (!now && inAction[a]) anim.SetInteger("ActionNo", -1);  // to see the next set
            inAction[a] = now;
            const int value = anim.GetInteger("ActionNo");
            // The entry was pushed above in the frame Action began, so back() exists whenever the
            // actor is in the state. Only the first set of each visit is recorded.
            if (now && value >= 0 && entries[a].back().set < 0) {
                entries[a].back().set = frame;
                EXPECT_LT(value, 3);
            }
        }
    }
    std::vector<int> firstDelays;
    for (size_t a = 0; a < actors.size(); ++a) {
        SCOPED_TRACE(a);
        ASSERT_GE(entries[a].size(), 3u);
        const Entry& first = entries[a][0];
        ASSERT_GE(first.set, 0);
        const float delay = (first.set - first.entered) * kDt;
        EXPECT_GE(delay, 0.2f - 1e-4f);
        // The upper bound has one frame to spare, because a delay that ends between two frames is
        // seen only at the next one.
        EXPECT_LE(delay, 1.0f + kDt + 1e-4f);
        firstDelays.push_back(first.set - first.entered);
        for (size_t e = 1; e < entries[a].size(); ++e)
            EXPECT_EQ(entries[a][e].set, entries[a][e].entered) << "entry " << e;
    }
    // Each character draws its own delay.
    EXPECT_NE(*std::min_element(firstDelays.begin(), firstDelays.end()),
              *std::max_element(firstDelays.begin(), firstDelays.end()));
}

// B already has an outline and D has two skinned renderers, yet each must end with exactly one.
// The second call must add nothing to what the first one made.
TEST_F(AmbientTest, OutlinesAreAddedOncePerSkinnedObjectOfTheActiveHierarchy) {
    LoadScene(R"([
      {"name": "Crowd", "components": [{"type": "SetOutlinable"}], "children": [
        {"name": "A", "components": [{"type": "SkinnedMeshRenderer"}]},
        {"name": "B", "components": [{"type": "SkinnedMeshRenderer"},
                                      {"type": "Outline", "frontColor": [0, 1, 0, 1]}]},
        {"name": "Hidden", "active": false, "components": [{"type": "SkinnedMeshRenderer"}]},
        {"name": "Group", "children": [
          {"name": "D", "components": [{"type": "SkinnedMeshRenderer"},
                                        {"type": "SkinnedMeshRenderer"}]},
          {"name": "Plain", "components": [{"type": "MeshRenderer"}]}]}]}])");
    auto outlines = [&](const std::string& name) {
        std::vector<engine::Outline*> out;
        Object(name).GetComponents(out);
        return out.size();
    };
    auto& tool = *Object("Crowd").GetComponent<SetOutlinable>();
    for (int call = 0; call < 2; ++call) {
        tool.AddOutlinables();
        EXPECT_EQ(outlines("A"), 1u);
        EXPECT_EQ(outlines("B"), 1u);
        EXPECT_EQ(outlines("D"), 1u);
        EXPECT_EQ(outlines("Plain"), 0u);
        EXPECT_EQ(outlines("Crowd"), 0u);
    }
    std::vector<engine::Outline*> hidden;
    // Hidden is inactive, so it is reached through its parent's child list rather than by name.
    for (engine::Transform* child : Pose("Crowd").children())
        if (child->gameObject().name() == "Hidden") child->gameObject().GetComponents(hidden);
    EXPECT_TRUE(hidden.empty());
    // An existing outline keeps its settings.
    EXPECT_EQ(Object("B").GetComponent<engine::Outline>()->frontColor(),
              (engine::Color{0, 1, 0, 1}));
}

// Hand is a child of Hint and vanishes with it. Track and DragText are siblings of Hint, so hiding
// Hint alone would leave them on screen; the component hides them through its references.
const char* kHint = R"([
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Track", "id": "track", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
    {"name": "Hint", "components": [
       {"type": "HandGesture", "_dragText": "drag", "_handImage": "hand",
        "_infinityImage": "track", "_radiusCos": 100, "_radiusSin": 40, "_rateCos": 2,
        "_rateSin": 4, "_offset": [10, -300]}],
     "children": [
       {"name": "Hand", "id": "hand", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
    {"name": "DragText", "id": "drag", "components": [{"type": "RectTransform"},
                                                      {"type": "Text", "text": "Drag"}]}]}])";

// The vertical rate is twice the horizontal one, which is what crosses the path into an eight.
// With these numbers, x runs between -90 and 110 and y between -340 and -260.
TEST_F(AmbientTest, HandHintTracesItsFigureEightUntilAnyPressHidesItForGood) {
    LoadScene(kHint);
    auto& hand = *Object("Hand").GetComponent<engine::RectTransform>();
    auto& text = *Object("DragText").GetComponent<engine::Text>();
    EXPECT_EQ(text.color().a, 1.0f);
    std::vector<float> alphas;
    for (int frame = 1; frame <= 120; ++frame) {
        Frames(1);
        // Taken after the step, so it is the same time the hand was placed with in that frame.
        const float t = static_cast<float>(world().time().time);
        const Vector2 p = hand.anchoredPosition();
        ASSERT_NEAR(p.x, 100 * std::cos(2 * t) + 10, 1e-2f) << frame;
        ASSERT_NEAR(p.y, 40 * std::sin(4 * t) - 300, 1e-2f) << frame;
        alphas.push_back(text.color().a);
    }
    // The drag text fades to half over a second and back, and so on.
    EXPECT_GT(alphas[29], 0.5f);
    EXPECT_LT(alphas[29], 1.0f);
    // The low point comes near frame 60, one second in; index 119 is frame 120, when the text is
    // back at full alpha.
    EXPECT_NEAR(*std::min_element(alphas.begin(), alphas.end()), 0.5f, 0.01f);
    EXPECT_NEAR(alphas[119], 1.0f, 0.01f);

    // A press anywhere, even where no UI is, hides the hand, the track and the text that frame.
    world().Service<engine::Input>().QueuePress({1000, 1800});
    Frames(1);
    // Looked up from the canvas, which stays active, since the hint objects themselves are now
    // switched off.
    EXPECT_FALSE(Object("Canvas").transform().Find("Hint")->gameObject().activeSelf());
    EXPECT_FALSE(Object("Canvas").transform().Find("Track")->gameObject().activeSelf());
    EXPECT_FALSE(Object("Canvas").transform().Find("DragText")->gameObject().activeSelf());
    world().Service<engine::Input>().QueueRelease({1000, 1800});
    // Neither the release nor another half second may bring the hint back.
    Frames(30);
    EXPECT_FALSE(Object("Canvas").transform().Find("Hint")->gameObject().activeSelf());
}

}  // namespace
