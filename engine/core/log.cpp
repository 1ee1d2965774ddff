/*
 * Sends each message either to the sink set by the calling thread or, without one, to stderr and
 * the current world's trace.
 */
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

namespace {
// Each thread starts with no sink, and setting one affects only the thread that calls
// SetThreadSink.
thread_local Log::Sink threadSink = nullptr;
thread_local void* threadSinkContext = nullptr;
}  // namespace

void Log::SetThreadSink(Sink sink, void* context) {
    threadSink = sink;
    threadSinkContext = context;
}

void Log::Write(LogLevel level, std::string_view message) {
    if (threadSink) {
        threadSink(threadSinkContext, level, message);
        return;
    }
    World* world = World::CurrentOrNull();
    // With no world there is no setting to consult, so the line still reaches stderr and only the
    // trace is skipped.
    if (!world || world->config().logToStderr)
        std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(message.size()),
                     message.data());
    if (world) world->trace().Emit("log", {{"level", LevelName(level)}, {"text", message}});
}

}  // namespace engine
