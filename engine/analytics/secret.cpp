/*
 * Replaces a secret with a marker that shows only its length.
 */
#include "engine/analytics/secret.h"

namespace engine {

std::string MaskSecret(std::string_view secret) {
    if (secret.empty()) return "(none)";
    return "****(" + std::to_string(secret.size()) + ")";
}

}  // namespace engine
