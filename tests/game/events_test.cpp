/*
 * Checks the path from a raised game event to the responses wired to it in scene data. Listeners
 * runs the same three cases over two wirings: its parameter picks the scene, the event asset that
 * Raise invokes and the count that Subscribers reads. Responses ping a Probe, and the tests read
 * the pings back in order from the trace. The remaining tests use a bare GameEvent, a whole game
 * whose scene is edited before it starts, and faulty listener data. Delayed responses need time to
 * pass, so Frames has to be stepped before looking for them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/error.h"
#include "engine/data/asset_database.h"
#include "game/events/event_manager.h"
#include "game/events/game_event.h"
#include "game/events/typed_events.h"
#include "game/framework/controller_hub.h"
#include "game/progress/save_manager.h"
#include "tests/game/game_test.h"

using ::testing::ElementsAre;

namespace gametest {
namespace {

// The same listener wiring with the argument-less listener and with a typed one.
class Listeners : public GameTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            // A typed listener has one event and one delay for the whole component, so "now" and
            // "now 2" are two calls in a single Response.
            LoadScene(R"([{"name": "L", "components": [
              {"type": "LevelCompletedGameEventListener", "id": "now",
               "_event": "@events/LevelCompleted", "_delay": 0,
               "Response": [{"target": "probe", "method": "Ping", "arg": "now"},
                            {"target": "probe", "method": "Ping", "arg": "now 2"}]},
              {"type": "LevelCompletedGameEventListener", "id": "later",
               "_event": "@events/LevelCompleted", "_delay": 0.5,
               "Response": [{"target": "probe", "method": "Ping", "arg": "later"}]},
              {"type": "Probe", "id": "probe"}]}])");
        } else {
            // Here one component holds a list of entries, each with its own event, delay and
            // response. The entry with a null event must load and stay silent: an "x" among the
            // pings would break the exact lists below.
            LoadScene(R"([{"name": "L", "components": [
              {"type": "GameEventListener", "id": "now", "_gameEvents": [
                {"_event": "@events/Ping", "_delay": 0,
                 "Response": [{"target": "probe", "method": "Ping", "arg": "now"}]},
                {"_event": "@events/Ping", "_delay": 0,
                 "Response": [{"target": "probe", "method": "Ping", "arg": "now 2"}]},
                {"_event": null, "Response": [{"target": "probe", "method": "Ping", "arg": "x"}]}]},
              {"type": "GameEventListener", "id": "later", "_gameEvents": [
                {"_event": "@events/Ping", "_delay": 0.5,
                 "Response": [{"target": "probe", "method": "Ping", "arg": "later"}]}]},
              {"type": "Probe", "id": "probe"}]}])");
        }
    }
    void Raise() {
        if (GetParam())
            world().assets().Load<LevelCompletedGameEvent>("events/LevelCompleted").Invoke({});
        else
            world().assets().Load<GameEvent>("events/Ping").Invoke();
    }
    // The count depends on the wiring, so compare it with an earlier count of the same wiring and
    // not with a fixed number.
    size_t Subscribers() {
        return GetParam() ? world()
                                .assets()
                                .Load<LevelCompletedGameEvent>("events/LevelCompleted")
                                .listenerCount()
                          : world().assets().Load<GameEvent>("events/Ping").listenerCount();
    }
    // Picks a listener by its place in the scene data, 0 for "now" and 1 for "later". Everything
    // on the object is a Behaviour, so the Probe is filtered out to keep these indices the same
    // for both wirings; at() throws if the index is too high.
    engine::Behaviour& Listener(int which) {
        std::vector<engine::Behaviour*> all;
        world().FindComponents(all);
        std::vector<engine::Behaviour*> listeners;
        for (auto* b : all)
            if (!dynamic_cast<Probe*>(b)) listeners.push_back(b);
        return *listeners.at(which);
    }
};

TEST_P(Listeners, UndelayedRespondInsideTheRaiseDelayedAfterTheirWait) {
    Raise();
    EXPECT_THAT(Pings(), ElementsAre("now", "now 2"));
    // The 0.5 s delay lasts 30 frames at 60 a second, so 29 frames leave the first "later" still
    // waiting when the second raise comes.
    Frames(29);
    Raise();  // a second raise within the delay gets its own response
    EXPECT_EQ(Pings().size(), 4u);
    // Now 31 frames have passed since the first raise but only 2 since the second, so exactly one
    // "later" is due.
    Frames(2);
    EXPECT_THAT(Pings(), ElementsAre("now", "now 2", "now", "now 2", "later"));
    // This brings the second raise to 31 frames as well; its wait ran from its own start and was
    // neither merged with the first nor restarted it.
    Frames(29);
    EXPECT_THAT(Pings(), ElementsAre("now", "now 2", "now", "now 2", "later", "later"));
}

TEST_P(Listeners, WaitingResponseSurvivesDisablingButNotDeactivation) {
    engine::Behaviour& later = Listener(1);
    Raise();
    // Disabling comes after the raise, so the wait is already running and must still end in a
    // ping.
    later.SetEnabled(false);
    Frames(31);
    EXPECT_EQ(Pings().back(), "later");
    // Three pings are in by now. This raise adds "now" and "now 2" from the listener that is still
    // enabled, which makes the five expected below.
    Raise();
    Frames(31);
    EXPECT_EQ(Pings().size(), 5u);  // no new delayed response once disabled

    later.SetEnabled(true);
    Raise();
    // Switching the object off drops the wait, and switching it back on in the same frame must not
    // bring it back. The 40 frames are well past the delay, so the only "later" left is the one
    // from the first raise.
    later.gameObject().SetActive(false);
    later.gameObject().SetActive(true);
    Frames(40);
    const auto pings = Pings();
    EXPECT_EQ(std::count(pings.begin(), pings.end(), "later"), 1);
}

TEST_P(Listeners, EnabledDisabledEnabledRegistersOnce) {
    const size_t before = Subscribers();
    // A listener that failed to unsubscribe on disabling, or subscribed twice on enabling, would
    // change the count and also repeat its pings in the raise below.
    Listener(0).SetEnabled(false);
    Listener(0).SetEnabled(true);
    Listener(0).SetEnabled(false);
    Listener(0).SetEnabled(true);
    EXPECT_EQ(Subscribers(), before);
    Raise();
    EXPECT_THAT(Pings(), ElementsAre("now", "now 2"));
}

INSTANTIATE_TEST_SUITE_P(ArgumentLessAndTyped, Listeners, ::testing::Bool());

TEST_F(GameTest, RaiseCallsTheCallbacksOfItsStartAndStopsAtAnError) {
    GameEvent event;
    std::vector<std::string> calls;
    struct Target {
        std::vector<std::string>* calls;
        GameEvent* event;
        void First() {
            calls->push_back("first");
            // Takes a callback out while the raise that called it is still running, so the test
            // can see whether the list in use changes under it.
            event->RemoveListener(GameEvent::Action::Of<&Target::Second>(this));
        }
        void Second() { calls->push_back("second"); }
        void Fail() { throw std::runtime_error("boom"); }
    } target{&calls, &event};
    // Second is added twice, on both sides of Fail, so that it shows which of the two a removal
    // takes and whether anything after the error still runs.
    event.AddListener(GameEvent::Action::Of<&Target::First>(&target));
    event.AddListener(GameEvent::Action::Of<&Target::Second>(&target));
    event.AddListener(GameEvent::Action::Of<&Target::Fail>(&target));
    event.AddListener(GameEvent::Action::Of<&Target::Second>(&target));
    EXPECT_THROW(event.Invoke(), std::runtime_error);
    // The removal (of the last Second) counts from the next raise; the error stopped the rest.
    EXPECT_THAT(calls, ElementsAre("first", "second"));
    calls.clear();
    // This raise starts with First, Second and Fail. First removes the Second that is left, yet it
    // is still called, since the raise goes on with the callbacks it began with. Had the earlier
    // raise removed the front Second, only "first" would be recorded here.
    EXPECT_THROW(event.Invoke(), std::runtime_error);
    EXPECT_THAT(calls, ElementsAre("first", "second"));
    EXPECT_EQ(event.listenerCount(), 3u);  // the no-op, First, Second
}

TEST_F(GameTest, AFailingUndelayedResponseEndsTheRaiseAndTheReport) {
    std::ifstream in(data_.path() / "scenes/Game Scene.json");
    std::string scene((std::istreambuf_iterator<char>(in)), {});
    const std::string from = R"({"target": "probe", "method": "Ping", "arg": "completed"})";
    // Puts a failing call directly before the "completed" ping in the same response. If the scene
    // no longer holds that text, find gives npos and replace throws, so the test can't pass on an
    // unedited scene.
    scene.replace(scene.find(from), from.size(),
                  R"({"target": "probe", "method": "Fail", "arg": "response"}, )" + from);
    WriteData("scenes/Game Scene.json", scene);
    StartGame();
    try {
        ControllerHub::Get<EventManager>().LevelComplete();
        ADD_FAILURE() << "the failing response did not reach the sender";
    } catch (const engine::Error& e) {
        // The message names the component type and the method, followed by the text that
        // Probe::Fail built from the argument "response".
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Probe.Fail failed: probe response failed"));
    }
    // Gives delayed responses time to arrive, so that the empty results below mean they were never
    // started and not that they are still waiting.
    Frames(120);
    EXPECT_EQ(ControllerHub::Get<GameSaveManager>().CurrentLevelNo(), 2);  // LevelUp ran first
    EXPECT_TRUE(Pings().empty() || Pings().back() != "completed");
    for (const auto& [name, level] : Reports()) EXPECT_NE(name, "Level Completed");
    EXPECT_TRUE(Pulses().empty());  // the later, delayed listener never heard the raise
}

TEST_F(GameTest, TypedListenerWithoutItsEventOrWithANegativeDelayIsALoadError) {
    // The first set of fields leaves out _event, the second has an event but a delay of -1. Either
    // must stop the load with an error that names the listener's type.
    for (const char* fields :
         {R"("_delay": 0)", R"("_event": "@events/LevelFailed", "_delay": -1)"}) {
        SCOPED_TRACE(fields);
        try {
            LoadScene(
                std::string(
                    R"([{"name": "L", "components": [{"type": "LevelFailedGameEventListener", )") +
                fields + "}]}]");
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("LevelFailedGameEventListener"));
        }
    }
}

}  // namespace
}  // namespace gametest
