/*
 * Checks that files read ahead on other threads give exactly what a direct read gives, faults
 * included. A folder is filled with good and broken files, a prefetch is started over it, and
 * every result taken is compared with a plain read of the same file. The later tests go through
 * AssetDatabase itself, where Prefetch comes first, a read or TakeDecoded uses up a result, and
 * EndPrefetch drops what is left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/data/asset_database.h"
#include "engine/data/data_prefetch.h"
#include "tests/support/test_world.h"

namespace {

// What reading a file gives: its document, or the message it was refused with.
std::string Outcome(const std::function<engine::Json()>& read) {
    try {
        // Both the read and the dump run inside the try, so a good document and a refusal become
        // plain strings that one EXPECT_EQ can compare.
        return read().dump();
    } catch (const engine::DataError& e) {
        return std::string("refused: ") + e.what();
    }
}

engine::PrefetchedFile ReadJson(const engine::AssetDatabase& assets, const std::string& file) {
    engine::PrefetchedFile read;
    read.json = assets.ReadJsonFile(file);
    return read;
}

// A folder of small files, every fifth not valid JSON and every seventh with a key twice.
std::vector<std::string> WriteFiles(const test::TempDir& dir, int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const std::string name = "things/File" + std::to_string(i) + ".json";
        std::string text = R"({"type": "Thing", "n": )" + std::to_string(i) + "}";
        // File 4 loses its closing brace and file 6 repeats a key. File 34 meets both conditions,
        // and the later line wins, so it is valid in syntax but has "n" twice.
        if (i % 5 == 4) text = R"({"type": "Thing", "n": )";
        if (i % 7 == 6) text = R"({"type": "Thing", "n": 1, "n": 2})";
        dir.Write(name, text);
        files.push_back(name);
    }
    return files;
}

TEST(DataPrefetchTest, EachFileIsTakenOnceAsReadingItWouldGiveInAnyOrder) {
    test::TempDir dir;
    const std::vector<std::string> files = WriteFiles(dir, 60);
    const engine::AssetDatabase direct(dir.str());
    for (int threads : {0, 1, 3}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        // Atomic because the reading function below may run on several prefetch threads at once.
        std::atomic<int> reads = 0;
        engine::DataPrefetch prefetch(
            files,
            [&](const std::string& file) {
                ++reads;
                return ReadJson(direct, file);
            },
            threads);
        std::vector<std::string> order = files;
        // A fixed seed gives the same shuffled order for each thread count, so a failure can be
        // repeated.
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (const std::string& file : order) {
            const std::string expected = Outcome([&] { return direct.ReadJsonFile(file); });
            // A refused file throws out of Take, so its message is compared with the one from the
            // direct read.
            EXPECT_EQ(Outcome([&] { return prefetch.Take(file)->json; }), expected) << file;
            // The second Take comes back empty, also for a file whose first Take threw.
            EXPECT_FALSE(prefetch.Take(file)) << "taken twice: " << file;
        }
        EXPECT_FALSE(prefetch.Take("things/NotListed.json"));
        EXPECT_EQ(reads.load(), static_cast<int>(files.size()));  // each file read once
    }
}

TEST(DataPrefetchTest, ResultsNotTakenAreDroppedWithTheThreadsStopped) {
    test::TempDir dir;
    const std::vector<std::string> files = WriteFiles(dir, 200);
    const engine::AssetDatabase direct(dir.str());
    // With 200 files listed, at least 100 results are still untaken when the prefetch is destroyed
    // at the end of each round. The reading function holds a reference to the database above,
    // which therefore has to outlive the prefetch.
    for (int taken : {0, 1, 100}) {
        engine::DataPrefetch prefetch(
            files, [&](const std::string& file) { return ReadJson(direct, file); }, 3);
        // Outcome turns a DataError into text, so a broken file does not fail this check but
        // another kind of exception does.
        for (int i = 0; i < taken; ++i)
            EXPECT_NO_THROW(Outcome([&] { return prefetch.Take(files[i])->json; }));
    }
}

TEST(DataPrefetchTest, TheDatabaseReadsAPrefetchedFileOnceAheadAndAgainFromDiskAfter) {
    test::TempDir dir;
    const std::vector<std::string> files = WriteFiles(dir, 10);
    engine::AssetDatabase assets(dir.str());
    assets.Prefetch(files);
    EXPECT_EQ(assets.ReadJsonFile(files[0])["n"], 0);
    dir.Write(files[0], R"({"type": "Thing", "n": 100})");
    EXPECT_EQ(assets.ReadJsonFile(files[0])["n"], 100);  // taken already: read anew
    assets.EndPrefetch();
    // This file was listed for prefetch but not taken. After EndPrefetch the read has to see the
    // new 101, not the 1 that was there when the prefetch began.
    dir.Write(files[1], R"({"type": "Thing", "n": 101})");
    EXPECT_EQ(assets.ReadJsonFile(files[1])["n"], 101);
}

// A file kind of its own: its text, refused when empty.
std::shared_ptr<void> DecodeNote(const std::string& fullPath, const std::string& file) {
    // A file that cannot be opened also leaves the text empty, so it is refused with the same
    // message.
    std::ifstream in(fullPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) throw engine::DataError("note '" + file + "': empty");
    return std::make_shared<std::string>(text);
}

TEST(DataPrefetchTest, ADecodedFileIsTakenOnceAndItsFaultComesAtTheTaking) {
    // The decoder is chosen by file extension and has to be registered before Prefetch meets a
    // .note file.
    engine::AssetDatabase::RegisterDecoder(".note", &DecodeNote);
    test::TempDir dir;
    dir.Write("notes/a.note", "hello");
    dir.Write("notes/b.note", "");
    dir.Write("notes/c.other", "left alone");
    engine::AssetDatabase assets(dir.str());
    assets.Prefetch({"notes/a.note", "notes/b.note", "notes/c.other"});
    const std::shared_ptr<void> a = assets.TakeDecoded("notes/a.note");
    ASSERT_TRUE(a);
    // The result is handed over without its type, so the taker must cast to exactly what the
    // decoder made, here a std::string.
    EXPECT_EQ(*std::static_pointer_cast<std::string>(a), "hello");
    EXPECT_FALSE(assets.TakeDecoded("notes/a.note"));
    try {
        assets.TakeDecoded("notes/b.note");
        // Reached only if the call above did not throw. ADD_FAILURE records the failure and lets
        // the test go on to its last check.
        ADD_FAILURE() << "an empty note was taken";
    } catch (const engine::DataError& e) {
        EXPECT_STREQ(e.what(), "note 'notes/b.note': empty");
    }
    // No decoder is registered here for .other, so being listed for prefetch gives the file no
    // decoded result.
    EXPECT_FALSE(assets.TakeDecoded("notes/c.other"));
}

}  // namespace
