/*
 * Holds an object's identity and owns its components, passing changes that concern the scene on to
 * the world.
 */
#include "engine/core/game_object.h"

#include "engine/core/world.h"

namespace engine {

GameObject::GameObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

GameObject::~GameObject() {
    // Components go in reverse order so the transform, which others may read, goes last.
    while (!components_.empty()) components_.pop_back();
}

void GameObject::SetTag(std::string tag) {
    tag_ = std::move(tag);
    world_->MarkStructureChanged();
}

void GameObject::SetLayer(int layer) {
    if (layer == layer_) return;
    layer_ = layer;
    // A layer change goes on the transform's change list, only if something watches it and it
    // isn't listed yet.
    if (transform_->changeWatchers_ > 0 && !transform_->changeListed_) transform_->ListChange();
}

void GameObject::SetActive(bool value) {
    if (value == activeSelf_) return;
    world_->SetObjectActive(*this, value);
}

// Walks up the parents, putting each name in front: object 'Level'/'Door'.
std::string GameObject::Describe() const {
    std::string path = "'" + name_ + "'";
    for (Transform* p = transform_ ? transform_->parent() : nullptr; p; p = p->parent())
        path = "'" + p->gameObject().name() + "'/" + path;
    return "object " + path;
}

void GameObject::Attach(std::unique_ptr<Component> component, uint8_t tickFlags) {
    if (!component) throw InvalidOperationError(Describe() + ": attaching an empty component");
    Component& c = *component;
    c.gameObject_ = this;
    c.tickFlags_ = tickFlags;
    components_.push_back(std::move(component));
    // Comes last, so that hooks run from here find the component owned and its gameObject() set.
    world_->OnComponentAttached(c);
}

}  // namespace engine
