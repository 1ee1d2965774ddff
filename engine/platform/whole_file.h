#pragma once

// A file's bytes in one string. Streaming a file through `<<` or stream iterators goes a
// character at a time, which in the web build costs more than parsing what was read.

#include <optional>
#include <string>

namespace engine {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace engine
