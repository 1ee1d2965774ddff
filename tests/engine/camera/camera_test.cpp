#include <gtest/gtest.h>

#include "engine/camera/camera_types.h"
#include "engine/camera/cameras.h"
#include "engine/core/trace.h"
#include "tests/support/test_world.h"

namespace {

using engine::CameraDirector;
using engine::Vector3;
using engine::VirtualCamera;

class CameraTest : public test::WorldTest {
protected:
    void SetUp() override { engine::RegisterCameraTypes(); }

    // A director and two fixed cameras: A at x=0 (priority 10), B at x=10 (priority 9).
    void LoadTwoCameras(const char* blendCurve = "Linear", float blend = 1) {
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

    a->SetEnabled(false);
    a->SetEnabled(true);  // enabled last wins the tie
    Frames(1);
    EXPECT_EQ(director->liveCamera(), a);

    a->gameObject().SetActive(false);
    Frames(1);
    EXPECT_EQ(director->liveCamera(), b) << "an inactive camera is never live";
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
    Frames(30);
    EXPECT_NEAR(director->view().position.x, 5, 1e-3);
    EXPECT_NEAR(director->transform().position().x, 5, 1e-3) << "the view moves the director";

    // Back to A half-way: the new blend starts from what is shown now.
    a->SetPriority(12);
    Frames(1);
    EXPECT_NEAR(director->view().position.x, 5, 1e-3);
    Frames(30);
    EXPECT_NEAR(director->view().position.x, 2.5f, 1e-3);
    Frames(30);
    EXPECT_FALSE(director->isBlending());
    EXPECT_NEAR(director->view().position.x, 0, 1e-4);

    director->SetDefaultBlend(0);
    b->SetPriority(13);
    Frames(1);
    EXPECT_FALSE(director->isBlending());
    EXPECT_NEAR(director->view().position.x, 10, 1e-4);
    EXPECT_THROW(director->SetDefaultBlend(-1), engine::InvalidOperationError);
}

TEST_F(CameraTest, EaseInOutBlendIsSymmetricAndRotationBlendsToo) {
    LoadTwoCameras("EaseInOut", 1);
    b->transform().SetEulerAngles({0, 90, 0});
    Frames(1);
    b->SetPriority(11);
    Frames(1 + 15);  // a quarter of the way in time
    const float quarter = director->view().position.x;
    EXPECT_GT(quarter, 0.0f);
    EXPECT_LT(quarter, 2.5f) << "ease in: slower than linear at the start";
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
    EXPECT_EQ(cam->state().position, Vector3(1, 2, -9)) << "the first placement snaps";

    target.SetPosition({11, 10, 11});
    Frames(60);  // one second
    const Vector3 p = cam->transform().position();
    EXPECT_NEAR(p.x, 11, 1e-4) << "damping 0 snaps";
    EXPECT_NEAR(p.y, 12 - 0.1f, 1e-3) << "after its damping time 1% of the jump is left";
    EXPECT_NEAR(p.z, 1 - 1.0f, 1e-3) << "damping 2: 10% left after one second";

    // Damping set to 0 at run time follows at once (as a level's set-up does).
    cam->body().damping = {0, 0, 0};
    cam->body().followOffset = {0, 0, -5};
    Frames(1);
    EXPECT_EQ(cam->state().position, Vector3(11, 10, 6));
}

TEST_F(CameraTest, BadCameraDataFailsTheLoad) {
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
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("scenes/Test.json"), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
