#pragma once

// A small key-value store for player settings, kept as a JSON object in one file of the
// persistent data folder. A damaged file reads as empty (and is logged) rather than failing.

#include <map>
#include <string>

namespace engine {

class DataFolder;

class Preferences {
public:
    static constexpr const char* kFileName = "preferences.json";

    // Reads the store from `folder` (nullptr: in memory only).
    explicit Preferences(const DataFolder* folder);

    int GetInt(const std::string& key, int defaultValue = 0) const;
    void SetInt(const std::string& key, int value);
    bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
    void DeleteKey(const std::string& key);
    // Writes the store (atomically); done on every change.
    void Save() const;

private:
    const DataFolder* folder_;
    std::map<std::string, int> values_;
};

}  // namespace engine
