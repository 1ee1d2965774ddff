/*
 * Checks rules that span several objects and reports each breach as a fault of the data check. One
 * rule runs the hub's own list check on a scene; the other builds every listed level beside the
 * scene's objects and passes that combined world through the force field, level root, people and
 * footstep checks. Objects the data leaves inactive are skipped throughout. The level checks share
 * a `where` text, which names the level's file and its list entry in each fault.
 */
#include "game/framework/data_rules.h"

#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/sound_source.h"
#include "engine/camera/cameras.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/data/data_check.h"
#include "engine/data/object_template.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/ghost/possesable_behaviour.h"
#include "game/gameplay/scene/level_behaviour.h"
#include "game/gameplay/scene/touch_control.h"
#include "game/progress/level_controller.h"

namespace {

// Visits the objects the data makes live (active up to the root), parents first.
template <class Fn>
void VisitLive(engine::GameObject& go, Fn& fn) {
    // An inactive object hides its whole subtree, even children that are active themselves.
    // Testing activeSelf is enough because the parents were tested on the way down.
    if (!go.activeSelf()) return;
    fn(go);
    for (engine::Transform* child : go.transform().children()) VisitLive(child->gameObject(), fn);
}

// Takes the callable by forwarding reference so a lambda can be written in the call; it is then
// passed on as one named object, so state it holds lasts across all roots.
template <class Fn>
void VisitLive(const std::vector<engine::GameObject*>& roots, Fn&& fn) {
    for (engine::GameObject* root : roots) VisitLive(*root, fn);
}

template <class T>
std::vector<T*> LiveComponents(const std::vector<engine::GameObject*>& roots) {
    // One vector is handed to every visited object, so the result relies on GetComponents
    // appending. It follows visiting order, and a component's own enabled flag is not tested here.
    std::vector<T*> found;
    VisitLive(roots, [&](engine::GameObject& go) { go.GetComponents<T>(found); });
    return found;
}

std::string SceneFile(const std::string& scene) {
    return "file 'scenes/" + scene + ".json'";
}

void CheckHubs(engine::DataCheck& check, const std::string& scene,
               const std::vector<engine::GameObject*>& roots) {
    for (ControllerHub* hub : LiveComponents<ControllerHub>(roots)) {
        try {
            // CheckList throws at its first bad slot, so one pass yields at most one fault per
            // hub. Catching it here lets the remaining hubs and rules still run.
            hub->CheckList();
        } catch (const engine::Error& e) {
            check.Fault(SceneFile(scene) + ": " + e.what());
        }
    }
}

// The first enabled animator the data makes live on `go` or below it.
bool HasLiveAnimator(engine::GameObject& go) {
    // The walk starts at `go` itself, so an inactive `go` gives false whatever lies below it. Once
    // an enabled animator is found, the `||` keeps the result true.
    bool found = false;
    auto look = [&](engine::GameObject& o) {
        std::vector<engine::Animator*> own;
        o.GetComponents(own);
        for (engine::Animator* a : own) found = found || a->enabled();
    };
    VisitLive(go, look);
    return found;
}

void CheckForceField(const std::vector<engine::GameObject*>& world, const std::string& where,
                     engine::DataCheck& check) {
    const std::vector<GhostBehaviour*> ghosts = LiveComponents<GhostBehaviour>(world);
    // A world without a live ghost needs no force field, so its absence is no fault there.
    if (ghosts.empty()) return;
    // The first tagged object in visiting order wins. The scene's objects come before the level's,
    // so a field in the scene is taken ahead of one in the level. With none found, the null is
    // passed on for ForceFieldProblem to judge; an empty answer means no problem.
    engine::GameObject* field = nullptr;
    VisitLive(world, [&](engine::GameObject& go) {
        if (!field && go.CompareTag(GhostBehaviour::ForceFieldTag())) field = &go;
    });
    for (GhostBehaviour* ghost : ghosts)
        if (const std::string problem = ghost->ForceFieldProblem(field); !problem.empty())
            check.Fault(where + ": " + problem);
}

// What a level's root looks up when it starts.
void CheckLevelRoots(const std::vector<engine::GameObject*>& world, const std::string& where,
                     engine::DataCheck& check) {
    const std::vector<LevelBehaviour*> levels = LiveComponents<LevelBehaviour>(world);
    if (levels.empty()) return;
    // Both are looked up once over the combined world, so either the scene or the level itself may
    // supply them. A lack of one is reported for each level root.
    const bool director = !LiveComponents<engine::CameraDirector>(world).empty();
    const bool touch = !LiveComponents<TouchControl>(world).empty();
    for (LevelBehaviour* level : levels) {
        if (!level->ghostBehaviour)
            check.Fault(where + ": " + level->Describe() + ": ghostBehaviour is empty");
        if (!director)
            check.Fault(where + ": " + level->Describe() +
                        ": no live CameraDirector in the loaded scenes");
        if (!touch)
            check.Fault(where + ": " + level->Describe() +
                        ": no TouchControl in the scene to hand the ghost to");
        const float delay = level->hints.firstPressDelay;
        // Written as a negated range so that NaN is refused too: every comparison with NaN is
        // false, and `delay < 0 || delay > 60` would let it pass. Both ends are allowed: 0 and 60
        // pass, 60.5 is a fault.
        if (!(delay >= 0 && delay <= 60))
            check.Fault(where + ": " + level->Describe() + ": hints.firstPressDelay " +
                        std::to_string(delay) + " is not between 0 and 60 seconds");
    }
}

// Every person the ghost can enter can be entered and animated.
void CheckPeople(const std::vector<engine::GameObject*>& world, const std::string& where,
                 engine::DataCheck& check) {
    // The tag and the component are checked from both sides: a tagged object must carry the
    // component, and then each component needs an animator, whether or not its object has the tag.
    VisitLive(world, [&](engine::GameObject& go) {
        if (go.CompareTag(PossesableBehaviour::kTag) && !go.GetComponent<PossesableBehaviour>())
            check.Fault(where + ": " + go.Describe() + " is tagged \"" + PossesableBehaviour::kTag +
                        "\" but carries no PossesableBehaviour");
    });
    // An animator assigned in the data is accepted as it is; the search below the person runs only
    // when that field is empty.
    for (PossesableBehaviour* person : LiveComponents<PossesableBehaviour>(world))
        if (!person->_animator && !HasLiveAnimator(person->gameObject()))
            check.Fault(where + ": " + person->Describe() +
                        ": no active Animator on the person or below it");
}

// Footsteps sound on the "Step" events the object's own animator raises from its clips.
void CheckFootsteps(const std::vector<engine::GameObject*>& world, const std::string& where,
                    engine::DataCheck& check) {
    for (engine::StepSounds* steps : LiveComponents<engine::StepSounds>(world)) {
        // Looks on the same object only, unlike the search for people, which goes on into the
        // children.
        const engine::Animator* animator = steps->gameObject().GetComponent<engine::Animator>();
        if (!animator)
            check.Fault(
                where + ": " + steps->Describe() +
                ": plays on its animator's \"Step\" events, but the object has no Animator");
        else if (!animator->ClipsRaise("Step"))
            check.Fault(where + ": " + steps->Describe() +
                        ": no clip its animator plays raises \"Step\" (the walking clips' "
                        "events in the model's animation extras)");
    }
}

// The world a level plays in: the scene's objects, then the level's copy.
void CheckLevel(const std::vector<engine::GameObject*>& scene, engine::GameObject& level,
                const std::string& where, engine::DataCheck& check) {
    // A fresh list for each level, so no level is checked with another one in its world. The level
    // goes last, which puts the scene's objects first in every walk.
    std::vector<engine::GameObject*> world = scene;
    world.push_back(&level);
    CheckForceField(world, where, check);
    CheckLevelRoots(world, where, check);
    CheckPeople(world, where, check);
    CheckFootsteps(world, where, check);
}

void CheckLevels(engine::DataCheck& check, const std::string& scene,
                 const std::vector<engine::GameObject*>& roots) {
    for (BaseLevelController* levels : LiveComponents<BaseLevelController>(roots)) {
        // Either list alone is enough to play from; only both being empty is a fault.
        if (levels->allLevels.empty() && levels->levelsToRepeatAfterCompletion.empty())
            check.Fault(SceneFile(scene) + ": " + levels->Describe() +
                        ": allLevels and levelsToRepeatAfterCompletion are empty; there is no "
                        "level to play");
        auto checkList = [&](const std::vector<engine::Ref<LevelContent>>& list,
                             const char* listName) {
            for (size_t i = 0; i < list.size(); ++i) {
                const LevelContent* content = list[i].get();
                if (!content || !content->levelTemplate) continue;  // refused at load
                const engine::ObjectTemplate* source = nullptr;
                try {
                    // Fetching the template can throw. The fault is recorded and the loop moves
                    // on, so one bad template does not hide problems in later levels.
                    source = &content->LevelTemplate();
                } catch (const engine::DataError& e) {
                    check.Fault(e.what());  // the template's own file is at fault
                    continue;
                }
                // Indices count from 0, so the third entry of the first list reads "allLevels[2]".
                // A level in both lists is checked twice, once under each list's name.
                const std::string where = "file '" + source->file() + "' (" + listName + "[" +
                                          std::to_string(i) + "] of " + SceneFile(scene) + ")";
                // The checks walk live objects and their components, so they need a built copy and
                // not the template.
                check.WithCopy(*source, [&](engine::GameObject& level) {
                    CheckLevel(roots, level, where, check);
                });
            }
        };
        checkList(levels->allLevels, "allLevels");
        checkList(levels->levelsToRepeatAfterCompletion, "levelsToRepeatAfterCompletion");
    }
}

}  // namespace

// Only hands the two functions over; no check runs here. The scene's name and root objects arrive
// as arguments when a rule is called.
void RegisterGameDataRules() {
    engine::DataCheck::AddSceneRule("controller hub", CheckHubs);
    engine::DataCheck::AddSceneRule("levels", CheckLevels);
}
