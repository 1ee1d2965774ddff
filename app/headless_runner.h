#pragma once

#include <cstdint>
#include <string>

struct HeadlessOptions {
    std::string dataRoot;
    std::string saveRoot;
    std::string scene = "Game Scene";
    std::string tracePath;  // empty: no trace file
    uint64_t frames = 600;
    float frameTime = 1.0f / 60.0f;
    uint32_t seed = 1;
};

// Runs the game without a window. Exit status: 0 ran, 2 bad level data, 1 any other failure.
int RunHeadless(const HeadlessOptions& options);
