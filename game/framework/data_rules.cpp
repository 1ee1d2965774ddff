#include "game/framework/data_rules.h"

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/data/data_check.h"
#include "engine/data/object_template.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/progress/level_controller.h"

namespace {

// Visits the objects the data makes live (active up to the root), parents first.
template <class Fn>
void VisitLive(engine::GameObject& go, Fn& fn) {
    if (!go.activeSelf()) return;
    fn(go);
    for (engine::Transform* child : go.transform().children()) VisitLive(child->gameObject(), fn);
}

template <class Fn>
void VisitLive(const std::vector<engine::GameObject*>& roots, Fn&& fn) {
    for (engine::GameObject* root : roots) VisitLive(*root, fn);
}

template <class T>
std::vector<T*> LiveComponents(const std::vector<engine::GameObject*>& roots) {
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
            hub->CheckList();
        } catch (const engine::Error& e) {
            check.Fault(SceneFile(scene) + ": " + e.what());
        }
    }
}

// The world a level plays in: the scene's objects, then the level's copy.
void CheckLevel(const std::vector<engine::GameObject*>& scene, engine::GameObject& level,
                const std::string& where, engine::DataCheck& check) {
    std::vector<engine::GameObject*> world = scene;
    world.push_back(&level);
    const std::vector<GhostBehaviour*> ghosts = LiveComponents<GhostBehaviour>(world);
    if (ghosts.empty()) return;
    engine::GameObject* field = nullptr;
    VisitLive(world, [&](engine::GameObject& go) {
        if (!field && go.CompareTag(GhostBehaviour::ForceFieldTag())) field = &go;
    });
    for (GhostBehaviour* ghost : ghosts)
        if (const std::string problem = ghost->ForceFieldProblem(field); !problem.empty())
            check.Fault(where + ": " + problem);
}

void CheckLevels(engine::DataCheck& check, const std::string& scene,
                 const std::vector<engine::GameObject*>& roots) {
    for (BaseLevelController* levels : LiveComponents<BaseLevelController>(roots)) {
        if (levels->allLevels.empty() && levels->levelsToRepeatAfterCompletion.empty())
            check.Fault(SceneFile(scene) + ": " + levels->Describe() +
                        ": allLevels and levelsToRepeatAfterCompletion are empty; there is no "
                        "level to play");
        auto checkList = [&](const std::vector<engine::Ref<LevelContent>>& list,
                             const char* listName) {
            for (size_t i = 0; i < list.size(); ++i) {
                const LevelContent* content = list[i].get();
                if (!content || !content->levelTemplate) continue;  // refused at load
                const engine::ObjectTemplate& source = *content->levelTemplate;
                const std::string where = "file '" + source.file() + "' (" + listName + "[" +
                                          std::to_string(i) + "] of " + SceneFile(scene) + ")";
                check.WithCopy(source, [&](engine::GameObject& level) {
                    CheckLevel(roots, level, where, check);
                });
            }
        };
        checkList(levels->allLevels, "allLevels");
        checkList(levels->levelsToRepeatAfterCompletion, "levelsToRepeatAfterCompletion");
    }
}

}  // namespace

void RegisterGameDataRules() {
    engine::DataCheck::AddSceneRule("controller hub", CheckHubs);
    engine::DataCheck::AddSceneRule("levels", CheckLevels);
}
