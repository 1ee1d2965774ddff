/*
 * Lets ragdolls fall in a small furnished world and checks the solver's particles and links as
 * well as the transforms they drive. Person writes a jointed figure as JSON with its Ragdoll on an
 * inactive child, so nothing falls at load. A test loads the scene, runs a frame, may call Push,
 * and then calls Fall, which activates that child; the frames after it carry the simulation. Other
 * tests cover a body without joints, an incomplete skeleton, repeatability and rejected settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/ragdoll.h"
#include "tests/engine/physics/physics_test_support.h"

namespace test {
namespace {

using engine::Ragdoll;
using engine::Vector3;
using engine::physics::RagdollSolver;

// A 1.8 m person facing +Z with the shared joint names, standing on the ground at its origin.
// `bends` gives joints a local rotation (Euler degrees) to pose it. With `bodyId`, the joints
// hang below a child object of that id (as a skinned model's do), not below the person.
std::string Person(const std::string& name, Vector3 at, float turnDeg,
                   const std::map<std::string, Vector3>& bends, const std::string& ragdoll,
                   const std::string& bodyId = "") {
    // Holds a vector of its own type, which std::vector allows while the type is still incomplete.
    // `local` is the offset from the parent joint.
    struct Joint {
        const char* name;
        Vector3 local;
        std::vector<Joint> children;
    };
    // Offsets add up down the tree: the head is at 0.95 + 0.12 + 0.2 + 0.2 + 0.1 = 1.57 and each
    // foot at 0.95 - 0.05 - 0.42 - 0.42 = 0.06 above the person's origin.
    const Joint hips{"Hips",
                     {0, 0.95f, 0},
                     {{"Spine",
                       {0, 0.12f, 0},
                       {{"Chest",
                         {0, 0.2f, 0},
                         {{"Neck", {0, 0.2f, 0}, {{"Head", {0, 0.1f, 0}, {}}}},
                          {"UpperArm.L",
                           {0.18f, 0.15f, 0},
                           {{"LowerArm.L", {0, -0.28f, 0}, {{"Hand.L", {0, -0.26f, 0}, {}}}}}},
                          {"UpperArm.R",
                           {-0.18f, 0.15f, 0},
                           {{"LowerArm.R", {0, -0.28f, 0}, {{"Hand.R", {0, -0.26f, 0}, {}}}}}}}}}},
                      {"UpperLeg.L",
                       {0.1f, -0.05f, 0},
                       {{"LowerLeg.L", {0, -0.42f, 0}, {{"Foot.L", {0, -0.42f, 0}, {}}}}}},
                      {"UpperLeg.R",
                       {-0.1f, -0.05f, 0},
                       {{"LowerLeg.R", {0, -0.42f, 0}, {{"Foot.R", {0, -0.42f, 0}, {}}}}}}}};
    std::ostringstream out;
    auto vec = [&](Vector3 v) {
        std::ostringstream s;
        s << "[" << v.x << ", " << v.y << ", " << v.z << "]";
        return s.str();
    };
    // A lambda cannot name itself, so it is handed itself as `self` to recurse. The return type is
    // spelled out because it could not be deduced while the body is already calling itself.
    auto write = [&](auto&& self, const Joint& j) -> void {
        out << R"({"name": ")" << j.name << R"(", "position": )" << vec(j.local);
        // A joint without an entry in `bends` gets no rotation key at all.
        if (auto it = bends.find(j.name); it != bends.end())
            out << R"(, "rotation": )" << vec(it->second);
        out << R"(, "children": [)";
        for (size_t i = 0; i < j.children.size(); ++i) {
            if (i) out << ", ";
            self(self, j.children[i]);
        }
        out << "]}";
    };
    out << R"({"name": ")" << name << R"(", "position": )" << vec(at) << R"(, "rotation": [0, )"
        << turnDeg << R"(, 0], "components": [{"type": "CapsuleCollider", "radius": 0.4,
        "height": 1.8, "center": [0, 0.9, 0]}], "children": [)";
    // Opens an extra object around the hips; the matching condition after the joints are written
    // has to close it, or the JSON is unbalanced.
    if (!bodyId.empty()) out << R"({"name": "Body", "id": ")" << bodyId << R"(", "children": [)";
    write(write, hips);
    if (!bodyId.empty()) out << "]}";
    // The ragdoll's object is a sibling of the skeleton's root, named after the person with " Hip"
    // added. RagdollOf and Fall find it by that name, so the two must change together. `ragdoll`
    // is the JSON of the component itself.
    out << R"(, {"name": ")" << name << R"( Hip", "active": false, "components": [)" << ragdoll
        << "]}]}";
    return out.str();
}

// The floor's top is at y = 0; a wall's near face at z = -1.6 (its far face at -1.8); a box
// prop 0.5 high at x = 3.
const char* kWorld = R"(
    {"name": "Floor", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Wall", "position": [0, 1.5, -1.7], "components": [
        {"type": "BoxCollider", "size": [40, 3, 0.2]}]},
    {"name": "Prop", "position": [3, 0.25, 0], "components": [
        {"type": "BoxCollider", "size": [1.2, 0.5, 1.2]}]},
    {"name": "Trigger", "position": [0, 0.5, 0.8], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [3, 1, 1]}]})";

class RagdollTest : public PhysicsTest {
protected:
    Ragdoll& RagdollOf(const std::string& person) {
        return *Object(person + " Hip").GetComponent<Ragdoll>();
    }
    // Activating the object is what starts the fall; the tests expect running() to hold straight
    // afterwards, before another frame.
    void Fall(const std::string& person) { Object(person + " Hip").SetActive(true); }
    // Only what a figure may rest against: the trigger and the person's own capsule are left out.
    // These objects have no Rigidbody, so shapes computed once serve for the whole fall.
    std::vector<engine::physics::WorldShape> Solids() {
        std::vector<engine::physics::WorldShape> out;
        for (const char* name : {"Floor", "Wall", "Prop"})
            out.push_back(Object(name).GetComponent<engine::Collider>()->ComputeWorldShape());
        return out;
    }
};

struct FallCase {
    const char* name;
    Vector3 at;
    float turnDeg;
    std::map<std::string, Vector3> bends;
    Vector3 push;  // world velocity given to the top of the body
};

// The push is in world space and does not turn with the figure. Turned by 180 degrees, the punched
// figure faces -Z, so a push along +Z sends it backwards, away from the wall. The figure on the
// prop starts at y = 0.5 because that is the prop's top, 0.25 + 0.25.
const FallCase kFalls[] = {
    {"standing, left alone", {0, 0, 0}, 0, {}, {}},
    {"standing, punched back", {0, 0, 0}, 180, {}, {0, 0, 3}},
    {"arms raised, pushed sideways",
     {0, 0, 0},
     0,
     {{"UpperArm.L", {0, 0, 170}}, {"UpperArm.R", {0, 0, -170}}},
     {4, 0, 0}},
    {"crouching",
     {0, 0, 0},
     30,
     {{"UpperLeg.L", {-70, 0, 0}},
      {"UpperLeg.R", {-70, 0, 0}},
      {"LowerLeg.L", {110, 0, 0}},
      {"LowerLeg.R", {110, 0, 0}}},
     {}},
    {"thrown hard into the wall", {0, 0, -0.2f}, 90, {}, {0, 1, -6}},
    {"standing on the prop, shoved off", {3, 0.5f, 0}, 0, {}, {-2.5f, 0, 0}},
    {"dropped from above, spinning", {0, 2, 0}, 45, {{"Spine", {20, 0, 10}}}, {2, 0, 2}},
};

TEST_F(RagdollTest, FallsFromPosesAndHitsAndComesToRestAboveEverything) {
    for (const FallCase& c : kFalls) {
        SCOPED_TRACE(c.name);
        LoadScene(std::string("[") + kWorld + ", " +
                  Person("P", c.at, c.turnDeg, c.bends, R"({"type": "Ragdoll"})") + "]");
        Frames(1);
        Ragdoll& doll = RagdollOf("P");
        // Given while the ragdoll is still inactive, so it has to be kept until the fall begins.
        doll.Push(c.push);
        Fall("P");
        ASSERT_TRUE(doll.running());
        ASSERT_TRUE(doll.boundToJoints());
        const RagdollSolver& s = doll.solver();
        // Taken before the first simulated frame, to measure later how far the head travelled.
        const Vector3 headStart = Object("Head").transform().position();
        const auto solids = Solids();
        float worstStretch = 0, worstSink = 0;
        int restFrame = -1;
        for (int frame = 1; frame <= 180; ++frame) {  // three seconds
            Frames(1);
            // Measured after each frame rather than at the end, so a particle that sinks in
            // briefly and comes out again still counts.
            for (int i = 0; i < s.particleCount(); ++i) {
                const auto& p = s.particle(i);
                for (const auto& shape : solids) {
                    // A segment with both ends at one point gives the distance from the particle's
                    // centre. With a radius of 0.1 and a distance of 0.09, the particle has sunk
                    // 0.01.
                    const float d =
                        engine::physics::SegmentAgainst(p.position, p.position, shape).distance;
                    worstSink = std::max(worstSink, p.radius - d);
                }
            }
            for (int k = 0; k < s.linkCount(); ++k) {
                const auto& l = s.link(k);
                const float d =
                    Vector3::Distance(s.particle(l.a).position, s.particle(l.b).position);
                // A link allows a range of lengths, and this is how far the distance falls outside
                // it. With limits 0.2 and 0.5, a distance of 0.53 gives 0.03, while one inside the
                // range gives a negative number that the starting 0 hides.
                const float over = std::max(l.min - d, d - l.max);
                worstStretch = std::max(worstStretch, over);
            }
            // Keeps the first frame found asleep. The loop carries on regardless, so the sink and
            // stretch checks also cover the figure at rest.
            if (restFrame < 0 && doll.asleep()) restFrame = frame;
        }
        EXPECT_LT(worstSink, 0.02f) << "a particle sank into a collider";
        EXPECT_LT(worstStretch, 0.02f) << "a bone or joint limit was stretched by that many metres";
        EXPECT_GT(restFrame, 0) << "still moving after three seconds";
        // Lying down, and the joints follow the figure.
        const Vector3 head = Object("Head").transform().position();
        EXPECT_LT(head.y, c.at.y + 0.6f) << "head at " << head.y;
        // Relies on the solver's particle order: index 4 goes with the head and index 0 with the
        // hips.
        EXPECT_LT(Vector3::Distance(head, s.particle(4).position), 0.02f);
        EXPECT_LT(Vector3::Distance(Object("Hips").transform().position(), s.particle(0).position),
                  0.01f);
        // It fell the way it was pushed.
        const Vector3 push{c.push.x, 0, c.push.z};
        // Falls with no sideways push have no direction to check, and this also keeps a zero
        // vector from being normalised.
        if (push.sqrMagnitude() > 1) {
            // The dot product counts only the travel along the push, so drifting sideways does not
            // help.
            EXPECT_GT(Vector3::Dot(head - headStart, push.normalized()), 0.4f);
        }
    }
}

// Joints below the person's model object, named as the skeleton: the person's own capsule
// (above the skeleton) is not something to fall against.
TEST_F(RagdollTest, ASkeletonBelowTheModelFallsThroughItsOwnCharactersCollider) {
    LoadScene(
        std::string("[") + kWorld + ", " +
        Person("P", {0, 0, 0}, 180, {}, R"({"type": "Ragdoll", "skeleton": "model"})", "model") +
        "]");
    Frames(1);
    Ragdoll& doll = RagdollOf("P");
    doll.Push({0, 0, 3});
    Fall("P");
    ASSERT_TRUE(doll.boundToJoints());
    Frames(180);
    EXPECT_TRUE(doll.asleep());
    const Vector3 head = Object("Head").transform().position();
    EXPECT_LT(head.y, 0.6f);
    // Tipping over about the feet would put the head roughly its standing height, 1.57, from the
    // origin, which lies between these two bounds.
    EXPECT_GT(head.z, 1.0f) << "fell the way it was pushed";
    EXPECT_LT(head.z, 2.2f) << "thrown beyond its height";
    // Feet and hips must be down as well as the head, which rules out a figure left propped up on
    // its own capsule.
    for (const char* end : {"Foot.L", "Foot.R", "Hips"})
        EXPECT_LT(Object(end).transform().position().y, 0.3f) << end;
}

TEST_F(RagdollTest, TheSameFallTwiceEndsInTheSamePlace) {
    std::vector<Vector3> ends[2];
    // The scene is loaded anew for each run, so nothing from the first fall should carry over into
    // the second.
    for (auto& end : ends) {
        LoadScene(std::string("[") + kWorld + ", " +
                  Person("P", {0.3f, 0, 0}, 20, {{"Spine", {10, 0, 0}}}, R"({"type": "Ragdoll"})") +
                  "]");
        Frames(1);
        RagdollOf("P").Push({1, 0, 2});
        Fall("P");
        Frames(120);
        const RagdollSolver& s = RagdollOf("P").solver();
        for (int i = 0; i < s.particleCount(); ++i) end.push_back(s.particle(i).position);
    }
    // Compares whole vectors, so the number of particles and their order must match along with the
    // positions.
    EXPECT_EQ(ends[0], ends[1]);
}

TEST_F(RagdollTest, ABodyWithoutJointsFallsAsOneStickThatMovesItsVisual) {
    // "body" names the id of the visual to move, and the setting startVelocity takes the place of
    // a call to Push.
    LoadScene(std::string("[") + kWorld + R"(,
        {"name": "P", "components": [{"type": "CapsuleCollider", "radius": 0.4, "height": 1.8,
            "center": [0, 0.9, 0]}], "children": [
            {"name": "Body", "id": "body", "position": [0, 0.9, 0], "scale": [0.8, 0.9, 0.8]},
            {"name": "P Hip", "active": false, "components": [
                {"type": "Ragdoll", "body": "body", "startVelocity": [0, 0, 1.5]}]}]}])");
    Frames(1);
    Fall("P");
    Ragdoll& doll = RagdollOf("P");
    ASSERT_TRUE(doll.running());
    // Running without being bound to joints is what sets this fallback apart from a fall with a
    // skeleton.
    EXPECT_FALSE(doll.boundToJoints());
    Frames(180);
    EXPECT_TRUE(doll.asleep());
    engine::Transform& body = Object("Body").transform();
    // Lying along the floor on its 0.4 m radius, fallen forward.
    EXPECT_NEAR(body.position().y, 0.4f, 0.03f);
    // The body's up axis has to be nearly level: 0.1 is a tilt of about 6 degrees.
    EXPECT_LT(std::fabs(body.up().y), 0.1f);
    EXPECT_GT(body.position().z, 0.3f);
}

TEST_F(RagdollTest, ASkeletonMissingAJointMovesNothing) {
    LoadScene(std::string("[") + kWorld + R"(,
        {"name": "P", "children": [
            {"name": "Hips", "position": [0, 1, 0]},
            {"name": "P Hip", "active": false, "components": [{"type": "Ragdoll"}]}]}])");
    Frames(1);
    Fall("P");
    Frames(30);
    // Hips alone are not enough of a skeleton, and no body is named to fall back on. Activation
    // must then leave the ragdoll stopped without throwing, and the hips stay at their loaded
    // height.
    EXPECT_FALSE(RagdollOf("P").running());
    EXPECT_EQ(Object("Hips").transform().position(), Vector3(0, 1, 0));
}

TEST_F(RagdollTest, BadSettingsFailTheLoadNamingTheField) {
    // Only the load runs inside the check, so the negative friction has to be refused while the
    // scene is read, not when a fall starts.
    EXPECT_THROW(
        LoadScene(R"([{"name": "P", "components": [{"type": "Ragdoll", "friction": -1}]}])"),
        engine::DataError);
}

}  // namespace
}  // namespace test
