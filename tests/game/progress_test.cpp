/*
 * Runs the game from start-up against a progress file and checks how that file, the level on
 * screen, the reports and the log agree. A test puts the files in place first and then starts the
 * game, because progress and the level lists are read during the start. Tests that start more than
 * once drop the world before they replace the file, so each pass begins from disk. The later tests
 * swap the level lists in the scene for generated ones and step through wins and losses, where
 * finishing a level moves the stored progress and a separate call then builds what comes next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/data/asset_database.h"
#include "engine/data/data_check.h"
#include "game/events/event_manager.h"
#include "game/framework/controller_hub.h"
#include "game/progress/level_controller.h"
#include "game/progress/save_manager.h"
#include "tests/game/game_test.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Report = std::pair<std::string, int>;

namespace gametest {
namespace {

// The exact text of a record at its defaults. Tests compare whole files with it, so a change in
// key order or spacing on the writing side fails them even when the values are right.
constexpr const char* kFresh =
    R"({"currentLevelIndex":0,"currentLevelNo":1,"levelIndicesToRepeat":[]})";

// Asks the hub on each call instead of keeping a reference, since several tests drop the world and
// start another in the same body.
GameSaveManager& Save() {
    return ControllerHub::Get<GameSaveManager>();
}

TEST_F(GameTest, StoredProgressIsReadByNameWithMissingKeysAtTheirDefaults) {
    struct Case {
        const char* file;
        int no, index;
        std::vector<int> queue;
    };
    // The second case starts with a UTF-8 byte-order mark, spells a key in different letter case
    // and adds an unknown key; it must still give number 2. A null list has to read as an empty
    // one.
    for (const Case& c :
         {Case{R"({"currentLevelNo":7})", 7, 0, {}},
          Case{
              "\xEF\xBB\xBF{\"CurrentLevelNO\":2,\"currentLevelIndex\":1,\"extra\":[1]}", 2, 1, {}},
          Case{R"({"currentLevelNo":5,"currentLevelIndex":1,"levelIndicesToRepeat":null})",
               5,
               1,
               {}},
          Case{R"({"currentLevelNo":9,"currentLevelIndex":1,"levelIndicesToRepeat":[1,0]})",
               9,
               1,
               {1, 0}}}) {
        SCOPED_TRACE(c.file);
        world_.reset();
        WriteSave(c.file);
        StartGame();
        EXPECT_EQ(Save().CurrentLevelNo(), c.no);
        EXPECT_EQ(Save().CurrentLevelIndex(), c.index);
        EXPECT_EQ(Save().LevelIndicesToRepeat(), c.queue);
        // The report carries the level number, which counts from 1, not the index into a list.
        EXPECT_EQ(Reports().at(0), (Report{"Level Started", c.no}));
        EXPECT_EQ(SaveFile(), c.file);  // reading never writes
        EXPECT_EQ(SaveFile("level.dat.bad"), "<missing>");
    }
    // The world of the last case is still running, so the record is 9, 1, [1,0]. With false only
    // the value in memory changes and the file keeps its 9.
    Save().SetCurrentLevelNo(5, false);
    EXPECT_EQ(Save().CurrentLevelNo(), 5);
    EXPECT_EQ(SaveFile(),
              R"({"currentLevelNo":9,"currentLevelIndex":1,"levelIndicesToRepeat":[1,0]})");
    // Writes the whole record, in the writer's own key order rather than the order the file was
    // read in.
    Save().SaveLevelData();
    EXPECT_EQ(SaveFile(),
              R"({"currentLevelIndex":1,"currentLevelNo":5,"levelIndicesToRepeat":[1,0]})");
    Save().ClearAllData();
    EXPECT_EQ(SaveFile(), kFresh);
    // Number 9 is past the three main levels, so index 1 was looked up in the repeat list of
    // Level2 and Level3, giving Level 3; the main list would have given Level 2.
    EXPECT_EQ(LevelOnScreen(), "Level 3");  // the level on screen stays until a rebuild
}

// A byte-order mark picks the encoding of the file; whatever it was read in, it is written back
// in UTF-8 without a mark.
TEST_F(GameTest, StoredProgressInUtf16OrUtf32WithAByteOrderMarkIsRead) {
    // The note holds an accented letter and a character outside the basic plane.
    const std::u32string chars =
        U"{\"currentLevelNo\":2,\"currentLevelIndex\":1,"
        U"\"note\":\"\u00e9\U0001F47B\"}";
    // Encodes the text in units of two or four bytes. The shift picks the byte order: for the mark
    // 0xFEFF at width 2, big endian shifts by 8 and then 0, giving FE FF, and little endian gives
    // FF FE.
    auto encode = [&](int width, bool bigEndian) {
        std::string out;
        auto unit = [&](uint32_t u) {
            for (int b = 0; b < width; ++b)
                out += static_cast<char>(u >> (8 * (bigEndian ? width - 1 - b : b)));
        };
        unit(0xFEFF);
        for (char32_t c : chars) {
            // UTF-16 needs a surrogate pair above the basic plane. For U+1F47B the remainder is
            // 0xF47B: its upper bits 0x3D give D83D and its lower ten bits 0x7B give DC7B.
            if (width == 2 && c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
        return out;
    };
    // The little-endian UTF-32 mark, FF FE 00 00, begins with the UTF-16 one, FF FE, so a reader
    // that tries the shorter mark first would take the third case for UTF-16.
    for (auto [width, bigEndian] :
         {std::pair{2, false}, std::pair{2, true}, std::pair{4, false}, std::pair{4, true}}) {
        SCOPED_TRACE(std::to_string(width * 8) + (bigEndian ? " BE" : " LE"));
        world_.reset();
        WriteSave(encode(width, bigEndian));
        StartGame();
        EXPECT_EQ(Save().CurrentLevelNo(), 2);
        EXPECT_EQ(Save().CurrentLevelIndex(), 1);
        EXPECT_EQ(SaveFile("level.dat.bad"), "<missing>");
        // Saving rewrites the file from the record alone, so the note key is gone afterwards.
        Save().SetCurrentLevelNo(5, true);
        EXPECT_EQ(SaveFile(),
                  R"({"currentLevelIndex":1,"currentLevelNo":5,"levelIndicesToRepeat":[]})");
    }
}

TEST_F(GameTest, DamagedProgressIsKeptAsideAndStartUpGoesOnFromTheDefaults) {
    // Nested far deeper than any record, under a key the store does not read.
    const std::string deep = "{\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    // Covers empty and cut-off text, valid JSON that is not an object, wrong types for a number
    // and a list entry, and numbers too large for an int or a double. One bad field discards the
    // whole record, not just that field.
    for (const std::string& damaged :
         {std::string(), std::string("null"), std::string("{\"currentLevelNo\":"),
          std::string("[1,2]"), std::string("7"), std::string(R"({"currentLevelNo":"seven"})"),
          std::string(R"({"levelIndicesToRepeat":[1,"x"]})"),
          std::string(R"({"currentLevelNo":99999999999})"),
          std::string(R"({"currentLevelIndex":1e400})"), deep}) {
        // Only the start is shown on failure, because the nested case is over 400,000 characters
        // long.
        SCOPED_TRACE(damaged.substr(0, 40));
        world_.reset();
        std::filesystem::remove(save_.path() / "level.dat.bad");
        WriteSave(damaged);
        StartGame();
        EXPECT_EQ(LevelOnScreen(), "Level 1");
        EXPECT_EQ(Reports().at(0), (Report{"Level Started", 1}));
        EXPECT_EQ(SaveFile(), kFresh);
        EXPECT_EQ(SaveFile("level.dat.bad"), damaged);
        // The name of the set-aside file contains level.dat too, so damage and setting aside
        // together may produce just one message.
        auto logs = LogMessages();
        EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                                [](const std::string& m) {
                                    return m.find("level.dat") != std::string::npos;
                                }),
                  1);
    }
}

// A FIFO hung the start for good (opening it waits for a writer); a file without read
// permission stopped the store from opening, so no level was built. Both are set aside like a
// damaged file.
TEST_F(GameTest, AProgressFileThatCannotBeReadIsSetAsideLikeADamagedOne) {
    const std::filesystem::path file = save_.path() / "level.dat";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // The lambdas run one at a time inside the loop, each needing the name level.dat to be free.
    const Case cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"folder", [&] { std::filesystem::create_directory(file); }},
        {"mode 000",
         [&] {
             WriteSave(R"({"currentLevelNo":3})");
             std::filesystem::permissions(file, std::filesystem::perms::none);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The superuser reads any file whatever its mode.
        if (std::string(c.name) == "mode 000" && ::geteuid() == 0) continue;
        world_.reset();
        // The check further down only asks whether the set-aside entry exists, so one left by the
        // previous case would satisfy it. That entry can be a folder, hence remove_all.
        std::filesystem::remove_all(save_.path() / "level.dat.bad");
        c.make();
        StartGame();
        EXPECT_EQ(LevelOnScreen(), "Level 1");
        EXPECT_EQ(SaveFile(), kFresh);
        EXPECT_TRUE(std::filesystem::exists(save_.path() / "level.dat.bad"));
        auto logs = LogMessages();
        EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                                [](const std::string& m) {
                                    return m.find("level.dat") != std::string::npos;
                                }),
                  1);
        // The start left a regular file with fresh progress here, and the next case could not
        // create its folder over it.
        std::filesystem::remove(file);
    }
}

TEST_F(GameTest, AnUnwritableSaveKeepsProgressInMemoryLogsOnceAndRetries) {
    StartGame();
    ASSERT_EQ(SaveFile(), kFresh);
    // A directory where the temporary file must go makes every write fail, even for root.
    std::filesystem::create_directory(save_.path() / "level.dat.tmp");
    // Two failed saves in a row: the second must still update memory but add no second message.
    Save().SetCurrentLevelNo(2, true);
    Save().SetCurrentLevelNo(3, true);
    EXPECT_EQ(Save().CurrentLevelNo(), 3);
    EXPECT_EQ(SaveFile(), kFresh);
    auto logs = LogMessages();
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& m) {
                                return m.find("progress not saved") != std::string::npos;
                            }),
              1);
    std::filesystem::remove(save_.path() / "level.dat.tmp");
    // With the obstacle gone the next save goes through and holds the latest state; the numbers 2
    // and 3 never reach the disk.
    Save().SetCurrentLevelNo(4, true);
    EXPECT_EQ(SaveFile(),
              R"({"currentLevelIndex":0,"currentLevelNo":4,"levelIndicesToRepeat":[]})");
}

TEST_F(GameTest, StartUpGoesOnWhenTheSaveFolderCannotBeWrittenAtAll) {
    // Placed before the start, so even the first write of the defaults fails and no progress file
    // appears.
    std::filesystem::create_directory(save_.path() / "level.dat.tmp");
    StartGame();
    EXPECT_EQ(LevelOnScreen(), "Level 1");
    EXPECT_EQ(Save().CurrentLevelNo(), 1);
    EXPECT_EQ(SaveFile(), "<missing>");
}

// Level assets for `main` main levels M1.. and `repeat` repeat levels R1.., and a game scene
// using them.
class Levels : public GameTest {
protected:
    // Call before StartGame, since it rewrites the scene file that the start reads. A count of 0
    // leaves that list empty.
    void MakeLevels(int main, int repeat) {
        std::string mainList, repeatList;
        auto add = [&](const std::string& name, std::string& list) {
            WriteData("templates/" + name + ".json",
                      R"({"format": 1, "type": "Template", "root": {"name": ")" + name +
                          R"(", "components": [{"type": "LevelBehaviour"}]}})");
            WriteData("levels/" + name + ".json",
                      R"({"format": 1, "type": "LevelContent", "levelTemplate": "@templates/)" +
                          name + "\"}");
            // Builds the inside of a JSON array, with a comma before each entry but the first:
            // "@levels/M1", "@levels/M2".
            list += (list.empty() ? "\"@levels/" : ", \"@levels/") + name + "\"";
        };
        for (int i = 1; i <= main; ++i) add("M" + std::to_string(i), mainList);
        for (int i = 1; i <= repeat; ++i) add("R" + std::to_string(i), repeatList);
        std::ifstream in(data_.path() / "scenes/Game Scene.json");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::string from =
            R"("allLevels": ["@levels/Level1", "@levels/Level2", "@levels/Level3"],
     "levelsToRepeatAfterCompletion": ["@levels/Level2", "@levels/Level3"])";
        // The searched text must match the fixture's scene file to the character, line break and
        // indentation included. If it is not found, replace gets npos and throws
        // std::out_of_range, so a reformatted scene breaks these tests here.
        text.replace(text.find(from), from.size(),
                     "\"allLevels\": [" + mainList + "], \"levelsToRepeatAfterCompletion\": [" +
                         repeatList + "]");
        WriteData("scenes/Game Scene.json", text);
    }
    // Wins the level on screen and switches to the next one.
    void WinAndGoOn() {
        // Completing the level already advances and saves the progress; the next call only builds
        // the level that progress points to. Without the first call the same level would be built
        // again.
        ControllerHub::Get<EventManager>().LevelComplete();
        ControllerHub::Get<BaseLevelController>().GoToNextLevel();
        Frames(1);
    }
};

TEST_F(Levels, MainListOnceThenTheRepeatListInOrderWithoutEnd) {
    MakeLevels(30, 10);
    WriteSave(R"({"currentLevelIndex":29,"currentLevelNo":30,"levelIndicesToRepeat":[]})");
    StartGame();
    EXPECT_EQ(LevelOnScreen(), "M30");
    ControllerHub::Get<EventManager>().LevelComplete();
    // The repeat list is queued as indices 0 to 9. Index 0 is taken at once as the current level,
    // which leaves 1 to 9 in the file.
    EXPECT_EQ(
        SaveFile(),
        R"({"currentLevelIndex":0,"currentLevelNo":31,"levelIndicesToRepeat":[1,2,3,4,5,6,7,8,9]})");
    EXPECT_EQ(Reports().back(), (Report{"Level Completed", 30}));
    ControllerHub::Get<BaseLevelController>().GoToNextLevel();
    EXPECT_EQ(LiveLevelRoots(), 1);  // the old root is going, the new one is live
    Frames(1);
    EXPECT_EQ(LevelOnScreen(), "R1");
    std::vector<std::string> shown{LevelOnScreen()};
    // Levels 31 to 40 use up R1 to R10. The queue is then empty and is filled again, so 41 is R1
    // and 42 is R2.
    for (int level = 32; level <= 42; ++level) {
        WinAndGoOn();
        shown.push_back(LevelOnScreen());
        EXPECT_EQ(Reports().back(), (Report{"Level Started", level}));
    }
    EXPECT_THAT(shown, ElementsAre("R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10",
                                   "R1", "R2"));
}

TEST_F(Levels, WithoutMainLevelsTheFirstRepeatLevelPlaysTwice) {
    MakeLevels(0, 2);
    StartGame();
    std::vector<std::string> shown{LevelOnScreen()};
    for (int i = 0; i < 3; ++i) {
        WinAndGoOn();
        shown.push_back(LevelOnScreen());
    }
    // The first R1 comes from the default index 0 without any queue. The first win fills the queue
    // with 0 and 1 and takes 0, so R1 comes again, then R2, and the refill starts over at R1.
    EXPECT_THAT(shown, ElementsAre("R1", "R1", "R2", "R1"));
}

TEST_F(Levels, IndexOutsideTheListIsClampedAndLogged) {
    MakeLevels(3, 2);
    WriteSave(R"({"currentLevelIndex":7,"currentLevelNo":2,"levelIndicesToRepeat":[]})");
    StartGame();
    EXPECT_EQ(LevelOnScreen(), "M3");
    // Three main levels allow indices 0 to 2, so 7 becomes 2, and the record holds the corrected
    // value too.
    EXPECT_EQ(Save().CurrentLevelIndex(), 2);
    EXPECT_THAT(LogMessages(),
                testing::Contains(HasSubstr("stored level index 7 is outside allLevels")));
}

TEST_F(Levels, NoRepeatLevelsIsReportedAtLoadAndTheLastMainLevelReplays) {
    MakeLevels(2, 0);
    StartGame();
    EXPECT_THAT(LogMessages(),
                testing::Contains(HasSubstr("levelsToRepeatAfterCompletion is empty")));
    std::vector<std::string> shown{LevelOnScreen()};
    for (int i = 0; i < 3; ++i) {
        WinAndGoOn();
        shown.push_back(LevelOnScreen());
    }
    EXPECT_THAT(shown, ElementsAre("M1", "M2", "M2", "M2"));
    // The number goes on counting with each win, from 1 to 4, although the level shown stays M2.
    EXPECT_EQ(Save().CurrentLevelNo(), 4);
}

TEST_F(Levels, AfterALossTheSameLevelIsRebuiltAndStartedAgain) {
    MakeLevels(3, 1);
    WriteSave(R"({"currentLevelIndex":1,"currentLevelNo":2,"levelIndicesToRepeat":[]})");
    StartGame();
    ControllerHub::Get<EventManager>().LevelFailed();
    // Counted after the loss, so that only the pulse made by moving on is measured below.
    const size_t pulses = Pulses().size();
    ControllerHub::Get<BaseLevelController>().GoToNextLevel();
    Frames(1);
    EXPECT_EQ(LevelOnScreen(), "M2");
    EXPECT_EQ(LiveLevelRoots(), 1);
    EXPECT_THAT(Reports(), ElementsAre(Report{"Level Started", 2}, Report{"Level Failed", 2},
                                       Report{"Level Started", 2}));
    ASSERT_EQ(Pulses().size(), pulses + 1);
    EXPECT_EQ(Pulses().back().first, "Selection");
}

// The game scene names every level: only the one played is read, a later level's broken
// template is the fault of its own file (in the whole data check, and when that level comes),
// and a level naming a template file that is not there is still refused with the scene.
TEST_F(Levels, OnlyTheLevelPlayedIsReadAndALaterBrokenOneIsAFaultOfItsFile) {
    MakeLevels(3, 1);
    WriteData("templates/M2.json", R"({"format": 1, "type": "Template", "root": {"name": )");
    StartGame();
    EXPECT_EQ(LevelOnScreen(), "M1");
    EXPECT_NE(world().assets().Find("templates/M1"), nullptr);
    // Find returns null for a template not read so far, which shows that starting M1 touched
    // neither of the others.
    EXPECT_EQ(world().assets().Find("templates/M2"), nullptr);
    EXPECT_EQ(world().assets().Find("templates/M3"), nullptr);
    // (The fixture's small game has faults of its own.)
    EXPECT_THAT(engine::CheckDataFolder(data_.str()),
                testing::Contains(HasSubstr("file 'templates/M2.json': not valid JSON")));
    // The error comes out of the switch to M2 and has to name the template file. Reaching the line
    // after the call means nothing was thrown.
    try {
        WinAndGoOn();
        ADD_FAILURE() << "the broken level was built";
    } catch (const engine::DataError& e) {
        EXPECT_THAT(e.what(), HasSubstr("file 'templates/M2.json'"));
    }

    world_.reset();
    WriteData("levels/M3.json",
              R"({"format": 1, "type": "LevelContent", "levelTemplate": "@templates/Gone"})");
    StartGame();
    EXPECT_THAT(LogMessages(),
                testing::Contains(HasSubstr("field 'levelTemplate': '@templates/Gone': file "
                                            "'templates/Gone.json' not found")));
    // M1 itself is intact, yet no level is built, because the missing file is found while the
    // scene is loaded and the scene is refused as a whole.
    EXPECT_EQ(LiveLevelRoots(), 0);
}

}  // namespace
}  // namespace gametest
