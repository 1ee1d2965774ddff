#pragma once

// tools/collector/collector.py as a child process on a free loopback port, with its received
// batches in a file the test reads.

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace test {

class CollectorProcess {
public:
    // `answers`: the collector's scripted first answers ("500,close", ...). `port` 0 picks one.
    explicit CollectorProcess(const std::string& outFile, const std::string& answers = "",
                              int port = 0);
    ~CollectorProcess();
    CollectorProcess(const CollectorProcess&) = delete;
    CollectorProcess& operator=(const CollectorProcess&) = delete;

    const std::string& url() const { return url_; }
    int port() const { return port_; }
    // Every batch line the collector wrote so far.
    std::vector<nlohmann::json> Batches() const;
    // The records it kept, in arrival order, as "service:seq".
    std::vector<std::string> Received() const;

private:
    std::string outFile_;
    std::string url_;
    int port_ = 0;
    pid_t pid_ = 0;
};

}  // namespace test
