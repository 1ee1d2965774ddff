// soak [levels] [game]: the built-in player plays `levels` levels (default 500) from a fresh
// save folder; reports resident memory as levels start, every error and warning the game logs,
// and any sanitizer report. Exits 1 on an error, a report, or a run that did not finish.

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/game_process.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Resident memory of `pid` in KiB (0 when it cannot be read).
long ResidentKiB(pid_t pid) {
    // Both failure cases end in 0: if the process is gone the file does not open and the loop
    // never runs, and an exited process not yet reaped has no VmRSS line. `atol` skips the padding
    // after the label and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    // `atoi` turns text that is not a number into 0, so the check below rejects it along with zero
    // and negative counts.
    const int levels = argc > 1 ? std::atoi(argv[1]) : 500;
    const std::string game = argc > 2 ? argv[2] : GHOSTGAME_PATH;
    if (levels < 1) {
        std::fprintf(stderr, "usage: soak [levels] [game]\n");
        return 2;
    }
    // The process id in the name keeps soaks running at the same time out of each other's save
    // folders.
    const fs::path work = fs::temp_directory_path() / ("ghost-soak-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path errFile = work / "stderr.txt";
    std::vector<std::string> args = {"--headless", "--autoplay",
                                     "--levels",   std::to_string(levels),
                                     "--save-dir", (work / "save").string(),
                                     "--seed",     "1",
                                     "--trace",    "-"};

    // Memory as levels 1, every 50th and the last are built, and at the end of the run.
    std::vector<std::pair<std::string, long>> memory;
    std::vector<std::string> errors, warnings;
    std::map<std::string, int> outcomes;
    int built = 0;
    bool ended = false;
    int status = -1;
    try {
        reliability::GameProcess process(game, args, errFile.string());
        std::string pending;
        auto handle = [&](const std::string& line) {
            // The `false` turns off parse exceptions: a line that is not JSON comes back discarded
            // and is skipped, so other text mixed into the trace does not end the soak.
            Json r = Json::parse(line, nullptr, false);
            if (r.is_discarded() || !r.is_object()) return;
            const std::string kind = r.value("kind", "");
            if (kind == "level") {
                ++built;
                // With 120 levels this samples at 1, 50, 100 and 120. A last level that is also a
                // multiple of 50 is still sampled once.
                if (built == 1 || built % 50 == 0 || built == levels)
                    memory.emplace_back("level " + std::to_string(built),
                                        ResidentKiB(process.pid()));
            } else if (kind == "outcome") {
                ++outcomes[r.value("name", "?")];
            } else if (kind == "log") {
                const std::string level = r.value("level", "");
                if (level == "error") errors.push_back(r.value("text", ""));
                if (level == "warning") warnings.push_back(r.value("text", ""));
            } else if (kind == "end") {
                ended = true;
                // The reading is 0 if the game has already exited by the time this line is
                // handled.
                memory.emplace_back("end", ResidentKiB(process.pid()));
            }
        };
        // The body runs once more after `Poll` returns false, so lines that arrived with the last
        // read are still handled.
        for (bool more = true; more;) {
            more = process.Poll(50, pending);
            size_t begin = 0;
            for (size_t end; (end = pending.find('\n', begin)) != std::string::npos;
                 begin = end + 1)
                handle(pending.substr(begin, end - begin));
            // Drops only the finished lines. If `pending` is "ab\ncd", "ab" is handled and "cd"
            // stays to be completed by the next `Poll`.
            pending.erase(0, begin);
        }
        status = process.status();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak: %s\n", e.what());
        return 2;
    }

    const std::string err = ReadFile(errFile);
    std::vector<std::string> reports;
    // Takes the first hit of each mark with up to 600 characters after it, so one sanitizer report
    // that contains two marks is listed twice.
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        if (size_t at = err.find(mark); at != std::string::npos)
            reports.push_back(err.substr(at, 600));
    std::istringstream errLines(err);
    // Fallback for errors that never reached the trace. The `errors.empty()` test also stops it
    // after one line, so the count printed below is not the number of error lines in stderr.
    for (std::string line; std::getline(errLines, line);)
        if (line.rfind("[error]", 0) == 0 && errors.empty()) errors.push_back(line);

    // Counts outcomes, not built levels, so a level that was started but never finished does not
    // count as played.
    int played = 0;
    for (const auto& [name, count] : outcomes) played += count;
    std::printf("levels played: %d of %d (levels built: %d)\n", played, levels, built);
    for (const auto& [name, count] : outcomes) std::printf("  %s: %d\n", name.c_str(), count);
    std::printf("resident memory:\n");
    for (const auto& [when, kib] : memory)
        std::printf("  %-10s %8.1f MiB\n", when.c_str(), kib / 1024.0);
    std::printf("exit status: %d\nerrors logged: %zu\nwarnings logged: %zu\n", status,
                errors.size(), warnings.size());
    // Warnings that share their first 160 characters are printed as one line with a count.
    std::map<std::string, int> distinctWarnings;
    for (const std::string& w : warnings) ++distinctWarnings[w.substr(0, 160)];
    for (const auto& [w, n] : distinctWarnings) std::printf("  warning x%d: %s\n", n, w.c_str());
    for (const std::string& e : errors) std::printf("ERROR %s\n", e.c_str());
    for (const std::string& r : reports) std::printf("SANITIZER %s\n", r.c_str());
    // Warnings do not fail the run. The "end" record is required besides exit status 0, so a game
    // that stops early without it fails.
    const bool ok = status == 0 && ended && played >= levels && errors.empty() && reports.empty();
    std::printf("%s\n", ok ? "soak: passed" : "soak: FAILED");
    if (ok)
        fs::remove_all(work);
    else
        std::printf("kept: %s\n", work.c_str());
    return ok ? 0 : 1;
}
