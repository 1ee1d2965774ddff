#pragma once

// Pointer and keyboard input, sampled once at the start of each frame (FramePhase::Input).
// A front end (the window) queues what the mouse, touches and keys did; the headless runner
// hands over a script of timed events instead. Positions are screen pixels from the bottom-left
// corner, like every screen position in the UI.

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

// One scripted event and the frame it happens in (the first frame is 1, as in the trace).
struct ScriptedInput {
    uint64_t frame = 0;
    InputEvent event;
};
using InputScript = std::vector<ScriptedInput>;

// Reads a script of JSON lines, one event a line:
//   {"frame": 30, "press": [540, 400]}
//   {"frame": 31, "drag": [600, 400]}
//   {"frame": 90, "release": [600, 400]}
//   {"frame": 120, "key": "W"}
// Blank lines are skipped. Frames never go back, a press needs the pointer up and a drag or
// release needs it down. Any fault throws DataError naming the source and line.
InputScript ParseInputScript(std::string_view text, std::string_view sourceName);
// Reads a script file from disk (a path given on the command line, not level data).
InputScript ReadInputScriptFile(const std::string& path);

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
    // Replaces the script; its events apply at their frames (earlier frames: the next frame).
    void SetScript(InputScript script);
    bool scriptFinished() const { return nextScripted_ >= script_.size(); }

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
    InputScript script_;
    size_t nextScripted_ = 0;
    Vector2 position_;
    bool held_ = false;
    bool pressed_ = false;
    bool released_ = false;
};

}  // namespace engine
