/*
 * Checks JSON text around the parser. A scan over the raw bytes bounds the nesting before parsing;
 * DuplicateKeyFinder then takes the parser's callbacks in document order and mirrors the open
 * containers as a stack of frames. Each frame holds its current key or index, which is enough to
 * spell out the path to a repeated key.
 */
#include "engine/core/json_text.h"

namespace engine {

std::optional<size_t> FindJsonTooDeep(std::string_view text, size_t limit) {
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test keeps the unsigned count from wrapping: after "]]" the next
            // opening bracket would otherwise look too deep.
            --depth;
        }
    }
    return std::nullopt;
}

namespace detail {

std::string TooDeepMessage(size_t offset) {
    return "arrays and objects nested more than " + std::to_string(kMaxJsonDepth) +
           " deep (at byte " + std::to_string(offset + 1) + ")";
}

// Moves an enclosing array on to its next element. A closed container must be popped first, so
// that its parent is the one advanced.
void DuplicateKeyFinder::ValueDone() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
}

bool DuplicateKeyFinder::OnEvent(nlohmann::json::parse_event_t event, const std::string* key) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
        case E::object_start:
        case E::array_start:
            frames_.push_back({event == E::object_start, 0, {}, {}});
            break;
        case E::key: {
            Frame& top = frames_.back();
            if (!top.keys.insert(*key).second && !first_) {
                JsonDuplicateKey d;
                d.key = *key;
                // The last frame is the object itself, so the path stops before it: in
                // {"a":[{},{"b":1,"b":2}]} it is key a, then index 1.
                for (size_t i = 0; i + 1 < frames_.size(); ++i) {
                    const Frame& f = frames_[i];
                    d.object.push_back({f.object ? f.key : std::string(), f.index, !f.object});
                }
                first_ = std::move(d);
            }
            top.key = *key;
            break;
        }
        case E::object_end:
        case E::array_end:
            frames_.pop_back();
            ValueDone();
            break;
        case E::value:
            ValueDone();
            break;
    }
    return true;
}

}  // namespace detail

}  // namespace engine
