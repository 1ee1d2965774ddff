/*
 * Finds which UI object the pointer touches and turns the frame's input events into calls on
 * pointer handlers. UiSystem runs in the Input phase: a press does a hit test, climbs from the
 * graphic to a handler and remembers it, and later drags and the release go to that remembered
 * handler without a new search. The event data is shared by the events of one press, so each delta
 * builds on the position left by the event before. Buttons and touch surfaces only forward these
 * calls to their callback lists.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/ui/ui_elements.h"

namespace engine {

void PointerHandler::OnEnable() {
    // The result is dropped: the call is for the service itself, whose constructor subscribes to
    // the Input phase.
    world().Service<UiSystem>();
}

void Button::Reflect(TypeBuilder<Button>& t) {
    t.Field("interactable", &Button::interactable)
        .Field("onClick", &Button::onClick)
        .Operation("Click", &Button::Click);
}

// A button that is not interactable still takes the press and the selection; only the click is
// held back here. Calling Click directly does not consult the flag.
void Button::OnPointerClick(const PointerEventData&) {
    if (interactable) Click();
}

void Button::Click() {
    // Emitted before the callbacks, so whatever they trace comes after the click that caused it.
    world().trace().Emit("ui.click", {{"object", gameObject().name()}});
    onClick.Invoke();
}

void TouchSurface::Reflect(TypeBuilder<TouchSurface>& t) {
    t.Field("onPress", &TouchSurface::onPress)
        .Field("onDrag", &TouchSurface::onDrag)
        .Field("onRelease", &TouchSurface::onRelease);
}

void TouchSurface::OnPointerDown(const PointerEventData&) {
    onPress.Invoke();
}

void TouchSurface::OnDrag(const PointerEventData&) {
    onDrag.Invoke();
}

void TouchSurface::OnPointerUp(const PointerEventData&) {
    onRelease.Invoke();
}

EventSystem* EventSystem::current(World& world) {
    static std::vector<EventSystem*> all;  // main thread only; kept to spare allocations
    all.clear();
    world.FindComponents<EventSystem>(all);
    for (EventSystem* es : all)
        if (es->enabled()) return es;
    return nullptr;
}

void EventSystem::OnEnable() {
    world().Service<UiSystem>();
}

// Does a full hit test at the current pointer position on each call. A graphic with no handler
// counts too.
bool EventSystem::IsPointerOverGameObject() const {
    World& w = world();
    return w.Service<UiSystem>().RaycastTopmost(w.Service<Input>().pointerPosition()) != nullptr;
}

UiSystem::UiSystem(World& world) : WorldService(world) {
    world.Service<Input>();  // the pointer events read what it samples
    world.SubscribePhase(FramePhase::Input, PhaseSlot::UiPointerEvents, *this);
    canvases_.reserve(8);
}

void UiSystem::OnPhase(FramePhase phase) {
    if (phase != FramePhase::Input) return;
    const Input& input = world().Service<Input>();
    const auto& events = input.eventsThisFrame();
    if (events.empty()) return;
    EventSystem* es = nullptr;
    bool looked = false;
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::Press:
                // The scene is searched at the first press of the frame and the answer, even a
                // null one, is kept for later presses in this call. Frames with only drags or
                // releases skip the search.
                if (!looked) {
                    es = EventSystem::current(world());
                    looked = true;
                }
                if (es) {
                    Press(e.position, *es);
                } else if (!warnedNoEventSystem_) {
                    warnedNoEventSystem_ = true;
                    Log::Warning(
                        "the pointer went down but the scene has no EventSystem: "
                        "UI elements receive no input");
                }
                break;
            case InputEvent::Kind::Drag:
                Drag(e.position);
                break;
            case InputEvent::Kind::Release:
                Release(e.position);
                break;
            case InputEvent::Kind::Key:
                break;
        }
    }
}

// Walks the tree depth first, parent before children, and lets each hit overwrite `top`, so the
// last one in drawing order wins. An inactive or dying object hides its whole subtree. The shared
// graphics_ buffer is finished with before the recursion clears it again.
void UiSystem::Visit(GameObject& go, Vector2 p, Graphic*& top) {
    if (!go.activeInHierarchy() || go.isBeingDestroyed()) return;
    graphics_.clear();
    go.GetComponents<Graphic>(graphics_);
    for (Graphic* g : graphics_) {
        if (!g->enabled() || !g->raycastTarget()) continue;
        RectTransform* rt = g->rectTransform();
        if (rt && rt->ScreenRect().Contains(p)) top = g;
    }
    for (Transform* child : go.transform().children()) {
        // A nested canvas is drawn with its own order, after the canvases sorted below it.
        Visit(child->gameObject(), p, top);
    }
}

Graphic* UiSystem::RaycastTopmost(Vector2 p) {
    canvases_.clear();
    world().FindComponents<Canvas>(canvases_);
    // Nested canvases are dropped because Visit reaches them through their root.
    std::erase_if(canvases_, [](Canvas* c) { return !c->enabled() || !c->isRootCanvas(); });
    // Insertion sort: stable like std::stable_sort, without its scratch buffer on every press.
    for (size_t i = 1; i < canvases_.size(); ++i) {
        Canvas* c = canvases_[i];
        size_t j = i;
        // The strict comparison keeps canvases of equal order as they were found: orders 5, 0, 5
        // become 0, first 5, second 5. The highest order is visited last and so ends on top.
        for (; j > 0 && canvases_[j - 1]->sortingOrder > c->sortingOrder; --j)
            canvases_[j] = canvases_[j - 1];
        canvases_[j] = c;
    }
    Graphic* top = nullptr;
    for (Canvas* c : canvases_) Visit(c->gameObject(), p, top);
    return top;
}

PointerHandler* UiSystem::HandlerAt(Vector2 p) {
    Graphic* g = RaycastTopmost(p);
    if (!g) return nullptr;
    // The climb starts at the graphic's own object. A disabled handler is passed over and the
    // search goes on upwards.
    for (Transform* t = &g->transform(); t; t = t->parent()) {
        handlers_.clear();
        t->gameObject().GetComponents<PointerHandler>(handlers_);
        for (PointerHandler* h : handlers_)
            if (h->isActiveAndEnabled()) return h;
    }
    return nullptr;
}

void UiSystem::Press(Vector2 p, EventSystem& es) {
    PointerHandler* h = HandlerAt(p);
    // Handler, event data and selection are all set before the callback, so OnPointerDown already
    // sees the new state.
    pressed_ = h;
    data_ = {p, p, {}};
    es.SetSelectedGameObject(h && h->selectable() ? &h->gameObject() : nullptr);
    if (h) world().GuardCall(h, "OnPointerDown", [&] { h->OnPointerDown(data_); });
}

void UiSystem::Drag(Vector2 p) {
    PointerHandler* h = pressed_.get();
    if (!h) return;
    // After a press at x = 10, drags to 14 and 20 give deltas of 4 and 6. The position moves on
    // even while the handler is disabled, so no jump piles up for when it is enabled again.
    data_.delta = p - data_.position;
    data_.position = p;
    if (h->isActiveAndEnabled()) world().GuardCall(h, "OnDrag", [&] { h->OnDrag(data_); });
}

void UiSystem::Release(Vector2 p) {
    PointerHandler* h = pressed_.get();
    // Cleared before the callbacks and on the early returns, so no press outlives its release.
    pressed_ = nullptr;
    if (!h) return;
    data_.delta = p - data_.position;
    data_.position = p;
    if (!h->isActiveAndEnabled()) return;
    world().GuardCall(h, "OnPointerUp", [&] { h->OnPointerUp(data_); });
    Handle<PointerHandler> still(h);
    // This hit test runs after OnPointerUp, so a handler that hides its own object there gets no
    // click.
    if (still && HandlerAt(p) == h)
        world().GuardCall(h, "OnPointerClick", [&] { h->OnPointerClick(data_); });
}

}  // namespace engine
