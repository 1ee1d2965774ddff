/*
 * Checks reading and writing against real files in temporary folders: text through DataFolder,
 * settings kept by Preferences on top of a DataFolder, and raw bytes through ReadWholeFile. Files
 * that the code under test would not produce itself, such as damaged ones, links and a FIFO, are
 * put in place directly before it is called.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "engine/core/error.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/platform/whole_file.h"
#include "tests/support/test_world.h"

using ::testing::HasSubstr;

namespace {

TEST(DataFolder, WritesAndReadsUtf8TextAcceptingAByteOrderMark) {
    test::TempDir dir;
    engine::DataFolder folder(dir.str());
    EXPECT_FALSE(folder.Exists("level.dat"));
    folder.WriteText("level.dat", "{\"a\":\"é\"}");
    EXPECT_TRUE(folder.Exists("level.dat"));
    EXPECT_EQ(folder.ReadText("level.dat"), "{\"a\":\"é\"}");
    // Written past the DataFolder so that the three mark bytes are certain to be on disk; ReadText
    // has to drop them.
    dir.Write("bom.txt", "\xEF\xBB\xBFhello");
    EXPECT_EQ(folder.ReadText("bom.txt"), "hello");
    EXPECT_THROW(folder.ReadText("missing"), engine::NotFoundError);
}

TEST(DataFolder, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    test::TempDir dir;
    engine::DataFolder folder(dir.str());
    folder.WriteTextAtomic("level.dat", "old");
    folder.WriteTextAtomic("level.dat", "new");
    EXPECT_EQ(folder.ReadText("level.dat"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "level.dat.tmp"));
}

// A link planted where the game writes sent the write to the link's target; a FIFO where it
// reads made the read wait for a writer for good.
TEST(DataFolder, NeverWritesThroughALinkAndNeverWaitsOnAFifo) {
    test::TempDir dir;
    engine::DataFolder folder(dir.str());
    dir.Write("victim", "keep me");
    // This link sits on the temporary name that the atomic write uses, the next one on the target
    // of a plain write. The atomic write must succeed and leave no link behind, the plain one must
    // throw, and neither may change the victim.
    std::filesystem::create_symlink(dir.path() / "victim", dir.path() / "level.dat.tmp");
    std::filesystem::create_symlink(dir.path() / "victim", dir.path() / "plain.txt");
    folder.WriteTextAtomic("level.dat", "new");
    EXPECT_THROW(folder.WriteText("plain.txt", "x"), engine::Error);
    EXPECT_EQ(folder.ReadText("victim"), "keep me");
    EXPECT_EQ(folder.ReadText("level.dat"), "new");
    // symlink_status looks at the link itself, so a link left behind would be noticed even if its
    // target were gone.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "level.dat.tmp")));

    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    try {
        folder.ReadText("fifo");
        ADD_FAILURE() << "read a FIFO";
    } catch (const engine::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("not a regular file"));
    }
}

TEST(DataFolder, RefusesNamesThatLeaveTheFolder) {
    test::TempDir dir;
    engine::DataFolder folder(dir.str());
    // The second name starts inside the folder but climbs out: into a, back up, then one level
    // above.
    for (const char* bad : {"../x", "a/../../x", "/etc/passwd", ""})
        EXPECT_THROW(folder.WriteText(bad, "x"), engine::DataError) << bad;
}

class PreferencesTest : public test::WorldTest {};

TEST_F(PreferencesTest, KeepsIntegersAcrossRestartsAndSurvivesADamagedFile) {
    world();
    {
        // Each block plays one run of the program. Its objects end with it, so the next block must
        // find the 0 on disk; the default of 1 would show that it was lost. The folder is declared
        // first because prefs points to it and must be destroyed before it.
        engine::DataFolder folder(save_.str());
        engine::Preferences prefs(&folder);
        EXPECT_EQ(prefs.GetInt("HapticEnabled", 1), 1);
        prefs.SetInt("HapticEnabled", 0);
    }
    {
        engine::DataFolder folder(save_.str());
        engine::Preferences prefs(&folder);
        EXPECT_EQ(prefs.GetInt("HapticEnabled", 1), 0);
    }
    save_.Write(engine::Preferences::kFileName, "{not json");
    engine::DataFolder folder(save_.str());
    engine::Preferences prefs(&folder);
    EXPECT_EQ(prefs.GetInt("HapticEnabled", 1), 1);
    auto logs = LogMessages();
    // An assertion that stops the test, since the next line indexes the first message.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0], HasSubstr("damaged"));
}

// Read in chunks: the sizes around a chunk's end and bytes a text reader could stop at.
TEST(WholeFile, ReadsEveryByteOfFilesOfAnySize) {
    test::TempDir dir;
    // Covers one below, at and one above 16384, and a longer file that is no multiple of it:
    // 100000 is 6 x 16384 + 1696. Size 0 must give an empty string, not a missing value.
    for (const size_t size :
         {size_t(0), size_t(1), size_t(16383), size_t(16384), size_t(16385), size_t(100000)}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // As 7 and 256 share no factor, every 256 steps pass through all byte values, zero
        // included; i = 1 already gives 10, a line feed.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
        dir.Write("file.bin", bytes);
        const std::optional<std::string> read = engine::ReadWholeFile(dir.str() + "/file.bin");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, bytes);
    }
    EXPECT_FALSE(engine::ReadWholeFile(dir.str() + "/missing.bin").has_value());
}

}  // namespace
