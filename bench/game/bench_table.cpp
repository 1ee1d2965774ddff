// Prints one table of every budgeted figure with its verdict, from Google Benchmark JSON files
// (one per benchmark program) and optionally the peer engine's output; the figures without a
// budget are listed before it.
//
//   bench_table [--peer FILE] [--peer-ours RESULT.json]... [--render-peer FILE] [--frames FILE]
//               RESULT.json...
//
// --peer-ours takes one result file of our side of the peer physics scene per round, run
// between the peer's runs; when given, our figure is the median of those rounds.
//
// Times are CPU time per iteration, except for benchmarks measured in real time (start-up and
// the peer scene). The peer file holds the peer engine's lines (one per run); the frames file
// the lines of bench/frames/frame_bench.py (the real game's frames and window start-up, this
// build beside an older one). The render peer file holds "RENDER side=ours|peer" lines, one per
// run of the render comparison scene on either side.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One benchmark's kept figures. The time is converted to microseconds on reading, so the budget
// rows can compare results whatever unit each program reported in.
struct Result {
    double micros = 0;  // per iteration
    std::map<std::string, double> counters;
    std::string label;
};

std::map<std::string, Result> gResults;
// Names in the order first stored, each once; main sorts them before listing the figures without a
// budget.
std::vector<std::string> gOrder;
// (movers, still, backend) -> microseconds a frame of each run
std::map<std::tuple<int, int, std::string>, std::vector<double>> gPeer;
// (capsules, size, side) -> milliseconds a frame of each run
std::map<std::tuple<int, std::string, std::string>, std::vector<double>> gRenderPeer;
// build -> figure -> value, from the frames file
std::map<std::string, std::map<std::string, double>> gFrames;
std::vector<std::string> gFrameBuilds;
// benchmark name -> our peer scene's microseconds a frame, one per round beside the peer's runs
std::map<std::string, std::vector<double>> gPeerOurs;

double ToMicros(double value, const std::string& unit) {
    if (unit == "ns") return value / 1000.0;
    if (unit == "ms") return value * 1000.0;
    if (unit == "s") return value * 1e6;
    return value;
}

// Files one result file's entries in gResults, or in gPeerOurs when peerRound is set. A file that
// can't be read or parsed is reported on stderr and adds nothing, so the rows that depend on it
// come out as "not run" and the other files still count.
void Read(const std::string& path, bool peerRound = false) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "bench_table: cannot read %s\n", path.c_str());
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The spread of a counter that is always 0 comes out as a bare NaN, which is not JSON.
    static const std::regex kNotANumber(R"(:\s*-?(NaN|Infinity)\b)");
    const std::string cleaned = std::regex_replace(text.str(), kNotANumber, ": null");
    // The last argument turns parse exceptions off: bad text yields a discarded value, which the
    // next test catches.
    nlohmann::json doc = nlohmann::json::parse(cleaned, nullptr, false);
    if (doc.is_discarded() || !doc.contains("benchmarks")) {
        std::fprintf(stderr, "bench_table: %s is not a benchmark result\n", path.c_str());
        return;
    }
    for (const auto& b : doc["benchmarks"]) {
        // A benchmark that stopped with an error is left out entirely. Kept, its time could pass
        // an upper bound without the work having been done.
        if (b.contains("error_occurred")) continue;
        // With repetitions only the median of each figure counts; a single run stands as it is.
        const std::string runType = b.value("run_type", "");
        const bool median = runType == "aggregate" && b.value("aggregate_name", "") == "median";
        if (runType != "iteration" && !median) continue;
        // An aggregate's own name carries a suffix such as "_median". The run name doesn't, so the
        // budget rows find a result under one name with or without repetitions.
        const std::string name = median ? b.value("run_name", "") : b.value("name", "");
        // Google Benchmark adds "real_time" to the name of a benchmark timed by the wall clock,
        // and that decides which of the two times is read.
        const bool real = name.find("real_time") != std::string::npos;
        Result r;
        r.label = b.value("label", "");
        r.micros =
            ToMicros(b.value(real ? "real_time" : "cpu_time", 0.0), b.value("time_unit", "ns"));
        // User counters sit beside the library's own fields in the same JSON object, so they are
        // found by exclusion: every numeric field not listed here is taken as a counter. A value
        // that was replaced by null above isn't a number and so counts as absent.
        static const char* kFixed[] = {
            "name",           "family_index", "per_family_instance_index",
            "run_name",       "run_type",     "aggregate_name",
            "aggregate_unit", "repetitions",  "repetition_index",
            "threads",        "iterations",   "real_time",
            "cpu_time",       "time_unit"};
        for (auto it = b.begin(); it != b.end(); ++it) {
            bool fixed = false;
            for (const char* f : kFixed) fixed = fixed || it.key() == f;
            if (!fixed && it->is_number()) r.counters[it.key()] = it->get<double>();
        }
        if (peerRound) {
            // Rounds pile up under one name instead of replacing each other, since PeerRows takes
            // the median over all of them.
            gPeerOurs[name].push_back(r.micros);
            continue;
        }
        if (!gResults.count(name)) gOrder.push_back(name);
        // A later entry of the same name replaces the earlier one, so a median that follows its
        // single repetitions is what stays.
        gResults[name] = r;
    }
}

