#pragma once

// A world with the tween service and helpers to step it by seconds of game time.

#include <cmath>
#include <string>

#include "engine/tweening/tween_manager.h"
#include "tests/support/test_world.h"

namespace test {

class TweenTest : public WorldTest {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    engine::tween::TweenManager& tweens() { return world().Service<engine::tween::TweenManager>(); }

    engine::Transform& MakeObject(engine::Vector3 position = {},
                                  const std::string& name = "Thing") {
        engine::Transform& t = world().CreateObject(name).transform();
        t.SetPosition(position);
        return t;
    }

    // Steps whole frames of `frame` seconds covering `seconds`.
    void Run(float seconds, float frame = kFrame) {
        const int frames = static_cast<int>(std::lround(seconds / frame));
        for (int i = 0; i < frames; ++i) world().Step(frame);
    }

    // Tween of a float owned by the test.
    engine::tween::TweenHandle TweenFloat(float& target, float end, float duration) {
        return tweens().To([&target] { return target; }, [&target](float v) { target = v; }, end,
                           duration);
    }
};

inline void ExpectNear(engine::Vector3 actual, engine::Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

}  // namespace test
