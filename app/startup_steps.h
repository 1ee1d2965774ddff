#pragma once

// Wall time of each step from the start of main to the first frame shown, for start-up work
// measured from outside (`--frame-times` in a window prints them with the first frame).

#include <chrono>
#include <string>
#include <vector>

class StartupSteps {
public:
    explicit StartupSteps(std::chrono::steady_clock::time_point start)
        : start_(start), last_(start) {}

    // Ends the step under way, naming it.
    void Mark(const char* name);
    // "window 130.2, renderer 40.1, ..." in milliseconds, the steps in order.
    std::string Summary() const;
    double totalMs() const;
    std::chrono::steady_clock::time_point start() const { return start_; }

private:
    struct Step {
        const char* name;
        double ms;
    };
    std::chrono::steady_clock::time_point start_, last_;
    std::vector<Step> steps_;
};
