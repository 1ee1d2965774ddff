/*
 * Turns the reader's current position into error text and ties the ids in a file to live objects.
 * Failures leave as DataError, with the place put in front by Fail or added behind by LoadAsset.
 */
#include "engine/data/load_context.h"

#include "engine/data/asset_database.h"

namespace engine {

std::string LoadContext::Where() const {
    std::string w = "file '" + file_ + "'";
    if (!object_.empty()) w += ", " + object_;
    if (!component_.empty()) w += ", component " + component_;
    if (!fields_.empty()) {
        std::string path;
        for (const std::string& f : fields_) {
            // Indices join without a dot: "items", "[2]", "name" give "items[2].name".
            if (!path.empty() && f.front() != '[') path += '.';
            path += f;
        }
        w += ", field '" + path + "'";
    }
    return w;
}

void LoadContext::Fail(std::string_view message) const {
    throw DataError(Where() + ": " + std::string(message));
}

void LoadContext::RegisterId(const std::string& id, Object& object) {
    if (id.empty()) Fail("an id cannot be empty");
    if (!ids_.emplace(id, object.id()).second) Fail("id '" + id + "' is used twice");
}

Object& LoadContext::ResolveId(const std::string& id) const {
    auto it = ids_.find(id);
    // The map holds object ids, not pointers, so an object the table cannot find fails like an
    // unknown id.
    Object* o = it == ids_.end() ? nullptr : ObjectTable::Find(it->second);
    if (!o) Fail("dangling reference: no object or component has the id '" + id + "'");
    return *o;
}

// Nested loads add one line per referring file, innermost first. DataCheck::Fault compares only
// the first line, so the place must stay after the line break for a broken file to count once.
Asset& LoadContext::LoadAsset(const std::string& path) {
    if (!assets_) Fail("'@" + path + "': no asset database to load assets from");
    try {
        return assets_->LoadAny(path);
    } catch (const DataError& e) {
        // The asset's own error already names its file; add where it was referred from.
        throw DataError(std::string(e.what()) + "\n  referred to from " + Where());
    }
}

}  // namespace engine
