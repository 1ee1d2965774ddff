#include "tests/reliability/kill_harness.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "tests/reliability/game_process.h"

namespace reliability {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write '" + path.string() + "'");
}

// The lines of `text` that end with a newline, and the torn rest (empty when none).
std::vector<std::string> WholeLines(const std::string& text, std::string* torn = nullptr) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin));
    if (torn) *torn = text.substr(begin);
    return lines;
}

// The progress record of "level.dat".
struct Record {
    int index = 0;
    int no = 1;
    std::vector<int> queue;

    bool operator==(const Record&) const = default;
    std::string Text() const {
        OrderedJson j;
        j["currentLevelIndex"] = index;
        j["currentLevelNo"] = no;
        j["levelIndicesToRepeat"] = queue;
        return j.dump();
    }
    std::string Describe() const { return Text(); }
};

// A record is valid when it is exactly the text the game writes for some progress.
std::optional<Record> ParseRecord(const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || j.size() != 3) return std::nullopt;
    auto isInt = [&](const char* key) { return j.contains(key) && j[key].is_number_integer(); };
    if (!isInt("currentLevelIndex") || !isInt("currentLevelNo") ||
        !j.contains("levelIndicesToRepeat") || !j["levelIndicesToRepeat"].is_array())
        return std::nullopt;
    Record r;
    r.index = j["currentLevelIndex"].get<int>();
    r.no = j["currentLevelNo"].get<int>();
    for (const Json& v : j["levelIndicesToRepeat"]) {
        if (!v.is_number_integer()) return std::nullopt;
        r.queue.push_back(v.get<int>());
    }
    if (r.Text() != text) return std::nullopt;
    return r;
}

// How many main and repeat levels the level controller of the data holds.
struct LevelLists {
    int main = 0;
    int repeat = 0;
};

bool FindLists(const Json& j, LevelLists& out) {
    if (j.is_object()) {
        if (j.contains("allLevels") && j["allLevels"].is_array() &&
            j.contains("levelsToRepeatAfterCompletion") &&
            j["levelsToRepeatAfterCompletion"].is_array()) {
            out.main = static_cast<int>(j["allLevels"].size());
            out.repeat = static_cast<int>(j["levelsToRepeatAfterCompletion"].size());
            return true;
        }
        for (const auto& [key, value] : j.items())
            if (FindLists(value, out)) return true;
    } else if (j.is_array()) {
        for (const Json& value : j)
            if (FindLists(value, out)) return true;
    }
    return false;
}

LevelLists ReadLevelLists(const std::string& dataRoot) {
    const fs::path scene = fs::path(dataRoot) / "scenes" / "Game Scene.json";
    auto text = ReadFile(scene);
    LevelLists lists;
    if (!text || !FindLists(Json::parse(*text, nullptr, false), lists) || lists.main < 1 ||
        lists.repeat < 1)
        throw std::runtime_error("no level lists found in '" + scene.string() + "'");
    return lists;
}

// The index the game plays for `r` (a stored index outside the list in use is clamped).
int PlayedIndex(const Record& r, const LevelLists& lists) {
    const int size = r.no - 1 < lists.main ? lists.main : lists.repeat;
    return std::clamp(r.index, 0, size - 1);
}

// Every record one level change (W, then U) writes after `from`, in order, each with whether
// it sits between the writes of that change (index and number out of step).
std::vector<std::pair<Record, bool>> WritesAfter(const Record& from, const LevelLists& lists) {
    std::vector<std::pair<Record, bool>> out;
    Record r = from;
    if (r.no < lists.main) {
        ++r.index;
        out.emplace_back(r, true);
    } else {
        if (r.queue.empty())
            for (int i = 0; i < lists.repeat; ++i) r.queue.push_back(i);
        r.index = r.queue.front();
        out.emplace_back(r, true);
        r.queue.erase(r.queue.begin());
        out.emplace_back(r, true);
    }
    ++r.no;
    out.emplace_back(r, false);
    // Building the level clamps an index outside its list, and stores that.
    if (const int played = PlayedIndex(r, lists); played != r.index) {
        r.index = played;
        out.emplace_back(r, false);
    }
    return out;
}

struct RunResult {
    bool killed = false;
    bool timedOut = false;
    int status = -1;  // exit status when the run ended by itself
    std::string out;  // standard output (the trace)
    std::string err;
    double seconds = 0;
};

