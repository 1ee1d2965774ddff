/*
 * Turns a held finger into steering and runs the level's on-screen texts around it. TouchDown
 * records the press point, Update compares the pointer with it each frame to turn and move the
 * ghost, and TouchUp ends that. Texts that must not change under a result panel are parked in
 * HeldTitle records, which Update keeps trying to release. Hints and the opening sequence run as
 * coroutines, and hasOpeningCam is the lock they share with TouchDown: SetOpeningCam sets it and
 * StartTheGame clears it.
 */
#include "game/gameplay/scene/touch_control.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/screen.h"
#include "game/framework/config_controller.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/scene/level_behaviour.h"
#include "game/progress/save_manager.h"
#include "game/ui/base_ui.h"

void TouchControl::Reflect(engine::TypeBuilder<TouchControl>& t) {
    t.Field("ghostBehaviour", &TouchControl::ghostBehaviour)
        .Field("maxRotation", &TouchControl::maxRotation)
        .Field("rotationMultiplier", &TouchControl::rotationMultiplier)
        .Field("inGameLevelText", &TouchControl::inGameLevelText)
        .Field("victoryLevelText", &TouchControl::victoryLevelText)
        .Field("failedLevelText", &TouchControl::failedLevelText)
        .Field("tutorialHand", &TouchControl::tutorialHand)
        .Field("tutorialArea", &TouchControl::tutorialArea)
        .Field("tutorialText", &TouchControl::tutorialText)
        .Field("targetArea", &TouchControl::targetArea)
        .Field("targetText", &TouchControl::targetText)
        .Operation("TouchDown", &TouchControl::TouchDown)
        .Operation("TouchUp", &TouchControl::TouchUp)
        .Operation("SetGhost", &TouchControl::SetGhost)
        .Operation("ChangeLevelText", &TouchControl::ChangeLevelText)
        .Operation("SetOpeningCam", &TouchControl::SetOpeningCam)
        .Operation("CorrectPossessionTutorial", &TouchControl::CorrectPossessionTutorial)
        .Operation("ResetTutorial", &TouchControl::ResetTutorial);
}

void TouchControl::Awake() {
    NonPersistentSingleton::Awake();
    width = static_cast<float>(world().Service<engine::Screen>().width());
    // Has to come before the test below, because it loads currentLevelNo. On level 1 it also
    // clears hasOpeningCam, which starts out true; no opening sequence runs there to clear it, so
    // presses would otherwise stay ignored.
    ChangeLevelText();
    if (currentLevelNo < 2) {
        tutorialHand->SetActive(true);
        return;
    }
    SetOpeningCam();
}

void TouchControl::ChangeLevelText() {
    currentLevelNo = ControllerHub::Get<GameSaveManager>().CurrentLevelNo();
    if (currentLevelNo == 1) hasOpeningCam = false;
    const std::string number = std::to_string(currentLevelNo);
    SetTitle(inGameLevelText.get(), levelTitle_, "LEVEL " + number);
    SetTitle(victoryLevelText.get(), victoryTitle_, "LEVEL " + number + " COMPLETED!");
    SetTitle(failedLevelText.get(), failedTitle_, "LEVEL " + number + " FAILED!");
    tutorialArea->SetActive(false);
}

// Parks the text and tries to release it at once, so with no result panel up the label changes
// within this call. A newer text replaces one still waiting, and a missing label leaves nothing
// waiting.
void TouchControl::SetTitle(engine::Text* label, HeldTitle& held, std::string text) {
    if (!label) return;
    held.text = std::move(text);
    held.waiting = true;
    ReleaseTitle(label, held);
}

void TouchControl::ReleaseTitle(engine::Text* label, HeldTitle& held) {
    if (!held.waiting || !label || ResultPanelOnScreen()) return;
    held.waiting = false;
    label->SetText(held.text);
}

bool TouchControl::HintsOver() const {
    const GhostBehaviour* ghost = ghostBehaviour.get();
    return ResultPanelOnScreen() || (ghost && ghost->LevelOver());
}

// Each panel is found by climbing from its title label to the BaseUI above it. A title that is not
// set, or that has no such parent, is skipped, so with neither panel found nothing is held back.
bool TouchControl::ResultPanelOnScreen() const {
    for (const engine::Text* title : {victoryLevelText.get(), failedLevelText.get()}) {
        const BaseUI* panel = title ? title->gameObject().GetComponentInParent<BaseUI>() : nullptr;
        if (!panel) continue;
        const UIState state = panel->CurrentState();
        if (state == UIState::Showing || state == UIState::Shown || state == UIState::Hiding)
            return true;
    }
    return false;
}

void TouchControl::ReleaseObjective() {
    if (!objective_.waiting || ResultPanelOnScreen()) return;
    objective_.waiting = false;
    targetText->SetText(objective_.text);
    targetArea->SetActive(true);
}

void TouchControl::SetOpeningCam() {
    hasOpeningCam = true;
    // Sending the player to a speaker on a level that ends at a door would be plainly wrong.
    const LevelBehaviour* level = world().FindFirstComponent<LevelBehaviour>();
    // A level without a LevelBehaviour gets the speaker text too.
    objective_.text = level && level->EndsAtDoor()
                          ? "Posses the bodyguards!\n&\nGet to the door!"
                          : "Posses the bodyguards!\n&\nTake down the speaker!";
    objective_.waiting = true;
    ReleaseObjective();
    StartCoroutine(StartTheGame());
}

