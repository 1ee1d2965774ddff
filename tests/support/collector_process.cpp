/*
 * Starts the collector script under python3 with its standard output on a pipe, and blocks until
 * the first printed line gives the address it listens on. After that the pipe is closed and the
 * output file is the only channel: the query methods read it afresh on each call. The destructor
 * kills the child.
 */
#include "tests/support/collector_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

extern char** environ;

namespace test {

CollectorProcess::CollectorProcess(const std::string& outFile, const std::string& answers, int port)
    : outFile_(outFile) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("collector: no pipe");
    std::string script = std::string(GHOST_SOURCE_DIR) + "/tools/collector/collector.py";
    std::vector<std::string> args = {"python3", script, "--port", std::to_string(port),
                                     "--out",   outFile};
    if (!answers.empty()) args.insert(args.end(), {"--answers", answers});
    // These pointers go into the strings of `args`, so `args` must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("collector: cannot start python3");
    }
    // First line: "collector: listening on http://127.0.0.1:PORT/batches".
    std::string line;
    // The parent has closed its write end, so a child that exits without printing ends this loop
    // with an empty line instead of blocking it.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    auto at = line.find("http://");
    if (at == std::string::npos) throw std::runtime_error("collector did not start: " + line);
    url_ = line.substr(at);
    // The last colon precedes the port and `stoi` stops at the slash: ":8123/batches" gives 8123.
    // This is how the real port is learned when 0 was asked for.
    port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
}

CollectorProcess::~CollectorProcess() {
    // SIGKILL cannot be ignored, so the wait that reaps the child does not hang.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::vector<nlohmann::json> CollectorProcess::Batches() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(outFile_);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

// Repeats are kept, so a test can see a record that arrived twice.
std::vector<std::string> CollectorProcess::Received() const {
    std::vector<std::string> out;
    for (auto& batch : Batches())
        for (auto& e : batch["events"])
            out.push_back(batch["service"].get<std::string>() + ":" +
                          std::to_string(e["seq"].get<uint64_t>()));
    return out;
}

}  // namespace test
