#include "engine/core/log.h"

#include <cstdio>
#include <string>

#include "engine/core/trace.h"
#include "engine/core/world.h"

namespace engine {

const char* Log::LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void Log::Write(LogLevel level, std::string_view message) {
    World* world = World::CurrentOrNull();
    if (!world || world->config().logToStderr)
        std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(message.size()),
                     message.data());
    if (world) world->trace().Emit("log", {{"level", LevelName(level)}, {"text", message}});
}

}  // namespace engine