// Input opens about 3 seconds after the start: 2 before the opening camera's priority changes and
// 1 more after it.
engine::Routine TouchControl::StartTheGame() {
    co_await engine::WaitForSeconds{2.0f};
    ControllerHub::Get<ConfigController>().openingVCam->SetPriority(9);
    co_await engine::WaitForSeconds{1.0f};
    hasOpeningCam = false;
    // Drops an objective still held back by a result panel; otherwise Update would open the target
    // area later, in the middle of play.
    objective_.waiting = false;
    targetArea->SetActive(false);
    tutorialArea->SetActive(false);
    tutorialHand->SetActive(true);
    // A finger already resting on the screen starts walking now, as if it had just gone down.
    if (!isTouched && world().Service<engine::Input>().pointerHeld()) TouchDown();
}

void TouchControl::TouchDown() {
    if (hasOpeningCam) return;
    isTouched = true;
    // The screen may have changed size while no finger was down.
    width = static_cast<float>(world().Service<engine::Screen>().width());
    const engine::Vector2 p = world().Service<engine::Input>().pointerPosition();
    lastPos = engine::Vector3{p.x, p.y, 0};
    tutorialHand->SetActive(false);
    if (firstTutorial) return;
    // Set even when the level has no first-press hint, so later presses skip the lookup until
    // ResetTutorial clears the flag.
    firstTutorial = true;
    if (const LevelBehaviour* level = world().FindFirstComponent<LevelBehaviour>();
        level && !level->hints.firstPress.empty())
        ShowTutorial(level->hints.firstPressDelay, level->hints.firstPress);
}

void TouchControl::ShowTutorial(float delay, const std::string& text) {
    tutorialRoutines_.push_back(StartCoroutine(OpenTutWithDelay(delay, text, 5.0f)));
}

void TouchControl::TouchUp() {
    isTouched = false;
    ghostBehaviour->Blend(0);
}

void TouchControl::SetGhost(GhostBehaviour* ghost) {
    ghostBehaviour = ghost;
}

void TouchControl::Update() {
    // The releases stand ahead of the isTouched test so that waiting texts appear without a finger
    // on the screen.
    ReleaseTitle(victoryLevelText.get(), victoryTitle_);
    ReleaseTitle(failedLevelText.get(), failedTitle_);
    ReleaseTitle(inGameLevelText.get(), levelTitle_);
    ReleaseObjective();
    // A hint has nothing to say once the level is won or lost, nor over its result.
    if (tutorialArea->activeSelf() && HintsOver()) tutorialArea->SetActive(false);
    if (!isTouched) return;
    FollowScreenWidth();
    GhostBehaviour& ghost = ghostBehaviour.Require();
    const float dx = world().Service<engine::Input>().pointerPosition().x - lastPos.x;
    // Offsets up to a thousandth of the width, about 1 pixel on a 1080-pixel screen, do not turn
    // the ghost; it still walks straight ahead through MoveWithTouch below.
    if (std::fabs(dx) > 0.001f * width) {
        // The turn rate grows with the offset and reaches maxRotation when the finger is a full
        // screen width from the press point. With width 1080, dx 270 and maxRotation 20, the
        // fraction is 1350 / 2160 = 0.625 and the rate 5 degrees per second, before
        // rotationMultiplier.
        const float t = engine::Mathf::Clamp01(GetLerpValue(width, dx));
        const float rate = engine::Mathf::Lerp(-maxRotation, maxRotation, t);
        ghost.Rotate(rate * rotationMultiplier * world().time().deltaTime);
    }
    ghost.MoveWithTouch();
}

// Must run before Update measures the offset, or a resize would read as a finger movement. For
// example, a press at x = 300 on a width of 1000 becomes 600 when the width grows to 2000. A
// stored width of zero or less is just replaced, since it cannot be divided by.
void TouchControl::FollowScreenWidth() {
    const float now = static_cast<float>(world().Service<engine::Screen>().width());
    if (now == width || width <= 0) {
        width = now;
        return;
    }
    // The finger was remapped to the new pixels; the press point goes with it.
    lastPos.x *= now / width;
    width = now;
}

// Gives 0 at -range, 0.5 at zero and 1 at +range. Values outside the range are not clamped here,
// and `range` must not be zero.
float TouchControl::GetLerpValue(float range, float value) {
    return (range + value) / (range + range);
}

// The text is taken by value because the routine outlives the call that started it, and a
// reference could dangle across the waits.
engine::Routine TouchControl::OpenTutWithDelay(float delay, std::string _text, float duration) {
    co_await engine::WaitForSeconds{delay};
    // Asked after the delay, since the level may have ended while the hint was pending.
    if (HintsOver()) co_return;
    tutorialText->SetText(_text);
    tutorialArea->SetActive(true);
    co_await engine::WaitForSeconds{duration};
    tutorialArea->SetActive(false);
}

void TouchControl::CorrectPossessionTutorial() {
    const LevelBehaviour* level = world().FindFirstComponent<LevelBehaviour>();
    if (!level || level->hints.correctPerson.empty()) return;
    const std::string text = level->hints.correctPerson;
    // An earlier hint's routine would otherwise close the area under the new text: one opened at 0
    // s closes it at 5 s, cutting a hint opened at 3.5 s down to 1.5 s. A level without this hint
    // has returned above, leaving earlier hints running.
    for (engine::RoutineHandle h : tutorialRoutines_) StopCoroutine(h);
    tutorialRoutines_.clear();
    ShowTutorial(0.5f, text);
}

void TouchControl::ResetTutorial() {
    firstTutorial = false;
}
