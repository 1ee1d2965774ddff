/*
 * Collects pointer and key events between frames and turns them into one frame's state. The Queue
 * methods only append; in the Input phase OnPhase clears the last frame's results, runs the queue
 * through Apply in order and empties it.
 */
#include "engine/input/input.h"

#include <utility>

namespace engine {

Input::Input(World& world) : WorldService(world) {
    world.SubscribePhase(FramePhase::Input, PhaseSlot::InputSampling, *this);
    queue_.reserve(16);
    frameEvents_.reserve(16);
}

void Input::QueuePress(Vector2 position) {
    queue_.push_back({InputEvent::Kind::Press, position, {}});
}

void Input::QueueDrag(Vector2 position) {
    queue_.push_back({InputEvent::Kind::Drag, position, {}});
}

void Input::QueueRelease(Vector2 position) {
    queue_.push_back({InputEvent::Kind::Release, position, {}});
}

void Input::QueueKey(std::string_view key) {
    // Holds the last applied pointer position; a press or drag still waiting in the queue does not
    // show in it.
    queue_.push_back({InputEvent::Kind::Key, position_, std::string(key)});
}

bool Input::KeyPressedThisFrame(std::string_view key) const {
    for (const InputEvent& e : frameEvents_)
        if (e.kind == InputEvent::Kind::Key && e.key == key) return true;
    return false;
}

void Input::OnPhase(FramePhase phase) {
    if (phase != FramePhase::Input) return;
    frameEvents_.clear();
    pressed_ = released_ = false;
    for (InputEvent& e : queue_) Apply(e);
    queue_.clear();
}

void Input::Apply(InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Kind::Press:
            position_ = e.position;
            if (held_) {
                // Rewritten in place, so the event list never shows two presses without a release
                // between them.
                e.kind = InputEvent::Kind::Drag;
            } else {
                held_ = true;
                pressed_ = true;
            }
            break;
        case InputEvent::Kind::Drag:
            position_ = e.position;
            break;
        case InputEvent::Kind::Release:
            position_ = e.position;
            if (!held_) {
                e.kind = InputEvent::Kind::Drag;
            } else {
                // pressed_ stays set, so a tap within one frame reports both press and release
                // while held_ ends false.
                held_ = false;
                released_ = true;
            }
            break;
        case InputEvent::Kind::Key:
            break;
    }
    frameEvents_.push_back(e);
}

}  // namespace engine
