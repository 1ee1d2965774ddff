#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/animation/animator.h"
#include "engine/core/transform.h"
#include "engine/ui/screen.h"
#include "game/events/event_manager.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/possesable_behaviour.h"
#include "game/progress/level_controller.h"
#include "tests/game/scene/scene_fixture.h"

namespace scenetest {
namespace {

using engine::Vector3;

constexpr const char* kObjective = "Posses the bodyguards!\n&\nTake down the speaker!";

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST_F(SceneTest, DragTurnsTheGhostInProportionToTheDistanceFromThePressPoint) {
    // Screen 1080 wide: the dead zone is 1.08 px; full deflection at a screen width.
    struct Case {
        float dx;
        float degreesPerSecond;  // positive: to the right
    };
    const float full = 30.0f * 2.0f;  // maxRotation x rotationMultiplier
    for (Case c :
         {Case{0, 0}, Case{1, 0}, Case{-1, 0}, Case{2, full * 2 / 1080}, Case{270, full / 4},
          Case{-540, -full / 2}, Case{1080, full}, Case{3000, full}, Case{-3000, -full}}) {
        SCOPED_TRACE(c.dx);
        StartLevel(1);
        Touch().maxRotation = 30;
        Touch().rotationMultiplier = 2;
        Frames(1);
        Press(540);
        Frames(1);
        ASSERT_TRUE(Touch().isTouched);
        engine::Transform& ghost = Ghost().transform();
        const Vector3 f0 = ghost.forward();
        const Vector3 p0 = ghost.position();
        ASSERT_NEAR(f0.z, 1.0f, 1e-5f);
        if (c.dx != 0) Drag(540 + c.dx);
        Frames(60);  // one second
        const Vector3 f1 = ghost.forward();
        const float turned = Vector3::Angle(f0, f1) * (f1.x < 0 ? -1.0f : 1.0f);
        EXPECT_NEAR(turned, c.degreesPerSecond, 0.02f);
        // It walks in every case; within the dead zone straight ahead.
        const Vector3 moved = ghost.position() - p0;
        EXPECT_GT(moved.magnitude(), 1.0f);
        if (c.degreesPerSecond == 0) {
            EXPECT_NEAR(moved.x, 0.0f, 1e-4f);
        }
        EXPECT_NEAR(ghost.position().y, p0.y, 1e-4f);
    }
}

// The screen changes size under a held finger (a browser's drawing size steps down, a window
// is resized): the press point is taken to the new pixels with the finger, so the ghost keeps
// its heading instead of turning from a distance the finger never moved.
TEST_F(SceneTest, AHeldFingerSteersTheSameWhenTheScreenChangesSize) {
    struct Case {
        float dragBefore;  // px right of the press, on the 1080-wide screen
        float degreesPerSecond;
    };
    const float full = 30.0f;
    for (Case c : {Case{0, 0}, Case{270, full / 4}}) {
        SCOPED_TRACE(c.dragBefore);
        StartLevel(1);
        Touch().maxRotation = 30;
        Frames(1);
        Press(800);
        Frames(1);
        Drag(800 + c.dragBefore);
        Frames(1);
        world().Service<engine::Screen>().SetSize(864, 1536);  // x0.8
        Drag((800 + c.dragBefore) * 0.8f, 640);
        Frames(1);
        engine::Transform& ghost = Ghost().transform();
        const Vector3 f0 = ghost.forward();
        Frames(60);
        const Vector3 f1 = ghost.forward();
        const float turned = Vector3::Angle(f0, f1) * (f1.x < 0 ? -1.0f : 1.0f);
        EXPECT_NEAR(turned, c.degreesPerSecond, 0.05f);
    }
}

// A window made wide before the finger goes down: the press is measured in the new pixels, so
// a finger that stays still walks straight.
TEST_F(SceneTest, APressAfterTheScreenChangedSizeWalksStraight) {
    StartLevel(1);
    Frames(1);
    world().Service<engine::Screen>().SetSize(2560, 1440);
    Frames(1);
    Press(1280);
    Frames(1);
    engine::Transform& ghost = Ghost().transform();
    const Vector3 f0 = ghost.forward();
    Frames(60);
    EXPECT_NEAR(Vector3::Angle(f0, ghost.forward()), 0.0f, 0.01f);
}

TEST_F(SceneTest, ReleaseStopsTheWalkAndReturnsTheRiddenBodyToIdle) {
    StartLevel(1);
    Frames(1);
    // A ridden body shows the walk blend the ghost hands it.
    auto& body = world().CreateObject("Body");
    auto& animator = body.AddComponent<engine::Animator>();
    auto& person = body.AddComponent<PossesableBehaviour>();
    person._animator = &animator;
    Ghost().possesedOne = &person;

    Press(540);
    Frames(3);
    EXPECT_EQ(animator.GetFloat("Blend"), 1.0f);
    Release(700);
    Frames(1);
    EXPECT_FALSE(Touch().isTouched);
    EXPECT_EQ(animator.GetFloat("Blend"), 0.0f);
    const Vector3 at = Ghost().transform().position();
    Frames(10);
    EXPECT_EQ(Ghost().transform().position(), at);  // no steering without the finger
}

TEST_F(SceneTest, LevelTwoLocksInputWhileTheObjectiveShowsAndAPressMeanwhileConsumesNothing) {
    StartLevel(2);
    EXPECT_TRUE(Touch().hasOpeningCam);
    EXPECT_TRUE(Active("TargetArea"));
    EXPECT_EQ(TextOf("TargetText"), kObjective);
    EXPECT_FALSE(Active("TutorialArea"));
    EXPECT_FALSE(Active("TutorialHand"));

    Frames(1);
    const Vector3 start = Ghost().transform().position();
    Seconds(1);
    Press(540);
    Frames(1);
    Drag(1000);
    Seconds(0.5f);
    EXPECT_FALSE(Touch().isTouched);
    EXPECT_FALSE(Touch().firstTutorial);
    EXPECT_FALSE(Active("TutorialHand"));
    EXPECT_EQ(Ghost().transform().position(), start);
    Release(1000);
    Frames(1);

    // This level has no opening target: the opening camera keeps its priority until the touch
    // control lowers it at 2 s.
    Seconds(0.4f);  // 1.95 s
    EXPECT_EQ(Cam("OpeningCam").priority(), 3);
    Seconds(0.1f);
    EXPECT_EQ(Cam("OpeningCam").priority(), 9);
    EXPECT_TRUE(Touch().hasOpeningCam);
    Seconds(0.9f);  // 2.95 s
    EXPECT_TRUE(Touch().hasOpeningCam);
    Seconds(0.1f);
    EXPECT_FALSE(Touch().hasOpeningCam);
    EXPECT_FALSE(Active("TargetArea"));
    EXPECT_FALSE(Active("TutorialArea"));
    EXPECT_TRUE(Active("TutorialHand"));

    // Now a press steers, hides the hand and shows this level's first text 2 s later for 5 s.
    Press(540);
    Frames(1);
    EXPECT_TRUE(Touch().isTouched);
    EXPECT_TRUE(Touch().firstTutorial);
    EXPECT_FALSE(Active("TutorialHand"));
    Seconds(1.9f);
    EXPECT_FALSE(Active("TutorialArea"));
    Seconds(0.2f);
    EXPECT_TRUE(Active("TutorialArea"));
    EXPECT_EQ(TextOf("TutorialText"), "Don't get caught while you're a ghost ");
    Seconds(4.8f);
    EXPECT_TRUE(Active("TutorialArea"));
    Seconds(0.3f);
    EXPECT_FALSE(Active("TutorialArea"));
    EXPECT_GT((Ghost().transform().position() - start).magnitude(), 1.0f);
}

TEST_F(SceneTest, LevelOneTakesInputAtOnceAndShowsItsFirstTextOnlyOncePerReset) {
    StartLevel(1);
    EXPECT_FALSE(Touch().hasOpeningCam);
    EXPECT_FALSE(Active("TargetArea"));
    EXPECT_TRUE(Active("TutorialHand"));
    Press(540);
    Frames(1);
    EXPECT_TRUE(Touch().isTouched);
    EXPECT_FALSE(Active("TutorialHand"));
    Seconds(0.9f);
    EXPECT_FALSE(Active("TutorialArea"));
    Seconds(0.2f);
    EXPECT_TRUE(Active("TutorialArea"));
    EXPECT_EQ(TextOf("TutorialText"), "Possess people by getting close");
    Seconds(4.8f);
    EXPECT_TRUE(Active("TutorialArea"));
    Seconds(0.3f);
    EXPECT_FALSE(Active("TutorialArea"));

    // A second press shows nothing more, until the tutorial is reset.
    Release(540);
    Frames(1);
    Press(540);
    Seconds(3);
    EXPECT_EQ(TextsShown("TutorialText").size(), 1u);
    Release(540);
    Frames(1);
    Touch().ResetTutorial();
    Press(540);
    Seconds(0.9f);
    EXPECT_FALSE(Active("TutorialArea"));
    Seconds(0.2f);
    EXPECT_TRUE(Active("TutorialArea"));
    // The opening camera is never touched on the first level.
    EXPECT_EQ(Cam("OpeningCam").priority(), 3);
}

TEST_F(SceneTest, CorrectPossessionTextReplacesAPendingFirstPressText) {
    struct Case {
        int level;
        float raiseAfter;  // seconds after the first press, before its text is due
        const char* firstText;
        const char* correctText;
    };
    for (Case c :
         {Case{1, 0.5f, "Possess people by getting close", "Get to the door!"},
          Case{2, 1.5f, "Don't get caught while you're a ghost ", "Take down the speaker!"}}) {
        SCOPED_TRACE(c.level);
        StartLevel(c.level);
        Seconds(3.1f);  // past level 2's input lock
        Press(540);
        Frames(1);
        Seconds(c.raiseAfter);
        // Bound in the scene data to the correct-person event.
        ControllerHub::Get<EventManager>().CorrectPersonPossesed();
        Seconds(0.45f);
        EXPECT_FALSE(Active("TutorialArea"));
        Seconds(0.1f);
        EXPECT_TRUE(Active("TutorialArea"));
        EXPECT_EQ(TextOf("TutorialText"), c.correctText);
        Seconds(4.8f);
        EXPECT_TRUE(Active("TutorialArea"));
        Seconds(0.3f);
        EXPECT_FALSE(Active("TutorialArea"));
        Seconds(3);
        EXPECT_FALSE(Contains(TextsShown("TutorialText"), c.firstText));
        EXPECT_EQ(TextsShown("TutorialText"), std::vector<std::string>{c.correctText});
    }
}

TEST_F(SceneTest, CorrectPossessionDuringTheOpeningNeverLeavesInputLocked) {
    // Level 2 shows its text; level 3 has none; on both the lock still lifts at 3 s.
    for (int level : {2, 3}) {
        SCOPED_TRACE(level);
        StartLevel(level);
        Seconds(1);
        Touch().CorrectPossessionTutorial();
        Seconds(2.1f);
        EXPECT_FALSE(Touch().hasOpeningCam);
        EXPECT_TRUE(Active("TutorialHand"));
        EXPECT_EQ(Cam("OpeningCam").priority(), 9);
        const std::vector<std::string> expected =
            level == 2 ? std::vector<std::string>{"Take down the speaker!"}
                       : std::vector<std::string>{};
        EXPECT_EQ(TextsShown("TutorialText"), expected);
    }
    // On level 3 the first press is taken but shows no text.
    Press(540);
    Seconds(8);
    EXPECT_TRUE(Touch().firstTutorial);
    EXPECT_TRUE(TextsShown("TutorialText").empty());
    EXPECT_FALSE(Active("TutorialArea"));
}

// The hints come with the level, whatever its number: a plain first level shows none, a
// hinted level later in the list shows its own.
TEST_F(SceneTest, HintsFollowTheLevelsDataNotItsNumber) {
    StartLevel(1, "Plain");
    Press(540);
    Seconds(8);
    ControllerHub::Get<EventManager>().CorrectPersonPossesed();
    Seconds(1);
    EXPECT_TRUE(TextsShown("TutorialText").empty());

    StartLevel(5, "HintedFirst");
    Seconds(3.1f);  // past the input lock of levels after the first
    Press(540);
    Seconds(0.9f);
    EXPECT_FALSE(Active("TutorialArea"));
    Seconds(0.2f);
    EXPECT_TRUE(Active("TutorialArea"));
    EXPECT_EQ(TextOf("TutorialText"), "Possess people by getting close");
    ControllerHub::Get<EventManager>().CorrectPersonPossesed();
    Seconds(0.6f);
    EXPECT_EQ(TextOf("TutorialText"), "Get to the door!");
}

// A hint says what to do next; once the level is won or lost (before its panel comes up) the
// one on screen goes and one still due never opens.
TEST_F(SceneTest, HintsCloseOnceTheLevelIsSettled) {
    for (const bool caught : {true, false}) {
        SCOPED_TRACE(caught ? "caught" : "past the door");
        for (const float settleAfter : {1.5f, 0.5f}) {  // shown at 1 s, or still due
            SCOPED_TRACE(settleAfter);
            StartLevel(1);
            Press(540);
            Seconds(settleAfter);
            ASSERT_EQ(Active("TutorialArea"), settleAfter > 1);
            if (caught)
                Ghost().GetCaught();
            else
                Ghost().doorReached = true;
            Frames(1);
            EXPECT_FALSE(Active("TutorialArea"));
            Seconds(2);
            EXPECT_FALSE(Active("TutorialArea"));
        }
    }
}

TEST_F(SceneTest, LevelLabelsShowTheStoredLevelNumber) {
    for (int level : {1, 7}) {
        SCOPED_TRACE(level);
        StartLevel(level);
        const std::string n = std::to_string(level);
        EXPECT_EQ(Touch().currentLevelNo, level);
        EXPECT_EQ(TextOf("InGameText"), "LEVEL " + n);
        EXPECT_EQ(TextOf("VictoryText"), "LEVEL " + n + " COMPLETED!");
        EXPECT_EQ(TextOf("FailedText"), "LEVEL " + n + " FAILED!");
    }
    EXPECT_EQ(TextOf("InGameText"), "LEVEL 7");
    EXPECT_EQ(TextOf("VictoryText"), "LEVEL 7 COMPLETED!");
    EXPECT_EQ(TextOf("FailedText"), "LEVEL 7 FAILED!");

    // The labels are optional: without them the rest of the set-up still runs.
    GameSceneOptions bare;
    bare.levelLabels = false;
    StartLevel(7, bare);
    EXPECT_EQ(TextOf("InGameText"), "");
    EXPECT_TRUE(Touch().hasOpeningCam);
    EXPECT_TRUE(Active("TargetArea"));
    for (const std::string& m : LogMessages()) ADD_FAILURE() << m;
}

// Every level built in a session, from level 2 on, locks input and shows its objective, not
// only the one built at start-up; a level that ends at a door sends the player there.
TEST_F(SceneTest, EveryLevelBuiltInTheSessionLocksInputAndNamesItsOwnGoal) {
    GameSceneOptions o;
    o.levels = {"Plain", "Plain", "Door", "Plain", "Plain", "Plain", "Plain", "Plain"};
    StartLevel(2, o);
    EXPECT_EQ(TextOf("TargetText"), kObjective);
    Seconds(3.5f);
    ASSERT_FALSE(Touch().hasOpeningCam);
    struct Case {
        int number;
        const char* objective;
    };
    for (const Case& c :
         {Case{3, "Posses the bodyguards!\n&\nGet to the door!"}, Case{4, kObjective}}) {
        SCOPED_TRACE(c.number);
        ControllerHub::Get<BaseLevelController>().LevelUp();
        ControllerHub::Get<BaseLevelController>().GoToNextLevel();
        Frames(1);
        EXPECT_EQ(Touch().currentLevelNo, c.number);
        EXPECT_TRUE(Touch().hasOpeningCam);
        EXPECT_TRUE(Active("TargetArea"));
        EXPECT_EQ(TextOf("TargetText"), c.objective);
        Seconds(2.9f);
        EXPECT_TRUE(Touch().hasOpeningCam);
        Seconds(0.2f);
        EXPECT_FALSE(Touch().hasOpeningCam);
        EXPECT_FALSE(Active("TargetArea"));
    }
}

// A finger that went down during the opening lock and stays down starts walking when the lock
// ends, steering from where it rests then; one lifted before the end does nothing.
TEST_F(SceneTest, AFingerHeldWhenTheLockEndsStartsWalking) {
    for (bool keepHolding : {true, false}) {
        SCOPED_TRACE(keepHolding);
        StartLevel(2);
        Frames(1);
        const Vector3 start = Ghost().transform().position();
        Seconds(1);
        Press(300);
        Frames(1);
        Drag(700);
        Seconds(1.5f);
        if (!keepHolding) Release(700);
        Seconds(0.6f);  // 3.1 s: the lock is over
        EXPECT_EQ(Touch().isTouched, keepHolding);
        Seconds(1);
        const Vector3 walked = Ghost().transform().position() - start;
        if (keepHolding) {
            EXPECT_GT(walked.magnitude(), 2.0f);
            // Measured from where the finger rested: it walks straight on.
            EXPECT_NEAR(walked.x, 0, 1e-3f);
            EXPECT_TRUE(Touch().firstTutorial);
        } else {
            EXPECT_EQ(walked, Vector3(0, 0, 0));
            EXPECT_FALSE(Touch().firstTutorial);
        }
    }
}

}  // namespace
}  // namespace scenetest
