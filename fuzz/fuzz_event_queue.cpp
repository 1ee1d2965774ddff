// The analytics queue file as an earlier run may have left it. Opening it must keep every whole
// line before the last newline byte for byte, leave a file that ends a line, count what
// ReadFile reads, and go on appending.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/analytics/event_queue.h"
#include "engine/core/error.h"
#include "engine/core/world.h"
#include "fuzz/fuzz_support.h"

namespace {

std::unique_ptr<engine::World> gWorld;  // only so warnings go to a quiet trace

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gWorld = fuzz::MakeQuietWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    fuzz::WriteScratch("queue/events.jsonl", input);
    const std::string path = (fuzz::ScratchDir() / "queue/events.jsonl").string();
    // Nothing of this input was ever sent: no state from an earlier one.
    std::filesystem::remove(path + ".state");
    const size_t lastNewline = input.rfind('\n');
    const std::string_view whole = lastNewline == std::string_view::npos
                                       ? std::string_view()
                                       : input.substr(0, lastNewline + 1);

    size_t count = 0;
    {
        engine::EventQueue queue(path);
        const std::string after = ReadAll(path);
        if (after.compare(0, whole.size(), whole) != 0)
            fuzz::Violation("opening the queue changed an earlier line");
        if (!after.empty() && after.back() != '\n')
            fuzz::Violation("opening the queue left a torn last line");
        if (engine::EventQueue::ReadFile(path).size() != queue.size())
            fuzz::Violation("the queue counts other records than ReadFile reads");
        engine::EventQueue::Json record = {{"event", "fuzz"}, {"n", queue.size()}};
        if (!queue.Append(record)) fuzz::Violation("append failed on a writable file");
        auto records = engine::EventQueue::ReadFile(path);
        if (records.size() != queue.size() || records.back() != record || queue.last() != record)
            fuzz::Violation("an appended record did not read back as the last one");
        count = queue.size();
    }
    engine::EventQueue reopened(path);
    if (reopened.size() != count) fuzz::Violation("reopening the queue changed its size");
    return 0;
}
