/*
 * Checks callback lists written in level data: each entry names a target, an operation and perhaps
 * an argument, and Invoke runs them in order. LoadWith wraps a list in a small scene and returns
 * the load error, or an empty string on success. Names and arguments are checked while loading,
 * whereas a failure inside an operation reaches whoever called Invoke. Listeners added in code
 * share the same list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/data/callback_list.h"
#include "tests/engine/core/hook_recorder.h"
#include "tests/support/test_world.h"

using test::HookLog;
using test::HookRecorder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Passed to Invoke as raised data; an entry without "arg" hands it to an operation that takes a
// Score.
struct Score {
    int points = 0;
};

class Trigger : public engine::Behaviour {
public:
    engine::CallbackList onFire;
    static void Reflect(engine::TypeBuilder<Trigger>& t) { t.Field("onFire", &Trigger::onFire); }
};

class Counter : public engine::Behaviour {
public:
    int total = 0;
    void Absorb(Counter* other) {
        // The right side is read before the sum is stored, so a counter may absorb itself: a total
        // of 7 becomes 7 + 100 + 7 = 114.
        if (other) total += 100 + other->total;
    }
    void Add(int n) { total += n; }
    void AddScore(Score s) { total += s.points; }
    void Fail() { throw std::runtime_error("counter jammed"); }
    static void Reflect(engine::TypeBuilder<Counter>& t) {
        t.Operation("Add", &Counter::Add)
            .Operation("AddScore", &Counter::AddScore)
            .Operation("Fail", &Counter::Fail)
            .Operation("Absorb", &Counter::Absorb);
    }
};

class Callbacks : public test::WorldTest {
protected:
    Callbacks() {
        HookRecorder::Register();
        engine::TypeRegistry::Global().Register<Trigger, engine::Behaviour>("Trigger");
        engine::TypeRegistry::Global().Register<Counter, engine::Behaviour>("Counter");
        HookLog().clear();
    }
    // The calls go in as the JSON array for onFire. The ids "rec", "count", "obj" and "other" are
    // what entries can point to; "other" has no components listed, which the error cases use.
    std::string LoadWith(const std::string& calls) {
        try {
            LoadScene(R"([{"id": "other", "name": "Other"},
                          {"id": "obj", "name": "Obj", "components": [
                {"type": "HookRecorder", "id": "rec", "label": "r"},
                {"type": "Counter", "id": "count"},
                {"type": "Trigger", "onFire": )" +
                      calls + "}]}]");
        } catch (const engine::DataError& e) {
            // Catches data errors alone; any other exception still fails the test.
            return e.what();
        }
        return "";
    }
};

// The target may be a component or an object. "obj" finds AddScore on the Counter it carries,
// while SetActive belongs to the object itself. Absorb gets an object id as its argument and
// receives that object's Counter.
TEST_F(Callbacks, CallOperationsInOrderWithArgumentsAndRaisedData) {
    ASSERT_EQ(LoadWith(R"([
        {"target": "rec", "method": "Ping", "arg": "hello"},
        {"target": "count", "method": "Add", "arg": 2},
        {"target": "obj", "method": "AddScore"},
        {"target": "count", "method": "Absorb", "arg": "obj"},
        {"target": "obj", "method": "SetActive", "arg": false}])"),
              "");
    auto* trigger = world().FindFirstComponent<Trigger>();
    auto* counter = world().FindFirstComponent<Counter>();
    HookLog().clear();
    trigger->onFire.Invoke(Score{5});
    EXPECT_EQ(counter->total, 114);  // 2, 5, then 100 + itself found on the named object
    EXPECT_FALSE(counter->gameObject().activeSelf());
    // Only the first entry is compared, because deactivating the object adds OnDisable to the log
    // after it.
    EXPECT_EQ(HookLog().front(), "r.Ping hello");
}

TEST_F(Callbacks, AFailingCallStopsTheListAndReachesTheCallerWithItsName) {
    ASSERT_EQ(LoadWith(R"([
        {"target": "count", "method": "Add", "arg": 2},
        {"target": "count", "method": "Fail"},
        {"target": "count", "method": "Add", "arg": 40}])"),
              "");
    auto* trigger = world().FindFirstComponent<Trigger>();
    int listenerCalls = 0;
    trigger->onFire.AddListener([&] { ++listenerCalls; });
    try {
        trigger->onFire.Invoke();
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const engine::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Counter.Fail failed: counter jammed"));
    }
    // The first Add ran and the one after Fail did not, so the total is 2 and not 42. The calls
    // before the failure are not undone.
    EXPECT_EQ(world().FindFirstComponent<Counter>()->total, 2);
    // Listeners come after the entries from data, so the failure keeps this one from running too.
    EXPECT_EQ(listenerCalls, 0);
}

TEST(CallbackListRuntime, ListenersAddedDuringARaiseRunNextTime) {
    engine::CallbackList list;
    int calls = 0;
    list.AddListener([&] {
        ++calls;
        // Grows the list while one of its callbacks is running. The raise must neither reach the
        // new listeners nor lose the callback it is in, so the count stays at 1.
        for (int i = 0; i < 64; ++i) list.AddListener([&] { ++calls; });
    });
    list.Invoke();
    EXPECT_EQ(calls, 1);
}

// Each list has one fault, and the error must come from loading, before anything is invoked. The
// text gives the entry's index from 0 and the key at fault: "onFire[0].arg" for a string where Add
// takes an int. In the last case the id exists, but its object has no Counter to pass to Absorb.
TEST_F(Callbacks, UnresolvedNamesAreLoadErrorsNamingTheEntry) {
    EXPECT_THAT(LoadWith(R"([{"target": "rec", "method": "Nope"}])"),
                HasSubstr("field 'onFire[0].method'"));
    EXPECT_THAT(LoadWith(R"([{"target": "rec", "method": "Nope"}])"),
                HasSubstr("has no operation 'Nope'"));
    EXPECT_THAT(LoadWith(R"([{"target": "missing", "method": "Ping"}])"),
                HasSubstr("dangling reference"));
    EXPECT_THAT(LoadWith(R"([{"target": "count", "method": "Add"}])"), HasSubstr("needs \"arg\""));
    EXPECT_THAT(LoadWith(R"([{"target": "count", "method": "Add", "arg": "two"}])"),
                HasSubstr("field 'onFire[0].arg'"));
    EXPECT_THAT(LoadWith(R"([{"target": "count", "method": "Absorb", "arg": "other"}])"),
                HasSubstr("has no Counter"));
}

}  // namespace
