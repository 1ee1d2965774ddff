// Prints one table of the benchmark figures beside their budgets, from Google Benchmark JSON
// files (one per benchmark program) and optionally the peer engine's output.
//
//   bench_table [--peer FILE] [--render-peer FILE] [--frames FILE] RESULT.json...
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
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Result {
    double micros = 0;  // per iteration
    std::map<std::string, double> counters;
};

std::map<std::string, Result> gResults;
std::vector<std::string> gOrder;
// (movers, still, backend) -> microseconds a frame of each run
std::map<std::tuple<int, int, std::string>, std::vector<double>> gPeer;
// (capsules, size, side) -> milliseconds a frame of each run
std::map<std::tuple<int, std::string, std::string>, std::vector<double>> gRenderPeer;
// build -> figure -> value, from the frames file
std::map<std::string, std::map<std::string, double>> gFrames;
std::vector<std::string> gFrameBuilds;

double ToMicros(double value, const std::string& unit) {
    if (unit == "ns") return value / 1000.0;
    if (unit == "ms") return value * 1000.0;
    if (unit == "s") return value * 1e6;
    return value;
}

void Read(const std::string& path) {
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
    nlohmann::json doc = nlohmann::json::parse(cleaned, nullptr, false);
    if (doc.is_discarded() || !doc.contains("benchmarks")) {
        std::fprintf(stderr, "bench_table: %s is not a benchmark result\n", path.c_str());
        return;
    }
    for (const auto& b : doc["benchmarks"]) {
        if (b.contains("error_occurred")) continue;
        // With repetitions only the median of each figure counts; a single run stands as it is.
        const std::string runType = b.value("run_type", "");
        const bool median = runType == "aggregate" && b.value("aggregate_name", "") == "median";
        if (runType != "iteration" && !median) continue;
        const std::string name = median ? b.value("run_name", "") : b.value("name", "");
        const bool real = name.find("real_time") != std::string::npos;
        Result r;
        r.micros =
            ToMicros(b.value(real ? "real_time" : "cpu_time", 0.0), b.value("time_unit", "ns"));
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
        if (!gResults.count(name)) gOrder.push_back(name);
        gResults[name] = r;
    }
}

void ReadPeer(const std::string& path) {
    std::ifstream in(path);
    std::string line;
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
        const std::string kind = head[1] == "FRAMES" ? "frame_" : "startup_";
        const std::string build = head[2];
        if (!gFrames.count(build)) gFrameBuilds.push_back(build);
        for (auto it = std::sregex_iterator(line.begin(), line.end(), kPair);
             it != std::sregex_iterator(); ++it)
            gFrames[build][kind + (*it)[1].str()] = std::stod((*it)[2]);
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const Result* Find(const std::string& name) {
    auto it = gResults.find(name);
    return it == gResults.end() ? nullptr : &it->second;
}

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

std::string Time(double micros) {
    if (micros >= 1000.0) return Fixed(micros / 1000.0, micros >= 100000.0 ? 0 : 2) + " ms";
    return Fixed(micros, micros >= 100.0 ? 0 : 2) + " us";
}

void Row(const std::string& figure, const std::string& measured, const std::string& budget,
         std::optional<bool> met) {
    std::printf("| %-46s | %-26s | %-24s | %-4s |\n", figure.c_str(), measured.c_str(),
                budget.c_str(), !met ? "" : (*met ? "ok" : "MISS"));
}

void Missing(const std::string& figure, const std::string& budget, const char* why) {
    Row(figure, why, budget, std::nullopt);
}

void TimeRow(const std::string& figure, const std::string& name, double budgetMicros) {
    const Result* r = Find(name);
    if (!r) return Missing(figure, budgetMicros > 0 ? "<= " + Time(budgetMicros) : "", "not run");
    if (budgetMicros <= 0) return Row(figure, Time(r->micros), "", std::nullopt);
    Row(figure, Time(r->micros), "<= " + Time(budgetMicros), r->micros <= budgetMicros);
}

void AllocRow(const std::string& figure, const std::string& name, const std::string& counter) {
    const Result* r = Find(name);
    if (!r || !r->counters.count(counter)) return Missing(figure, "0", "not run");
    const double a = r->counters.at(counter);
    Row(figure, a == 0 ? "0" : Fixed(a, 4), "0", a == 0);
}

void Rule() {
    std::printf("|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(28, '-').c_str(),
                std::string(26, '-').c_str(), std::string(6, '-').c_str());
}

}  // namespace

