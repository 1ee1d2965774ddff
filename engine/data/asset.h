#pragma once

// A data asset: an object loaded from one file under data/ and shared by everything that refers
// to it ("@events/LevelStart"). Assets live as long as the asset database that loaded them.

#include <string>

#include "engine/core/object.h"

namespace engine {

class World;

class Asset : public Object {
public:
    // Path under data/ without ".json", as written after '@' in level data.
    const std::string& path() const { return path_; }
    // The last part of the path, like a file name.
    std::string name() const;
    std::string Describe() const override { return "asset '@" + path_ + "'"; }
    // The world whose database loaded the asset (nullptr for a database of its own).
    World* world() const { return world_; }

    // Called once after every field was read; throw DataError to refuse the data.
    virtual void OnLoaded() {}

private:
    friend class AssetDatabase;
    std::string path_;
    World* world_ = nullptr;
};

}  // namespace engine
