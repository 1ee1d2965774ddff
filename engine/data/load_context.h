#pragma once

// What the loader knows while reading one file: where it is (file, object, component, field) for
// error messages, the ids of the objects and components built so far, and the asset database.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/object.h"

namespace engine {

class Asset;
class AssetDatabase;
class World;

class LoadContext {
public:
    LoadContext(std::string file, AssetDatabase* assets, World* world)
        : file_(std::move(file)), assets_(assets), world_(world) {}

    // Throws a DataError naming the file, object, component and field being read.
    [[noreturn]] void Fail(std::string_view message) const;
    std::string Where() const;

    const std::string& file() const { return file_; }
    World* world() const { return world_; }
    AssetDatabase* assets() const { return assets_; }

    // Where in the file reading is; kept by the loader and by nested codecs.
    void SetObject(std::string description) { object_ = std::move(description); }
    void SetComponent(std::string description) { component_ = std::move(description); }
    void PushField(std::string name) { fields_.push_back(std::move(name)); }
    void PopField() { fields_.pop_back(); }

    // Ids of this file's objects and components (one scope per file or template copy).
    void RegisterId(const std::string& id, Object& object);
    // The object or component with `id`, or a DataError naming the dangling reference.
    Object& ResolveId(const std::string& id) const;
    const std::unordered_map<std::string, ObjectId>& ids() const { return ids_; }
    bool HasIds() const { return idsAllowed_; }
    void AllowIds(bool allowed) { idsAllowed_ = allowed; }

    // Loads (or finds) the asset at a data path ("events/LevelStart"), failing with context.
    Asset& LoadAsset(const std::string& path);

    // Templates being expanded, to refuse a template that contains itself.
    std::vector<std::string>& templateStack() { return templateStack_; }

private:
    std::string file_;
    AssetDatabase* assets_;
    World* world_;
    std::string object_, component_;
    std::vector<std::string> fields_;
    std::unordered_map<std::string, ObjectId> ids_;
    bool idsAllowed_ = true;
    std::vector<std::string> templateStack_;
};

// Keeps a field name on the context while a nested value is read.
class FieldScope {
public:
    FieldScope(LoadContext& ctx, std::string name) : ctx_(ctx) { ctx_.PushField(std::move(name)); }
    ~FieldScope() { ctx_.PopField(); }
    FieldScope(const FieldScope&) = delete;
    FieldScope& operator=(const FieldScope&) = delete;

private:
    LoadContext& ctx_;
};

}  // namespace engine
