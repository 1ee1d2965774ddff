#pragma once

// A world whose persistent folder outlives it, so a test can restart the game over the same
// files, with helpers to read the analytics queue files.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analytics/analytics_service.h"
#include "engine/analytics/analytics_types.h"
#include "engine/analytics/event_queue.h"
#include "tests/support/test_world.h"

namespace test {

class AnalyticsTest : public WorldTest {
protected:
    AnalyticsTest() { engine::RegisterAnalyticsTypes(); }

    // Ends this run of the game and starts the next over the same data and save folders.
    void Restart() { world_.reset(); }

    std::string QueuePath(const std::string& service) const {
        return (save_.path() / engine::AnalyticsService::QueueFileName(service)).string();
    }
    std::vector<engine::EventQueue::Json> Queue(const std::string& service) const {
        return engine::EventQueue::ReadFile(QueuePath(service));
    }
    std::string QueueText(const std::string& service) const {
        std::ifstream in(QueuePath(service), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // "event" (and "name" for app events) of each queued record, in order.
    std::vector<std::string> QueuedEvents(const std::string& service) const {
        std::vector<std::string> out;
        for (auto& r : Queue(service)) {
            std::string s =
                std::to_string(r["seq"].get<int>()) + ":" + r["event"].get<std::string>();
            if (r.contains("name")) s += ":" + r["name"].get<std::string>();
            out.push_back(s);
        }
        return out;
    }
};

}  // namespace test