void ReadPeer(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // A line ending "movers=100 still=1 backend=x run=2 us_per_frame=41.5" after PEER adds 41.5 to
    // the key (100, 1, "x"). Lines that don't match are skipped, so other output may be mixed in.
    static const std::regex kLine(
        R"(PEER movers=(\d+) still=(\d) backend=(\S+) .*us_per_frame=([0-9.]+))");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, kLine))
            gPeer[{std::stoi(m[1]), std::stoi(m[2]), m[3]}].push_back(std::stod(m[4]));
    }
}

void ReadRenderPeer(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    static const std::regex kLine(
        R"(RENDER side=(ours|peer) capsules=(\d+) size=(\d+x\d+) .*ms_per_frame=([0-9.]+))");
    // These figures stay in milliseconds, unlike those in gPeer; RenderPeerRows converts them when
    // it prints.
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, kLine))
            gRenderPeer[{std::stoi(m[2]), m[3], m[1]}].push_back(std::stod(m[4]));
    }
}

// Lines "KIND build=NAME key=value ...": FRAMES (median_ms, p95_ms, p99_ms...) and STARTUP.
void ReadFrames(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    static const std::regex kPair(R"((\w+)=([-0-9.]+))");
    static const std::regex kHead(R"(^(FRAMES|STARTUP) build=(\S+))");
    while (std::getline(in, line)) {
        std::smatch head;
        if (!std::regex_search(line, head, kHead)) continue;
        // The prefix keeps the two kinds of line apart within a build: median_ms becomes
        // frame_median_ms from a FRAMES line and startup_median_ms from a STARTUP line.
        const std::string kind = head[1] == "FRAMES" ? "frame_" : "startup_";
        const std::string build = head[2];
        // The order of first appearance matters: FrameRows takes the first build as the older one
        // and the second as the present one.
        if (!gFrames.count(build)) gFrameBuilds.push_back(build);
        for (auto it = std::sregex_iterator(line.begin(), line.end(), kPair);
             it != std::sregex_iterator(); ++it)
            gFrames[build][kind + (*it)[1].str()] = std::stod((*it)[2]);
    }
}

// Takes a copy, so sorting leaves the caller's runs in order. With an even count it gives the
// upper of the two middle values: 1, 2, 3, 4 gives 3. No runs give 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::set<std::string> gBudgeted;  // names a budget row has read

// Marks the name as budgeted even when there is no result, which keeps it out of the list main
// prints first. The pointer goes into a std::map, whose elements don't move, so it holds while
// further names are looked up.
const Result* Find(const std::string& name) {
    gBudgeted.insert(name);
    auto it = gResults.find(name);
    return it == gResults.end() ? nullptr : &it->second;
}

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// Keeps figures short at every scale: 250000 prints as "250 ms", 1500 as "1.50 ms", 250 as "250
// us", 20 as "20.00 us" and 0.05 as "0.050 us".
std::string Time(double micros) {
    if (micros >= 1000.0) return Fixed(micros / 1000.0, micros >= 100000.0 ? 0 : 2) + " ms";
    return Fixed(micros, micros >= 100.0 ? 0 : micros < 0.1 ? 3 : 2) + " us";
}

