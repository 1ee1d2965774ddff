/*
 * Keeps integer settings in a map that is filled from a JSON file once, at construction, and
 * written back whole after a change. Reads are answered from the map alone, so edits made to the
 * file later go unseen. With no folder the map still works, but nothing is loaded or saved.
 */
#include "engine/platform/preferences.h"

#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/platform/data_folder.h"

namespace engine {

Preferences::Preferences(const DataFolder* folder) : folder_(folder) {
    if (!folder_ || !folder_->Exists(kFileName)) return;
    std::string path = folder_->Path(kFileName);
    try {
        auto doc = ParseJson<nlohmann::json>(folder_->ReadText(kFileName));
        if (!doc.is_object()) throw std::runtime_error("not a JSON object");
        for (auto& [k, v] : doc.items()) {
            // Compared in 64 bits before narrowing: 3000000000 is logged and skipped, not wrapped
            // to a negative int. Other keys still load.
            if (v.is_number_integer() && v.get<int64_t>() >= INT32_MIN &&
                v.get<int64_t>() <= INT32_MAX)
                values_[k] = v.get<int>();
            else
                Log::Warning("preferences '" + path + "': key '" + k +
                             "' is not an integer; ignored");
        }
    } catch (const std::exception& e) {
        // A failed read, bad JSON and a root that is not an object all end here; the file stays
        // untouched until the next Save.
        Log::Warning("preferences '" + path + "' is damaged (" + e.what() + "); using defaults");
        values_.clear();
    }
}

int Preferences::GetInt(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

// The map changes before the write, so if Save throws, the new value still holds in memory.
void Preferences::SetInt(const std::string& key, int value) {
    values_[key] = value;
    Save();
}

// Deleting an absent key writes nothing.
void Preferences::DeleteKey(const std::string& key) {
    if (values_.erase(key)) Save();
}

void Preferences::Save() const {
    if (!folder_) return;
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [k, v] : values_) doc[k] = v;
    folder_->WriteTextAtomic(kFileName, doc.dump());
}

}  // namespace engine
