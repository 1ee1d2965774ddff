/*
 * Checks that haptic pulses are traced with their frame and kind, whether they come from level
 * data or from code, and whether or not a device is there to play them. A probe component plays a
 * list read from a scene, while a recording device stands in for hardware and can be made to fail.
 * The tests compare the trace, the pulse count, the device's own list and the log, as a pulse must
 * reach the trace even when the device cannot play it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/error.h"
#include "engine/core/trace.h"
#include "engine/data/reflection.h"
#include "engine/haptics/haptics.h"
#include "engine/haptics/haptics_types.h"
#include "tests/support/test_world.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using engine::HapticKind;

// Plays its level-data list of kinds on its first frame, one every `interval` seconds.
class HapticProbe : public engine::Behaviour {
public:
    std::vector<HapticKind> kinds;
    float interval = 0.1f;

    static void Reflect(engine::TypeBuilder<HapticProbe>& t) {
        t.Field("kinds", &HapticProbe::kinds).Field("interval", &HapticProbe::interval);
    }
    void Start() override { StartCoroutine(Play()); }
    engine::Routine Play() {
        // The first kind is played at once and the wait comes after each, so pulse i falls i
        // intervals after the start.
        for (HapticKind k : kinds) {
            world().Service<engine::Haptics>().Play(k);
            co_await engine::WaitForSeconds{interval};
        }
    }
};

// Writes each kind to a list owned by the test, which can still be read after the service has
// dropped the device.
class RecordingDevice : public engine::HapticDevice {
public:
    explicit RecordingDevice(std::vector<HapticKind>& played, int failAfter = -1)
        : played_(played), failAfter_(failAfter) {}
    void Play(HapticKind kind) override {
        // A negative failAfter never fails. With 2, the first two calls find sizes 0 and 1 and are
        // recorded, and the third finds 2 and throws before anything is added.
        if (failAfter_ >= 0 && static_cast<int>(played_.size()) >= failAfter_)
            throw std::runtime_error("actuator unplugged");
        played_.push_back(kind);
    }
    std::string_view name() const override { return "test actuator"; }

private:
    std::vector<HapticKind>& played_;
    int failAfter_;
};

class Haptics : public test::WorldTest {
protected:
    // The haptics types are registered here so that a scene can give kinds by name; the probe is
    // then registered for the scenes to use.
    Haptics() {
        engine::RegisterHapticsTypes();
        engine::TypeRegistry::Global().Register<HapticProbe, engine::Behaviour>("HapticProbe");
    }
    engine::Haptics& haptics() { return world().Service<engine::Haptics>(); }

    // (frame, type) of every traced pulse.
    std::vector<std::string> Pulses() {
        // Each entry reads frame:name=number, so "7:Selection=0" is kind 0 played at frame 7.
        std::vector<std::string> out;
        for (auto& r : world().trace().OfKind("haptic"))
            out.push_back(std::to_string(r["frame"].get<int>()) + ":" +
                          r["type"].get<std::string>() + "=" +
                          std::to_string(r["value"].get<int>()));
        return out;
    }
};

TEST_F(Haptics, PulsesFromLevelDataAreTracedInOrderAtTheirFrames) {
    // Kinds by name and by number; 0.1 s at 60 fps is six frames.
    LoadScene(R"([{"name": "Probe", "components": [{"type": "HapticProbe",
                   "kinds": ["HeavyImpact", "Selection", 2], "interval": 0.1}]}])");
    // Pulses fall at frames 1, 1 + 6 = 7 and 7 + 6 = 13, so 20 frames cover them all and leave
    // room for an unwanted fourth to show.
    Frames(20);
    EXPECT_THAT(Pulses(), ElementsAre("1:HeavyImpact=6", "7:Selection=0", "13:Warning=2"));
    EXPECT_EQ(haptics().pulseCount(), 3u);
}

TEST_F(Haptics, AnInstalledDeviceGetsEveryPulseAndAFailingOneFallsBackToTheTrace) {
    std::vector<HapticKind> played;
    // The device takes two pulses and throws on the third, so four calls cover the time before, at
    // and after the failure.
    haptics().SetDevice(std::make_unique<RecordingDevice>(played, 2));
    for (HapticKind k : {HapticKind::Success, HapticKind::Failure, HapticKind::LightImpact,
                         HapticKind::MediumImpact})
        haptics().Play(k);
    EXPECT_THAT(played, ElementsAre(HapticKind::Success, HapticKind::Failure));
    // The service lets go of the failed device and catches its exception, so the caller of Play
    // sees no error.
    EXPECT_EQ(haptics().device(), nullptr);
    // All four pulses are traced, including the one that made the device throw. They are at frame
    // 0 because no frame has been run.
    EXPECT_THAT(Pulses(),
                ElementsAre("0:Success=1", "0:Failure=3", "0:LightImpact=4", "0:MediumImpact=5"));
    auto logs = LogMessages();
    // One message and not two: the fourth pulse finds no device, so nothing fails again.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0], HasSubstr("test actuator"));
    EXPECT_THAT(logs[0], HasSubstr("actuator unplugged"));
}

TEST_F(Haptics, AKindOutsideTheEnumerationIsRefusedAndNotTraced) {
    // The kinds used in this file run from 0, Selection, to 6, HeavyImpact, so 7 and -1 lie just
    // outside at either end.
    EXPECT_THROW(haptics().Play(static_cast<HapticKind>(7)), engine::InvalidOperationError);
    EXPECT_THROW(haptics().Play(static_cast<HapticKind>(-1)), engine::InvalidOperationError);
    EXPECT_TRUE(Pulses().empty());
    EXPECT_EQ(haptics().pulseCount(), 0u);
}

// "Success" is a valid kind and "Buzz" is not, so one bad element is enough to refuse the whole
// load. The message has to give both the field and the bad name.
TEST_F(Haptics, AnUnknownKindNameInLevelDataFailsTheLoadNamingTheField) {
    try {
        LoadScene(R"([{"name": "Probe", "components": [{"type": "HapticProbe",
                       "kinds": ["Success", "Buzz"]}]}])");
        FAIL() << "the load should fail";
    } catch (const engine::DataError& e) {
        EXPECT_THAT(e.what(), HasSubstr("kinds"));
        EXPECT_THAT(e.what(), HasSubstr("Buzz"));
    }
}

}  // namespace