// Fewer decimals as the ratio grows: x1.50, x12.3, x123.
std::string Ratio(double r) {
    return "x" + Fixed(r, r >= 100 ? 0 : r >= 10 ? 1 : 2);
}

struct Line {
    std::string row, figures, budget, verdict;
};
std::vector<Line> gTable;
std::vector<Line> gUnbudgeted;

void Budget(const std::string& row, const std::string& figures, const std::string& budget,
            bool met) {
    gTable.push_back({row, figures, budget, met ? "ok" : "miss"});
}

// Keeps the row in the table with the reason in the figures column, so a figure that wasn't
// measured is counted apart from a miss.
void NotRun(const std::string& row, const std::string& budget, const std::string& why) {
    gTable.push_back({row, why, budget, "not run"});
}

void Record(const std::string& row, const std::string& figures) {
    gUnbudgeted.push_back({row, figures, "", ""});
}

// A time with an upper bound.
void TimeBudget(const std::string& row, const std::string& name, double budgetMicros) {
    const std::string budget = "<= " + Time(budgetMicros);
    const Result* r = Find(name);
    if (!r) return NotRun(row, budget, "no result (" + name + ")");
    // The bound is inclusive and is tested on the unrounded time, so a figure that prints the same
    // as its budget can still miss.
    Budget(row, Time(r->micros), budget, r->micros <= budgetMicros);
}

// Every benchmark with the counter must have counted none.
void ZeroBudget(const std::string& row,
                const std::vector<std::pair<std::string, std::string>>& of) {
    int found = 0;
    double worst = 0;
    std::string worstName, missing;
    for (const auto& [name, counter] : of) {
        const Result* r = Find(name);
        // A result without the counter is treated like one that never ran; reading it as 0 would
        // pass a benchmark that measured nothing.
        if (!r || !r->counters.count(counter)) {
            missing += (missing.empty() ? "" : ", ") + name;
            continue;
        }
        ++found;
        const double n = r->counters.at(counter);
        if (n > worst) worst = n, worstName = name;
    }
    if (!found) return NotRun(row, "0", "no result");
    // Small figures get five decimals, so 0.0004 allocations a frame shows as 0.00040 and not as
    // 0.000 beside a miss.
    std::string figures =
        worst == 0 ? "0 (" + std::to_string(found) + (found == 1 ? " benchmark)" : " benchmarks)")
                   : Fixed(worst, worst < 0.01 ? 5 : 3) + " (" + worstName + ")";
    if (!missing.empty()) figures += "; not run: " + missing;
    // Zeros alone don't meet the budget: if one of the named benchmarks is absent, the row is a
    // miss that lists it. Only when none of them ran is the row "not run".
    Budget(row, figures, "0", worst == 0 && missing.empty());
}

// The peer engine's physics scene on each of its backends (in name order) against ours, both
// timed by the wall clock, medians of runs alternated round by round.
void PeerRows() {
    // Built once for all cases, so "backend 2" means the same backend in every row. The rows print
    // this number, not the name.
    std::vector<std::string> backends;
    for (const auto& [key, runs] : gPeer)
        if (std::find(backends.begin(), backends.end(), std::get<2>(key)) == backends.end())
            backends.push_back(std::get<2>(key));
    struct Case {
        int movers, still;
    };
    for (const Case c : {Case{10, 0}, Case{100, 0}, Case{100, 1}}) {
        const std::string name = "BM_PeerScene/" + std::to_string(c.movers) + "/" +
                                 std::to_string(c.still) + "/real_time";
        const std::string row = "Physics peer, " + std::to_string(c.movers) +
                                (c.still ? " bodies standing still" : " moving bodies");
        const std::string budget = c.still ? "ours <= fastest peer" : "peer / ours >= x10";
        std::optional<double> ours;
        std::string oursRuns;
        // Rounds run beside the peer's are preferred; without them the figure from the ordinary
        // result files stands in, and the row says which of the two it used.
        if (auto it = gPeerOurs.find(name); it != gPeerOurs.end()) {
            ours = Median(it->second);
            oursRuns = std::to_string(it->second.size()) + " rounds";
        } else if (const Result* r = Find(name)) {
            ours = r->micros;
            oursRuns = "median of its program's runs";
        }
        if (backends.empty() || !ours) {
            NotRun(row, budget, !ours ? "no result (" + name + ")" : "peer not run (--peer)");
            continue;
        }
        // A start value above any real time, so the first backend with runs replaces it.
        // fastestBackend counts from 1, leaving 0 to mean that none had runs.
        double fastest = 1e30;
        int fastestBackend = 0;
        for (size_t b = 0; b < backends.size(); ++b) {
            auto it = gPeer.find({c.movers, c.still, backends[b]});
            const std::string who = "backend " + std::to_string(b + 1);
            if (it == gPeer.end()) {
                // With moving bodies each backend has a row of its own, so a gap is shown. With
                // still bodies the backends share one row, and one without runs just drops out of
                // the search for the fastest.
                if (!c.still) NotRun(row + ", " + who, budget, "no peer runs");
                continue;
            }
            const double peer = Median(it->second);
            if (peer < fastest) fastest = peer, fastestBackend = static_cast<int>(b + 1);
            if (c.still) continue;
            // Above 1 means ours is faster: 50 us against a peer's 600 us gives 12, which meets
            // the bound of 10.
            const double ratio = peer / *ours;
            Budget(row + ", " + who,
                   "ours " + Time(*ours) + ", peer " + Time(peer) + ": " + Ratio(ratio) + " (" +
                       oursRuns + ", " + std::to_string(it->second.size()) + " peer runs)",
                   budget, ratio >= 10);
        }
        if (c.still && fastestBackend)
            Budget(row,
                   "ours " + Time(*ours) + ", fastest peer " + Time(fastest) + " (backend " +
                       std::to_string(fastestBackend) + "): " + Ratio(fastest / *ours),
                   budget, *ours <= fastest);
    }
}

