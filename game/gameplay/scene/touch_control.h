#pragma once

// The player's finger: while it is down the ghost walks forward and the horizontal distance of
// the finger from where it went down turns it. Also fills the level labels, shows the level's
// short hints (its LevelBehaviour's) and locks input while a level's objective is shown.
//
// The press and release come from the scene's touch surface (TouchDown and TouchUp are bound
// to its callbacks in the scene data); the pointer position is read from the input service.

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/data/reflection.h"
#include "engine/ui/ui_elements.h"
#include "game/framework/singleton.h"

class GhostBehaviour;

class TouchControl : public TolvaneCore::Singleton::NonPersistentSingleton<TouchControl> {
public:
    static void Reflect(engine::TypeBuilder<TouchControl>& t);

    engine::Ref<GhostBehaviour> ghostBehaviour;
    bool isTouched = false;
    engine::Vector3 lastPos;  // pointer position at the press, in pixels
    float width = 0;          // screen width in pixels, read on creation and while touched
    float maxRotation = 20;   // degrees per second at full deflection
    float rotationMultiplier = 1;
    engine::Ref<engine::Text> inGameLevelText;   // optional
    engine::Ref<engine::Text> victoryLevelText;  // optional
    engine::Ref<engine::Text> failedLevelText;   // optional
    engine::Ref<engine::GameObject> tutorialHand;
    engine::Ref<engine::GameObject> tutorialArea;
    engine::Ref<engine::Text> tutorialText;
    engine::Ref<engine::GameObject> targetArea;
    engine::Ref<engine::Text> targetText;
    int currentLevelNo = 0;
    bool firstTutorial = false;
    bool hasOpeningCam = true;  // input lock: presses are ignored while set

    void Awake() override;
    void Update() override;

    void TouchDown();
    void TouchUp();
    void SetGhost(GhostBehaviour* ghost);
    void ChangeLevelText();
    void SetOpeningCam();
    void CorrectPossessionTutorial();
    void ResetTutorial();

    // Where `value` lies in [-range, +range], as a fraction from 0 to 1.
    static float GetLerpValue(float range, float value);

    engine::Routine OpenTutWithDelay(float delay, std::string _text, float duration);
    engine::Routine StartTheGame();

private:
    // The result panels' titles, the level label and the objective wait while a result panel
    // is on screen (its fade-out included), so a level built meanwhile does not change what
    // the player reads or show through the panel.
    struct HeldTitle {
        std::string text;
        bool waiting = false;
    };
    void SetTitle(engine::Text* label, HeldTitle& held, std::string text);
    void ReleaseTitle(engine::Text* label, HeldTitle& held);
    bool ResultPanelOnScreen() const;
    // Won, lost or a result panel up: no hint is shown any more.
    bool HintsOver() const;
    void ReleaseObjective();

    void ShowTutorial(float delay, const std::string& text);
    // A screen that changed size under a held finger takes the press point to its new pixels.
    void FollowScreenWidth();

    HeldTitle victoryTitle_;
    HeldTitle failedTitle_;
    HeldTitle levelTitle_;
    HeldTitle objective_;

    // Tutorial text routines, so that a new text can replace a pending one without also
    // cancelling the opening sequence (which would leave input locked for good).
    std::vector<engine::RoutineHandle> tutorialRoutines_;
};
