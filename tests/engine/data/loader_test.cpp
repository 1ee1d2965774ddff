/*
 * Loads small scenes, templates and assets from JSON text and checks the objects that come out, or
 * the message when the data is refused. The fixture registers the test types and writes a few
 * asset files first, because a scene can only name types the registry knows and assets that exist.
 * Good data is checked through the live world, by finding components and following their
 * references. Bad data goes through LoadError, which turns the DataError into text to search.
 * Templates are tested both when instantiated from code and when placed inside a scene file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/data/asset_database.h"
#include "engine/data/object_template.h"
#include "tests/engine/core/hook_recorder.h"
#include "tests/support/test_world.h"

using test::HookRecorder;
using ::testing::HasSubstr;

namespace {

enum class Mood { Calm = 0, Angry = 1, Sleepy = 2 };

// A plain record with no identity of its own. It is read in place as an element of a list, so
// faults in it are reported under the path of the owning field, such as 'route[0].wait'.
struct Waypoint {
    engine::Vector3 at;
    // Stays 1 when the data leaves the key out, which the first test relies on.
    float wait = 1;
    static void Reflect(engine::TypeBuilder<Waypoint>& t) {
        t.Field("at", &Waypoint::at).Field("wait", &Waypoint::wait);
    }
};

class Tuning : public engine::Asset {
public:
    float speed = 1;
    std::vector<int> levels;
    // A reference to the same type lets two assets point at each other, so the loader has to cope
    // with a cycle.
    engine::Ref<Tuning> fallback;
    static void Reflect(engine::TypeBuilder<Tuning>& t) {
        t.Field("speed", &Tuning::speed)
            .Field("levels", &Tuning::levels)
            .Field("fallback", &Tuning::fallback);
    }
    // Runs on the values read from the file, and throwing here refuses the asset. A speed of 0 is
    // refused while 0.5 passes, and the message has to reach whoever loaded the scene that uses
    // the asset.
    void OnLoaded() override {
        if (speed <= 0) throw engine::DataError("speed must be above 0");
    }
};

// Holds one field for each form of value under test: an enum, a colour, a list of records, an
// asset reference, a component reference and a list of object references. A key in the data must
// match a name given in Reflect, which is why the misspelt "speeed" is refused.
class Walker : public engine::Behaviour {
public:
    Mood mood = Mood::Calm;
    engine::Color tint = engine::Color::white();
    std::vector<Waypoint> route;
    engine::Ref<Tuning> tuning;
    engine::Ref<HookRecorder> recorder;
    std::vector<engine::Ref<engine::Transform>> marks;
    static void Reflect(engine::TypeBuilder<Walker>& t) {
        t.Field("mood", &Walker::mood)
            .Field("tint", &Walker::tint)
            .Field("route", &Walker::route)
            .Field("tuning", &Walker::tuning)
            .Field("recorder", &Walker::recorder)
            .Field("marks", &Walker::marks);
    }
};

class Loader : public test::WorldTest {
protected:
    // Runs again for every test, since GoogleTest builds a new fixture each time, so the
    // registrations must bear being repeated on the global registry.
    Loader() {
        HookRecorder::Register();
        auto& r = engine::TypeRegistry::Global();
        r.RegisterEnum<Mood>(
            "Mood", {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}, {"Sleepy", Mood::Sleepy}});
        r.Register<Waypoint>("Waypoint");
        r.Register<Tuning, engine::Asset>("Tuning");
        r.Register<Walker, engine::Behaviour>("Walker");
        // Fast falls back to Slow and Slow back to Fast, which makes the cycle that the first test
        // follows. Zero parses well and is refused only by the check in OnLoaded.
        WriteData("tuning/Fast.json",
                  R"({"format": 1, "type": "Tuning", "speed": 4, "levels": [1, 2],
                      "fallback": "@tuning/Slow"})");
        WriteData("tuning/Zero.json", R"({"format": 1, "type": "Tuning", "speed": 0})");
        WriteData("tuning/Slow.json",
                  R"({"format": 1, "type": "Tuning", "speed": 0.5, "fallback": "@tuning/Fast"})");
    }

    // Returns the message of a refused load. The "(loaded)" text stands for success, so a case
    // that wrongly loads fails its substring check with a readable reason instead of an empty
    // string.
    std::string LoadError(const std::string& objects) {
        try {
            LoadScene(objects);
        } catch (const engine::DataError& e) {
            return e.what();
        }
        return "(loaded)";
    }
};

// The first object names "rec", which is defined only in the second, and the second names "w" in
// the first. References can therefore be bound only once the ids of the whole file are known.
TEST_F(Loader, ReadsFieldsRecordsEnumsAssetsAndReferencesAcrossTheFile) {
    LoadScene(R"([
      {"id": "w", "name": "Walker", "position": [1, 2, 3], "rotation": [0, 90, 0],
       "components": [{"type": "Walker", "mood": "Angry", "tint": "#FF000080",
                       "route": [{"at": [1, 0, 0]}, {"at": [2, 0, 0], "wait": 3}],
                       "tuning": "@tuning/Fast", "recorder": "rec",
                       "marks": ["m1", null]}],
       "children": [{"id": "m1", "name": "Mark"}]},
      {"name": "Later", "components": [{"type": "HookRecorder", "id": "rec", "label": "x",
                                        "peer": "rec", "target": "w"}]}])");
    auto* w = world().FindFirstComponent<Walker>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mood, Mood::Angry);
    // The last two hex digits are the alpha: 80 in hex is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(w->tint.a, 128 / 255.0f, 1e-6f);
    ASSERT_EQ(w->route.size(), 2u);
    EXPECT_EQ(w->route[0].wait, 1);  // default kept
    EXPECT_EQ(w->route[1].wait, 3);
    EXPECT_EQ(w->tuning->speed, 4);
    EXPECT_EQ(w->tuning->fallback->fallback.get(), w->tuning.get());  // cycle resolves
    EXPECT_EQ(w->recorder->label, "x");
    // The id "w" belongs to an object and "rec" to a component, so both kinds of id share one way
    // of being referred to.
    EXPECT_EQ(w->recorder->target.get(), &w->gameObject());
    ASSERT_EQ(w->marks.size(), 2u);
    EXPECT_EQ(w->marks[0]->gameObject().name(), "Mark");
    // A null in a list keeps its place as an empty reference, so the list still has two entries.
    EXPECT_FALSE(w->marks[1]);
    EXPECT_NEAR(w->transform().position().z, 3, 1e-6f);
    EXPECT_NEAR(w->transform().eulerAngles().y, 90, 1e-3f);
}

// One refused scene. The name becomes part of the test's name, so it must be unique and made only
// of letters, digits or underscores. Every text in mentions has to appear in the error.
struct BadData {
    const char* name;
    const char* objects;
    std::vector<const char*> mentions;
};

class LoadErrors : public Loader, public ::testing::WithParamInterface<BadData> {};

TEST_P(LoadErrors, NameTheFileObjectComponentAndField) {
    std::string error = LoadError(GetParam().objects);
    for (const char* m : GetParam().mentions) EXPECT_THAT(error, HasSubstr(m)) << error;
    // The cases that build an object call it Holder, so finding it would mean that a failed load
    // left part of the scene behind. In DuplicateId the first object is fine by itself and still
    // must not remain.
    EXPECT_EQ(world().FindByName("Holder"), nullptr) << "nothing half-built stays";
}

// Each case holds one fault, and its expected texts show how a place is written. Indexes count
// from 0, so 'objects[1].components[1].type' is the second component of the second object. In
// HugeNumber, 1e300 is a valid double but far above the largest float, about 3.4e38, so it is
// refused when it is stored in the colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadErrors,
    ::testing::Values(
        BadData{"UnknownType",
                R"([{"name": "Holder", "components": [{"type": "Nope"}]}])",
                {"scenes/Test.json", "'Holder'", "unknown component type 'Nope'"}},
        BadData{"UnknownField",
                R"([{"name": "Holder", "components": [{"type": "Walker", "speeed": 1}]}])",
                {"'Holder'", "component Walker", "field 'speeed'", "unknown field"}},
        BadData{
            "WrongType",
            R"([{"name": "Holder", "components": [{"type": "Walker", "route": [{"wait": "x"}]}]}])",
            {"component Walker", "field 'route[0].wait'", "expected a number"}},
        BadData{"BadEnum",
                R"([{"name": "Holder", "components": [{"type": "Walker", "mood": "Happy"}]}])",
                {"field 'mood'", "'Happy' is not a member of Mood"}},
        BadData{"Dangling",
                R"([{"name": "Holder", "components": [{"type": "Walker", "recorder": "ghost"}]}])",
                {"field 'recorder'", "dangling reference", "'ghost'"}},
        BadData{
            "WrongComponent",
            R"([{"id": "h", "name": "Holder", "components": [{"type": "Walker", "recorder": "h"}]}])",
            {"field 'recorder'", "has no HookRecorder"}},
        BadData{"DuplicateId",
                R"([{"id": "a", "name": "Holder"}, {"id": "a", "name": "Other"}])",
                {"id 'a' is used twice"}},
        BadData{
            "MissingAsset",
            R"([{"name": "Holder", "components": [{"type": "Walker", "tuning": "@tuning/None"}]}])",
            {"tuning/None.json", "field 'tuning'"}},
        BadData{
            "AssetRefusedByItsCheck",
            R"([{"name": "Holder", "components": [{"type": "Walker", "tuning": "@tuning/Zero"}]}])",
            {"tuning/Zero.json", "speed must be above 0"}},
        BadData{
            "PathLeavesData",
            R"([{"name": "Holder", "components": [{"type": "Walker", "tuning": "@../secret"}]}])",
            {"'..' would leave the data folder"}},
        BadData{
            "HugeNumber",
            R"([{"name": "Holder", "components": [{"type": "Walker", "tint": [1e300, 0, 0]}]}])",
            {"field 'tint[0]'", "outside the range"}},
        BadData{
            "UnknownObjectKey", R"([{"name": "Holder", "colour": 1}])", {"unknown key 'colour'"}},
        // The JSON library would keep the last of the two silently.
        BadData{"KeyGivenTwiceInAnObject",
                R"([{"name": "Holder", "position": [1, 0, 0], "position": [2, 0, 0]}])",
                {"scenes/Test.json", "object 'Holder'", "field 'objects[0].position'",
                 "'position' is given twice"}},
        BadData{
            "KeyGivenTwiceInAComponent",
            R"([{"name": "Other"}, {"name": "Holder", "components": [{"type": "Walker"}, )"
            R"({"type": "Walker", "speed": 2, "type": "HookRecorder"}]}])",
            {"object 'Holder'", "field 'objects[1].components[1].type'", "'type' is given twice"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ids inside a template are local to each copy. "root" and "eyes" must lead to the copy's own
// object and child, or two guards would end up sharing one target.
TEST_F(Loader, TemplateCopiesRemapTheirInternalReferences) {
    WriteData("templates/Guard.json", R"({"format": 1, "type": "Template", "root": {
        "id": "root", "name": "Guard", "components": [
          {"type": "HookRecorder", "id": "brain", "label": "guard", "peer": "eyes", "target": "root"}],
        "children": [{"name": "Eyes", "components": [{"type": "HookRecorder", "id": "eyes", "label": "eyes"}]}]}})");
    auto& tmpl = world().assets().Load<engine::ObjectTemplate>("templates/Guard");
    auto& a = world().Instantiate(tmpl, {1, 0, 0}, engine::Quaternion::identity());
    auto& b = world().Instantiate(tmpl, {2, 0, 0}, engine::Quaternion::Euler(0, 90, 0));
    auto* ra = a.GetComponent<HookRecorder>();
    auto* rb = b.GetComponent<HookRecorder>();
    EXPECT_EQ(ra->target.get(), &a);
    EXPECT_EQ(rb->target.get(), &b);
    // The peer is a component on the child object, so this also shows that references are remapped
    // down the hierarchy and not just on the root.
    EXPECT_EQ(&ra->peer->gameObject(), &a.transform().GetChild(0)->gameObject());
    EXPECT_EQ(&rb->peer->gameObject(), &b.transform().GetChild(0)->gameObject());
    // The pose given to Instantiate is used for the copy, as the template's data sets none.
    EXPECT_NEAR(b.transform().position().x, 2, 1e-6f);
    EXPECT_NEAR(b.transform().eulerAngles().y, 90, 1e-3f);
}

TEST_F(Loader, ATemplateCopyWithoutAPoseKeepsThePoseOfItsDataUnderItsParent) {
    WriteData("templates/Prop.json", R"({"format": 1, "type": "Template", "root": {
        "name": "Prop", "position": [0, 1, 0], "rotation": [0, 45, 0]}})");
    auto& holder = world().CreateObject("Holder");
    // The holder is moved before the copy is made, so the copy's world position shows both parts:
    // x is 5 from the holder and y is 1 from the template, that is (5, 0, 0) + (0, 1, 0).
    holder.transform().SetPosition({5, 0, 0});
    auto& copy = world().Instantiate(
        world().assets().Load<engine::ObjectTemplate>("templates/Prop"), &holder.transform());
    EXPECT_EQ(copy.transform().parent(), &holder.transform());
    EXPECT_NEAR(copy.transform().position().x, 5, 1e-5f);
    EXPECT_NEAR(copy.transform().position().y, 1, 1e-5f);
    // The local angle is the template's own 45, as the data's pose is relative to the parent.
    EXPECT_NEAR(copy.transform().localEulerAngles().y, 45, 1e-3f);
}

// Uses no fixture, so the world in the inner block is the only one this test makes, and its end
// can be observed.
TEST(WorldLifetime, NoWorldIsCurrentOnceTheLastOneIsGone) {
    {
        engine::WorldConfig config;
        config.logToStderr = false;
        engine::World world(config);
        world.Step();
        EXPECT_EQ(engine::World::CurrentOrNull(), &world);
    }
    // With no world left the two lookups differ: CurrentOrNull gives null and Current throws. Code
    // that may run outside a world's lifetime has to use the first.
    EXPECT_EQ(engine::World::CurrentOrNull(), nullptr);
    EXPECT_THROW(engine::World::Current(), engine::InvalidOperationError);
}

// An override is keyed by the component's id inside the template. From outside, that component is
// reached as the copy's id, a slash and the inner id, so "g2/brain" is the brain of the second
// copy, which appears later in the file.
TEST_F(Loader, TemplateCopiesInAFileTakeOverridesAndExposeInnerIds) {
    WriteData("templates/Guard.json", R"({"format": 1, "type": "Template", "root": {
        "name": "Guard", "components": [{"type": "HookRecorder", "id": "brain", "label": "guard"}]}})");
    LoadScene(R"([
      {"template": "@templates/Guard", "id": "g1", "name": "Left", "position": [-1, 0, 0],
       "overrides": {"brain": {"label": "left", "peer": "g2/brain"}}},
      {"template": "@templates/Guard", "id": "g2", "name": "Right"}])");
    auto* left = world().FindByName("Left")->GetComponent<HookRecorder>();
    auto* right = world().FindByName("Right")->GetComponent<HookRecorder>();
    EXPECT_EQ(left->label, "left");
    // The right copy keeps "guard", which shows that the left one's override did not change the
    // shared template.
    EXPECT_EQ(right->label, "guard");
    EXPECT_EQ(left->peer.get(), right);
}

// Expanding this template would never end, so the loader has to notice the repeat and refuse it
// with a DataError.
TEST_F(Loader, ATemplateThatContainsItselfIsRefused) {
    WriteData("templates/Loop.json", R"({"format": 1, "type": "Template", "root": {
        "name": "Loop", "children": [{"template": "@templates/Loop"}]}})");
    std::string error = LoadError(R"([{"template": "@templates/Loop"}])");
    EXPECT_THAT(error, HasSubstr("contains itself"));
    EXPECT_EQ(world().FindByName("Loop"), nullptr);
}

TEST_F(Loader, SceneNamesThatLeaveTheDataFolderAreRefused) {
    // LoadScene has to refuse the name in the call itself, where the caller can still catch it.
    // LoadSceneNow is given an absolute path to cover the other way out of the folder.
    EXPECT_THROW(world().LoadScene("../etc/passwd"), engine::DataError);
    EXPECT_THROW(world().LoadSceneNow("/abs"), engine::DataError);
}

TEST_F(Loader, BadJsonNamesTheFile) {
    // The array and the outer object are never closed, so the fault lies in the syntax and there
    // is no object to name, only the file.
    WriteData("scenes/Broken.json", "{\"format\": 1, \"objects\": [");
    try {
        world().LoadSceneNow("Broken");
        FAIL();
    } catch (const engine::DataError& e) {
        EXPECT_THAT(e.what(), HasSubstr("scenes/Broken.json"));
        EXPECT_THAT(e.what(), HasSubstr("not valid JSON"));
    }
}

}  // namespace