// The comparison scene drawn by both sides in a window on the same virtual display and software
// GL (one thread), medians of alternating runs.
void RenderPeerRows() {
    for (const int capsules : {100, 300}) {
        // The size is part of the key as text, so it must be spelled exactly as in the RENDER
        // lines.
        for (const std::string size : {"540x960", "1080x1920"}) {
            const std::string row =
                "Render peer, " + std::to_string(capsules) + " capsules, " + size;
            auto ours = gRenderPeer.find({capsules, size, "ours"});
            auto peer = gRenderPeer.find({capsules, size, "peer"});
            if (ours == gRenderPeer.end() || peer == gRenderPeer.end()) {
                NotRun(row, "peer / ours >= x2", "not run (--peer)");
                continue;
            }
            // Both medians are in milliseconds and Time expects microseconds, hence the factor of
            // 1000 below. The verdict needs no conversion: ours at 4 ms and the peer at 9 ms meet
            // it, as 9 >= 2 * 4.
            const double a = Median(ours->second), b = Median(peer->second);
            Budget(row,
                   "ours " + Time(a * 1000.0) + ", peer " + Time(b * 1000.0) + ": " + Ratio(b / a) +
                       " (" + std::to_string(std::min(ours->second.size(), peer->second.size())) +
                       " runs each)",
                   "peer / ours >= x2", b >= 2 * a);
        }
    }
}

