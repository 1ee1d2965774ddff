/*
 * Owns the game objects and services and drives them frame by frame. Step advances the clocks,
 * then runs service phases, component callbacks and routines in a fixed order, and leaves
 * destruction and scene loading to the end, when no update list is being walked. Objects are built
 * with their hooks held back; RefreshActive then wakes a subtree, going through Awaken and
 * EnableHooks, which queue Start for RunStarts. Destroy only marks and queues, and RunCleanup does
 * the work. Since hooks can destroy other objects, the queues hold ids that are looked up again
 * before use.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/trace.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"

namespace engine {

namespace {
World* gCurrent = nullptr;

// Makes `world` current for the duration of a frame or a load, restoring the previous one.
class CurrentScope {
public:
    explicit CurrentScope(World* world) : previous_(gCurrent) { gCurrent = world; }
    ~CurrentScope() { gCurrent = previous_; }

private:
    World* previous_;
};
}  // namespace

World& World::Current() {
    if (!gCurrent) throw InvalidOperationError("no world is running");
    return *gCurrent;
}

World* World::CurrentOrNull() {
    return gCurrent;
}

namespace {
std::atomic<uint64_t> gStructureVersions{0};
}  // namespace

// The counter is shared by the whole process, so two worlds don't get the same number and a
// version remembered from one cannot match another's.
void World::MarkStructureChanged() {
    structureVersion_ = gStructureVersions.fetch_add(1, std::memory_order_relaxed) + 1;
}

World::World(WorldConfig config) : config_(std::move(config)), routines_(time_) {
    MarkStructureChanged();
    // Set before the scene builder is made, so code it runs can already call Current. The world
    // stays current after construction, until another takes its place or it is destroyed.
    gCurrent = this;
    uint32_t seed = config_.randomSeed;
    // A seed of 0 asks for a different sequence on each run, taken from the clock.
    if (seed == 0)
        seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    Random::InitState(seed);
    routines_.onFailure = [this](const Component* owner, const char* message) {
        LogFailure(owner, "routine", message);
    };
    if (config_.sceneBuilder) builder_ = config_.sceneBuilder(*this);
}

World::~World() {
    {
        CurrentScope scope(this);
        // Game code sees its objects disabled and destroyed, survivors included.
        std::vector<ObjectId> roots;
        // Ids are gathered first because hooks run by DestroyImmediate can change both root lists
        // or destroy a root that is still to come.
        for (auto* list : {&sceneRoots_, &survivorRoots_})
            for (GameObject* go : *list) roots.push_back(go->id());
        for (ObjectId id : roots)
            if (auto* go = static_cast<GameObject*>(ObjectTable::Find(id))) DestroyImmediate(*go);
        // Objects go before the services, so OnDisable and OnDestroy can still reach those, and
        // whatever the hooks created meanwhile is removed as well.
        objects_.clear();
        // Services go in reverse order of creation: later ones may lean on earlier ones.
        for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it)
            services_.erase(*it);
        if (trace_) trace_->Flush();
    }
    // The world made before this one may be gone already; never leave a dangling current.
    if (gCurrent == this) gCurrent = nullptr;
}

SceneBuilder& World::builder() {
    if (!builder_)
        throw InvalidOperationError(
            "this world reads no level data: it was made without a scene builder");
    return *builder_;
}

Trace& World::trace() {
    if (!trace_) trace_ = std::make_unique<Trace>(time_);
    return *trace_;
}

DataFolder& World::files() {
    if (!files_) files_ = std::make_unique<DataFolder>(config_.persistentRoot);
    return *files_;
}

Preferences& World::preferences() {
    // Without a persistent root the preferences are given no folder, and files() is not called on
    // their behalf.
    if (!preferences_)
        preferences_ =
            std::make_unique<Preferences>(config_.persistentRoot.empty() ? nullptr : &files());
    return *preferences_;
}

void World::AddService(std::type_index type, std::unique_ptr<WorldService> service) {
    services_.emplace(type, std::move(service));
    serviceOrder_.push_back(type);
}

// Adds a service to a phase at most once; a second call for the same phase changes nothing, even
// with another slot. Entries stay sorted by slot, and those in the same slot run in the order they
// subscribed.
void World::SubscribePhase(FramePhase phase, PhaseSlot slot, WorldService& service) {
    auto& list = phases_[static_cast<int>(phase)];
    for (const PhaseEntry& e : list)
        if (e.service == &service) return;
    auto at = std::upper_bound(list.begin(), list.end(), slot,
                               [](PhaseSlot s, const PhaseEntry& e) { return s < e.slot; });
    list.insert(at, PhaseEntry{slot, &service});
}

void World::RunPhase(FramePhase phase) {
    // By index: a service may make another while the phase runs.
    const auto& list = phases_[static_cast<int>(phase)];
    for (size_t i = 0; i < list.size(); ++i) {
        WorldService* s = list[i].service;
        // Caught per service, so one that fails does not keep the rest of the phase from running.
        try {
            s->OnPhase(phase);
        } catch (const std::exception& e) {
            Log::Error(std::string("engine service failed: ") + e.what());
        }
    }
}

// ---- the frame ----

void World::Step(float deltaTime) {
    CurrentScope scope(this);
    // A negative step means the configured fixed one; 0 is kept and gives a frame in which no time
    // passes.
    if (deltaTime < 0) deltaTime = config_.fixedDeltaTime;
    time_.frameCount++;
    time_.unscaledDeltaTime = deltaTime;
    // A negative time scale counts as 0, so the game clock doesn't run backwards. A step of 0.02
    // at scale 0.5 adds 0.01 to time and 0.02 to unscaledTime.
    time_.deltaTime = deltaTime * std::max(0.0f, time_.timeScale);
    time_.time += time_.deltaTime;
    time_.unscaledTime += deltaTime;

    RunPhase(FramePhase::Input);
    // A component's Start comes before any contact reaches it: an object built last frame
    // (a level placed with a person touching the ghost) starts before its first physics step.
    RunStarts();
    RunPhase(FramePhase::Physics);
    // Components enabled during physics get their Start here, ahead of this frame's Update.
    RunStarts();
    RunUpdates(updateList_, false);
    routines_.ResumeTimedAndNextFrame();
    RunPhase(FramePhase::Tweens);
    RunPhase(FramePhase::Animation);
    RunUpdates(lateUpdateList_, true);
    RunPhase(FramePhase::Cameras);
    RunPhase(FramePhase::Render);
    routines_.ResumeEndOfFrame();
    // Destroyed objects stay in memory through rendering and the end-of-frame routines, and are
    // freed here.
    RunCleanup();
    // Comes last, so the old scene is torn down when no phase, update pass or routine of this
    // frame is still to run.
    RunSceneLoad();
}

void World::ClearWatchedChanges() {
    // Clearing the flag lets the next move list the transform again. Ids of transforms destroyed
    // since then find nothing and are passed over.
    for (ObjectId id : watchedChanges_)
        if (auto* t = static_cast<Transform*>(ObjectTable::Find(id))) t->changeListed_ = false;
    watchedChanges_.clear();
}

void World::RunStarts() {
    // A component queued from inside another's Start goes to the fresh queue and waits for the
    // next RunStarts.
    startSwap_.swap(startQueue_);
    for (ObjectId id : startSwap_) {
        auto* c = static_cast<Component*>(ObjectTable::Find(id));
        if (!c) continue;
        // Cleared before the checks below, so a component skipped because it is disabled can be
        // queued again by EnableHooks.
        c->startQueued_ = false;
        if (c->started_ || !c->hookEnabled_ || c->destroyQueued_) continue;
        // Set before the call: a Start that disables and re-enables its own component does not
        // queue itself a second time.
        c->started_ = true;
        GuardCall(c, "Start", [c] { c->Start(); });
    }
    startSwap_.clear();
}

void World::RunUpdates(std::vector<Component*>& list, bool late) {
    // The count is fixed up front, so a component enabled during the pass, which is appended, gets
    // its first call in a later pass.
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];
        // Null entries are left by RemoveTick. A component whose Start has not run yet is passed
        // over too.
        if (!c || !c->started_) continue;
        if (late)
            GuardCall(c, "LateUpdate", [c] { c->LateUpdate(); });
        else
            GuardCall(c, "Update", [c] { c->Update(); });
    }
}

void World::Guard(const Component* where, const char* what, const std::function<void()>& fn) {
    GuardCall(where, what, fn);
}

void World::LogFailure(const Component* where, const char* what, const char* message) {
    std::string text = where ? where->Describe() + ": " : std::string();
    text += std::string(what) + " failed: " + message;
    Log::Error(text);
}

// ---- objects ----

GameObject& World::CreateObject(std::string name, Transform* parent) {
    GameObject& go = CreateObjectForLoading(std::move(name), parent, true);
    // Has to be off before RefreshActive, which treats an object under construction as inactive.
    go.constructing_ = false;
    RefreshActive(go, parent ? parent->gameObject().activeInHierarchy() : true);
    return go;
}

// Makes an object with its transform but leaves constructing_ on, so components attached to it are
// bound and not awakened. Whoever builds the hierarchy calls Activate on its root when everything
// is in place.
GameObject& World::CreateObjectForLoading(std::string name, Transform* parent, bool activeSelf) {
    if (parent && &parent->world() != this)
        throw InvalidOperationError("cannot create '" + name +
                                    "' under an object of another world");
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject& go = *owned;
    // Remembers the object's place in objects_, so ReleaseObject can remove it without a search.
    go.worldIndex_ = objects_.size();
    objects_.push_back(std::move(owned));
    MarkStructureChanged();
    go.activeSelf_ = activeSelf;
    go.constructing_ = true;
    auto transform = std::make_unique<Transform>();
    go.transform_ = transform.get();
    go.Attach(std::move(transform), 0);
    if (parent) {
        // Linked directly, without SetParent, so OnParentChanged does not run; the flag for
        // surviving scene loads is therefore copied by hand below.
        go.transform_->parent_ = parent;
        parent->children_.push_back(go.transform_);
        if (parent->gameObject().survivesSceneLoads_) go.survivesSceneLoads_ = true;
    } else {
        sceneRoots_.push_back(&go);
    }
    return go;
}

void World::Activate(GameObject& root) {
    struct Clear {
        static void Run(GameObject& go) {
            go.constructing_ = false;
            for (Transform* child : go.transform().children()) Run(child->gameObject());
        }
    };
    // The whole subtree is cleared before any hook runs. A child still flagged would count as
    // inactive and stay asleep.
    Clear::Run(root);
    Transform* parent = root.transform().parent();
    RefreshActive(root, parent ? parent->gameObject().activeInHierarchy() : true);
}

GameObject& World::Instantiate(const ObjectTemplate& source, Vector3 position, Quaternion rotation,
                               Transform* parent) {
    CurrentScope scope(this);
    return builder().Instantiate(source, &position, &rotation, parent);
}

GameObject& World::Instantiate(const ObjectTemplate& source, Transform* parent) {
    CurrentScope scope(this);
    return builder().Instantiate(source, nullptr, nullptr, parent);
}

void World::OnComponentAttached(Component& c) {
    MarkStructureChanged();
    GameObject& go = c.gameObject();
    // References are bound before the early return and before Awake, so components attached during
    // loading get them too.
    if (const TypeHooks& hooks = GetTypeHooks(); hooks.bindRefs) hooks.bindRefs(c);
    if (go.constructing_ || !go.activeInHierarchy_) return;
    Awaken(c);
}

void World::Awaken(Component& c) {
    // Set before the hook, so an Awake that enables its own component goes to EnableHooks and not
    // into a second Awaken.
    c.awoken_ = true;
    GuardCall(&c, "Awake", [&c] { c.Awake(); });
    // Checked after Awake, which may have disabled the component, deactivated the object or queued
    // the destruction. A disabled component still gets Awake, but no OnEnable.
    if (c.enabled_ && c.gameObject().activeInHierarchy_ && !c.destroyQueued_) EnableHooks(c);
}

// Does the enabling once: hookEnabled_ pairs each OnEnable with at most one OnDisable. The tick
// slot is taken before the hook runs, and Start is queued only if it has neither run nor been
// queued.
void World::EnableHooks(Component& c) {
    if (c.hookEnabled_) return;
    c.hookEnabled_ = true;
    AddTick(c);
    if (!c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.push_back(c.id());
    }
    GuardCall(&c, "OnEnable", [&c] { c.OnEnable(); });
}

void World::DisableHooks(Component& c) {
    if (!c.hookEnabled_) return;
    c.hookEnabled_ = false;
    RemoveTick(c);
    GuardCall(&c, "OnDisable", [&c] { c.OnDisable(); });
}

// Records the wish even when the object is inactive; RefreshActive acts on it later. Disabling a
// component does not stop its routines here, while deactivating its object does.
void World::SetBehaviourEnabled(Component& c, bool value) {
    c.enabled_ = value;
    GameObject& go = c.gameObject();
    if (go.constructing_ || !go.activeInHierarchy_ || c.destroyQueued_) return;
    if (value) {
        if (!c.awoken_)
            Awaken(c);
        else
            EnableHooks(c);
    } else {
        DisableHooks(c);
    }
}

void World::SetObjectActive(GameObject& go, bool value) {
    go.activeSelf_ = value;
    if (go.constructing_) return;
    Transform* parent = go.transform().parent();
    RefreshActive(go, parent ? parent->gameObject().activeInHierarchy() : true);
}

// Brings an object's effective state in line with its parent and its own switch, then carries the
// change down. If the state stays the same the subtree is left alone, as its own states depend on
// this one. Example: switching on a child under an inactive parent changes only activeSelf_, and
// its hooks run when the parent wakes.
void World::RefreshActive(GameObject& go, bool parentActive) {
    const bool active = parentActive && go.activeSelf_ && !go.constructing_;
    if (active == go.activeInHierarchy_) return;
    // Written before the hooks run, so they see the new state and a nested call can tell that
    // something changed.
    go.activeInHierarchy_ = active;
    MarkStructureChanged();
    if (active) {
        // Hooks may add components or deactivate the object again; re-check as we go.
        for (size_t i = 0; i < go.components_.size() && go.activeInHierarchy_; ++i) {
            Component& c = *go.components_[i];
            if (c.destroyQueued_) continue;
            if (!c.awoken_)
                Awaken(c);
            else if (c.enabled_)
                EnableHooks(c);
        }
    } else {
        for (size_t i = 0; i < go.components_.size(); ++i) {
            Component& c = *go.components_[i];
            DisableHooks(c);
            c.StopAllCoroutines();
        }
    }
    if (go.activeInHierarchy_ != active) return;  // a hook changed it and already recursed
    std::vector<Transform*> children = go.transform().children();
    for (Transform* child : children)
        if (child->parent() == &go.transform()) RefreshActive(child->gameObject(), active);
}

void World::OnParentChanged(GameObject& go) {
    MarkStructureChanged();
    Transform* parent = go.transform().parent();
    // Taken off both root lists first; the object is listed again only if it has no parent now.
    // One that was a child before is simply not found.
    RemoveRoot(go);
    if (!parent) {
        (go.survivesSceneLoads_ ? survivorRoots_ : sceneRoots_).push_back(&go);
    } else {
        // A child follows its root's fate on scene loads.
        bool survives = parent->root().gameObject().survivesSceneLoads_;
        struct Mark {
            static void Run(GameObject& g, bool s) {
                g.survivesSceneLoads_ = s;
                for (Transform* c : g.transform().children()) Run(c->gameObject(), s);
            }
        };
        // Works in both directions: a survivor moved under a scene object loses the mark and goes
        // with the next load.
        Mark::Run(go, survives);
    }
    if (!go.constructing_)
        RefreshActive(go, parent ? parent->gameObject().activeInHierarchy() : true);
}

void World::RemoveRoot(GameObject& go) {
    MarkStructureChanged();
    for (auto* list : {&sceneRoots_, &survivorRoots_}) {
        auto it = std::find(list->begin(), list->end(), &go);
        if (it != list->end()) {
            list->erase(it);
            return;
        }
    }
}

// Applies to the whole hierarchy: called on a child, it moves the root, and with it the siblings,
// to the survivors.
void World::DontDestroyOnLoad(GameObject& object) {
    GameObject& root = object.transform().root().gameObject();
    if (root.survivesSceneLoads_) return;
    RemoveRoot(root);
    struct Mark {
        static void Run(GameObject& g) {
            g.survivesSceneLoads_ = true;
            for (Transform* c : g.transform().children()) Run(c->gameObject());
        }
    };
    Mark::Run(root);
    survivorRoots_.push_back(&root);
}

GameObject* World::FindWithTag(const std::string& tag) const {
    GameObject* found = nullptr;
    VisitLive([&](GameObject& go) {
        if (go.CompareTag(tag)) found = &go;
        return found == nullptr;
    });
    return found;
}

GameObject* World::FindByName(const std::string& name) const {
    GameObject* found = nullptr;
    VisitLive([&](GameObject& go) {
        if (go.name() == name) found = &go;
        return found == nullptr;
    });
    return found;
}

// ---- ticking ----

void World::AddTick(Component& c) {
    // A slot of -1 means not listed. The index is kept in the component, so RemoveTick can find
    // the entry without searching.
    if ((c.tickFlags_ & detail::kTickUpdate) && c.updateSlot_ < 0) {
        c.updateSlot_ = static_cast<int32_t>(updateList_.size());
        updateList_.push_back(&c);
    }
    if ((c.tickFlags_ & detail::kTickLateUpdate) && c.lateUpdateSlot_ < 0) {
        c.lateUpdateSlot_ = static_cast<int32_t>(lateUpdateList_.size());
        lateUpdateList_.push_back(&c);
    }
}

void World::RemoveTick(Component& c) {
    if (c.updateSlot_ >= 0) {
        // Nulled and not erased, because RunUpdates may be walking this list by index; erasing
        // would shift the entries behind it.
        updateList_[static_cast<size_t>(c.updateSlot_)] = nullptr;
        c.updateSlot_ = -1;
        ++tickTombstones_;
    }
    if (c.lateUpdateSlot_ >= 0) {
        lateUpdateList_[static_cast<size_t>(c.lateUpdateSlot_)] = nullptr;
        c.lateUpdateSlot_ = -1;
        ++tickTombstones_;
    }
}

// ---- destruction ----

void World::Destroy(GameObject& object) {
    if (object.destroyQueued_) return;
    // The whole subtree is marked at once, but only the top is queued, since DestroyNow takes the
    // children along.
    MarkDestroyed(object);
    destroyObjects_.push_back(object.id());
}

void World::MarkDestroyed(GameObject& go) {
    MarkStructureChanged();
    go.destroyQueued_ = true;
    for (Transform* c : go.transform().children()) MarkDestroyed(c->gameObject());
}

void World::Destroy(Component& component) {
    // An object cannot be without its transform, so destroying that destroys the whole object.
    if (&component == &component.gameObject().transform()) {
        Destroy(component.gameObject());
        return;
    }
    if (component.destroyQueued_) return;
    component.destroyQueued_ = true;
    MarkStructureChanged();
    destroyComponents_.push_back(component.id());
}

void World::RunCleanup() {
    // Repeats until both queues stay empty, as OnDisable and OnDestroy can queue more. Within one
    // pass, single components go before whole objects.
    while (!destroyComponents_.empty() || !destroyObjects_.empty()) {
        destroyComponentsSwap_.swap(destroyComponents_);
        for (ObjectId id : destroyComponentsSwap_)
            if (auto* c = static_cast<Component*>(ObjectTable::Find(id))) DestroyComponentNow(*c);
        destroyComponentsSwap_.clear();
        destroyObjectsSwap_.swap(destroyObjects_);
        for (ObjectId id : destroyObjectsSwap_)
            if (auto* go = static_cast<GameObject*>(ObjectTable::Find(id))) DestroyNow(*go);
        destroyObjectsSwap_.clear();
    }
    if (tickTombstones_ > 0) {
        for (auto* list : {&updateList_, &lateUpdateList_}) {
            const bool late = list == &lateUpdateList_;
            size_t out = 0;
            // Closes the gaps without changing the order and gives the moved components their new
            // slots: A, null, C becomes A, C, and C's slot goes from 2 to 1.
            for (Component* c : *list) {
                if (!c) continue;
                (late ? c->lateUpdateSlot_ : c->updateSlot_) = static_cast<int32_t>(out);
                (*list)[out++] = c;
            }
            list->resize(out);
        }
        tickTombstones_ = 0;
    }
}

void World::DisableSubtree(GameObject& go) {
    for (auto& c : go.components_) {
        DisableHooks(*c);
        c->StopAllCoroutines();
    }
    for (Transform* child : go.transform().children()) DisableSubtree(child->gameObject());
}

void World::DestroyHooksSubtree(GameObject& go) {
    for (auto& c : go.components_)
        if (c->awoken_) {
            // Cleared before the call, so OnDestroy is not repeated if the hook leads back here.
            // Components that were never awakened get no OnDestroy.
            c->awoken_ = false;
            GuardCall(c.get(), "OnDestroy", [&c] { c->OnDestroy(); });
        }
    for (Transform* child : go.transform().children()) DestroyHooksSubtree(child->gameObject());
}

void World::DestroyImmediate(GameObject& object) {
    DestroyNow(object);
}

// Disables the whole subtree before the first OnDestroy, so by then each component has had its
// OnDisable. Unlinking and freeing follow after the hooks, which can still walk the hierarchy.
void World::DestroyNow(GameObject& go) {
    // Kept aside because a hook may free the object, after which go can't be asked for its id.
    ObjectId id = go.id();
    MarkDestroyed(go);
    DisableSubtree(go);
    DestroyHooksSubtree(go);
    auto* alive = static_cast<GameObject*>(ObjectTable::Find(id));
    if (!alive) return;  // a hook destroyed it already
    go.transform().DetachFromParent();
    RemoveRoot(go);
    ReleaseObject(go);
}

void World::ReleaseObject(GameObject& go) {
    MarkStructureChanged();
    std::vector<Transform*> children;
    // The list is emptied first and the children are released one by one, before the object that
    // held them.
    children.swap(go.transform().children_);
    for (Transform* child : children) {
        child->parent_ = nullptr;
        ReleaseObject(child->gameObject());
    }
    for (auto& c : go.components_) {
        // Repeated here because an OnDestroy hook may have enabled a component or started a
        // routine again, and either would keep a pointer to freed memory.
        RemoveTick(*c);
        c->StopAllCoroutines();
    }
    size_t index = go.worldIndex_;
    // The last object fills the gap: freeing index 2 of 5 moves the one at 4 to 2 and updates its
    // worldIndex_. The order of objects_ is therefore not stable.
    if (index != objects_.size() - 1) {
        objects_[index] = std::move(objects_.back());
        objects_[index]->worldIndex_ = index;
    }
    objects_.pop_back();  // deletes the object and its components
}

void World::DestroyComponentNow(Component& c) {
    MarkStructureChanged();
    GameObject& go = c.gameObject();
    DisableHooks(c);
    c.StopAllCoroutines();
    if (c.awoken_) {
        c.awoken_ = false;
        GuardCall(&c, "OnDestroy", [&c] { c.OnDestroy(); });
    }
    // DisableHooks already did this, but OnDestroy may have enabled the component again, which
    // would leave its pointer in an update list.
    RemoveTick(c);
    auto& list = go.components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);
}

// ---- scenes ----

void World::LoadScene(const std::string& name) {
    CheckRelativeName(name, "scene name");
    // One pending name is kept: of two requests made in the same frame, the later one is loaded.
    pendingScene_ = name;
    sceneLoadPending_ = true;
}

void World::RunSceneLoad() {
    if (!sceneLoadPending_) return;
    // Flag and name are taken before loading, so a LoadScene called while the new scene wakes up
    // is kept for the next frame.
    sceneLoadPending_ = false;
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    try {
        LoadSceneNow(name);
    } catch (const std::exception& e) {
        // The builder runs after the old scene is gone, so if it throws, the world carries on with
        // the survivors and whatever was built so far.
        Log::Error("loading scene '" + name + "' failed: " + e.what());
    }
}

void World::LoadSceneNow(const std::string& name) {
    CurrentScope scope(this);
    CheckRelativeName(name, "scene name");
    std::vector<ObjectId> old;
    // Only scene roots are collected; survivors are left out. Ids are used since destroying one
    // root may destroy another.
    for (GameObject* go : sceneRoots_) old.push_back(go->id());
    for (ObjectId id : old)
        if (auto* go = static_cast<GameObject*>(ObjectTable::Find(id))) DestroyNow(*go);
    // Set before the objects are built, so it already names the new scene while they wake.
    sceneName_ = name;
    builder().LoadSceneObjects(name);
    trace().Emit("scene", {{"name", name}});
}

}  // namespace engine
