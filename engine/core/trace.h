#pragma once

// A JSON-lines record of what the player would see and what the game reports. Each record has
// the frame, the game clock and a kind; the rest is the emitter's. Kept in memory for tests and
// written to a file when one is opened.

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Time;

class Trace {
public:
    using Json = nlohmann::ordered_json;

    explicit Trace(const Time& time) : time_(time) {}

    // Appends every record to `path` (one compact JSON object a line). Throws on failure.
    void OpenFile(const std::string& path);
    void SetKeepInMemory(bool keep) { keepInMemory_ = keep; }
    // False when records go nowhere: emitters may skip building them.
    bool enabled() const { return keepInMemory_ || file_ != nullptr; }

    void Emit(std::string_view kind, Json fields = Json::object());

    const std::vector<Json>& records() const { return records_; }
    // Records of one kind, in order.
    std::vector<Json> OfKind(std::string_view kind) const;
    void Clear() { records_.clear(); }
    void Flush();

private:
    const Time& time_;
    bool keepInMemory_ = true;
    std::vector<Json> records_;
    std::unique_ptr<std::ofstream> file_;
};

}  // namespace engine
