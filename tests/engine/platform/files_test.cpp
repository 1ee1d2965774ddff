#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/error.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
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

TEST(DataFolder, RefusesNamesThatLeaveTheFolder) {
    test::TempDir dir;
    engine::DataFolder folder(dir.str());
    for (const char* bad : {"../x", "a/../../x", "/etc/passwd", ""})
        EXPECT_THROW(folder.WriteText(bad, "x"), engine::DataError) << bad;
}

class PreferencesTest : public test::WorldTest {};

TEST_F(PreferencesTest, KeepsIntegersAcrossRestartsAndSurvivesADamagedFile) {
    world();
    {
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
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0], HasSubstr("damaged"));
}

}  // namespace
