/*
 * Steps a test world and checks which virtual camera the director shows, how it blends between
 * them, and where a camera places and turns itself. Scenes are loaded from JSON text; a test then
 * changes priorities, targets or settings and runs frames, since the new view is worked out when a
 * frame runs. Sixty frames make one second, so expected positions follow from frame counts. A
 * switch takes up one frame that still shows the old view, and the blend advances from the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera/camera_types.h"
#include "engine/camera/cameras.h"
#include "engine/core/trace.h"
#include "engine/ui/screen.h"
#include "tests/support/test_world.h"

namespace {

using engine::CameraDirector;
using engine::Vector3;
using engine::VirtualCamera;

class CameraTest : public test::WorldTest {
protected:
    // The camera types must be registered before a scene that names them is loaded.
    void SetUp() override { engine::RegisterCameraTypes(); }

    // A director and two fixed cameras: A at x=0 (priority 10), B at x=10 (priority 9).
    void LoadTwoCameras(const char* blendCurve = "Linear", float blend = 1) {
        // The cameras differ only in x, from 0 to 10, so the view's x tells directly how far a
        // blend has come: 5 is half-way.
        LoadScene(R"([
          {"name": "Main", "components": [{"type": "CameraDirector", "id": "dir",
            "defaultBlend": )" +
                  std::to_string(blend) + R"(, "blendCurve": ")" + blendCurve + R"("}]},
          {"name": "A", "components": [{"type": "VirtualCamera", "priority": 10}]},
          {"name": "B", "position": [10, 0, 0],
           "components": [{"type": "VirtualCamera", "priority": 9}]}])");
        director = world().FindFirstComponent<CameraDirector>();
        a = world().FindByName("A")->GetComponent<VirtualCamera>();
        b = world().FindByName("B")->GetComponent<VirtualCamera>();
        ASSERT_TRUE(director && a && b);
    }

    // Borrowed from the loaded scene and filled in by LoadTwoCameras; they stay null in tests that
    // load a scene of their own.
    CameraDirector* director = nullptr;
    VirtualCamera* a = nullptr;
    VirtualCamera* b = nullptr;
};

TEST_F(CameraTest, HighestPriorityIsLiveAndTiesGoToTheLastRaisedOrEnabled) {
    LoadTwoCameras();
    Frames(1);
    EXPECT_EQ(director->liveCamera(), a);
    EXPECT_FALSE(director->isBlending()) << "the first live camera is a cut";
    EXPECT_EQ(director->view().position, Vector3(0, 0, 0));

    b->SetPriority(10);  // a tie, and B was raised last
    Frames(1);
    EXPECT_EQ(director->liveCamera(), b);

    a->SetPriority(10);  // same value: not a raise
    Frames(1);
    EXPECT_EQ(director->liveCamera(), b);

    // Off and on again between two frames is enough to count as the latest to be enabled, though
    // no frame ever saw the camera off.
    a->SetEnabled(false);
    a->SetEnabled(true);  // enabled last wins the tie
    Frames(1);
    EXPECT_EQ(director->liveCamera(), a);

    a->gameObject().SetActive(false);
    Frames(1);
    EXPECT_EQ(director->liveCamera(), b) << "an inactive camera is never live";
    // Live changes are traced too, so the last record must name the camera now shown.
    auto live = world().trace().OfKind("camera.live");
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live.back()["camera"], "B");
}

TEST_F(CameraTest, BlendsOverTheDefaultTimeAndCutsAtZero) {
    LoadTwoCameras("Linear", 1);
    Frames(1);
    b->SetPriority(11);
    Frames(1);  // the switch: the blend starts from A's view
    EXPECT_TRUE(director->isBlending());
    EXPECT_NEAR(director->view().position.x, 0, 1e-4);
    // 30 frames are 0.5 s of a one-second linear blend: half of the way from 0 to 10.
    Frames(30);
    EXPECT_NEAR(director->view().position.x, 5, 1e-3);
    EXPECT_NEAR(director->transform().position().x, 5, 1e-3) << "the view moves the director";

    // Back to A half-way: the new blend starts from what is shown now.
    a->SetPriority(12);
    Frames(1);
    EXPECT_NEAR(director->view().position.x, 5, 1e-3);
    // Half of the way from 5 back to 0 is 2.5. Had the blend started from B's own place, this
    // would be 5.
    Frames(30);
    EXPECT_NEAR(director->view().position.x, 2.5f, 1e-3);
    Frames(30);
    EXPECT_FALSE(director->isBlending());
    EXPECT_NEAR(director->view().position.x, 0, 1e-4);

    // With no blend time the switch is complete in the very frame that makes it.
    director->SetDefaultBlend(0);
    b->SetPriority(13);
    Frames(1);
    EXPECT_FALSE(director->isBlending());
    EXPECT_NEAR(director->view().position.x, 10, 1e-4);
    // A negative time is refused when set from code, as it is when it comes from scene data.
    EXPECT_THROW(director->SetDefaultBlend(-1), engine::InvalidOperationError);
}

TEST_F(CameraTest, EaseInOutBlendIsSymmetricAndRotationBlendsToo) {
    LoadTwoCameras("EaseInOut", 1);
    b->transform().SetEulerAngles({0, 90, 0});
    Frames(1);
    b->SetPriority(11);
    // One frame for the switch and 15 for 0.25 s. A linear blend would stand at 2.5 here, the
    // upper bound checked below.
    Frames(1 + 15);  // a quarter of the way in time
    const float quarter = director->view().position.x;
    EXPECT_GT(quarter, 0.0f);
    EXPECT_LT(quarter, 2.5f) << "ease in: slower than linear at the start";
    // A symmetric curve passes through one half at half time, so position and turn are both
    // half-way: 5 of 10 and 45 of 90 degrees.
    Frames(15);
    EXPECT_NEAR(director->view().position.x, 5, 1e-3);
    EXPECT_NEAR(director->view().rotation.eulerAngles().y, 45, 0.1);
}

TEST_F(CameraTest, FollowOffsetDampingPerWorldAxis) {
    LoadScene(R"([
      {"name": "Target", "id": "t", "position": [1, 0, 1]},
      {"name": "Cam", "components": [{"type": "VirtualCamera", "follow": "t",
        "body": {"followOffset": [0, 2, -10], "damping": [0, 1, 2]}}]}])");
    auto* cam = world().FindByName("Cam")->GetComponent<VirtualCamera>();
    auto& target = world().FindByName("Target")->transform();
    Frames(1);
    // Target plus offset: (1, 0, 1) + (0, 2, -10) = (1, 2, -9). Without the snap the camera would
    // drift in from its own start.
    EXPECT_EQ(cam->state().position, Vector3(1, 2, -9)) << "the first placement snaps";

    // Each axis jumps by 10, which makes the new goal (11, 12, 1).
    target.SetPosition({11, 10, 11});
    // The share of the jump left after t seconds is 0.01 to the power t / damping. For y that is
    // 0.01, or 0.1 units; for z it is 0.01 to the power 1/2 = 0.1, or 1 unit.
    Frames(60);  // one second
    const Vector3 p = cam->transform().position();
    EXPECT_NEAR(p.x, 11, 1e-4) << "damping 0 snaps";
    EXPECT_NEAR(p.y, 12 - 0.1f, 1e-3) << "after its damping time 1% of the jump is left";
    EXPECT_NEAR(p.z, 1 - 1.0f, 1e-3) << "damping 2: 10% left after one second";

    // Damping set to 0 at run time follows at once (as a level's set-up does).
    cam->body().damping = {0, 0, 0};
    cam->body().followOffset = {0, 0, -5};
    Frames(1);
    // (11, 10, 11) + (0, 0, -5), reached in a single frame.
    EXPECT_EQ(cam->state().position, Vector3(11, 10, 6));
}

// A screen offset shows the lookAt target where it says on any screen shape, from above, level
// or below, and keeps the camera level: its right-hand side never tilts.
TEST_F(CameraTest, AScreenOffsetPutsTheTargetThereWithTheCameraLevel) {
    // Offsets are fractions of the screen measured from its centre, so 0.5 is the edge, with
    // positive values to the right and up.
    struct Case {
        engine::Vector2 offset;
        Vector3 from;  // the camera, the target standing at the origin
        bool horizontal;
        int width, height;
    };
    const Case cases[] = {
        {{0, -0.03f}, {3, 4, -6}, true, 540, 960},    // a shot from above and to the side
        {{0.2f, 0.3f}, {-2, 9, -1}, true, 540, 960},  // steeply down, far off the centre
        {{-0.25f, 0}, {0, 0, -5}, false, 1280, 720},  // level, on a landscape window
        {{0.1f, -0.2f}, {1, -3, -4}, true, 1080, 2400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset.x << "," << c.offset.y);
        LoadScene(R"([
          {"name": "Target", "id": "t"},
          {"name": "Cam", "components": [{"type": "VirtualCamera", "lookAt": "t",
            "fieldOfView": 62, "horizontalFieldOfView": )" +
                  std::string(c.horizontal ? "true" : "false") + R"(,
            "screenOffset": [)" +
                  std::to_string(c.offset.x) + "," + std::to_string(c.offset.y) + "]}]}]");
        // The size is set before the frame runs, because the turn needed for an offset depends on
        // the screen's shape.
        world().Service<engine::Screen>().SetSize(c.width, c.height);
        auto* cam = world().FindByName("Cam")->GetComponent<VirtualCamera>();
        // The scene gives no follow target, so the camera stays where it is put and only its
        // rotation is worked out.
        cam->transform().SetPosition(c.from);
        Frames(1);
        const engine::CameraView& v = cam->state();
        const float aspect = static_cast<float>(c.width) / c.height;
        // The state's angle is used as the vertical one, even where the scene gives 62 as the
        // horizontal angle.
        const float tanV = std::tan(v.fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
        // The target stands at the origin, so this is its place as seen from the camera: x right,
        // y up, z ahead.
        const Vector3 local = engine::Quaternion::Inverse(v.rotation) * (Vector3{} - v.position);
        ASSERT_GT(local.z, 0) << "the target is behind the camera";
        // Dividing by depth, tangent and aspect gives -1 to 1 across the screen; half of that is
        // in the units of screenOffset.
        EXPECT_NEAR(0.5f * local.x / (local.z * tanV * aspect), c.offset.x, 1e-4);
        EXPECT_NEAR(0.5f * local.y / (local.z * tanV), c.offset.y, 1e-4);
        // A level camera has its right-hand axis in the horizontal plane, so the y part is zero
        // however steeply it looks down.
        EXPECT_NEAR((v.rotation * Vector3::right()).y, 0, 1e-5) << "the camera rolled";
    }
    // 0.7 would put the target beyond the edge of the screen, and such data is refused at load.
    EXPECT_THROW(LoadScene(R"([{"name": "X", "components": [
        {"type": "VirtualCamera", "screenOffset": [0, 0.7]}]}])"),
                 engine::DataError);
}

TEST_F(CameraTest, BadCameraDataFailsTheLoad) {
    // Each component is paired with the text its error must contain: the field at fault, or the
    // unknown curve name itself.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"type": "VirtualCamera", "body": {"damping": [-1, 0, 0]}})", "damping"},
        {R"({"type": "VirtualCamera", "fieldOfView": 0})", "fieldOfView"},
        {R"({"type": "CameraDirector", "defaultBlend": -2})", "defaultBlend"},
        {R"({"type": "CameraDirector", "blendCurve": "Bouncy"})", "Bouncy"},
    };
    for (auto [component, expected] : cases) {
        SCOPED_TRACE(component);
        try {
            LoadScene(std::string(R"([{"name": "X", "components": [)") + component + "]}]");
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& e) {
            // The message must lead to the fault and also to the scene file that holds it.
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("scenes/Test.json"), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
