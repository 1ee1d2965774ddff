#pragma once

// Every parse of JSON text from outside the program (level data, the progress file, the
// preferences, the analytics queues, input scripts) goes through here. The parser itself does
// not recurse, but printing, copying and comparing a document recurse once per level, so text
// nested far deeper than any real file would overflow the stack later on; its nesting is
// bounded before it is parsed.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace engine {

// Far beyond what any file of the game nests, and far inside what the stack takes.
inline constexpr size_t kMaxJsonDepth = 512;

// Byte offset of the first bracket that opens array or object number `limit + 1` of one nesting
// (brackets inside strings do not count), or nothing. Not a syntax check.
std::optional<size_t> FindJsonTooDeep(std::string_view text, size_t limit = kMaxJsonDepth);

// Text that is not valid JSON: bad syntax, a number out of range, nesting too deep.
class JsonSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One step of the way to a value: a key of an object or an index into an array.
struct JsonStep {
    std::string key;
    size_t index = 0;
    bool isIndex = false;
};

// A key given twice in one object: where the object is and which key.
struct JsonDuplicateKey {
    std::vector<JsonStep> object;
    std::string key;
};

namespace detail {
std::string TooDeepMessage(size_t offset);

// Follows the parser's events to find the first key that an object gives twice.
class DuplicateKeyFinder {
public:
    // Returns true: every value is kept.
    bool OnEvent(nlohmann::json::parse_event_t event, const std::string* key);
    const std::optional<JsonDuplicateKey>& first() const { return first_; }

private:
    struct Frame {
        bool object = false;
        size_t index = 0;
        std::string key;
        std::unordered_set<std::string> keys;
    };
    void ValueDone();
    std::vector<Frame> frames_;
    std::optional<JsonDuplicateKey> first_;
};
}  // namespace detail

// Parses `text`; throws JsonSyntaxError with the parser's own description of the fault.
template <class J>
J ParseJson(std::string_view text) {
    if (auto at = FindJsonTooDeep(text)) throw JsonSyntaxError(detail::TooDeepMessage(*at));
    try {
        return J::parse(text.begin(), text.end());
    } catch (const typename J::exception& e) {
        // Not only syntax: a number too large for a double (1e400) is an out_of_range error.
        throw JsonSyntaxError(e.what());
    }
}

// The same, and the first key an object of the text gives twice (which the parser would
// otherwise settle silently, the last one winning).
template <class J>
J ParseJson(std::string_view text, std::optional<JsonDuplicateKey>& duplicate) {
    if (auto at = FindJsonTooDeep(text)) throw JsonSyntaxError(detail::TooDeepMessage(*at));
    detail::DuplicateKeyFinder finder;
    try {
        J doc = J::parse(
            text.begin(), text.end(), [&finder](int, typename J::parse_event_t event, J& parsed) {
                const bool isKey = event == J::parse_event_t::key;
                return finder.OnEvent(
                    event, isKey ? &parsed.template get_ref<const std::string&>() : nullptr);
            });
        duplicate = finder.first();
        return doc;
    } catch (const typename J::exception& e) {
        throw JsonSyntaxError(e.what());
    }
}

// The same without exceptions: nothing for text that is not valid JSON.
template <class J>
std::optional<J> TryParseJson(std::string_view text) {
    if (FindJsonTooDeep(text)) return std::nullopt;
    J doc = J::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

}  // namespace engine
