#include <gtest/gtest.h>

#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/cam_target.h"
#include "game/progress/level_controller.h"
#include "tests/game/scene/scene_fixture.h"

namespace scenetest {
namespace {

using engine::Color;
using engine::Vector3;

TEST_F(SceneTest, NewLevelWiresTheGhostToTheSharedRigAndSettlesTheCameras) {
    StartLevel(1, "Plain");
    GhostBehaviour& ghost = Ghost();
    // Outcome cameras below the ghost camera whatever the scene gave them.
    EXPECT_EQ(Cam("SuccessCam").priority(), 9);
    EXPECT_EQ(Cam("FailCam").priority(), 9);
    EXPECT_EQ(Cam("OpeningCam").priority(), 3);  // no opening shot of its own
    EXPECT_EQ(ghost.ghostVCam.get(), &Cam("GhostCam"));
    EXPECT_EQ(ghost.successVCam.get(), &Cam("SuccessCam"));
    EXPECT_EQ(ghost.failVCam.get(), &Cam("FailCam"));
    EXPECT_EQ(ghost.openingVCam.get(), &Cam("OpeningCam"));
    auto& follow = Config().GetCamTarget();
    EXPECT_EQ(follow.movementSource.get(), &ghost.transform());
    EXPECT_EQ(follow.offsetSource.get(), ghost._target.get());

    // Cuts and no lag while the level settles, then 1 s blends and damping 0.5.
    EXPECT_EQ(Director().defaultBlend(), 0.0f);
    EXPECT_EQ(Cam("SuccessCam").body().damping, Vector3(0, 0, 0));
    // The ghost goes to the touch control on the level's first frame.
    EXPECT_EQ(Touch().ghostBehaviour.get(), nullptr);
    Frames(1);
    EXPECT_EQ(Touch().ghostBehaviour.get(), &ghost);
    EXPECT_EQ(Director().liveCamera(), &Cam("GhostCam"));
    Frames(4);  // 0.083 s
    EXPECT_EQ(Director().defaultBlend(), 0.0f);
    Frames(2);  // 0.117 s
    EXPECT_EQ(Director().defaultBlend(), 1.0f);
    EXPECT_EQ(Cam("SuccessCam").body().damping, Vector3(0.5f, 0.5f, 0.5f));

    // The sky's colours are crossed: colour 1 (red) to "_Color2", colour 2 (blue) to "_Color1".
    engine::Material& sky = *Level().skyboxMaterial;
    EXPECT_EQ(sky.GetColor("_Color2"), (Color{1, 0, 0, 1}));
    EXPECT_EQ(sky.GetColor("_Color1"), (Color{0, 0, 1, 1}));
}

TEST_F(SceneTest, OpeningShotIsLiveForTwoSecondsThenBlendsToTheGhostCamera) {
    StartLevel(1, "Opening");
    EXPECT_EQ(Cam("OpeningCam").priority(), 12);
    engine::Transform& shot = Config().openingCameraTarget.Require();
    EXPECT_LT((shot.position() - Vector3(3, 4, 5)).magnitude(), 1e-4f);
    EXPECT_LT(engine::Quaternion::Angle(shot.rotation(), engine::Quaternion::Euler(10, 20, 0)),
              0.01f);
    // The touch control is made after the hub, so on the first level the level could not lock
    // it: level 1 takes input at once and the touch control leaves the opening camera alone.
    EXPECT_FALSE(Touch().hasOpeningCam);
    Frames(1);
    EXPECT_EQ(Director().liveCamera(), &Cam("OpeningCam"));
    EXPECT_FALSE(Director().isBlending());  // a cut
    Seconds(2.5f);
    EXPECT_EQ(Cam("OpeningCam").priority(), 12);

    // Built again while the game runs (after a loss), the level finds the touch control and
    // starts the opening sequence through it: input locked, objective shown, camera lowered.
    ControllerHub::Get<BaseLevelController>().GoToNextLevel();
    Frames(1);
    EXPECT_TRUE(Touch().hasOpeningCam);
    EXPECT_TRUE(Active("TargetArea"));
    EXPECT_EQ(Cam("OpeningCam").priority(), 12);
    EXPECT_EQ(Director().liveCamera(), &Cam("OpeningCam"));
    Seconds(2.05f);
    EXPECT_EQ(Cam("OpeningCam").priority(), 9);
    Frames(1);
    EXPECT_EQ(Director().liveCamera(), &Cam("GhostCam"));
    EXPECT_TRUE(Director().isBlending());  // over the 1 s default blend
    EXPECT_TRUE(Touch().hasOpeningCam);
    Seconds(1.0f);
    EXPECT_FALSE(Touch().hasOpeningCam);
    EXPECT_FALSE(Director().isBlending());
    EXPECT_EQ(Touch().ghostBehaviour.get(), &Ghost());
}

TEST_F(SceneTest, OutlineColoursReachOnlyActiveOutlinesOfTheLevel) {
    StartLevel(1, "Plain");
    Level().SetOutlineColors();
    auto* shown = Object("Outlined").GetComponent<engine::Outline>();
    auto* hidden = Object("HiddenOutlined").GetComponent<engine::Outline>();
    EXPECT_EQ(shown->backColor(), (Color{0, 0, 0, 1}));
    EXPECT_EQ(shown->frontColor(), (Color{1, 1, 0, 1}));
    EXPECT_EQ(hidden->frontColor(), Color::white());
    EXPECT_EQ(hidden->backColor(), (Color{1, 1, 1, 0.35f}));
}

TEST_F(SceneTest, LevelWithoutItsGhostIsReportedWithTheFieldName) {
    WriteData("templates/NoGhost.json", R"({"format": 1, "type": "Template", "root": {
        "name": "Broken Level", "components": [{"type": "LevelBehaviour"}]}})");
    WriteData("levels/NoGhost.json",
              R"({"format": 1, "type": "LevelContent", "levelTemplate": "@templates/NoGhost"})");
    StartLevel(1, "NoGhost");
    Frames(1);
    bool named = false;
    for (const std::string& m : LogMessages())
        named |= m.find("ghostBehaviour") != std::string::npos &&
                 m.find("LevelBehaviour") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(Touch().ghostBehaviour.get(), nullptr);
}

}  // namespace
}  // namespace scenetest
