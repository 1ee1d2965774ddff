#pragma once

// A scene object: name, tag, layer, active flag, a transform and components in order.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {

class Transform;
class World;

class GameObject : public Object {
public:
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag);
    bool CompareTag(const std::string& tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);

    bool survivesSceneLoads() const { return survivesSceneLoads_; }
    // True from Destroy until the object is removed at the end of the frame.
    bool isBeingDestroyed() const { return destroyQueued_; }

    Transform& transform() const { return *transform_; }
    World& world() const { return *world_; }
    std::string Describe() const override;

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c), detail::TickFlagsOf<T>());
        return ref;
    }
    // Adds a component made elsewhere (by the loader); runs its hooks as AddComponent does.
    void Attach(std::unique_ptr<Component> component, uint8_t tickFlags);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_) out.push_back(t);
    }
    // Calls `fn` with each component of type T, gathering no list.
    template <class T, class Fn>
    void ForEachComponent(Fn&& fn) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_) fn(*t);
    }
    // The first component of type T that `pred` accepts.
    template <class T, class Pred>
    T* GetComponentWhere(Pred&& pred) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_ && pred(*t)) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    // This object's component or the nearest ancestor's.
    template <class T>
    T* GetComponentInParent() const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class World;
    friend class Transform;
    friend class Component;
    GameObject(World& world, std::string name);

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // becomes true when the world activates the new object
    bool survivesSceneLoads_ = false;
    bool destroyQueued_ = false;
    bool constructing_ = false;  // components attached while loading wait for activation
    size_t worldIndex_ = 0;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine

#include "engine/core/transform.h"

namespace engine {

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_->children())
        if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent())
        if (T* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    GetComponents<T>(out);
    for (Transform* child : transform_->children())
        child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
}

}  // namespace engine
