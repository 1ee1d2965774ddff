/*
 * Checks number formatting, vector, random, list, delayed-call and renderer helpers, and the query
 * for a pointer over the UI, against exact results and edge cases. Helpers that need nothing
 * around them are tested with plain TEST; the rest use fixtures built on test::WorldTest, which
 * gives them a world, its log and a way to step frames. Random helpers are judged by what must
 * hold for any draw, or over enough draws that a missing outcome is next to impossible, so these
 * tests rely on no seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/render_types.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_types.h"
#include "game/utils/consts.h"
#include "game/utils/extension.h"
#include "game/utils/utils.h"
#include "tests/support/test_world.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using Tolvane::Utils::Extension;
using Tolvane::Utils::Vector3Axis;

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need a world cannot
// share the name Extension.
class Helpers : public test::WorldTest {};

TEST(Extension, FormatNumberTextPicksTheLargestSuffixAndPrintsTwoDecimals) {
    // The suffix is picked before rounding: 999999 is below a million, so it becomes 999.999 and
    // prints as 1000.00K, not 1.00M. The float nearest to 12.345 lies slightly above it, hence
    // 12.35.
    const std::pair<float, const char*> cases[] = {
        {0, "0.00"},        {0.5f, "0.50"},  {999, "999.00"},     {-999, "-999.00"},
        {1000, "1.00K"},    {1500, "1.50K"}, {-1500, "-1.50K"},   {999999, "1000.00K"},
        {1234567, "1.23M"}, {3e9f, "3.00B"}, {-2.5e6f, "-2.50M"}, {12.345f, "12.35"},
    };
    for (auto [number, expected] : cases)
        EXPECT_EQ(Extension::FormatNumberText(number), expected) << number;
    const auto& abbrs = Tolvane::Utils::Consts::NumberAbbrs();
    // Stops the test on a wrong size, since reading abbrs[2] from a shorter table would be
    // undefined.
    ASSERT_EQ(abbrs.size(), 3u);
    EXPECT_EQ(abbrs[0], (std::pair<int32_t, std::string>{1000000000, "B"}));
    EXPECT_EQ(abbrs[2], (std::pair<int32_t, std::string>{1000, "K"}));
}

TEST_F(Helpers, AddPutsTheTwoComponentsOnTheChosenAxesAndWarnsOtherwise) {
    struct Case {
        Vector3Axis axes;
        Vector3 expected;
        const char* warning;  // nullptr: none
    };
    // YZ adds the pair's x to y and its y to z: {1, 2 + 5, 3 + 6}. Axes that do not name exactly
    // two components give the zero vector, not the unchanged input.
    const Case cases[] = {
        {Vector3Axis::XY, {6, 8, 3}, nullptr},
        {Vector3Axis::XZ, {6, 2, 9}, nullptr},
        {Vector3Axis::YZ, {1, 7, 9}, nullptr},
        {Vector3Axis::XYZ, {0, 0, 0}, "XYZ is not with Add(Vector2, Vector3Axis)"},
        {Vector3Axis::None, {0, 0, 0}, "None is not with Add(Vector2, Vector3Axis)"},
        {Vector3Axis::Z, {0, 0, 0}, "Z is not with Add(Vector2, Vector3Axis)"},
    };
    world();
    for (const Case& c : cases) {
        // The log keeps growing through the loop, so the count before the call separates a new
        // message from those of earlier cases.
        const size_t before = LogMessages().size();
        Vector3 r = Extension::Add({1, 2, 3}, {5, 6}, c.axes);
        EXPECT_EQ(r, c.expected) << Tolvane::Utils::Vector3AxisName(c.axes);
        auto log = LogMessages();
        if (c.warning) {
            // Must be an ASSERT: back() on an empty log would be undefined.
            ASSERT_EQ(log.size(), before + 1);
            EXPECT_EQ(log.back(), c.warning);
        } else {
            EXPECT_EQ(log.size(), before);
        }
    }
    // The default is XYZ.
    EXPECT_EQ(Extension::Add({1, 2, 3}, {5, 6}), Vector3::zero());
    EXPECT_EQ(LogMessages().back(), "XYZ is not with Add(Vector2, Vector3Axis)");
}

TEST(Extension, VectorHelpersChangeOneComponentOfACopy) {
    // Const and reused by every line below, so each expectation starts again from {1, 2, 3}.
    const Vector3 v{1, 2, 3};
    EXPECT_EQ(Extension::OverrideX(v, 9), Vector3(9, 2, 3));
    EXPECT_EQ(Extension::OverrideY(v, 9), Vector3(1, 9, 3));
    EXPECT_EQ(Extension::OverrideZ(v, 9), Vector3(1, 2, 9));
    EXPECT_EQ(Extension::AddX(v, 1), Vector3(2, 2, 3));
    EXPECT_EQ(Extension::AddY(v, 1), Vector3(1, 3, 3));
    EXPECT_EQ(Extension::AddZ(v, 1), Vector3(1, 2, 4));
    EXPECT_EQ(Extension::MuliplyX(v, 2), Vector3(2, 2, 3));
    EXPECT_EQ(Extension::MuliplyY(v, 2), Vector3(1, 4, 3));
    EXPECT_EQ(Extension::MuliplyZ(v, 2), Vector3(1, 2, 6));
    EXPECT_EQ(Extension::Scale(v, 2, 3, 4), Vector3(2, 6, 12));
    const Vector2 w{1, 2};
    EXPECT_EQ(Extension::OverrideX(w, 9), Vector2(9, 2));
    EXPECT_EQ(Extension::OverrideY(w, 9), Vector2(1, 9));
    EXPECT_EQ(Extension::AddX(w, 1), Vector2(2, 2));
    EXPECT_EQ(Extension::AddY(w, 1), Vector2(1, 3));
    EXPECT_EQ(Extension::MuliplyX(w, 3), Vector2(3, 2));
    EXPECT_EQ(Extension::MuliplyY(w, 3), Vector2(1, 6));
    EXPECT_EQ(Extension::Scale(w, 2, 3), Vector2(2, 6));
}

TEST_F(Helpers, RandomIndexDrawsFromTheRangeWithoutTheExcludedValues) {
    world();
    std::map<int, int> counts;
    // Over 4000 draws a share of one half has a standard deviation of about 0.008, so the
    // tolerance of 0.05 is some six deviations wide.
    const int draws = 4000;
    // Taking 4 out of 3..5 leaves 3 and 5; the 9 lies outside the range and must not lower the
    // number of candidates.
    for (int i = 0; i < draws; ++i) ++counts[Extension::RandomIndex(3, 5, {4, 9})];
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_NEAR(counts[3] / double(draws), 0.5, 0.05);
    EXPECT_NEAR(counts[5] / double(draws), 0.5, 0.05);

    // An excluded value given twice removes its one candidate.
    for (int i = 0; i < 50; ++i) EXPECT_NE(Extension::RandomIndex(1, 3, {2, 2}), 2);
    // Both bounds can come up.
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(Extension::RandomIndex(0, 2, {}));
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
    // Wide ranges are counted, not listed.
    int wide = Extension::RandomIndex(INT_MIN / 2, INT_MAX / 2, {0});
    // The range holds 2^31 values, one more than an int can count, so the arithmetic needs a wider
    // type.
    EXPECT_NE(wide, 0);
    // An exclusive upper bound computed as end + 1 in int would overflow here.
    EXPECT_EQ(Extension::RandomIndex(INT_MAX, INT_MAX, {}), INT_MAX);

    // Three ways to have no candidate: the one value excluded, a start above the end, and all
    // values excluded.
    const std::tuple<int, int, std::vector<int>> empty[] = {
        {2, 2, {2}}, {5, 3, {}}, {1, 2, {1, 2}}};
    for (const auto& [start, end, exclude] : empty)
        EXPECT_THROW(Extension::RandomIndex(start, end, exclude), engine::IndexOutOfRangeError)
            << start << ".." << end;
}

TEST_F(Helpers, RandomElementTakesAnItemAndRemovesTheFirstEqualOne) {
    world();
    std::vector<const engine::GameObject*> none;
    // An empty list is not an error here: a list of pointers yields null.
    EXPECT_EQ(Extension::RandomElement(none), nullptr);
    EXPECT_TRUE(none.empty());

    std::set<std::vector<std::string>> results;
    for (int i = 0; i < 100; ++i) {
        std::vector<std::string> list{"a", "b", "a"};
        std::string taken = Extension::RandomElement(list);
        // Drawing either "a" removes the first one.
        const std::vector<std::string> expected =
            taken == "a" ? std::vector<std::string>{"b", "a"} : std::vector<std::string>{"a", "a"};
        // Drawing the "a" at index 2 must leave {"b", "a"}; removal by drawn position would leave
        // {"a", "b"} and fail.
        EXPECT_EQ(list, expected);
        results.insert(list);
    }
    // One remainder for drawing "a" and one for drawing "b", so both items must have come up in
    // the 100 rounds.
    EXPECT_EQ(results.size(), 2u);

    std::vector<int> kept{7, 8};
    // With false the list is only read, so the item stays in it.
    int taken = Extension::RandomElement(kept, false);
    EXPECT_TRUE(taken == 7 || taken == 8);
    EXPECT_EQ(kept, (std::vector<int>{7, 8}));
}

TEST_F(Helpers, RandomElementOfAFloatListWithNaNRemovesTheFirstNaNWhenItDrawsOne) {
    world();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    bool drewNaN = false;
    for (int i = 0; i < 100; ++i) {
        // NaN is unequal to itself, so a plain == search would never find the drawn one. Removing
        // the first NaN leaves {1.5, 2.5, NaN}, while removing the one at index 3 would leave
        // {1.5, NaN, 2.5}.
        std::vector<float> list{1.5f, nan, 2.5f, nan};
        const float taken = Extension::RandomElement(list);
        ASSERT_EQ(list.size(), 3u);
        if (std::isnan(taken)) {
            drewNaN = true;
            EXPECT_EQ(list[0], 1.5f);
            EXPECT_EQ(list[1], 2.5f);
            EXPECT_TRUE(std::isnan(list[2]));
        } else {
            // A drawn number occurs once and must be gone, while both NaNs stay; v != v holds only
            // for NaN.
            EXPECT_EQ(std::count(list.begin(), list.end(), taken), 0);
            EXPECT_EQ(std::count_if(list.begin(), list.end(), [](float v) { return v != v; }), 2);
        }
    }
    // Without this the test could pass without ever entering the NaN branch.
    EXPECT_TRUE(drewNaN);
}

TEST(Extension, CopyExcludingRemovesOneOccurrencePerExcludedValue) {
    const std::vector<int> source{1, 2, 2, 3};
    // Only one of the two 2s goes, and the 7, which is not in the source, is ignored.
    EXPECT_EQ(Extension::CopyExcluding(source, {2, 7}), (std::vector<int>{1, 2, 3}));
    // Listing 2 twice removes both occurrences.
    EXPECT_EQ(Extension::CopyExcluding(source, {2, 2, 1}), (std::vector<int>{3}));
    EXPECT_EQ(Extension::CopyExcluding(source, {}), source);
    EXPECT_EQ(source, (std::vector<int>{1, 2, 2, 3}));
}

TEST_F(Helpers, ShuffleKeepsTheItemsAndReachesEveryOrder) {
    world();
    std::set<std::vector<int>> orders;
    // Three items have 3! = 6 orders; with a fair shuffle, the chance that 300 rounds miss a given
    // one is (5/6)^300.
    for (int i = 0; i < 300; ++i) {
        std::vector<int> v{1, 2, 3};
        Extension::Shuffle(v);
        orders.insert(v);
    }
    EXPECT_EQ(orders.size(), 6u);
    for (const auto& o : orders) EXPECT_EQ(std::multiset<int>(o.begin(), o.end()).size(), 3u);
    std::vector<int> one{4}, zero;
    Extension::Shuffle(one);
    Extension::Shuffle(zero);
    EXPECT_EQ(one, std::vector<int>{4});
    EXPECT_TRUE(zero.empty());
}

TEST(Extension, ToDebugStringWritesEntriesInTheMapsOrder) {
    EXPECT_EQ(Extension::ToDebugString(std::map<std::string, int>{{"level", 3}}), "{level=3}");
    EXPECT_EQ(Extension::ToDebugString(std::map<std::string, int>{}), "{}");
    std::vector<std::pair<std::string, float>> ordered{{"z", 1.5f}, {"a", -2}};
    // A vector of pairs keeps its own order, z before a, and floats print without trailing zeros.
    // The std::map below sorts by key, so 1 comes first although 2 was given first.
    EXPECT_EQ(Extension::ToDebugString(ordered), "{z=1.5,a=-2}");
    EXPECT_EQ(Extension::ToDebugString(std::map<int, std::string>{{2, "b"}, {1, "a"}}),
              "{1=a,2=b}");
}

TEST(Extension, RemapIsLinearAndUnclamped) {
    EXPECT_FLOAT_EQ(Extension::Remap(5, 0, 10, 100, 200), 150);
    // 15 lies 1.5 lengths into 0..10, giving 100 + 1.5 * 100 = 250, beyond the target range.
    EXPECT_FLOAT_EQ(Extension::Remap(15, 0, 10, 100, 200), 250);
    // The target range runs downwards: -0.5 lengths give 200 + -0.5 * -100 = 250.
    EXPECT_FLOAT_EQ(Extension::Remap(-5, 0, 10, 200, 100), 250);
    // A source range of no length divides by zero, which in floating point gives a non-finite
    // result, not a trap.
    EXPECT_FALSE(std::isfinite(Extension::Remap(1, 2, 2, 0, 1)));
}

TEST_F(Helpers, RunCallsTheTaskOnceAfterTheDelayUnlessItsOwnerStops) {
    engine::GameObject& owner = world().CreateObject("Owner");
    engine::Behaviour& behaviour = owner.AddComponent<engine::Behaviour>();
    engine::GameObject& other = world().CreateObject("Other");
    engine::Behaviour& stopped = other.AddComponent<engine::Behaviour>();
    std::vector<double> runs;
    int stoppedRuns = 0;
    // Storing the game time of each call shows both how often the task ran and when.
    Extension::Run(behaviour, 0.5f, [&] { runs.push_back(world().time().time); });
    Extension::Run(stopped, 0.5f, [&] { ++stoppedRuns; });
    // Less than the delay passes here, so both tasks are still pending when one owner is
    // deactivated.
    Frames(10);
    other.SetActive(false);  // deactivating stops the owner's routines
    // A delay counted in frames or real time would run out during the next 60 frames and fail the
    // check that follows.
    world().time().timeScale = 0;
    Frames(60);  // the game clock stands still
    EXPECT_TRUE(runs.empty());
    world().time().timeScale = 1;
    Frames(30);
    ASSERT_EQ(runs.size(), 1u);
    // The task can only run on a frame, so its time may miss 0.5 by a little: the tolerance is one
    // and a half frames at 60 per second.
    EXPECT_NEAR(runs[0], 0.5, 1.5 / 60);
    // Reactivating the owner must not revive its stopped task, and the extra frames also show that
    // the first task does not repeat.
    other.SetActive(true);
    Frames(60);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(stoppedRuns, 0);
}

}  // namespace

namespace {

class SceneHelpers : public test::WorldTest {
protected:
    // GoogleTest builds a new fixture for each test, so the types are registered before any body
    // loads a scene that names its components as text.
    SceneHelpers() {
        engine::RegisterRenderTypes();
        engine::RegisterUiTypes();
    }
};

TEST_F(SceneHelpers, RendererHelpersOverrideOneSlotAndKeepItsOtherOverrides) {
    WriteData("materials/Skin.json", R"({"format": 1, "type": "Material", "shader": "Lit",
        "colors": {"_Color": [1, 1, 1]}})");
    // Both slots share one material, so a helper that wrote to the material itself would change
    // slot 0 as well.
    LoadScene(R"([{"name": "Body", "components": [{"type": "MeshRenderer",
                   "materials": ["@materials/Skin", "@materials/Skin"]}]}])");
    auto& renderer = *world().FindFirstComponent<engine::MeshRenderer>();
    Extension::SetFloat(renderer, "_Blend", 0.5f, 1);
    Extension::SetColor(renderer, "_Color", {1, 0, 0, 1}, 1);
    // If this call replaced the slot's block and did not add to it, the blend and colour set
    // before would be lost.
    Extension::SetVector(renderer, "_Wind", {1, 2, 3, 4}, 1);

    engine::MaterialPropertyBlock slot1, slot0;
    renderer.GetPropertyBlock(slot1, 1);
    renderer.GetPropertyBlock(slot0, 0);
    EXPECT_EQ(slot1.GetFloat("_Blend"), 0.5f);  // kept when the colour was set
    EXPECT_EQ(slot1.GetColor("_Color"), engine::Color(1, 0, 0, 1));
    EXPECT_EQ(slot1.GetVector("_Wind"), (engine::Vector4{1, 2, 3, 4}));
    EXPECT_TRUE(slot0.isEmpty());
    // The red exists only in the slot's override; the shared material keeps the white from its
    // file.
    EXPECT_EQ(renderer.sharedMaterial()->GetColor("_Color"), engine::Color::white());
    // The renderer has two slots, so index 5 is out of range.
    EXPECT_THROW(Extension::SetFloat(renderer, "_Blend", 1, 5), engine::IndexOutOfRangeError);

    engine::ParticleMainModule main;
    Extension::SetStartColor(main, {0, 1, 0, 0.5f});
    EXPECT_EQ(main.startColor, engine::Color(0, 1, 0, 0.5f));
}

TEST_F(SceneHelpers, IsPointerOverUIElementReportsTheUiSelection) {
    // No scene is loaded yet, so there is no EventSystem, and the query throws where it might have
    // returned false.
    EXPECT_THROW(Tolvane::Utils::Utils::IsPointerOverUIElement(world()), engine::NotFoundError);
    LoadScene(R"([{"name": "Events", "components": [{"type": "EventSystem"}]},
                  {"name": "Button"}])");
    auto& events = *world().FindFirstComponent<engine::EventSystem>();
    EXPECT_FALSE(Tolvane::Utils::Utils::IsPointerOverUIElement(world()));
    // No pointer moves in this test: having a selected object is enough to turn the answer to
    // true.
    events.SetSelectedGameObject(world().FindByName("Button"));
    EXPECT_TRUE(Tolvane::Utils::Utils::IsPointerOverUIElement(world()));
    EXPECT_TRUE(Tolvane::Utils::Utils::IsPointerOverUIElement());  // the running world
}

}  // namespace
