/*
 * Keeps the one log, built on first use, that recorders share.
 */
#include "tests/engine/core/hook_recorder.h"

namespace test {
std::vector<std::string>& HookLog() {
    static std::vector<std::string> log;
    return log;
}
}  // namespace test
