/*
 * Connects a world to level data: requests to load a scene or copy a template go straight to
 * SceneLoader, while the asset database is created here and kept as long as the builder, which
 * needs the world to outlive it.
 */
#include "engine/data/scene_builder.h"

#include "engine/data/asset_database.h"
#include "engine/data/reflection.h"
#include "engine/data/scene_loader.h"

namespace engine {

namespace {

class LevelDataBuilder : public SceneBuilder {
public:
    explicit LevelDataBuilder(World& world) : world_(world) {
        TypeRegistry::Global();  // the core's type hooks are in place before the first object
    }

    AssetDatabase& assets() override {
        // Made on the first call, so the constructor does not read the world's config; later calls
        // return the same database.
        if (!assets_) assets_ = std::make_unique<AssetDatabase>(world_.config().dataRoot, &world_);
        return *assets_;
    }
    void LoadSceneObjects(const std::string& name) override {
        SceneLoader::LoadSceneObjects(world_, name);
    }
    GameObject& Instantiate(const ObjectTemplate& source, const Vector3* position,
                            const Quaternion* rotation, Transform* parent) override {
        return SceneLoader::Instantiate(world_, source, position, rotation, parent);
    }

private:
    World& world_;
    std::unique_ptr<AssetDatabase> assets_;
};

}  // namespace

std::unique_ptr<SceneBuilder> MakeSceneBuilder(World& world) {
    return std::make_unique<LevelDataBuilder>(world);
}

}  // namespace engine
