// Number rules registered with a field: checked as level data is read, with the field's place
// and the allowed values in the message, for plain fields, vectors, lists, records, overrides
// and an object's own layer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/reflection.h"
#include "tests/support/test_world.h"

using ::testing::HasSubstr;

namespace {

// A record with a rule of its own. The rule holds when the record sits in a list, and the message
// then gives the full path, such as 'stops[1].wait'.
struct Stop {
    float wait = 0;
    static void Reflect(engine::TypeBuilder<Stop>& t) { t.Field("wait", &Stop::wait).AtLeast(0); }
};

// Carries one field for each kind of rule and each shape of value the rules apply to. The defaults
// matter little here, as the tests set the values they check.
class Gauge : public engine::Behaviour {
public:
    int layer = 0;
    float mass = 1;
    float angle = 45;
    int axis = 0;
    engine::Vector3 size = engine::Vector3::one();
    std::vector<int> lanes;
    std::vector<Stop> stops;
    // A rule applies to the Field named just before it, so the order of the chain matters. Above
    // and Below join into one range for angle. On a vector the rule is checked for each part, and
    // on a list for each element.
    static void Reflect(engine::TypeBuilder<Gauge>& t) {
        t.Field("layer", &Gauge::layer)
            .Layer()
            .Field("mass", &Gauge::mass)
            .Above(0)
            .Field("angle", &Gauge::angle)
            .Above(0)
            .Below(180)
            .Field("axis", &Gauge::axis)
            .Range(0, 2)
            .Field("size", &Gauge::size)
            .AtLeast(0)
            .Field("lanes", &Gauge::lanes)
            .AtMost(3)
            .Field("stops", &Gauge::stops);
    }
};

class NumberRules : public test::WorldTest {
protected:
    // The types must be in the registry before a scene names Gauge, and rules come in with the
    // registration.
    NumberRules() {
        auto& r = engine::TypeRegistry::Global();
        r.Register<Stop>("Stop");
        r.Register<Gauge, engine::Behaviour>("Gauge");
    }

    // Gives the refusal as text, or "(loaded)" when a value that should be refused got through, so
    // the failed match shows what happened.
    std::string LoadError(const std::string& objects) {
        try {
            LoadScene(objects);
        } catch (const engine::DataError& e) {
            return e.what();
        }
        return "(loaded)";
    }
};

TEST_F(NumberRules, ValuesOutsideTheRegisteredRangeAreRefusedNamingTheField) {
    struct Case {
        const char* fields;
        const char* expected;
    };
    // The values sit on or just past a bound where they can. Mass 0 and angle 180 are refused
    // because Above and Below leave out the bound itself, while axis 3 is one past an included 2.
    // For size [1, -0.5, 1] only the second part is below 0, so the message names 'size.y'.
    const Case cases[] = {
        {R"("layer": 32)", "field 'layer': must be a layer number from 0 to 31, got 32"},
        {R"("layer": -1)", "field 'layer': must be a layer number from 0 to 31, got -1"},
        {R"("mass": 0)", "field 'mass': must be above 0, got 0"},
        {R"("angle": 180)", "field 'angle': must be above 0 and below 180, got 180"},
        {R"("axis": 3)", "field 'axis': must be from 0 to 2, got 3"},
        {R"("size": [1, -0.5, 1])", "field 'size.y': must be at least 0, got -0.5"},
        {R"("lanes": [1, 4])", "field 'lanes[1]': must be at most 3, got 4"},
        {R"("stops": [{"wait": 1}, {"wait": -2}])",
         "field 'stops[1].wait': must be at least 0, got -2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // The fields text is pasted into a component that is otherwise valid, so the rule is the
        // only thing that can refuse the load.
        const std::string error = LoadError(
            std::string(R"([{"name": "G", "components": [{"type": "Gauge", )") + c.fields + "}]}]");
        EXPECT_THAT(error, HasSubstr("object 'G', component Gauge"));
        EXPECT_THAT(error, HasSubstr(c.expected));
    }
}

// The other side of the table above. Layer 31, axis 2, size 0, lane 3 and wait 0 lie exactly on
// included bounds. Mass and angle have excluded bounds, so they come close with 0.001 and 179.5.
TEST_F(NumberRules, ValuesOnTheBoundsLoad) {
    LoadScene(R"([{"name": "G", "components": [{"type": "Gauge", "layer": 31, "mass": 0.001,
        "angle": 179.5, "axis": 2, "size": [0, 0, 0], "lanes": [3, 0], "stops": [{"wait": 0}]}]}])");
    const Gauge* g = world().FindFirstComponent<Gauge>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->layer, 31);
    EXPECT_EQ(g->axis, 2);
}

TEST_F(NumberRules, TemplateOverridesAndObjectLayersKeepTheRules) {
    WriteData("templates/Meter.json", R"({"format": 1, "type": "Template", "root": {
        "name": "Meter", "components": [{"type": "Gauge", "id": "gauge"}]}})");
    // The template itself is valid, so the fault lies only in the override, and the message says
    // so along with the component's id.
    EXPECT_THAT(
        LoadError(R"([{"template": "@templates/Meter", "overrides": {"gauge": {"mass": -1}}}])"),
        HasSubstr("component Gauge 'gauge' (override), field 'mass': must be above 0, got -1"));
    // This layer is a key of the object and not a component field, so its place is given as a path
    // from the top of the file.
    EXPECT_THAT(LoadError(R"([{"name": "High", "layer": 40}])"),
                HasSubstr("field 'objects[0].layer': must be a layer number from 0 to 31, got 40"));
}

// A rule on a string is a mistake in the code and not in the data. It throws std::logic_error
// while the type is being described, before any file is read.
TEST(NumberRule, ARuleNeedsANumberField) {
    struct Named {
        std::string name;
    };
    engine::TypeInfo info;
    engine::TypeBuilder<Named> t(info);
    EXPECT_THROW(t.Field("name", &Named::name).AtLeast(0), std::logic_error);
}

}  // namespace
