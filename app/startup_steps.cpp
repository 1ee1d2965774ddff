/*
 * Each Mark charges the time since the previous one to the step it names, so the steps leave no
 * gaps between them.
 */
#include "app/startup_steps.h"

#include <cstdio>

void StartupSteps::Mark(const char* name) {
    const auto now = std::chrono::steady_clock::now();
    steps_.push_back({name, std::chrono::duration<double, std::milli>(now - last_).count()});
    last_ = now;
}

std::string StartupSteps::Summary() const {
    std::string out;
    char buffer[96];
    for (const Step& s : steps_) {
        std::snprintf(buffer, sizeof buffer, "%s%s %.1f", out.empty() ? "" : ", ", s.name, s.ms);
        out += buffer;
    }
    return out;
}

// Runs to the last Mark, not to now; 0 before the first.
double StartupSteps::totalMs() const {
    return std::chrono::duration<double, std::milli>(last_ - start_).count();
}
