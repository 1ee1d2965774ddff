#include "game/framework/template_copy.h"

#include "engine/data/codecs.h"
#include "engine/data/load_context.h"

namespace TolvaneCore {

engine::GameObject& InstantiateAtOwnPose(engine::World& world,
                                         const engine::ObjectTemplate& source) {
    engine::LoadContext ctx(source.file().empty() ? source.path() : source.file(), nullptr, &world);
    engine::Vector3 position;
    engine::Quaternion rotation = engine::Quaternion::identity();
    const engine::Json& root = source.root();
    if (auto it = root.find("position"); it != root.end()) {
        engine::FieldScope f(ctx, "position");
        engine::Codec<engine::Vector3>::Read(position, *it, ctx);
    }
    if (auto it = root.find("rotation"); it != root.end()) {
        engine::FieldScope f(ctx, "rotation");
        engine::Codec<engine::Quaternion>::Read(rotation, *it, ctx);
    }
    return world.Instantiate(source, position, rotation);
}

}  // namespace TolvaneCore
