// Faults the fuzz targets (fuzz/) found in the level data loader, kept as plain tests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/data/asset_database.h"
#include "engine/data/load_context.h"
#include "tests/support/test_world.h"

using ::testing::HasSubstr;

namespace {

class FuzzSettings : public engine::Asset {
public:
    std::vector<bool> switches;
    engine::Ref<FuzzSettings> fallback;
    static void Reflect(engine::TypeBuilder<FuzzSettings>& t) {
        t.Field("switches", &FuzzSettings::switches).Field("fallback", &FuzzSettings::fallback);
    }
};

class FuzzRegressions : public test::WorldTest {
protected:
    FuzzRegressions() {
        engine::TypeRegistry::Global().Register<FuzzSettings, engine::Asset>("FuzzSettings");
    }

    std::string AssetError(const std::string& path) {
        try {
            world().assets().LoadAny(path);
        } catch (const engine::DataError& e) {
            return e.what();
        }
        return "(loaded)";
    }
};

// A number beyond the range of a double is not a syntax error to the JSON library; it escaped
// as the library's own exception, so the game stopped with "error:" and exit status 1 instead
// of naming the file.
TEST_F(FuzzRegressions, NumbersBeyondADoubleAreBadDataNamingTheFile) {
    WriteData("scenes/Huge.json",
              R"({"format": 1, "type": "Scene", "objects": [{"position": [1e400, 0, 0]}]})");
    WriteData("templates/Huge.json",
              R"({"format": 1, "type": "Template", "root": {"layer": -1e400}})");
    WriteData("settings/Huge.json", R"({"format": 1, "type": "FuzzSettings", "x": 1e999})");

    try {
        world().LoadSceneNow("Huge");
        FAIL() << "loaded";
    } catch (const engine::DataError& e) {
        EXPECT_THAT(e.what(), HasSubstr("scenes/Huge.json"));
    }
    EXPECT_TRUE(world().sceneRoots().empty());
    EXPECT_THAT(AssetError("templates/Huge"), HasSubstr("templates/Huge.json"));
    EXPECT_THAT(AssetError("settings/Huge"), HasSubstr("settings/Huge.json"));
}

// Arrays nested a million deep parse, but the message for a bad "format" printed the value,
// which recursed once per level and overflowed the stack. Nesting is bounded before parsing.
TEST_F(FuzzRegressions, DeepNestingAnywhereInADataFileIsBadDataNamingTheFile) {
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    for (const std::string& text : {
             R"({"format": )" + deep + "}",
             R"({"format": 1, "type": "Scene", "objects": [{"name": )" + deep + "}]}",
             R"({"format": 1, "type": "Scene", "objects": [{"tag": ")" + std::string(2000, '[') +
                 R"("}, )" + deep + "]}",
         }) {
        WriteData("scenes/Deep.json", text);
        try {
            world().LoadSceneNow("Deep");
            FAIL() << "loaded";
        } catch (const engine::DataError& e) {
            EXPECT_THAT(e.what(), HasSubstr("file 'scenes/Deep.json': not valid JSON: arrays and "
                                            "objects nested more than 512 deep"));
        }
    }
    // Brackets inside strings are text, not nesting.
    WriteData("scenes/Brackets.json", R"({"format": 1, "type": "Scene", "objects": [{"name": ")" +
                                          std::string(2000, '[') + R"(\"{"}]})");
    world().LoadSceneNow("Brackets");
    EXPECT_EQ(world().sceneRoots().size(), 1u);
}

// A std::vector<bool> field did not compile (binding field context through the list took each
// element by reference); the codec reads it like any other list.
TEST_F(FuzzRegressions, ListsOfBooleansLoadAndNameTheBadElement) {
    WriteData("settings/Good.json",
              R"({"format": 1, "type": "FuzzSettings", "switches": [true, false, true]})");
    WriteData("settings/Bad.json",
              R"({"format": 1, "type": "FuzzSettings", "switches": [true, 1]})");
    auto& good = world().assets().Load<FuzzSettings>("settings/Good");
    EXPECT_EQ(good.switches, (std::vector<bool>{true, false, true}));
    EXPECT_THAT(AssetError("settings/Bad"), HasSubstr("field 'switches[1]'"));
}

// An empty reference was written as "", which the reader refuses ("use null for none"), so
// written fields did not read back.
TEST_F(FuzzRegressions, WrittenFieldsReadBackWithEmptyReferences) {
    WriteData("settings/Lone.json", R"({"format": 1, "type": "FuzzSettings"})");
    WriteData("settings/Linked.json",
              R"({"format": 1, "type": "FuzzSettings", "fallback": "@settings/Lone"})");
    const auto& info = engine::TypeRegistry::Global().Require(typeid(FuzzSettings));
    for (const char* path : {"settings/Lone", "settings/Linked"}) {
        SCOPED_TRACE(path);
        auto& loaded = world().assets().Load<FuzzSettings>(path);
        engine::Json written = info.WriteFields(&loaded);
        FuzzSettings again;
        engine::LoadContext ctx("written", &world().assets(), &world());
        ctx.AllowIds(false);
        ASSERT_NO_THROW(info.ReadFields(&again, written, ctx));
        EXPECT_EQ(info.WriteFields(&again), written);
        EXPECT_EQ(again.fallback.get(), loaded.fallback.get());
    }
}

}  // namespace
