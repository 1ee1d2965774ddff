// Prints one table of the benchmark figures beside their budgets, from Google Benchmark JSON
// files (one per benchmark program) and optionally the peer engine's output.
//
//   bench_table [--peer FILE] RESULT.json...
//
// Times are CPU time per iteration, except for benchmarks measured in real time (start-up).

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
    double micros = 0;  // per iteration
    std::map<std::string, double> counters;
};

std::map<std::string, Result> gResults;
std::vector<std::string> gOrder;
std::map<int, double> gPeer;  // movers -> microseconds a frame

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
    static const std::regex kLine(R"(PEER movers=(\d+) .*us_per_frame=([0-9.]+))");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, kLine)) gPeer[std::stoi(m[1])] = std::stod(m[2]);
    }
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

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--peer" && i + 1 < argc) {
            ReadPeer(argv[++i]);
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
    TimeRow("Stress frame (500 people/50 agents/200 props)", "BM_StressFrame", 1000);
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

    for (int n : {10, 100}) {
        const std::string name = "BM_PeerScene/" + std::to_string(n);
        const std::string label = "Peer scene, " + std::to_string(n) + " moving bodies";
        TimeRow(label + ", ours", name, 0);
        const Result* r = Find(name);
        auto it = gPeer.find(n);
        if (it == gPeer.end()) {
            Missing(label + ", peer engine", ">= x10 ours", "not run (--peer)");
            continue;
        }
        Row(label + ", peer engine", Time(it->second), "", std::nullopt);
        if (r) {
            const double ratio = it->second / r->micros;
            Row(label + ", peer / ours", "x" + Fixed(ratio, 2), ">= x10", ratio >= 10);
        }
    }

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
