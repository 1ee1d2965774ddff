#pragma once

// A world with the tween types registered, tween assets written as data files, and helpers to
// step the game at 60 frames a second.

#include <cmath>
#include <string>

#include "engine/core/transform.h"
#include "engine/data/asset_database.h"
#include "game/tween/tween.h"
#include "game/tween/tween_types.h"
#include "tests/support/test_world.h"

namespace test {

class TweenWorldTest : public WorldTest {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    TweenWorldTest() { RegisterTweenTypes(); }

    // Writes "tweens/<name>.json" as an asset of `kind` with the given fields (JSON members).
    void WriteTween(const std::string& name, const std::string& kind, const std::string& fields) {
        WriteData("tweens/" + name + ".json", R"({"format": 1, "type": ")" + kind + "\"" +
                                                  (fields.empty() ? "" : ", " + fields) + "}");
    }
    Tolvane::Tween::Tween& LoadTween(const std::string& name) {
        return world().assets().Load<Tolvane::Tween::Tween>("tweens/" + name);
    }

    engine::Transform& MakeObject(engine::Vector3 position = {},
                                  const std::string& name = "Thing") {
        engine::Transform& t = world().CreateObject(name).transform();
        t.SetPosition(position);
        return t;
    }

    // Whole frames covering `seconds` of game time.
    void Seconds(float seconds) { Frames(static_cast<int>(std::lround(seconds / kFrame))); }
};

inline void ExpectNear(engine::Vector3 actual, engine::Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

}  // namespace test
