/*
 * Fixes the conventions of the transform maths and the random numbers that other code relies on:
 * the direction of turns, the order of Euler angles, how reparenting treats a pose, and which
 * bounds a range includes. Most expected values can be worked out by hand. The last test instead
 * holds the generator to exact draws, so a change of algorithm shows up even if its ranges stay
 * right.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "engine/core/random.h"
#include "tests/support/test_world.h"

namespace {

using engine::Quaternion;
using engine::Vector3;

// Compares plain numbers component by component and does not wrap angles: 359.999 does not count
// as near 0.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class Transforms : public test::WorldTest {};

TEST_F(Transforms, PositiveTurnAboutUpIsClockwiseFromAboveSoForwardGoesRight) {
    auto& t = world().CreateObject("T").transform();
    t.Rotate(Vector3{0, 90, 0});
    ExpectNear(t.forward(), Vector3::right());
    ExpectNear(t.right(), Vector3::back());
    ExpectNear(t.up(), Vector3::up());
}

// Angles in degrees, as set and as they should read back, each brought into 0 to 360: -90 becomes
// 270 and 370 becomes 10.
struct EulerCase {
    Vector3 in;
    Vector3 out;
};
class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerRoundTrip, ReadsBackInZeroTo360) {
    Vector3 e = Quaternion::Euler(GetParam().in).eulerAngles();
    ExpectNear(e, GetParam().out, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Angles, EulerRoundTrip,
                         ::testing::Values(EulerCase{{0, -90, 0}, {0, 270, 0}},
                                           EulerCase{{10, 20, 30}, {10, 20, 30}},
                                           EulerCase{{-10, 370, 0}, {350, 10, 0}},
                                           EulerCase{{0, 0, 0}, {0, 0, 0}}));

TEST(EulerOrder, AppliesZThenXThenY) {
    Quaternion q = Quaternion::Euler(30, 40, 50);
    // The rightmost factor acts first: 50 about forward, then 30 about right, then 40 about up.
    Quaternion manual = Quaternion::AngleAxis(40, Vector3::up()) *
                        Quaternion::AngleAxis(30, Vector3::right()) *
                        Quaternion::AngleAxis(50, Vector3::forward());
    // q and -q are the same rotation, so the sign of the dot product is ignored and its size must
    // be 1.
    EXPECT_NEAR(std::fabs(Quaternion::Dot(q, manual)), 1.0f, 1e-5f);
}

TEST_F(Transforms, ReparentingKeepsTheWorldPoseOrTheLocalPose) {
    auto& parent = world().CreateObject("P").transform();
    parent.SetPosition({10, 0, 0});
    parent.SetEulerAngles({0, 90, 0});
    parent.SetLocalScale({2, 2, 2});
    auto& child = world().CreateObject("C").transform();
    child.SetPosition({10, 0, 4});

    child.SetParent(&parent, true);
    ExpectNear(child.position(), {10, 0, 4});
    // The child lies 4 along world forward from the parent. The parent's quarter turn makes that
    // its own left, and its scale of 2 halves the distance, giving -2 on x.
    ExpectNear(child.localPosition(), {-2, 0, 0});
    // The world size is kept as well, so the child's local scale must have made up for the
    // parent's 2.
    ExpectNear(child.lossyScale(), {1, 1, 1});

    // With false the local numbers stay and the world pose moves: (-2, 0, 0) is now read as a
    // world position, and going back under the parent restores (10, 0, 4).
    child.SetParent(nullptr, false);
    ExpectNear(child.position(), {-2, 0, 0});
    child.SetParent(&parent, false);
    ExpectNear(child.position(), {10, 0, 4});
}

TEST_F(Transforms, RefusesCyclesAndFindsChildrenByPath) {
    auto& a = world().CreateObject("A").transform();
    auto& b = world().CreateObject("B", &a).transform();
    auto& c = world().CreateObject("C", &b).transform();
    // C is a grandchild of A, so this would close a loop; the next line tries the shortest loop,
    // an object under itself.
    EXPECT_THROW(a.SetParent(&c), engine::InvalidOperationError);
    EXPECT_THROW(a.SetParent(&a), engine::InvalidOperationError);
    EXPECT_EQ(a.Find("B/C"), &c);
    // A path starts at the direct children and does not search deeper, so a grandchild needs its
    // full path.
    EXPECT_EQ(a.Find("C"), nullptr);
    EXPECT_EQ(&c.root(), &a);
    EXPECT_THROW(a.GetChild(1), engine::IndexOutOfRangeError);
}

TEST_F(Transforms, LookAtFacesThePointAndTranslateFollowsOwnAxes) {
    auto& t = world().CreateObject("T").transform();
    t.SetPosition({1, 0, 1});
    t.LookAt({1, 0, -5});
    ExpectNear(t.forward(), Vector3::back());
    // The object faces back, so 2 along its own forward takes z from 1 to -1; the same move in
    // world space below takes it back to 1.
    t.Translate({0, 0, 2});
    ExpectNear(t.position(), {1, 0, -1});
    t.Translate({0, 0, 2}, engine::Space::World);
    ExpectNear(t.position(), {1, 0, 1});
}

TEST(RandomRanges, IntegersExcludeTheUpperBoundAndFloatsIncludeBoth) {
    engine::Random::InitState(7);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
        int n = engine::Random::Range(0, 3);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 3);
        sawLow |= n == 0;
        // 2 is the largest value Range(0, 3) can give, so over 2000 draws both ends should turn
        // up.
        sawHigh |= n == 2;
        float f = engine::Random::Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(sawLow && sawHigh);
    // Equal bounds leave no integer below the upper one; the call then returns the bound.
    EXPECT_EQ(engine::Random::Range(5, 5), 5);
    engine::Random::InitState(7);
    int first = engine::Random::Range(0, 1000000);
    engine::Random::InitState(7);
    EXPECT_EQ(engine::Random::Range(0, 1000000), first);
}

// Levels and traces depend on the draws: they are the ones the window build has always made
// (its standard library's distribution), and written out so every build makes them.
TEST(RandomRanges, DrawsMatchTheWindowBuildsEarlierNumbers) {
    struct Case {
        int low, high;
    };
    // The cases include a single possible value, a negative lower bound and nearly the whole int
    // range, whose width does not fit in an int. The lowest int is written as a subtraction
    // because 2147483648 is not an int literal.
    const Case cases[] = {{0, 2},           {0, 3}, {-5, 5},
                          {0, 1000000},     {7, 8}, {-2147483647 - 1, 2147483647},
                          {100, 2000000000}};
    for (const Case& c : cases) {
        engine::Random::InitState(11);
        std::mt19937 reference(11);
        // The distribution includes its upper bound while Range leaves it out, hence the minus 1.
        // The C++ standard fixes the output of mt19937 but not the distribution's algorithm; the
        // literals further down do not depend on the library.
        std::uniform_int_distribution<int64_t> d(c.low, int64_t{c.high} - 1);
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(engine::Random::Range(c.low, c.high), d(reference))
                << "Range(" << c.low << ", " << c.high << ") draw " << i;
    }
    engine::Random::InitState(1);
    // A braced list is evaluated from left to right, so the draws happen in the order written,
    // which the expected 0, 1, 1, 93 needs.
    const int picks[] = {engine::Random::Range(0, 2), engine::Random::Range(0, 2),
                         engine::Random::Range(0, 2), engine::Random::Range(0, 100)};
    // Must stay after the four draws above, since its value depends on the position in the
    // sequence.
    const float value = engine::Random::value();
    EXPECT_EQ(std::vector<int>(std::begin(picks), std::end(picks)),
              (std::vector<int>{0, 1, 1, 93}));
    EXPECT_FLOAT_EQ(value, 0.000114321709f);
}

}  // namespace