// Runs the game, reading its trace as it goes, and kills it after `killAfter` seconds.
RunResult Run(const std::string& game, const std::vector<std::string>& args,
              const fs::path& errFile, std::optional<double> killAfter, double timeout) {
    RunResult result;
    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    GameProcess process(game, args, errFile.string());
    const double limit = killAfter ? std::min(*killAfter, timeout) : timeout;
    for (;;) {
        const double now = elapsed();
        if (now >= limit && process.running()) {
            process.Kill();
            result.killed = killAfter && *killAfter <= timeout;
            result.timedOut = !result.killed;
        }
        const int waitMs = std::clamp(static_cast<int>((limit - now) * 1000), 0, 2);
        if (!process.Poll(waitMs, result.out)) break;
    }
    result.seconds = elapsed();
    if (!result.killed && !result.timedOut) result.status = process.status();
    result.err = ReadFile(errFile).value_or("");
    return result;
}

// The trace records of a run; a last line cut by the kill is left out.
std::vector<Json> TraceRecords(const std::string& out) {
    std::vector<Json> records;
    for (const std::string& line : WholeLines(out)) {
        Json j = Json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.is_object()) records.push_back(std::move(j));
    }
    return records;
}

std::string SanitizerReport(const std::string& err) {
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        const size_t at = err.find(mark);
        if (at != std::string::npos) return err.substr(at, 300);
    }
    return {};
}

// Checks one analytics queue file against what it held before the run: the earlier whole lines
// are still there unchanged, every whole line is a record numbered one after the one before,
// and a torn line is only ever the last.
// With a collector, sent lines are cut off the front: the numbering then starts where the file
// does.
void CheckQueue(const std::string& name, const std::string& before, const std::string& now,
                bool sending, std::vector<std::string>& faults, bool& torn) {
    const std::string keptBefore = before.substr(0, before.rfind('\n') + 1);
    if (!sending && now.compare(0, keptBefore.size(), keptBefore) != 0) {
        faults.push_back("analytics/" + name + ": earlier lines lost or changed");
        return;
    }
    std::string tail;
    const std::vector<std::string> lines = WholeLines(now, &tail);
    torn = !tail.empty();
    int64_t expected = 1;
    if (sending && !lines.empty()) {
        Json first = Json::parse(lines[0], nullptr, false);
        if (first.is_object() && first.contains("seq") && first["seq"].is_number_integer())
            expected = first["seq"].get<int64_t>();
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        Json j = Json::parse(lines[i], nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            faults.push_back("analytics/" + name + ": line " + std::to_string(i + 1) +
                             " is damaged: " + lines[i].substr(0, 120));
            return;
        }
        if (!j.contains("seq") || !j["seq"].is_number_integer() ||
            j["seq"].get<int64_t>() != expected) {
            faults.push_back("analytics/" + name + ": line " + std::to_string(i + 1) +
                             " is numbered " + (j.contains("seq") ? j["seq"].dump() : "(none)") +
                             ", expected " + std::to_string(expected));
            return;
        }
        ++expected;
    }
}

std::map<std::string, std::string> ReadQueues(const fs::path& folder) {
    std::map<std::string, std::string> queues;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".jsonl")
            queues[entry.path().filename().string()] = ReadFile(entry.path()).value_or("");
    return queues;
}

// The acknowledged sequence number kept beside a queue file (0 when none).
int64_t Acknowledged(const fs::path& queueFile) {
    Json state = Json::parse(ReadFile(queueFile.string() + ".state").value_or(""), nullptr, false);
    return state.is_object() ? state.value("acknowledged", int64_t{0}) : 0;
}

// "service:seq" of every record the collector kept from one install, from its log.
std::vector<std::string> Received(const std::string& file, const std::string& install) {
    std::vector<std::string> out;
    for (const std::string& line : WholeLines(ReadFile(file).value_or(""))) {
        Json batch = Json::parse(line, nullptr, false);
        if (!batch.is_object() || batch.value("install", "") != install) continue;
        for (const Json& e : batch["events"])
            out.push_back(batch["service"].get<std::string>() + ":" + e["seq"].dump());
    }
    return out;
}

