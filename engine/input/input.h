#pragma once

// Pointer and keyboard input, sampled once at the start of each frame (FramePhase::Input).
// A front end (the window) queues what the mouse, touches and keys did; a scripted run queues
// its steps the same way (engine/input/input_script.h). Positions are screen pixels from the
// bottom-left corner, like every screen position in the UI.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"

namespace engine {

struct InputEvent {
    enum class Kind : uint8_t { Press, Drag, Release, Key };
    Kind kind = Kind::Press;
    Vector2 position;  // pointer events
    std::string key;   // Key events: the key's name, like "W" or "Space"
};

class Input : public WorldService {
public:
    explicit Input(World& world);

    void OnPhase(FramePhase phase) override;

    // Feeding from a front end: applied at the start of the next frame, in order. A press while
    // the pointer is down, or a release while it is up, only moves the pointer.
    void QueuePress(Vector2 position);
    void QueueDrag(Vector2 position);
    void QueueRelease(Vector2 position);
    void QueueKey(std::string_view key);

    // This frame's state.
    Vector2 pointerPosition() const { return position_; }
    bool pointerHeld() const { return held_; }
    bool pointerPressedThisFrame() const { return pressed_; }
    bool pointerReleasedThisFrame() const { return released_; }
    bool KeyPressedThisFrame(std::string_view key) const;
    // Everything applied this frame, in order (the UI routes pointer events from this).
    const std::vector<InputEvent>& eventsThisFrame() const { return frameEvents_; }

private:
    void Apply(InputEvent& e);

    std::vector<InputEvent> queue_;
    std::vector<InputEvent> frameEvents_;
    Vector2 position_;
    bool held_ = false;
    bool pressed_ = false;
    bool released_ = false;
};

}  // namespace engine
