// The shot of a lost level: where the failure camera goes for two figures, and which side it
// takes when a wall stands on one.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/camera/cameras.h"
#include "engine/ui/screen.h"
#include "game/gameplay/ghost/fail_shot.h"
#include "game/gameplay/ghost/ghost_types.h"
#include "tests/support/test_world.h"

namespace {

using engine::Vector3;

class FailShotTest : public test::WorldTest {
protected:
    FailShotTest() { RegisterGhostTypes(); }

    // The figures stand at (0, 0, 0) and (`apart`, 0, 0), the view behind them on -z; walls
    // (20 m long, 3 m high) at the given z.
    Vector3 OffsetFor(float apart, const std::string& walls) {
        LoadScene(R"([
          {"name": "Cam", "id": "cam", "components": [{"type": "VirtualCamera", "follow": "shot",
            "lookAt": "shot", "fieldOfView": 62, "horizontalFieldOfView": true}]},
          {"name": "Shot", "id": "shot", "components": [{"type": "FailShot", "camera": "cam",
            "distance": 7, "elevation": 22, "span": 0.55, "lookHeight": 0.9}]})" +
                  walls + "]");
        world().Service<engine::Screen>().SetSize(540, 960);
        Frames(1);  // the walls into the physics world
        world().FindFirstComponent<FailShot>()->Frame({0, 0, 0}, {apart, 0, 0}, {1, 8, -5});
        Frames(1);
        return world().FindFirstComponent<engine::VirtualCamera>()->body().followOffset;
    }
    static std::string Wall(float z) {
        return R"(, {"name": "Wall", "position": [0, 0, )" + std::to_string(z) +
               R"(], "components": [{"type": "BoxCollider", "size": [20, 3, 0.5],
                  "center": [0, 1.5, 0]}]})";
    }
};

TEST_F(FailShotTest, SeesThePairFromTheViewsSideUnlessAWallStandsThere) {
    struct Case {
        const char* name;
        float apart;
        std::string walls;
        float side;   // the sign of the offset's z
        float range;  // metres from the pair
    };
    const float tanHalf = std::tan(31 * engine::Mathf::Deg2Rad);
    const Case cases[] = {
        {"open floor", 2, "", -1, 7},
        {"far apart: further back", 6, "", -1, 6 / (0.55f * 2 * tanHalf)},
        {"a wall on the view's side", 2, Wall(-3), 1, 7},
        {"walls on both sides: the view's", 2, Wall(-3) + Wall(3), -1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3 offset = OffsetFor(c.apart, c.walls);
        EXPECT_NEAR(offset.x, 0, 1e-4) << "across the line between them";
        EXPECT_EQ(offset.z > 0 ? 1.0f : -1.0f, c.side);
        EXPECT_NEAR(offset.magnitude(), c.range, 1e-3);
        EXPECT_NEAR(std::asin(offset.y / offset.magnitude()) * engine::Mathf::Rad2Deg, 22, 1e-3);
    }
}

}  // namespace
