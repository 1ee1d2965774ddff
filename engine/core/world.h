#pragma once

// The running game: scene objects, the frame loop, clocks, routines and the engine services.
//
// One frame (Step), in this order:
//   Input       services sample input
//   Start       components created or first enabled since the last frame get Start, so no
//               contact reaches a component before its Start
//   Physics     services step physics and report trigger enters and exits
//   Start       components created or first enabled during the physics step get Start
//   Update      per-frame hooks
//   Routines    routines waiting on time or on the next frame resume
//   Tweens      services advance tweens
//   Animation   services advance animation
//   LateUpdate  after-animation hooks
//   Cameras     services pick and blend cameras
//   Render      services draw (when there is a window)
//   EndOfFrame  routines waiting on the end of the frame resume
//   Cleanup     destroyed objects and components are disabled and removed
//   SceneLoad   a requested scene load replaces the current scene; survivors stay
// Creating an object runs Awake then OnEnable for each component in order, at once.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/routine_scheduler.h"
#include "engine/core/time.h"

namespace engine {

enum class FramePhase : uint8_t { Input, Physics, Tweens, Animation, Cameras, Render, Count };

// The place of each engine service within its frame phase. Services of a phase run in this
// order, whichever was made first; a new service takes its place here.
enum class PhaseSlot : uint8_t {
    // Input
    InputSampling,     // Input: the frame's pointer, touches and keys
    UiPointerEvents,   // UiSystem: pointer events on what Input sampled
    SocialAppEvents,   // SocialAppEvents: the social service's hide and show
    AnalyticsSending,  // AnalyticsSender: batches of the queues to the collector
    // Physics
    PhysicsStep,  // PhysicsWorld: bodies move, trigger enters and exits are reported
    Navigation,   // NavigationWorld: agents walk once the frame's contacts are known
    // Tweens, Animation, Cameras, Render
    Tweens,
    Animation,
    Cameras,
    Particles,
};

class World;

// An engine service owned by the world (physics, tweens, cameras...). Services that take part in
// the frame return the phases they run in.
class WorldService {
public:
    explicit WorldService(World& world) : world_(world) {}
    virtual ~WorldService() = default;
    WorldService(const WorldService&) = delete;
    WorldService& operator=(const WorldService&) = delete;

