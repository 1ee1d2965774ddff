/*
 * Gives an asset its short name: 'events/LevelStart' becomes 'LevelStart'.
 */
#include "engine/data/asset.h"

namespace engine {

std::string Asset::name() const {
    auto slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

}  // namespace engine
