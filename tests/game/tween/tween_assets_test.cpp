/*
 * Plays tween assets written as JSON on real transforms and UI rectangles, then compares poses at
 * chosen moments with values worked out by hand. A test writes the asset, places the target, calls
 * GetTween, which starts the tween without a further call, and steps the world in frames of 1/60
 * second. The target's pose at the moment of GetTween matters, since masked axes, punches and
 * from-tweens are worked out from it, so parents and start values are set first. The second half
 * does the same for rectangles, which come from a loaded scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/ui_elements.h"
#include "engine/ui/ui_types.h"
#include "tests/game/tween/tween_fixture.h"

namespace {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using Tolvane::Tween::TweenHandle;

class TweenAssets : public test::TweenWorldTest {
protected:
    // Plays asset `name` on `t` and runs it past its end.
    TweenHandle PlayToEnd(const std::string& name, Transform& t, float seconds = 1.0f) {
        // The extra 0.1 s is six frames, so a one-second tween gets 66 frames and has settled on
        // its end value whatever the rounding. `seconds` has to match the asset's own Duration.
        TweenHandle h = LoadTween(name).GetTween(t);
        Seconds(seconds + 0.1f);
        return h;
    }
};

TEST_F(TweenAssets, MoverMergesTheStoredPointWithTheTargetsPositionByItsMask) {
    struct Case {
        const char* name;
        const char* fields;
        Vector3 start;
        bool parented;  // under a parent at (10, 0, 0)
        Vector3 expectedWorld;
    };
    const Case cases[] = {
        {"no flags take the stored point", R"("ToType": 0)", {5, 0, 7}, false, {1, 2, 3}},
        {"ToX and ToZ keep x and z", R"("ToType": ["ToX", "ToZ"])", {5, 0, 7}, false, {5, 2, 7}},
        {"local: stored point in the parent's space",
         R"("ToType": 0)",
         {12, 0, 0},
         true,
         {11, 2, 3}},
        {"local: masked axes from the local position",
         R"("ToType": ["ToX"])",
         {12, 0, 0},
         true,
         {12, 2, 3}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string asset = "Mover" + std::to_string(i++);
        WriteTween(asset, "DOMover",
                   std::string(R"("Duration": 1, "IsLocal": )") + (c.parented ? "true" : "false") +
                       R"(, "TargetPosition": {)" + c.fields + R"(, "x": 1, "y": 2, "z": 3})");
        Transform& t = MakeObject(c.start);
        // Setting the parent keeps the world position, so an object at x = 12 under a parent at 10
        // gets local x = 2. The stored (1, 2, 3) then ends at world (11, 2, 3), and with ToX the
        // local 2 is kept, giving (12, 2, 3). Had the mask taken the world x, the end would be 22.
        if (c.parented) t.SetParent(&MakeObject({10, 0, 0}, "Parent"));
        PlayToEnd(asset, t);
        test::ExpectNear(t.position(), c.expectedWorld);
    }
}

TEST_F(TweenAssets, EveryPoseKindReachesItsEndValue) {
    WriteTween("Rotate", "DORotator",
               R"("Duration": 1, "TargetRotation": {"ToType": ["ToX", "ToZ"], "y": 90})");
    WriteTween("RotateLocal", "DORotator",
               R"("Duration": 1, "IsLocal": true, "TargetRotation": {"y": 45})");
    WriteTween("Scale", "DOScaler",
               R"("Duration": 1, "TargetScale": {"ToType": ["ToY"], "x": 2, "z": 3})");
    WriteTween("Look", "DOLookAt", R"("Duration": 1, "TargetPosition": [10, 0, 0])");
    WriteTween("Path", "DOPather", R"("Duration": 1, "Path": [[0, 0, 4], [4, 0, 4]])");
    WriteTween("Jump", "DOJumper",
               R"("Duration": 1, "JumpPower": 2, "JumpCount": 2, "EndPosition": {"x": 3, "z": 3})");

    // ToX and ToZ take the object's own angles, zero here, and only y comes from the asset.
    Transform& rotated = MakeObject();
    PlayToEnd("Rotate", rotated);
    test::ExpectNear(rotated.eulerAngles(), {0, 90, 0});

    Transform& parent = MakeObject({}, "Parent");
    parent.SetEulerAngles({0, 90, 0});
    Transform& child = MakeObject();
    // Passing false keeps the local pose instead of the world pose, so the child starts at local
    // zero and is turned 90 degrees by its parent. Ending at local 45 therefore reads as 90 + 45 =
    // 135 in the world.
    child.SetParent(&parent, false);
    PlayToEnd("RotateLocal", child);
    test::ExpectNear(child.localEulerAngles(), {0, 45, 0});
    test::ExpectNear(child.eulerAngles(), {0, 135, 0});

    Transform& scaled = MakeObject();
    // The asset stores no y, so the 5 in the result can come only from the target through ToY.
    scaled.SetLocalScale({1, 5, 1});
    PlayToEnd("Scale", scaled);
    test::ExpectNear(scaled.localScale(), {2, 5, 3});

    Transform& looking = MakeObject();
    PlayToEnd("Look", looking);
    test::ExpectNear(looking.forward(), {1, 0, 0});

    Transform& walker = MakeObject();
    PlayToEnd("Path", walker);
    test::ExpectNear(walker.position(), {4, 0, 4});

    Transform& jumper = MakeObject();
    TweenHandle jump = LoadTween("Jump").GetTween(jumper);
    EXPECT_TRUE(jump.IsSequence());
    // Two jumps share one second, half a second each, so 0.25 s falls in the middle of the first.
    // The 0.85 s that follow bring the total to 1.1 s, past the landing.
    Seconds(0.25f);
    EXPECT_GT(jumper.position().y, 0.5f);  // in the air, on the first hop
    Seconds(0.85f);
    test::ExpectNear(jumper.position(), {3, 0, 3});
}

TEST_F(TweenAssets, LocalJumperFillsMaskedAxesFromTheWorldPosition) {
    WriteTween("Jump", "DOJumper", R"("Duration": 1, "JumpPower": 1, "JumpCount": 1,
               "IsLocal": true, "EndPosition": {"ToType": ["ToX"], "x": 0, "y": 0, "z": 5})");
    Transform& parent = MakeObject({10, 0, 0}, "Parent");
    Transform& t = MakeObject({11, 0, 0});
    // The world position survives the change of parent: world x stays 11 while local x becomes 1.
    // Because the two differ, the result shows which of them filled the masked axis.
    t.SetParent(&parent);
    PlayToEnd("Jump", t);
    // x comes from the world position (11), then the jump lands there in the parent's space.
    test::ExpectNear(t.localPosition(), {11, 0, 5});
    // Local 11 under a parent at x = 10 is world 21, so the object does not land on the x where it
    // began.
    test::ExpectNear(t.position(), {21, 0, 5});
}

TEST_F(TweenAssets, FromJumpsToTheEndAndPlaysBackFromValueJumpsToTheStart) {
    // FromPosition is given here without SetFromPosition, so (9, 9, 9) must have no effect: the
    // tween starts from its target value and returns to where the object was.
    WriteTween("From", "DOMover",
               R"("Duration": 1, "Ease": "Linear", "From": true,
                  "TargetPosition": {"x": 4}, "FromPosition": [9, 9, 9])");
    WriteTween("FromValue", "DOMover",
               R"("Duration": 1, "From": true, "SetFromPosition": true,
                  "FromPosition": [0, 6, 0], "TargetPosition": {"x": 4})");
    WriteTween("RotateFrom", "DORotator",
               R"("Duration": 1, "From": true, "SetFromRotation": true,
                  "FromRotation": [0, 30, 0], "TargetRotation": {"y": 60})");
    WriteTween("ScaleFrom", "DOScaler",
               R"("Duration": 1, "From": true, "TargetScale": {"x": 3, "y": 3, "z": 3})");

    Transform& a = MakeObject({1, 0, 0});
    Transform& b = MakeObject({1, 0, 0});
    Transform& r = MakeObject();
    Transform& s = MakeObject();
    // The returned handles are dropped, as nothing has to be started or kept alive by the caller.
    // Each call must already have moved its object to the starting value when it returns.
    LoadTween("From").GetTween(a);
    LoadTween("FromValue").GetTween(b);
    LoadTween("RotateFrom").GetTween(r);
    LoadTween("ScaleFrom").GetTween(s);
    // At once, before any frame.
    test::ExpectNear(a.position(), {4, 0, 0});
    test::ExpectNear(b.position(), {0, 6, 0});
    test::ExpectNear(r.eulerAngles(), {0, 30, 0});
    test::ExpectNear(s.localScale(), {3, 3, 3});
    // Without a set from value the play ends at the pose the object had before, x = 1 for `a` and
    // scale 1 for `s`. With one, it ends at the target value, as for `b` and `r`.
    Seconds(1.1f);
    test::ExpectNear(a.position(), {1, 0, 0});
    test::ExpectNear(b.position(), {4, 0, 0});
    test::ExpectNear(r.eulerAngles(), {0, 60, 0});
    test::ExpectNear(s.localScale(), {1, 1, 1});
}

TEST_F(TweenAssets, PunchAndShakeIgnoreFromAndEndWhereTheyStarted) {
    const char* types[] = {"Punch", "Shake"};
    for (const char* type : types) {
        SCOPED_TRACE(type);
        std::string name = std::string("Wobble") + type;
        WriteTween(name, "DOMover",
                   std::string(R"("Duration": 1, "Type": ")") + type +
                       R"(", "From": true, "SetFromPosition": true, "FromPosition": [9, 9, 9],
                          "TargetPosition": {"x": 1, "y": 1, "z": 1})");
        Transform& t = MakeObject({2, 0, 0});
        LoadTween(name).GetTween(t);
        // Checked before any frame runs, because an honoured From would have put the object at (9,
        // 9, 9) inside GetTween.
        test::ExpectNear(t.position(), {2, 0, 0});
        Seconds(0.3f);
        EXPECT_GT(Vector3::Distance(t.position(), {2, 0, 0}), 0.01f);
        // The start (2, 0, 0) lies about 14.5 from (9, 9, 9), so a limit of 20 leaves room for the
        // wobble around the start but not for a large throw away from it.
        EXPECT_LT(Vector3::Distance(t.position(), {9, 9, 9}), 20.0f);
        Seconds(0.8f);
        test::ExpectNear(t.position(), {2, 0, 0});
    }
}

TEST_F(TweenAssets, APunchTakesTheTargetsOwnComponentsOnFlaggedAxes) {
    // Stored zero everywhere: only the flagged axis has anything to punch with.
    WriteTween("Flagged", "DOMover",
               R"("Duration": 1, "Type": "Punch", "TargetPosition": {"ToType": ["ToX"]})");
    // With no flags and nothing stored the punch vector is zero, so this object must stay still in
    // each frame.
    WriteTween("Plain", "DOMover", R"("Duration": 1, "Type": "Punch", "TargetPosition": {})");
    Transform& flagged = MakeObject({4, 3, 0});
    Transform& plain = MakeObject({4, 3, 0});
    LoadTween("Flagged").GetTween(flagged);
    LoadTween("Plain").GetTween(plain);
    // A punch swings back through its start, so one sample could catch it near zero. The largest
    // offset over 30 frames, half of its duration, is compared instead.
    float maxX = 0;
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        maxX = std::max(maxX, std::abs(flagged.position().x - 4));
        EXPECT_FLOAT_EQ(flagged.position().y, 3);  // y is 3 on the target but not flagged
        test::ExpectNear(plain.position(), {4, 3, 0});
    }
    EXPECT_GT(maxX, 1.0f);  // punched by up to (4, 0, 0)
}

TEST_F(TweenAssets, OnlyTheDurationIsAppliedNotDelayEaseOrLoops) {
    WriteTween("Slow", "DOMover",
               R"("Duration": 1, "Delay": 2, "Ease": "InExpo", "LoopCount": 3,
                  "LoopType": "Yoyo", "TargetPosition": {"x": 10})");
    Transform& t = MakeObject();
    TweenHandle h = LoadTween("Slow").GetTween(t);
    // Six frames are 0.1 s. A delay of 2 s would leave x at 0, and InExpo would have reached only
    // about 10 * 2^-9 = 0.02, so passing 1 rules out both.
    Frames(6);
    EXPECT_GT(t.position().x, 1.0f);  // no delay, and not the slow start of InExpo
    // The total is now 1.05 s, just past one play. A second Yoyo loop would be on its way back
    // from 10 and the handle would still be active.
    Seconds(0.95f);
    test::ExpectNear(t.position(), {10, 0, 0});
    EXPECT_FALSE(h.IsActive());  // one play
}

TEST_F(TweenAssets, ABezierPathWhoseWaypointsAreNotInThreesIsRefusedWhenItLoads) {
    WriteTween("Curve", "DOPather",
               R"("Duration": 1, "PathType": "CubicBezier", "Path": [[0, 0, 1], [0, 0, 2]])");
    try {
        // The refusal has to come from loading alone, so GetTween is not called. Two waypoints
        // cannot form the groups of three, two control points and an end point, that a cubic
        // Bezier segment needs.
        LoadTween("Curve");
        FAIL() << "loaded";
    } catch (const engine::DataError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("tweens/Curve.json"), std::string::npos) << m;
        EXPECT_NE(m.find("threes"), std::string::npos) << m;
    }
}

TEST_F(TweenAssets, APathResolutionBelowOnePlaysAsOne) {
    // The text breaks off after "Resolution": so that each case can append its own number;
    // everything else about the paths is identical.
    const char* path = R"("Duration": 1, "PathType": "CatmullRom",
        "Path": [[0, 0, 4], [4, 0, 4], [4, 0, 8]], "Resolution": )";
    WriteTween("One", "DOPather", std::string(path) + "1");
    Transform& reference = MakeObject();
    LoadTween("One").GetTween(reference);
    Seconds(0.4f);
    // Held by value, so the reference walker can go on to its end without changing the point that
    // the other walkers are compared with.
    const Vector3 halfway = reference.position();
    Seconds(0.7f);
    for (const char* resolution : {"0", "-3"}) {
        SCOPED_TRACE(resolution);
        // The two cases need different asset names, and the minus sign is kept out of the file
        // name.
        const std::string name = std::string("Coarse") + (resolution[0] == '-' ? "Neg" : "Zero");
        WriteTween(name, "DOPather", std::string(path) + resolution);
        Transform& walker = MakeObject();
        LoadTween(name).GetTween(walker);
        Seconds(0.4f);
        // The reference was read after the same 0.4 s, 24 frames, so an equal resolution must give
        // an equal point.
        test::ExpectNear(walker.position(), halfway);
        Seconds(0.7f);
        test::ExpectNear(walker.position(), {4, 0, 8});
    }
}

}  // namespace

namespace {

class RectTweenAssets : public test::TweenWorldTest {
protected:
    // The base fixture registers the tween types only. The scene below names RectTransform, so the
    // UI types must be known before it is loaded.
    RectTweenAssets() { engine::RegisterUiTypes(); }
};

TEST_F(RectTweenAssets, AnchorAndSizeKindsMaskTheRectanglesValues) {
    WriteTween("Slide", "DOAnchorMover",
               R"("Duration": 1, "TargetPosition": {"ToType": ["ToY"], "x": 300, "y": 5})");
    WriteTween("SlideFrom", "DOAnchorMover",
               R"("Duration": 1, "From": true, "SetFromPosition": true, "FromPosition": [0, -500],
                  "TargetPosition": {"x": 0, "y": 0})");
    // ToX keeps the rectangle's own width of 80, while the stored height of 40.4 is snapped to the
    // whole number 40.
    WriteTween(
        "Grow", "DOSizeDelta",
        R"("Duration": 1, "SnapValues": true, "TargetSizeDelta": {"ToType": ["ToX"], "y": 40.4})");
    WriteTween("Kick", "DOAnchorMover", R"("Duration": 0.5, "Type": "Punch",
               "TargetPosition": {"x": 50, "y": 0})");
    LoadScene(R"([{"name": "A", "components": [{"type": "RectTransform", "id": "a",
                                                "anchoredPosition": [10, 20]}]},
                  {"name": "B", "components": [{"type": "RectTransform", "id": "b"}]},
                  {"name": "C", "components": [{"type": "RectTransform", "sizeDelta": [80, 10]}]},
                  {"name": "D", "components": [{"type": "RectTransform",
                                                "anchoredPosition": [7, 7]}]}])");
    auto rect = [&](const char* name) {
        return world().FindByName(name)->GetComponent<engine::RectTransform>();
    };
    LoadTween("Slide").GetTween(*rect("A"));
    LoadTween("SlideFrom").GetTween(*rect("B"));
    // A pose component on the object works too: the rectangle is found beside it.
    LoadTween("Grow").GetTween(world().FindByName("C")->transform());
    LoadTween("Kick").GetTween(*rect("D"));
    EXPECT_EQ(rect("B")->anchoredPosition(), engine::Vector2(0, -500));  // at once
    // Twelve frames are 0.2 s, well inside the half second of the punch, so D must be away from
    // (7, 7). One more second takes all four tweens past their ends.
    Frames(12);
    EXPECT_NE(rect("D")->anchoredPosition(), engine::Vector2(7, 7));
    Seconds(1.0f);
    // ToY keeps the rectangle's own y of 20, and the asset's y of 5 goes unused.
    EXPECT_EQ(rect("A")->anchoredPosition(), engine::Vector2(300, 20));
    EXPECT_EQ(rect("B")->anchoredPosition(), engine::Vector2(0, 0));
    EXPECT_EQ(rect("C")->sizeDelta(), engine::Vector2(80, 40));
    EXPECT_EQ(rect("D")->anchoredPosition(), engine::Vector2(7, 7));
}

TEST_F(RectTweenAssets, AScreenRectangleTweenOnAnObjectWithoutOneIsRefused) {
    WriteTween("Slide", "DOAnchorMover", R"("Duration": 1, "TargetPosition": {"x": 1})");
    Transform& t = MakeObject();
    // The asset itself is valid; it is the target that fails, as a plain object has no rectangle
    // beside its transform. The error is therefore an InvalidOperationError and not the DataError
    // of a bad asset.
    EXPECT_THROW(LoadTween("Slide").GetTween(t), engine::InvalidOperationError);
}

}  // namespace
