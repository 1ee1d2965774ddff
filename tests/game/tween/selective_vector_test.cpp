/*
 * Checks how a flag mask picks, axis by axis, between a vector's stored numbers and a current
 * value handed to GetValue: a set flag takes the current one, a clear flag the stored one. One
 * table of masks drives both the three-axis and the two-axis type. The second group writes the
 * mask into DOMover assets as JSON and loads them, to check the accepted spellings and the error
 * for an unknown name.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/tween/selective_vector.h"
#include "tests/game/tween/tween_fixture.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using Tolvane::General::SelectiveVector2;
using Tolvane::General::SelectiveVector3;
using Tolvane::General::ToType;

ToType Flags(int bits) {
    return static_cast<ToType>(bits);
}

TEST(SelectiveVector, ASetFlagKeepsTheDefaultsAxisAClearOneTakesTheStoredValue) {
    struct Case {
        int flags;
        Vector3 expected;
    };
    const Vector3 current{5, 0, 7};
    const Case cases[] = {
        {0, {1, 2, 3}},   // nothing selected: all stored
        {2, {5, 2, 3}},   // ToX
        {4, {1, 0, 3}},   // ToY
        {8, {1, 2, 7}},   // ToZ
        {10, {5, 2, 7}},  // ToX | ToZ
        {14, {5, 0, 7}},  // all three
        {-1, {5, 0, 7}},  // "everything" sets every bit
        {1, {1, 2, 3}},   // bit 1 is no axis
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        SelectiveVector3 v{Flags(c.flags), 1, 2, 3};
        test::ExpectNear(v.GetValue(current), c.expected, 0);
        // `current` is (5, 0, 7) and the stored vector (1, 2, 3), which differ on every axis, so
        // an expected x of 5 or z of 7 can only come from a set flag.
        EXPECT_EQ(v.HasToX(), c.expected.x == 5);
        EXPECT_EQ(v.HasToZ(), c.expected.z == 7);

        // The two-axis type has no z, so ToZ must change nothing in it: flags 10 give (5, 2), the
        // x and y of the three-axis result.
        SelectiveVector2 v2{Flags(c.flags), 1, 2};
        Vector2 r = v2.GetValue({5, 0});
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
    }
}

class SelectiveVectorData : public test::TweenWorldTest {};

TEST_F(SelectiveVectorData, FlagsReadAsANumberANameOrAListOfNames) {
    struct Case {
        const char* json;
        int bits;
    };
    const Case cases[] = {
        {"10", 10}, {"-1", -1}, {R"("ToY")", 4}, {R"(["ToX", "ToZ"])", 10}, {"[]", 0}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Each case gets its own asset, Mover0 to Mover4, so no case can read the file of another.
        std::string name = "Mover" + std::to_string(i++);
        WriteTween(name, "DOMover",
                   std::string(R"("TargetPosition": {"ToType": )") + c.json + R"(, "x": 1})");
        auto& mover = static_cast<Tolvane::Tween::DOMover&>(LoadTween(name));
        EXPECT_EQ(static_cast<int>(mover.TargetPosition.ToType), c.bits);
        EXPECT_EQ(mover.TargetPosition.x, 1.0f);
    }
}

TEST_F(SelectiveVectorData, AnUnknownFlagNameIsALoadErrorNamingTheFile) {
    WriteTween("Bad", "DOMover", R"("TargetPosition": {"ToType": ["ToX", "ToW"]})");
    try {
        LoadTween("Bad");
        FAIL() << "loaded";
    } catch (const engine::DataError& e) {
        std::string m = e.what();
        // ToX in the same list is valid, so the message has to single out ToW as well as give the
        // file.
        EXPECT_NE(m.find("tweens/Bad.json"), std::string::npos) << m;
        EXPECT_NE(m.find("ToW"), std::string::npos) << m;
    }
}

}  // namespace
