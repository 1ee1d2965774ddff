#pragma once

// The development log: lines go to stderr (unless the world says otherwise) and to the current
// world's trace, so tests and tools can read what a developer would see.

#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Write(LogLevel level, std::string_view message);
    static const char* LevelName(LogLevel level);

    // The trace and stderr belong to the game's thread. A worker thread sets a sink of its own
    // so its lines are handed to the game's thread to write; null clears it.
    using Sink = void (*)(void* context, LogLevel level, std::string_view message);
    static void SetThreadSink(Sink sink, void* context);
};

}  // namespace engine