// One W and U pair every three frames: the level changes as fast as the game can build levels.
std::string LevelChangeScript(double seconds) {
    std::ostringstream script;
    for (int frame = 3; frame / 60.0 < seconds - 0.1; frame += 3) {
        const double t = frame / 60.0;
        script << t << " key W\n" << t << " key U\n";
    }
    return script.str();
}

}  // namespace

// A last run, not killed, waits for the queues to be sent: the collector must then hold every
// record any run queued, each once, numbered without a gap.
std::vector<std::string> CheckEverythingSent(const KillOptions& options,
                                             std::vector<std::string> args, const fs::path& errFile,
                                             const std::set<std::string>& everQueued,
                                             KillReport& report) {
    std::vector<std::string> faults;
    args.insert(args.end(), {"--analytics-wait", "30"});
    const RunResult last =
        Run(options.gamePath, args, errFile, std::nullopt, options.runTimeoutSeconds);
    if (last.status != 0)
        faults.push_back("the last run ended with status " + std::to_string(last.status) + ": " +
                         last.err.substr(0, 300));
    std::set<std::string> queued = everQueued;
    for (const Json& r : TraceRecords(last.out))
        if (r.value("kind", "") == "analytics" && r.contains("seq") && r.contains("service"))
            queued.insert(r["service"].get<std::string>() + ":" + r["seq"].dump());
    std::string install =
        ReadFile(fs::path(options.workDir) / "save/analytics/install-id").value_or("");
    while (!install.empty() && install.back() == '\n') install.pop_back();
    const std::vector<std::string> received = Received(options.receivedFile, install);
    report.received = static_cast<int>(received.size());
    std::map<std::string, int64_t> highest;
    std::set<std::string> seen;
    for (const std::string& id : received) {
        if (!seen.insert(id).second) faults.push_back("the collector kept " + id + " twice");
        const size_t colon = id.find(':');
        const std::string service = id.substr(0, colon);
        const int64_t seq = std::stoll(id.substr(colon + 1));
        if (seq != highest[service] + 1)
            faults.push_back("the collector got " + id + " after " + service + ":" +
                             std::to_string(highest[service]));
        highest[service] = std::max(highest[service], seq);
    }
    for (const std::string& id : queued)
        if (!seen.count(id)) faults.push_back(id + " was queued but never reached the collector");
    return faults;
}

// How much longer a killed run is than the whole runs that set the kill moments, so a run that
// happens to go faster is still killed; it costs nothing more, since it ends at the kill.
constexpr double kKilledRunLength = 5;