// The peer engine's physics scene, each of its backends (in name order) against ours,
// both timed by the wall clock, medians of repeated runs.
void PeerRows() {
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
        const std::string label = "Peer scene, " + std::to_string(c.movers) +
                                  (c.still ? " bodies standing still" : " moving bodies");
        const std::string budget = c.still ? "ours <= fastest peer" : ">= x10 each backend";
        TimeRow(label + ", ours", name, 0);
        const Result* r = Find(name);
        if (backends.empty()) {
            Missing(label + ", peer", budget, "not run (--peer)");
            continue;
        }
        double fastest = 1e30;
        for (size_t b = 0; b < backends.size(); ++b) {
            auto it = gPeer.find({c.movers, c.still, backends[b]});
            if (it == gPeer.end()) continue;
            const double peer = Median(it->second);
            fastest = std::min(fastest, peer);
            const std::string who = ", peer backend " + std::to_string(b + 1);
            Row(label + who, Time(peer) + " (" + std::to_string(it->second.size()) + " runs)", "",
                std::nullopt);
            if (r && !c.still) {
                const double ratio = peer / r->micros;
                Row(label + who + " / ours", "x" + Fixed(ratio, 2), ">= x10", ratio >= 10);
            }
        }
        if (r && c.still)
            Row(label + ", fastest peer / ours", "x" + Fixed(fastest / r->micros, 2), ">= x1.00",
                r->micros <= fastest);
    }
}

// The render comparison scene drawn by both sides in a window on the same virtual display and
// software GL (one thread), medians of alternating runs.
void RenderPeerRows() {
    for (const int capsules : {100, 300}) {
        for (const std::string size : {"540x960", "1080x1920"}) {
            const std::string label = "Render, " + std::to_string(capsules) + " capsules, " + size;
            auto ours = gRenderPeer.find({capsules, size, "ours"});
            auto peer = gRenderPeer.find({capsules, size, "peer"});
            if (ours == gRenderPeer.end() || peer == gRenderPeer.end()) {
                Missing(label + ", peer / ours", ">= x2", "not run (--peer)");
                continue;
            }
            const double a = Median(ours->second), b = Median(peer->second);
            Row(label + ", ours",
                Time(a * 1000.0) + " (" + std::to_string(ours->second.size()) + " runs)", "",
                std::nullopt);
            Row(label + ", peer",
                Time(b * 1000.0) + " (" + std::to_string(peer->second.size()) + " runs)", "",
                std::nullopt);
            Row(label + ", peer / ours", "x" + Fixed(b / a, 2), ">= x2", b >= 2 * a);
        }
    }
}