// The real game's frames (one GL thread) and window start-up, this build against an older one.
void FrameRows() {
    const char* frameRow = "Game frame median, 540x960, 1 GL thread";
    const char* p99Row = "Game frame p99, 540x960, 1 GL thread";
    const char* startRow = "Window start-up to first frame shown";
    // There is nothing to compare with fewer than two builds, yet all three rows are still added,
    // so the table keeps its shape and the "not run" count includes them.
    if (gFrameBuilds.size() < 2) {
        NotRun(frameRow, "<= x0.33 of older build", "not run (frames)");
        NotRun(p99Row, "<= x0.50 of older build", "not run (frames)");
        NotRun(startRow, "<= x0.50 of older build", "not run (frames)");
        return;
    }
    const std::string before = gFrameBuilds[0];
    auto& a = gFrames[before];
    auto& b = gFrames[gFrameBuilds[1]];
    // Adds one row comparing a figure of the two builds. A key that either build lacks gives "not
    // run", and testing for it first keeps the lookups below from inserting a 0 and dividing by
    // it.
    const auto compare = [&](const char* row, const std::string& key, double bound, int digits,
                             const std::string& runs) {
        const std::string budget = "<= " + Ratio(bound) + " of " + before;
        if (!a.count(key) || !b.count(key)) return NotRun(row, budget, "no result");
        // Here lower is better: 30 ms before and 9 ms now give 0.3, within the bound of 1/3. The
        // budget text rounds that bound to x0.33, but the test uses the full value.
        const double r = b[key] / a[key];
        Budget(row,
               before + " " + Fixed(a[key], digits) + " ms, now " + Fixed(b[key], digits) +
                   " ms: " + Ratio(r) + runs,
               budget, r <= bound);
    };
    // Indexing a missing key yields 0, so a file without frame counts prints "0 / 0 frames" and
    // the rows still appear.
    const std::string frames =
        " (" + Fixed(a["frame_frames"], 0) + " / " + Fixed(b["frame_frames"], 0) + " frames)";
    compare(frameRow, "frame_median_ms", 1.0 / 3.0, 1, frames);
    compare(p99Row, "frame_p99_ms", 0.5, 1, "");
    compare(startRow, "startup_median_ms", 0.5, 0,
            b.count("startup_runs") ? " (" + Fixed(b["startup_runs"], 0) + " runs each)" : "");
    // Only the medians are checked here. A p95, draw or triangle figure that is absent prints as
    // 0.
    if (a.count("frame_median_ms") && b.count("frame_median_ms")) {
        Record("Game frame p95, " + before + " / now",
               Fixed(a["frame_p95_ms"], 1) + " / " + Fixed(b["frame_p95_ms"], 1) + " ms");
        Record("Draws / triangles a frame, " + before + " / now",
               Fixed(a["frame_draw_calls"], 0) + " / " + Fixed(a["frame_triangles"], 0) +
                   " against " + Fixed(b["frame_draw_calls"], 0) + " / " +
                   Fixed(b["frame_triangles"], 0));
    }
    for (const std::string& build : gFrameBuilds) {
        std::string steps;
        // The name of a step is what lies between the 13 characters of "startup_step_" and the 3
        // of "_ms": "startup_step_shaders_ms" with the value 42 becomes "shaders 42".
        for (const auto& [key, value] : gFrames[build])
            if (key.rfind("startup_step_", 0) == 0)
                steps += (steps.empty() ? "" : ", ") + key.substr(13, key.size() - 13 - 3) + " " +
                         Fixed(value, 0);
        if (!steps.empty()) Record("Window start-up steps (ms), " + build, steps);
    }
}

void Print(const std::vector<Line>& lines, bool verdicts) {
    // Starting widths leave room for the headings. The verdict column is never widened, because
    // "not run", the longest verdict, is exactly 7 characters.
    size_t w[4] = {3, 10, 6, 7};
    for (const Line& l : lines) {
        w[0] = std::max(w[0], l.row.size());
        w[1] = std::max(w[1], l.figures.size());
        w[2] = std::max(w[2], l.budget.size());
    }
    const auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                          const std::string& d) {
        if (verdicts)
            std::printf("| %-*s | %-*s | %-*s | %-*s |\n", int(w[0]), a.c_str(), int(w[1]),
                        b.c_str(), int(w[2]), c.c_str(), int(w[3]), d.c_str());
        else
            std::printf("| %-*s | %-*s |\n", int(w[0]), a.c_str(), int(w[1]), b.c_str());
    };
    line("Row", "Figure(s)", "Budget", "Verdict");
    // Each run of dashes is 2 longer than its column, to cover the spaces on both sides of a cell.
    if (verdicts)
        std::printf("|%s|%s|%s|%s|\n", std::string(w[0] + 2, '-').c_str(),
                    std::string(w[1] + 2, '-').c_str(), std::string(w[2] + 2, '-').c_str(),
                    std::string(w[3] + 2, '-').c_str());
    else
        std::printf("|%s|%s|\n", std::string(w[0] + 2, '-').c_str(),
                    std::string(w[1] + 2, '-').c_str());
    for (const Line& l : lines) line(l.row, l.figures, l.budget, l.verdict);
}