KillReport RunKillRounds(const KillOptions& options) {
    const fs::path work = options.workDir;
    fs::create_directories(work);
    const fs::path save = work / "save";
    const fs::path script = work / "levels.txt";
    const fs::path errFile = work / "stderr.txt";
    fs::remove_all(save);
    fs::remove_all(work / "calibration");
    // Killed runs are much longer than the one whole run that sets the range of the kill
    // moments, so a run that happens to go faster is still killed.
    WriteFile(script, LevelChangeScript(kKilledRunLength * options.secondsPerRun));
    const LevelLists lists = ReadLevelLists(options.dataRoot);

    auto args = [&](const fs::path& saveDir, uint64_t seed, double length) {
        std::ostringstream seconds;
        seconds << length;
        return std::vector<std::string>{"--headless",
                                        "--data",
                                        options.dataRoot,
                                        "--save-dir",
                                        saveDir.string(),
                                        "--seconds",
                                        seconds.str(),
                                        "--seed",
                                        std::to_string(seed),
                                        "--input",
                                        script.string(),
                                        "--trace",
                                        "-"};
    };
    KillReport report;
    auto noteFaults = [&](const std::string& when, const std::vector<std::string>& faults) {
        if (faults.empty()) return;
        ++report.losses;
        for (const std::string& f : faults) report.faults.push_back(when + ": " + f);
    };
    // The quickest of three whole runs sets the range of the kill moments: one run slowed by a
    // load spike would make the moments late.
    RunResult whole;
    for (int i = 0; i < 3; ++i) {
        fs::remove_all(work / "calibration");
        RunResult run =
            Run(options.gamePath, args(work / "calibration", options.seed, options.secondsPerRun),
                errFile, std::nullopt, options.runTimeoutSeconds);
        if (run.status != 0)
            throw std::runtime_error("a whole run failed (status " + std::to_string(run.status) +
                                     "): " + run.err.substr(0, 400));
        if (i == 0 || run.seconds < whole.seconds) whole = std::move(run);
    }
    report.calibrationSeconds = whole.seconds;

    std::mt19937_64 random(options.seed);
    std::uniform_real_distribution<double> moment(0.0, whole.seconds);
    std::set<std::string> traced;  // every record a trace showed in the file
    std::optional<Record> stored;  // what the file held after the last round
    std::map<std::string, std::string> queues;
    const bool sending = !options.collectorUrl.empty();
    std::set<std::string> everQueued;  // "service:seq" of every record a trace showed queued

    for (int round = 1; round <= options.rounds; ++round) {
        std::vector<std::string> faults;
        const double killAfter = moment(random);
        const RunResult run =
            Run(options.gamePath,
                args(save, options.seed + round, kKilledRunLength * options.secondsPerRun), errFile,
                killAfter, options.runTimeoutSeconds);
        ++report.rounds;
        if (run.killed) ++report.killed;
        if (run.timedOut) faults.push_back("the game neither ended nor was killed in time");
        if (!run.killed && !run.timedOut && run.status != 0)
            faults.push_back("the game ended with status " + std::to_string(run.status) + ": " +
                             run.err.substr(0, 300));
        if (std::string s = SanitizerReport(run.err); !s.empty()) faults.push_back(s);

        // What the trace shows: the records the game had in the file at the ends of frames, the
        // first level it built, and the analytics records it queued.
        std::optional<Record> lastTraced;
        bool levelChecked = false;
        std::vector<Json> queued;
        for (const Json& r : TraceRecords(run.out)) {
            const std::string kind = r.value("kind", "");
            if (kind == "save" && r.contains("text") && r["text"].is_string()) {
                const std::string text = r["text"].get<std::string>();
                if (auto rec = ParseRecord(text)) {
                    traced.insert(text);
                    lastTraced = rec;
                } else {
                    faults.push_back("the game traced an invalid record: " + text);
                }
            } else if (kind == "level" && !levelChecked) {
                levelChecked = true;
                const Record expect = stored.value_or(Record{});
                const int no = r.value("no", -1), index = r.value("index", -1);
                if (no != expect.no || index != PlayedIndex(expect, lists) ||
                    r.value("template", "").empty() || r.contains("error"))
                    faults.push_back("restarted on " + expect.Describe() + " but built level " +
                                     r.dump());
            } else if (kind == "analytics" && r.contains("seq") && r.contains("service")) {
                queued.push_back(r);
            }
        }

        // The file now: a whole record the game wrote, never older than the last one traced.
        const auto text = ReadFile(save / "level.dat");
        std::optional<Record> now;
        if (!text) {
            if (!traced.empty()) faults.push_back("level.dat is gone");
        } else if (!(now = ParseRecord(*text))) {
            faults.push_back("level.dat is not a valid record: '" + text->substr(0, 200) + "'");
        } else if (lastTraced && *now == *lastTraced) {
            // The record the game showed last.
        } else {
            // Killed after a write and before the end of its frame: the record must be one of
            // those the level change after the last known record writes.
            const Record from = lastTraced ? *lastTraced : stored.value_or(Record{});
            bool found = false;
            for (const auto& [written, between] : WritesAfter(from, lists)) {
                if (written != *now) continue;
                found = true;
                ++report.inSaves;
                if (between) ++report.outOfStep;
            }
            // Killed before the first frame ended: the file is as the last run (or start-up) left
            // it.
            if (!found && !lastTraced && *now == stored.value_or(Record{})) found = true;
            if (!found)
                faults.push_back("level.dat holds " + *text + ", which the game never wrote (" +
                                 "last record shown " + from.Describe() + ")");
        }
        if (now) {
            stored = now;
            report.highestLevel = std::max(report.highestLevel, now->no);
        }

        // The analytics queues: no earlier line lost or damaged.
        std::map<std::string, std::string> after = ReadQueues(save / "analytics");
        for (const auto& [name, before] : queues)
            if (!after.count(name)) faults.push_back("analytics/" + name + " is gone");
        bool anyTorn = false;
        for (const auto& [name, content] : after) {
            bool torn = false;
            CheckQueue(name, queues.count(name) ? queues[name] : "", content, sending, faults,
                       torn);
            anyTorn = anyTorn || torn;
        }
        if (anyTorn) ++report.tornQueueLines;
        for (const Json& r : queued) {
            const std::string name = r["service"].get<std::string>() + ".jsonl";
            const std::vector<std::string> lines = WholeLines(after[name]);
            const int64_t seq = r["seq"].is_number_integer() ? r["seq"].get<int64_t>() : 0;
            everQueued.insert(r["service"].get<std::string>() + ":" + std::to_string(seq));
            bool present = sending && seq <= Acknowledged(save / "analytics" / name);
            for (const std::string& text : lines) {
                Json line = Json::parse(text, nullptr, false);
                if (line.is_object() && line.value("seq", int64_t{0}) == seq)
                    present = present || line.value("event", "") == r.value("event", "");
            }
            if (!present)
                faults.push_back("analytics/" + name + ": record " + std::to_string(seq) +
                                 " was queued but is not in the file");
        }
        queues = std::move(after);

        noteFaults("round " + std::to_string(round) + " (killed after " +
                       std::to_string(killAfter) + " s)",
                   faults);
    }
    if (sending)
        noteFaults("after the last round",
                   CheckEverythingSent(options, args(save, options.seed, 0.5), errFile, everQueued,
                                       report));
    return report;
}

}  // namespace reliability