// The real game's frames (one GL thread) and window start-up, this build against an older.
void FrameRows() {
    if (gFrameBuilds.size() < 2) {
        Missing("Game frame, this build / older build", "median <= 1/3, p99 <= 1/2",
                "not run (frames)");
        return;
    }
    const std::string before = gFrameBuilds[0];
    const std::string now = gFrameBuilds[1];
    auto& a = gFrames[before];
    auto& b = gFrames[now];
    for (const std::string& build : {before, now}) {
        auto& f = gFrames[build];
        if (!f.count("frame_median_ms")) continue;
        Row("Game frame 540x960, 1 GL thread, " + build,
            Fixed(f["frame_median_ms"], 2) + " / " + Fixed(f["frame_p95_ms"], 2) + " / " +
                Fixed(f["frame_p99_ms"], 2) + " ms",
            "median / p95 / p99", std::nullopt);
    }
    if (a.count("frame_median_ms") && b.count("frame_median_ms")) {
        const double median = b["frame_median_ms"] / a["frame_median_ms"];
        const double p99 = b["frame_p99_ms"] / a["frame_p99_ms"];
        Row("Game frame median, " + now + " / " + before, "x" + Fixed(median, 2), "<= x0.33",
            median <= 1.0 / 3.0);
        Row("Game frame p99, " + now + " / " + before, "x" + Fixed(p99, 2), "<= x0.50", p99 <= 0.5);
        Row("Draws / triangles a frame, " + now,
            Fixed(b["frame_draw_calls"], 0) + " / " + Fixed(b["frame_triangles"], 0),
            before + ": " + Fixed(a["frame_draw_calls"], 0) + " / " +
                Fixed(a["frame_triangles"], 0),
            std::nullopt);
    }
    if (a.count("startup_median_ms") && b.count("startup_median_ms")) {
        for (const std::string& build : {before, now})
            Row("Window start-up to first frame, " + build,
                Fixed(gFrames[build]["startup_median_ms"], 1) + " ms", "", std::nullopt);
        const double ratio = b["startup_median_ms"] / a["startup_median_ms"];
        Row("Window start-up, " + now + " / " + before, "x" + Fixed(ratio, 2), "<= x0.50",
            ratio <= 0.5);
    } else {
        Missing("Window start-up, this build / older build", "<= x0.50", "not run (display)");
    }
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--peer" && i + 1 < argc) {
            ReadPeer(argv[++i]);
        } else if (a == "--render-peer" && i + 1 < argc) {
            ReadRenderPeer(argv[++i]);
        } else if (a == "--frames" && i + 1 < argc) {
            ReadFrames(argv[++i]);
        } else {
            Read(a);
        }
    }
    std::printf("| %-46s | %-26s | %-24s | %-4s |\n", "Figure", "Measured", "Budget", "");
    Rule();
    TimeRow("Level 2 frame (shipped data, ghost walking)", "BM_Level2Frame", 20);
    AllocRow("Level 2 heap allocations a frame", "BM_Level2Frame", "allocs/frame");
    TimeRow("Level 2 frame with every analytics batch in flight", "BM_Level2FrameSending", 20);
    AllocRow("  its heap allocations a frame (the frame's thread)", "BM_Level2FrameSending",
             "allocs/frame");
    TimeRow("Level 2 frame, capsules and no clips (before models)", "BM_Level2FrameCapsules", 0);
    if (const Result* a = Find("BM_Level2Frame"), *c = Find("BM_Level2FrameCapsules"); a && c)
        Row("Level 2 frame, animated / capsules", "x" + Fixed(a->micros / c->micros, 2), "<= x2.00",
            a->micros <= 2 * c->micros);
    else
        Missing("Level 2 frame, animated / capsules", "<= x2.00", "not run");
    TimeRow("Stress frame (500 animated people/50 agents/200 props)", "BM_StressFrame", 1000);
    AllocRow("Stress heap allocations a frame", "BM_StressFrame", "allocs/frame");
    TimeRow("Start-up to level 1's first frame (process)", "BM_StartupProcess/real_time", 50000);
    TimeRow("Start-up, same runner code in-process", "BM_StartupInProcess/real_time", 0);
    TimeRow("Level 2 build (switch + first frame)", "BM_BuildLevel2", 5000);
    TimeRow("Level 1 build (switch + first frame)", "BM_BuildLevel1", 0);
    TimeRow("Stress level build (switch + first frame)", "BM_BuildStressLevel", 0);
    TimeRow("NextLevel with its writes of level.dat", "BM_NextLevel", 0);

    const Result* p1 = Find("BM_PhysicsStep/1000");
    const Result* p10 = Find("BM_PhysicsStep/10000");
    TimeRow("Physics step, 1,000 colliders", "BM_PhysicsStep/1000", 0);
    TimeRow("Physics step, 10,000 colliders", "BM_PhysicsStep/10000", 0);
    const double nlogn = (10000.0 * std::log(10000.0)) / (1000.0 * std::log(1000.0));
    if (p1 && p10) {
        const double growth = p10->micros / p1->micros;
        Row("Physics growth 1k -> 10k", "x" + Fixed(growth, 2),
            "<= x" + Fixed(nlogn, 2) + " (n log n)", growth <= nlogn);
    } else {
        Missing("Physics growth 1k -> 10k", "<= x" + Fixed(nlogn, 2) + " (n log n)", "not run");
    }
    TimeRow("Mixer, 32 voices, one second of audio", "BM_Mixer32VoicesOneSecond", 10000);
    AllocRow("  its heap allocations a second", "BM_Mixer32VoicesOneSecond", "allocs/second");
    TimeRow("Level 12 render frame 540x960, capsules (wall)", "BM_RenderLevel12/0/real_time", 0);
    TimeRow("Level 12 render frame 540x960, skinned (wall)", "BM_RenderLevel12/1/real_time", 0);
    TimeRow("Ragdoll frame, falling (solver steps + joints)", "BM_RagdollFrame", 50);
    AllocRow("Ragdoll heap allocations a frame", "BM_RagdollFrame", "allocs/frame");
    for (int n : {10, 100, 300})
        TimeRow("Navigation update, " + std::to_string(n) + " agents",
                "BM_NavigationUpdate/" + std::to_string(n), 0);
    const Result* n10 = Find("BM_NavigationUpdate/10");
    const Result* n300 = Find("BM_NavigationUpdate/300");
    if (n10 && n300)
        Row("Navigation growth 10 -> 300", "x" + Fixed(n300->micros / n10->micros, 1),
            "(n: x30, n log n: x73.9)", std::nullopt);

    const Result* ours = Find("BM_Engine10kFloatTweens");
    const Result* tweeny = Find("BM_Tweeny10kFloatTweens");
    if (ours && tweeny) {
        Row("10,000 tweens, engine",
            Time(ours->micros) + " (" + Fixed(ours->micros / 10.0, 1) + " ns/tween)", "",
            std::nullopt);
        Row("10,000 tweens, tweeny",
            Time(tweeny->micros) + " (" + Fixed(tweeny->micros / 10.0, 1) + " ns/tween)", "",
            std::nullopt);
        Row("Tween cost, tweeny / engine", "x" + Fixed(tweeny->micros / ours->micros, 2),
            ">= x1.00", ours->micros <= tweeny->micros);
    } else {
        Missing("Tween cost, tweeny / engine", ">= x1.00", "not run");
    }

    PeerRows();
    RenderPeerRows();
    FrameRows();

    // Everything else the programs measured, for the record.
    Rule();
    static const std::regex kShown(
        "BM_(Level2Frame|Level2FrameSending|StressFrame|Startup.*|Build.*|NextLevel|PhysicsStep/.*|"
        "NavigationUpdate/"
        ".*|Mixer32VoicesOneSecond|Engine10kFloatTweens|Tweeny10kFloatTweens|PeerScene/.*)");
    for (const std::string& name : gOrder) {
        if (std::regex_match(name, kShown)) continue;
        const Result& r = gResults[name];
        std::string extra;
        if (r.counters.count("allocs/frame"))
            extra = "allocs/frame " + Fixed(r.counters.at("allocs/frame"), 3);
        Row(name.substr(0, 46), Time(r.micros), extra, std::nullopt);
    }
    return 0;
}