// The order of calls is the order of rows in the table. Names must match the reported ones in
// full, suffixes such as "/min_time:1.000/real_time" included; when a benchmark's settings change
// its name, the row here must follow or it finds no result.
void BudgetRows() {
    RenderPeerRows();
    PeerRows();
    FrameRows();
    ZeroBudget("Heap allocations a frame, renderer (draw alone)",
               {{"BM_RenderFrame/0/540/min_time:1.000/real_time", "allocs/draw"},
                {"BM_RenderFrame/100/540/min_time:1.000/real_time", "allocs/draw"},
                {"BM_RenderFrame/300/540/min_time:1.000/real_time", "allocs/draw"},
                {"BM_RenderFrame/300/1080/min_time:1.000/real_time", "allocs/draw"},
                {"BM_Level12FrameBefore/min_time:1.000/real_time", "allocs/draw"},
                {"BM_LargestLevelFrame/min_time:1.000/real_time", "allocs/draw"}});
    ZeroBudget("Heap allocations a frame, step + draw",
               {{"BM_RenderFrame/0/540/min_time:1.000/real_time", "allocs/frame"},
                {"BM_RenderFrame/100/540/min_time:1.000/real_time", "allocs/frame"},
                {"BM_RenderFrame/300/540/min_time:1.000/real_time", "allocs/frame"},
                {"BM_RenderFrame/300/1080/min_time:1.000/real_time", "allocs/frame"}});
    ZeroBudget("Heap allocations a frame, simulation, levels 2 6 17 20",
               {{"BM_Level2Frame", "allocs/frame"},
                {"BM_LevelFrame/6", "allocs/frame"},
                {"BM_LevelFrame/17", "allocs/frame"},
                {"BM_LevelFrame/20", "allocs/frame"},
                {"BM_Level2FrameSending", "allocs/frame"},
                {"BM_StressFrame", "allocs/frame"},
                {"BM_RagdollFrame", "allocs/frame"},
                {"BM_Engine10kFloatTweens", "allocs/frame"},
                {"BM_Frame10kBehaviours", "allocs/frame"},
                {"BM_Frame10kWaitingRoutines", "allocs/frame"},
                {"BM_Frame1kRoutinesStartedAndEnded", "allocs/frame"}});
    ZeroBudget("Heap allocations, mixer, a second of 32 voices",
               {{"BM_Mixer32VoicesOneSecond", "allocs/second"}});

    const std::string before = "BM_Level12FrameBefore/min_time:1.000/real_time";
    const std::string largest = "BM_LargestLevelFrame/min_time:1.000/real_time";
    const char* levelRow = "Largest level's frame / level 12 before, 540x960";
    // Both lookups run before the test, so both names are marked as budgeted even if one result is
    // missing. The last word of the label goes in front of the figure: "level 17" gives "17". A
    // label without a space is used whole, as npos + 1 wraps to 0.
    if (const Result* a = Find(before), *b = Find(largest); a && b)
        Budget(levelRow,
               (b->label.empty() ? "" : b->label.substr(b->label.rfind(' ') + 1) + " ") +
                   Time(b->micros) + " / " + Time(a->micros) + ": " + Ratio(b->micros / a->micros) +
                   " (" + Fixed(b->counters.count("draws") ? b->counters.at("draws") : 0, 0) +
                   " against " +
                   Fixed(a->counters.count("draws") ? a->counters.at("draws") : 0, 0) + " draws)",
               "<= x1.50", b->micros <= 1.5 * a->micros);
    else
        NotRun(levelRow, "<= x1.50", "no result (level_frame_bench)");

    // These bounds are in microseconds, whatever unit the benchmark reports in: 20 is 20 us and
    // 50000 is 50 ms.
    TimeBudget("Level 2 frame, shipped data, ghost walking", "BM_Level2Frame", 20);
    TimeBudget("Level 2 frame, every analytics batch in flight", "BM_Level2FrameSending", 20);
    const char* animRow = "Level 2 frame, animated / capsules and no clips";
    if (const Result* a = Find("BM_Level2Frame"), *c = Find("BM_Level2FrameCapsules"); a && c)
        Budget(animRow,
               Time(a->micros) + " / " + Time(c->micros) + ": " + Ratio(a->micros / c->micros),
               "<= x2.00", a->micros <= 2 * c->micros);
    else
        NotRun(animRow, "<= x2.00", "no result");
    TimeBudget("Stress frame, 500 animated people, 50 agents", "BM_StressFrame", 1000);
    TimeBudget("Mixer, 32 voices, one second of audio", "BM_Mixer32VoicesOneSecond", 10000);
    TimeBudget("Start-up to level 1's first frame (process)", "BM_StartupProcess/real_time", 50000);
    TimeBudget("Level 2 build (switch + first frame)", "BM_BuildLevel2", 5000);
    TimeBudget("Ragdoll frame, falling", "BM_RagdollFrame", 50);

    // The growth allowed for ten times the colliders: 10 * ln(10000) / ln(1000) = 10 * 4 / 3,
    // about 13.3. The base of the logarithm cancels out. A step of 100 us at 1,000 may take up to
    // about 1333 us at 10,000.
    const double nlogn = (10000.0 * std::log(10000.0)) / (1000.0 * std::log(1000.0));
    const std::string growthBudget = "<= " + Ratio(nlogn) + " (n log n)";
    if (const Result* p1 = Find("BM_PhysicsStep/1000"), *p10 = Find("BM_PhysicsStep/10000");
        p1 && p10)
        Budget(
            "Physics step growth, 1k -> 10k colliders",
            Time(p1->micros) + " -> " + Time(p10->micros) + ": " + Ratio(p10->micros / p1->micros),
            growthBudget, p10->micros <= nlogn * p1->micros);
    else
        NotRun("Physics step growth, 1k -> 10k colliders", growthBudget, "no result");

    const Result* ours = Find("BM_Engine10kFloatTweens");
    const Result* tweeny = Find("BM_Tweeny10kFloatTweens");
    // Dividing by 10 turns microseconds for 10,000 tweens into nanoseconds for one: 150 us is
    // 150,000 ns, or 15 ns a tween.
    if (ours && tweeny)
        Budget(
            "10,000 tweens, engine / tweeny",
            Fixed(ours->micros / 10.0, 1) + " / " + Fixed(tweeny->micros / 10.0, 1) + " ns a tween",
            "engine <= tweeny", ours->micros <= tweeny->micros);
    else
        NotRun("10,000 tweens, engine / tweeny", "engine <= tweeny", "no result");
}

}  // namespace

