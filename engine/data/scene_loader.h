#pragma once

// Builds scene objects from level data: scene files ("scenes/<name>.json") and object
// templates. Objects are created first, then every field is read (so references can point
// anywhere in the file), then the new objects are activated, which runs Awake and OnEnable.
//
// An object entry:
//   {"id": "door", "name": "Door", "tag": "Untagged", "layer": 0, "active": true,
//    "position": [0, 0, 5], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//    "components": [{"type": "Door", "id": "doorLogic", "enabled": true, "openTime": 2}],
//    "children": [ ...object entries... ]}
// A template copy inside a file:
//   {"template": "@templates/Person", "id": "p1", "position": [1, 0, 2],
//    "overrides": {"<component id in the template>": {"field": value}}}
// Ids inside the copy are reachable from the file as "p1/<id>".

#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class World;
class GameObject;
class Transform;
class ObjectTemplate;

class SceneLoader {
public:
    // Adds the objects of "scenes/<name>.json" to the world as scene roots.
    static void LoadSceneObjects(World& world, const std::string& name);
    // Copies a template under `parent` (nullptr: a scene root) at a world pose, or at the pose
    // in the data when `position` and `rotation` are null.
    static GameObject& Instantiate(World& world, const ObjectTemplate& source,
                                   const Vector3* position, const Quaternion* rotation,
                                   Transform* parent);

    // For checking data whole: builds like a load and reads every field (OnLoaded included) but
    // never activates, so no Awake or Start runs; `inspect` sees the objects, which are removed
    // afterwards. Faults throw DataError as a load would. `copied` (when given) receives the
    // path of every template the build copied whole, so a caller can check each template once.
    static void CheckSceneObjects(
        World& world, const std::string& name,
        const std::function<void(const std::vector<GameObject*>& roots)>& inspect,
        std::vector<std::string>* copied = nullptr);
    static void CheckCopy(World& world, const ObjectTemplate& source,
                          const std::function<void(GameObject& root)>& inspect,
                          std::vector<std::string>* copied = nullptr);
};

}  // namespace engine
