/*
 * Exercises the queue that stores one JSON record per line in a file, mostly by closing and
 * reopening it or by planting a damaged file before it opens. The tests compare the exact bytes of
 * the file as well as the answers of the queue, because a later run has only the file to go on.
 * The last two tests cover the sending side: acknowledging records, and dropping the oldest ones
 * when a size cap is reached.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/analytics/event_queue.h"
#include "engine/core/trace.h"
#include "engine/data/scene_builder.h"
#include "tests/support/test_world.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Json = engine::EventQueue::Json;

// Reads in binary so that newlines are compared as they were written. A file that cannot be opened
// gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EventQueue, AppendsWholeLinesThatAReopenedQueueKeeps) {
    test::TempDir dir;
    // The folder in this path does not exist yet, so the first append also depends on the queue
    // creating it.
    std::string path = (dir.path() / "analytics" / "q.jsonl").string();
    {
        // The inner scope destroys the first queue, so the second one can know the records only
        // from the file.
        engine::EventQueue q(path);
        EXPECT_EQ(q.size(), 0u);
        // JSON writes the line break inside the text as an escape, which keeps the record on one
        // line of the file.
        EXPECT_TRUE(q.Append({{"seq", 1}, {"text", "line\nbreak"}}));
        EXPECT_TRUE(q.Append({{"seq", 2}}));
    }
    engine::EventQueue q(path);
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.last()["seq"], 2);
    q.Append({{"seq", 3}});
    EXPECT_EQ(ReadText(path), "{\"seq\":1,\"text\":\"line\\nbreak\"}\n{\"seq\":2}\n{\"seq\":3}\n");
    // A record has to be a JSON object; an array is refused with an exception.
    EXPECT_THROW(q.Append(Json::array({1})), engine::InvalidOperationError);
}

// What an earlier run may have left in the file, and what opening it must make of it.
struct Leftover {
    // Becomes part of the test name, so it must be unique and consist of letters and digits.
    const char* name;
    const char* text;
    size_t records;           // whole records found on opening
    const char* warning;      // expected in the log, or nullptr for none
    const char* afterAppend;  // the whole file after appending {"seq":9}
};

// A line nested far deeper than any record: the parser takes it, but printing or copying the
// record would overflow the stack.
const std::string kDeepLine =
    "{\"seq\":2,\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}\n";
// The cases store bare character pointers. These strings therefore live at namespace scope and are
// defined before the suite that takes their pointers.
const std::string kWithDeepLine = "{\"seq\":1}\n" + kDeepLine + "{\"seq\":3}\n";
const std::string kWithDeepLineAfterAppend = kWithDeepLine + "{\"seq\":9}\n";

class EventQueueLeftovers : public ::testing::TestWithParam<Leftover> {};

TEST_P(EventQueueLeftovers, KeepEveryWholeLineAndNeverMergeANewOneIntoATornOne) {
    const Leftover& c = GetParam();
    test::TempDir dir;
    std::string path = (dir.path() / "q.jsonl").string();
    // The file must be in place before the queue is constructed, since damage is looked for on
    // opening.
    dir.Write("q.jsonl", c.text);
    test::TempDir data;
    engine::WorldConfig config;
    config.dataRoot = data.str();
    config.logToStderr = false;
    config.sceneBuilder = engine::MakeSceneBuilder;
    engine::World world(config);  // receives the log lines

    engine::EventQueue q(path);
    EXPECT_EQ(q.size(), c.records);
    std::vector<std::string> logs;
    for (auto& r : world.trace().OfKind("log")) logs.push_back(r["text"].get<std::string>());
    if (c.warning) {
        // One damaged spot gives one warning, and it has to name the file so that the right queue
        // can be found.
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_THAT(logs[0], HasSubstr(c.warning));
        EXPECT_THAT(logs[0], HasSubstr(path));
    } else {
        // The text after the check is evaluated only when the check fails, so an empty list is not
        // indexed.
        EXPECT_TRUE(logs.empty()) << logs[0];
    }
    // Appending is the real test of the repair: the new record must begin on a line of its own
    // whatever the file ended with.
    q.Append({{"seq", 9}});
    EXPECT_EQ(ReadText(path), c.afterAppend);
}

// Three endings differ. A last line that does not parse is removed. One that parses but lacks its
// newline counts as a record and gets the newline before the next append. A bad line further up is
// skipped when counting, yet its bytes stay in the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventQueueLeftovers,
    ::testing::Values(
        Leftover{"Empty", "", 0, nullptr, "{\"seq\":9}\n"},
        Leftover{"Clean", "{\"seq\":1}\n{\"seq\":2}\n", 2, nullptr,
                 "{\"seq\":1}\n{\"seq\":2}\n{\"seq\":9}\n"},
        Leftover{"TornLastLine", "{\"seq\":1}\n{\"seq\":2}\n{\"seq\":3,\"ev", 2,
                 "dropped a torn last line", "{\"seq\":1}\n{\"seq\":2}\n{\"seq\":9}\n"},
        Leftover{"OnlyATornLine", "{\"se", 0, "dropped a torn last line", "{\"seq\":9}\n"},
        Leftover{"LastLineMissingOnlyItsNewline", "{\"seq\":1}\n{\"seq\":2}", 2, nullptr,
                 "{\"seq\":1}\n{\"seq\":2}\n{\"seq\":9}\n"},
        Leftover{"DamagedMiddleLineIsKept", "{\"seq\":1}\nxx{\n{\"seq\":3}\n", 2,
                 "line 2 is damaged", "{\"seq\":1}\nxx{\n{\"seq\":3}\n{\"seq\":9}\n"},
        Leftover{"DeeplyNestedLineIsDamaged", kWithDeepLine.c_str(), 2, "line 2 is damaged",
                 kWithDeepLineAfterAppend.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventQueue, WithoutAPathKeepsRecordsInMemory) {
    engine::EventQueue q("");
    EXPECT_TRUE(q.Append({{"seq", 1}}));
    EXPECT_EQ(q.size(), 1u);
    EXPECT_EQ(q.last()["seq"], 1);
}

}  // namespace

namespace {

// The padding sets the length of a line, which lets the cap test work with records of equal size.
Json Record(uint64_t seq, size_t padding = 0) {
    return {{"seq", seq}, {"event", "e"}, {"pad", std::string(padding, 'x')}};
}

TEST(EventQueue, AcknowledgedRecordsAreNotPendingAndStayGoneAfterARestart) {
    test::TempDir dir;
    std::string path = (dir.path() / "q.jsonl").string();
    {
        engine::EventQueue q(path);
        for (uint64_t s = 1; s <= 5; ++s) q.Append(Record(s));
        // The argument is an upper limit: of five records, two are handed out, and asking does not
        // remove them.
        EXPECT_EQ(q.Pending(2).size(), 2u);
        // Acknowledges everything up to and including number 3. The second argument is the number
        // of dropped records the batch reported, none here.
        EXPECT_TRUE(q.Acknowledge(3, 0));
        auto pending = q.Pending(10);
        ASSERT_EQ(pending.size(), 2u);
        EXPECT_EQ(Json::parse(pending[0])["seq"], 4);
    }
    engine::EventQueue q(path);
    EXPECT_EQ(q.acknowledged(), 3u);
    EXPECT_EQ(q.Pending(10).size(), 2u);
    // Sent records are cut off the file once it is reopened.
    EXPECT_EQ(engine::EventQueue::ReadFile(path).size(), 2u);
    q.Acknowledge(5, 0);
    EXPECT_EQ(q.size(), 0u);
    // Once everything is acknowledged no text is left at the path, without waiting for the next
    // opening.
    EXPECT_EQ(ReadText(path), "");
    // Numbering goes on from the acknowledged record even with nothing left in the file.
    EXPECT_EQ(q.lastSeq(), 5u);
    // The last number survives although no record is left to read it from. If it were lost, a new
    // run would give out numbers that were already sent.
    engine::EventQueue reopened(path);
    EXPECT_EQ(reopened.lastSeq(), 5u);
}

TEST(EventQueue, ACapDropsTheOldestRecordsAndCountsThemUntilABatchReportsThem) {
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "on disk");
        test::TempDir dir;
        std::string path = inMemory ? "" : (dir.path() / "q.jsonl").string();
        // The size of one line with its newline. Numbers run from 10 to 29, two digits throughout,
        // so the lines are equally long and the cap fits exactly ten.
        const size_t line = Record(10, 60).dump().size() + 1;
        engine::EventQueue q(path, 10 * line);
        // Appending reports success even when it pushes older records out.
        for (uint64_t s = 10; s < 30; ++s) EXPECT_TRUE(q.Append(Record(s, 60)));
        EXPECT_LE(q.bytes(), 10 * line);
        auto pending = q.Pending(100);
        ASSERT_FALSE(pending.empty());
        EXPECT_EQ(Json::parse(pending.back())["seq"], 29);
        // How many records go at a time is left open. The test reads the first number kept and
        // derives the drops from it: if 20 were the first, 10 would have been dropped.
        uint64_t firstKept = Json::parse(pending.front())["seq"];
        EXPECT_EQ(q.unreportedDrops(), firstKept - 10);
        if (!inMemory) {
            EXPECT_LE(ReadText(path).size(), 10 * line);
            // A second queue on the same file finds the same count, so drops not yet reported are
            // not forgotten by a restart.
            EXPECT_EQ(engine::EventQueue(path, 10 * line).unreportedDrops(), firstKept - 10);
        }
        // Acknowledging lowers the count by the 3 drops reported. The acknowledged record leaves
        // the queue too, but that is no drop.
        q.Acknowledge(firstKept, 3);
        EXPECT_EQ(q.unreportedDrops(), firstKept - 10 - 3);
        EXPECT_FALSE(q.Append(Record(99, 20 * line)));  // larger than the whole cap
    }
}

}  // namespace
