#pragma once

// An object template: a tree of objects and components in data that can be copied into the
// scene any number of times. Ids inside a template are local to each copy, so references
// between its parts point into the same copy.

#include "engine/data/asset.h"
#include "engine/data/reflection.h"

namespace engine {

class ObjectTemplate : public Asset {
public:
    ObjectTemplate() = default;
    explicit ObjectTemplate(Json root) : root_(std::move(root)) {}

    const Json& root() const { return root_; }
    // Name of the file the template came from, for error messages.
    const std::string& file() const { return file_; }

private:
    friend class AssetDatabase;
    Json root_;
    std::string file_;
};

}  // namespace engine