    virtual void OnPhase(FramePhase) {}
    World& world() const { return world_; }

private:
    World& world_;
};

class AssetDatabase;
class ObjectTemplate;
class Trace;
class DataFolder;
class Preferences;

// What the world asks of the level-data layer above it (engine/data): its asset database,
// scenes and copies of templates built from level data. A world made without one runs objects
// made in code only.
class SceneBuilder {
public:
    virtual ~SceneBuilder() = default;
    virtual AssetDatabase& assets() = 0;
    // Builds the scene's objects into the world (the old scene is gone already).
    virtual void LoadSceneObjects(const std::string& name) = 0;
    // A copy of `source` under `parent`, at the given world pose or, when none, at the pose its
    // root has in the data.
    virtual GameObject& Instantiate(const ObjectTemplate& source, const Vector3* position,
                                    const Quaternion* rotation, Transform* parent) = 0;
};
using SceneBuilderFactory = std::unique_ptr<SceneBuilder> (*)(World& world);

struct WorldConfig {
    std::string dataRoot;        // level data (scenes, templates, assets)
    std::string persistentRoot;  // per-user writable folder; empty: no files
    float fixedDeltaTime = 1.0f / 60.0f;
    uint32_t randomSeed = 0;  // 0: seeded from the clock
    bool logToStderr = true;
    // Makes the world's scene builder: engine::MakeSceneBuilder for level data.
    SceneBuilderFactory sceneBuilder = nullptr;
};

class World {
public:
    explicit World(WorldConfig config = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world whose frame is running (or the last one made). Throws if there is none.
    static World& Current();
    static World* CurrentOrNull();

    const WorldConfig& config() const { return config_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    RoutineScheduler& routines() { return routines_; }
    // The level data's assets; throws when the world has no scene builder.
    AssetDatabase& assets() { return builder().assets(); }
    Trace& trace();
    DataFolder& files();
    Preferences& preferences();

    // Runs one frame of `deltaTime` real seconds (the fixed frame time when negative).
    void Step(float deltaTime = -1.0f);
    void RunFrames(int count) {
        for (int i = 0; i < count; ++i) Step();
    }

    // Objects.
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    // Makes an object whose components are attached without hooks; Activate runs them after.
    GameObject& CreateObjectForLoading(std::string name, Transform* parent, bool activeSelf);
    // Runs Awake and OnEnable for the subtree of a loaded object, parents first.
    void Activate(GameObject& root);
    // Copies a template (a data asset) at a world pose; internal references point into the copy.
    GameObject& Instantiate(const ObjectTemplate& source, Vector3 position, Quaternion rotation,
                            Transform* parent = nullptr);
    // Copies a template at the pose its root has in the data (local to `parent`).
    GameObject& Instantiate(const ObjectTemplate& source, Transform* parent = nullptr);
    // Removes at the end of the frame, disabling first. Safe to call twice.
    void Destroy(GameObject& object);
    void Destroy(Component& component);
    // Disables and removes at once. For loaders and teardown, not for game code mid-frame.
    void DestroyImmediate(GameObject& object);
    void DontDestroyOnLoad(GameObject& object);

    // Scenes.
    void LoadScene(const std::string& name);  // replaces the current scene at the end of frame
    void LoadSceneNow(const std::string& name);
    const std::string& sceneName() const { return sceneName_; }

    // Queries over live objects (active in the hierarchy, not being destroyed), hierarchy order:
    // the current scene first, then the survivors.
    template <class T>
    T* FindFirstComponent() const {
        T* found = nullptr;
        VisitLive([&](GameObject& go) {
            found = go.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    // The first live component of type T that `pred` accepts, without gathering a list.
    template <class T, class Pred>
    T* FindFirstComponentWhere(Pred&& pred) const {
        T* found = nullptr;
        VisitLive([&](GameObject& go) {
            found = go.GetComponentWhere<T>(pred);
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    void FindComponents(std::vector<T*>& out) const {
        VisitLive([&](GameObject& go) {
            go.GetComponents<T>(out);
            return true;
        });
    }
    GameObject* FindWithTag(const std::string& tag) const;
    GameObject* FindByName(const std::string& name) const;
    const std::vector<GameObject*>& sceneRoots() const { return sceneRoots_; }
    const std::vector<GameObject*>& survivorRoots() const { return survivorRoots_; }
    size_t objectCount() const { return objects_.size(); }
    // Changes whenever what the queries above return may change: an object made, destroyed,
    // (de)activated or moved in the hierarchy, a tag set, a component attached or destroyed.
    // Unique across worlds, so a list cached under one value can be kept while it holds.
    uint64_t structureVersion() const { return structureVersion_; }

    // Services, made on first use.
    template <class T>
    T& Service() {
        auto it = services_.find(typeid(T));
        if (it != services_.end()) return static_cast<T&>(*it->second);
        auto s = std::make_unique<T>(*this);
        T& ref = *s;
        AddService(typeid(T), std::move(s));
        return ref;
    }
    template <class T>
    T* FindService() const {
        auto it = services_.find(typeid(T));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    // Takes part in `phase` of every frame at `slot`: by slot, then in order of subscription.
    void SubscribePhase(FramePhase phase, PhaseSlot slot, WorldService& service);

    // Runs fn, logging (not rethrowing) an exception with its context.
    void Guard(const Component* where, const char* what, const std::function<void()>& fn);
    template <class Fn>
    void GuardCall(const Component* where, const char* what, Fn&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            LogFailure(where, what, e.what());
        }
    }
    void LogFailure(const Component* where, const char* what, const char* message);

    // Hooks from objects and components.
    void OnComponentAttached(Component& c);
    void SetBehaviourEnabled(Component& c, bool value);
    void SetObjectActive(GameObject& go, bool value);
    void OnParentChanged(GameObject& go);
    void MarkStructureChanged();

    // Watched transforms (Transform::AddChangeWatcher) that moved or whose object changed layer
    // since the list was last cleared, each once, by id (one may be gone since). The physics
    // step reads and clears it.
    const std::vector<ObjectId>& watchedChanges() const { return watchedChanges_; }
    void ClearWatchedChanges();
    void ListWatchedChange(const Transform& t) { watchedChanges_.push_back(t.id()); }

private:
    SceneBuilder& builder();
    void AddService(std::type_index type, std::unique_ptr<WorldService> service);
    void RunPhase(FramePhase phase);
    void RunStarts();
    void RunUpdates(std::vector<Component*>& list, bool late);
    void RunCleanup();
    void RunSceneLoad();

    void Awaken(Component& c);
    void EnableHooks(Component& c);
    void DisableHooks(Component& c);
    void RefreshActive(GameObject& go, bool parentActive);
    void MarkDestroyed(GameObject& go);
    void DestroyNow(GameObject& go);
    void DestroyComponentNow(Component& c);
    void ReleaseObject(GameObject& go);
    void DisableSubtree(GameObject& go);
    void DestroyHooksSubtree(GameObject& go);
    void RemoveRoot(GameObject& go);
    void AddTick(Component& c);
    void RemoveTick(Component& c);

    template <class Fn>
    void VisitLive(Fn&& fn) const {
        for (auto* list : {&sceneRoots_, &survivorRoots_})
            for (GameObject* root : *list)
                if (!VisitLiveFrom(*root, fn)) return;
    }
    template <class Fn>
    static bool VisitLiveFrom(GameObject& go, Fn& fn) {
        if (!go.activeInHierarchy() || go.isBeingDestroyed()) return true;
        if (!fn(go)) return false;
        for (Transform* child : go.transform().children())
            if (!VisitLiveFrom(child->gameObject(), fn)) return false;
        return true;
    }

    WorldConfig config_;
    std::vector<ObjectId> watchedChanges_;
    Time time_;
    RoutineScheduler routines_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> sceneRoots_;
    std::vector<GameObject*> survivorRoots_;

    std::vector<ObjectId> startQueue_, startSwap_;
    std::vector<Component*> updateList_, lateUpdateList_;
    size_t tickTombstones_ = 0;
    uint64_t structureVersion_ = 0;
    std::vector<ObjectId> destroyObjects_, destroyObjectsSwap_;
    std::vector<ObjectId> destroyComponents_, destroyComponentsSwap_;

    std::string sceneName_;
    std::string pendingScene_;
    bool sceneLoadPending_ = false;

    std::unordered_map<std::type_index, std::unique_ptr<WorldService>> services_;
    std::vector<std::type_index> serviceOrder_;
    struct PhaseEntry {
        PhaseSlot slot;
        WorldService* service;
    };
    std::vector<PhaseEntry> phases_[static_cast<int>(FramePhase::Count)];

    std::unique_ptr<SceneBuilder> builder_;
    std::unique_ptr<Trace> trace_;
    std::unique_ptr<DataFolder> files_;
    std::unique_ptr<Preferences> preferences_;
};

}  // namespace engine