namespace reliability {

PairReport RunTwoGameRounds(const KillOptions& options) {
    const fs::path work = fs::path(options.workDir) / "pairs";
    const fs::path save = work / "save";
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path script = work / "levels.txt";
    WriteFile(script, LevelChangeScript(options.secondsPerRun));
    std::ostringstream seconds;
    seconds << options.secondsPerRun;
    PairReport report;
    std::map<std::string, std::string> queues;
    for (int round = 1; round <= options.rounds; ++round) {
        std::vector<std::string> faults;
        std::vector<std::unique_ptr<GameProcess>> games;
        std::vector<std::string> outs(2);
        for (int i = 0; i < 2; ++i)
            games.push_back(std::make_unique<GameProcess>(
                options.gamePath,
                std::vector<std::string>{"--headless", "--data", options.dataRoot, "--save-dir",
                                         save.string(), "--seconds", seconds.str(), "--seed",
                                         std::to_string(options.seed + round), "--input",
                                         script.string()},
                (work / ("stderr-" + std::to_string(i) + ".txt")).string()));
        const auto deadline =
            Clock::now() + std::chrono::duration<double>(options.runTimeoutSeconds);
        for (bool any = true; any;) {
            any = false;
            for (int i = 0; i < 2; ++i) any = games[i]->Poll(2, outs[i]) || any;
            if (any && Clock::now() > deadline) {
                faults.push_back("the games did not end in time");
                for (auto& g : games) g->Kill();
            }
        }
        int played = 0;
        for (int i = 0; i < 2; ++i) {
            const std::string err =
                ReadFile(work / ("stderr-" + std::to_string(i) + ".txt")).value_or("");
            if (std::string s = SanitizerReport(err); !s.empty()) faults.push_back(s);
            if (games[i]->status() == 0) {
                ++played;
            } else if (games[i]->status() == 2 &&
                       err.find("is in use by another game") != std::string::npos) {
                ++report.refused;
            } else {
                faults.push_back("game " + std::to_string(i + 1) + " ended with status " +
                                 std::to_string(games[i]->status()) + ": " + err.substr(0, 300));
            }
        }
        // Both may play when one ended before the other started; never neither.
        if (played == 0) faults.push_back("neither game played");
        const auto text = ReadFile(save / "level.dat");
        if (!text || !ParseRecord(*text))
            faults.push_back("level.dat is not a valid record: '" +
                             text.value_or("(missing)").substr(0, 200) + "'");
        std::map<std::string, std::string> after = ReadQueues(save / "analytics");
        for (const auto& [name, content] : after) {
            bool torn = false;
            CheckQueue(name, queues.count(name) ? queues[name] : "", content, false, faults, torn);
            if (torn) faults.push_back("analytics/" + name + ": a torn line with no kill");
        }
        queues = std::move(after);
        ++report.rounds;
        if (!faults.empty()) ++report.losses;
        for (const std::string& f : faults)
            report.faults.push_back("pair round " + std::to_string(round) + ": " + f);
    }
    return report;
}

}  // namespace reliability
