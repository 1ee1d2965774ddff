#pragma once

// Pointer routing for the UI. Each frame, after input is sampled, the UI system takes the
// pointer events of the frame in order:
//   press    the topmost graphic under the pointer (a raycast target) is found; the first
//            active pointer handler on it or above it in the hierarchy receives the press, and
//            the selection becomes that handler's object when it is selectable, none otherwise.
//            A graphic without a handler above it swallows the press.
//   drag     goes to the handler that received the press.
//   release  goes to the same handler; it is also a click when the topmost handler under the
//            pointer is still that one.
// Routing needs an active EventSystem in the scene, as the UI's selection lives there.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/data/callback_list.h"
#include "engine/data/reflection.h"

namespace engine {

class Graphic;
class Canvas;

struct PointerEventData {
    Vector2 position;       // pixels
    Vector2 pressPosition;  // where the press went down
    Vector2 delta;          // movement since the previous event of this press
};

class PointerHandler : public Behaviour {
public:
    void OnEnable() override;

    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
    // Selectable handlers become the current selection when pressed.
    virtual bool selectable() const { return false; }
};

// A button: a click (press and release over it) runs onClick while it is interactable.
class Button : public PointerHandler {
public:
    static void Reflect(TypeBuilder<Button>& t);

    bool interactable = true;
    CallbackList onClick;

    void OnPointerClick(const PointerEventData&) override;
    bool selectable() const override { return true; }
    // Runs onClick as a click would (for bindings and tools).
    void Click();
};

// A surface that reports the finger: onPress when it goes down on the surface, onDrag while it
// moves, onRelease when it comes up (wherever it is then).
class TouchSurface : public PointerHandler {
public:
    static void Reflect(TypeBuilder<TouchSurface>& t);

    CallbackList onPress;
    CallbackList onDrag;
    CallbackList onRelease;

    void OnPointerDown(const PointerEventData&) override;
    void OnDrag(const PointerEventData&) override;
    void OnPointerUp(const PointerEventData&) override;
};

// Holds the UI's current selection. The first active one in the scene is current.
class EventSystem : public Behaviour {
public:
    static EventSystem* current(World& world);

    void OnEnable() override;

    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    void SetSelectedGameObject(GameObject* go) { selected_ = go; }
    // Whether the pointer is over a UI graphic that catches it (a hit test, unlike the
    // selection).
    bool IsPointerOverGameObject() const;

private:
    Handle<GameObject> selected_;
};

class UiSystem : public WorldService {
public:
    explicit UiSystem(World& world);

    void OnPhase(FramePhase phase) override;

    // The topmost raycast target under a screen point, or nullptr.
    Graphic* RaycastTopmost(Vector2 screenPoint);
    // The handler that a press at the point would reach, or nullptr.
    PointerHandler* HandlerAt(Vector2 screenPoint);
    PointerHandler* pressedHandler() const { return pressed_.get(); }

private:
    void Press(Vector2 p, EventSystem& es);
    void Drag(Vector2 p);
    void Release(Vector2 p);
    void Visit(GameObject& go, Vector2 p, Graphic*& top);

    Handle<PointerHandler> pressed_;
    PointerEventData data_;
    std::vector<Canvas*> canvases_;
    std::vector<Graphic*> graphics_;
    std::vector<PointerHandler*> handlers_;
    bool warnedNoEventSystem_ = false;
};

}  // namespace engine
