#include "engine/input/input.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "engine/core/error.h"
#include "engine/data/json_text.h"

namespace engine {

namespace {

using Json = nlohmann::json;

constexpr size_t kMaxKeyName = 32;

[[noreturn]] void Fail(std::string_view source, size_t line, const std::string& message) {
    throw DataError("input script '" + std::string(source) + "' line " + std::to_string(line) +
                    ": " + message);
}

Vector2 ReadPoint(const Json& v, std::string_view source, size_t line, const char* key) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        Fail(source, line, std::string("\"") + key + "\" needs [x, y] in screen pixels");
    double x = v[0].get<double>(), y = v[1].get<double>();
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e7 || std::fabs(y) > 1e7)
        Fail(source, line, std::string("\"") + key + "\" position is out of range");
    return {static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace

InputScript ParseInputScript(std::string_view text, std::string_view sourceName) {
    InputScript script;
    uint64_t lastFrame = 0;
    bool down = false;
    size_t lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            if (end == text.size()) break;
            continue;
        }
        Json doc;
        try {
            doc = ParseJson<Json>(line);
        } catch (const JsonSyntaxError& e) {
            Fail(sourceName, lineNo, std::string("not valid JSON: ") + e.what());
        }
        if (!doc.is_object()) Fail(sourceName, lineNo, "each line must be a JSON object");

        auto frameIt = doc.find("frame");
        if (frameIt == doc.end()) Fail(sourceName, lineNo, "missing \"frame\"");
        if (!frameIt->is_number_integer())
            Fail(sourceName, lineNo, "\"frame\" must be a whole number");
        if (!frameIt->is_number_unsigned() || frameIt->get<uint64_t>() < 1)
            Fail(sourceName, lineNo, "frames start at 1");
        uint64_t frame = frameIt->get<uint64_t>();
        if (frame < lastFrame)
            Fail(sourceName, lineNo,
                 "frame " + std::to_string(frame) + " comes after frame " +
                     std::to_string(lastFrame) + "; frames must not go back");

        ScriptedInput item;
        item.frame = frame;
        int actions = 0;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const std::string& key = it.key();
            if (key == "frame") continue;
            ++actions;
            if (key == "press" || key == "drag" || key == "release") {
                item.event.position = ReadPoint(it.value(), sourceName, lineNo, key.c_str());
                item.event.kind = key == "press"  ? InputEvent::Kind::Press
                                  : key == "drag" ? InputEvent::Kind::Drag
                                                  : InputEvent::Kind::Release;
            } else if (key == "key") {
                if (!it->is_string() || it->get_ref<const std::string&>().empty() ||
                    it->get_ref<const std::string&>().size() > kMaxKeyName)
                    Fail(sourceName, lineNo, "\"key\" needs the name of a key, like \"W\"");
                item.event.kind = InputEvent::Kind::Key;
                item.event.key = it->get<std::string>();
            } else {
                Fail(sourceName, lineNo,
                     "unknown key \"" + key + "\" (expected press, drag, release or key)");
            }
        }
        if (actions != 1)
            Fail(sourceName, lineNo, "each line holds exactly one of press, drag, release or key");

        switch (item.event.kind) {
            case InputEvent::Kind::Press:
                if (down) Fail(sourceName, lineNo, "press while the pointer is already down");
                down = true;
                break;
            case InputEvent::Kind::Drag:
                if (!down) Fail(sourceName, lineNo, "drag while the pointer is up");
                break;
            case InputEvent::Kind::Release:
                if (!down) Fail(sourceName, lineNo, "release while the pointer is up");
                down = false;
                break;
            case InputEvent::Kind::Key:
                break;
        }
        lastFrame = frame;
        script.push_back(std::move(item));
        if (end == text.size()) break;
    }
    return script;
}

InputScript ReadInputScriptFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DataError("input script '" + path + "': cannot be read");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ParseInputScript(ss.str(), path);
}

Input::Input(World& world) : WorldService(world) {
    world.SubscribePhase(FramePhase::Input, *this);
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
    queue_.push_back({InputEvent::Kind::Key, position_, std::string(key)});
}

void Input::SetScript(InputScript script) {
    script_ = std::move(script);
    nextScripted_ = 0;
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
    const uint64_t frame = world().time().frameCount;
    for (; nextScripted_ < script_.size() && script_[nextScripted_].frame <= frame; ++nextScripted_)
        Apply(script_[nextScripted_].event);
    for (InputEvent& e : queue_) Apply(e);
    queue_.clear();
}

void Input::Apply(InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Kind::Press:
            position_ = e.position;
            if (held_) {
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
                held_ = false;
                released_ = true;
            }
            break;
        case InputEvent::Kind::Key:
            break;
    }
    frameEvents_.push_back(e);  // copies: a script can be replayed by a new SetScript
}

}  // namespace engine