// Every file is read before any row is made, so the order of the options doesn't matter, except
// that a later result of the same name replaces an earlier one.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--peer" && i + 1 < argc) {
            ReadPeer(argv[++i]);
        } else if (a == "--peer-ours" && i + 1 < argc) {
            Read(argv[++i], true);
        } else if (a == "--render-peer" && i + 1 < argc) {
            ReadRenderPeer(argv[++i]);
        } else if (a == "--frames" && i + 1 < argc) {
            ReadFrames(argv[++i]);
        } else {
            // Takes result files, and also an option that came last without its value, which is
            // then tried as a file name.
            Read(a);
        }
    }
    // Must come before the loop below: the lookups made here fill gBudgeted, which decides what
    // the list of other figures leaves out.
    BudgetRows();
    // Every figure without a budget, for the record, before the table of verdicts.
    // Interleaved repetitions leave the programs' own order shuffled.
    std::sort(gOrder.begin(), gOrder.end());
    for (const std::string& name : gOrder) {
        if (gBudgeted.count(name)) continue;
        const Result& r = gResults[name];
        std::string extra;
        // Of the counters only allocations, draws and triangles are shown. Whole values print
        // without decimals, those under 0.01 with five and the rest with three.
        for (const auto& [key, value] : r.counters)
            if (key.rfind("allocs/", 0) == 0 || key == "draws" || key == "triangles")
                extra += ", " + key + " " +
                         Fixed(value, value == std::floor(value) ? 0
                                      : value < 0.01             ? 5
                                                                 : 3);
        Record(name, Time(r.micros) + extra);
    }
    std::printf("Figures without a budget (medians):\n\n");
    Print(gUnbudgeted, false);
    int misses = 0, missing = 0;
    // Each comparison adds 1 or 0. The ok count printed below is what remains after misses and
    // rows not run, so any new verdict text would be counted as ok.
    for (const Line& l : gTable) misses += l.verdict == "miss", missing += l.verdict == "not run";
    std::printf("\nBudgets: %zu rows, %d ok, %d miss, %d not run\n\n", gTable.size(),
                static_cast<int>(gTable.size()) - misses - missing, misses, missing);
    Print(gTable, true);
    // The exit code is 0 whatever the verdicts, so a calling script has to read the table or the
    // budget line to learn of a miss.
    return 0;
}
