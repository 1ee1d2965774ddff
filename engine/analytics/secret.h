#pragma once

// Tokens and keys come from level data or configuration and never appear in the clear in the
// trace, the log or the queue files: only their length is shown.

#include <string>
#include <string_view>

namespace engine {

// "(none)" for an empty secret, otherwise "****" and the length: "****(12)".
std::string MaskSecret(std::string_view secret);

}  // namespace engine
