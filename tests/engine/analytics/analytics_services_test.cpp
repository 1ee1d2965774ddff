/*
 * Runs the social, attribution and play analytics services inside a test world and compares what
 * they leave behind: queued events in the save folder, records in the trace, and log lines. A
 * typical test writes settings or scene data, creates the component that starts a service, steps
 * frames and then reads the results. Order matters, because social initialisation completes on a
 * later frame and attribution needs its agent object before it starts. Restart replaces the
 * running game but keeps the save folder, so queues carry over while log and service state begin
 * anew.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/analytics/install_attribution.h"
#include "engine/analytics/play_analytics.h"
#include "engine/analytics/social_app_events.h"
#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "tests/engine/analytics/analytics_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using engine::AttributionConfig;
using engine::AttributionEnvironment;
using engine::AttributionLogLevel;
using engine::InstallAttribution;
using engine::PlayAnalytics;
using engine::SocialAppEvents;

// The app id and client token appear again in the list of secrets that must not leak. Change them
// in both places, or that search no longer looks for the values in use.
constexpr const char* kSettings =
    R"({"format": 1, "type": "SocialAppEventsSettings", "appId": "4711081500", "clientToken": "c1ientT0kenXYZ"})";

// Starts the social service the way a game does: activate when already initialised, otherwise
// initialise and activate from the completion callback; the hide callback freezes the clock.
class SocialStarter : public engine::Component {
public:
    // Counts calls of the completion callback, failed initialisations included, so it is no count
    // of successes.
    int completions = 0;

    // Runs inside AddComponent, so a test that creates a starter has already requested
    // initialisation before its next statement.
    void Awake() override {
        SocialAppEvents& s = social();
        if (s.IsInitialized()) {
            s.ActivateApp();
            return;
        }
        // The component is passed as the owner of both callbacks. They capture this, so they must
        // not run after the component is gone, and the service drops them once the owner is
        // destroyed.
        s.Init(
            *this, [this] { OnInit(); },
            [this](bool shown) { world().time().timeScale = shown ? 1.0f : 0.0f; });
    }

private:
    SocialAppEvents& social() { return world().Service<SocialAppEvents>(); }
    // Completion is reported for success and failure alike, so the state has to be asked for
    // before activating. The log line is what the failure test looks for.
    void OnInit() {
        ++completions;
        if (social().IsInitialized())
            social().ActivateApp();
        else
            engine::Log::Info("social init failed");
    }
};

class Analytics : public test::AnalyticsTest {
protected:
    // The accessors look the service up on each call instead of storing a reference, so after
    // Restart a test talks to the services of the new world.
    SocialAppEvents& social() { return world().Service<SocialAppEvents>(); }
    InstallAttribution& attribution() { return world().Service<InstallAttribution>(); }
    PlayAnalytics& play() { return world().Service<PlayAnalytics>(); }

    SocialStarter& MakeStarter() {
        return world().CreateObject("SocialStarter").AddComponent<SocialStarter>();
    }
    // Does all that a valid start needs, in the order it needs it: first the agent on an object
    // with the required name, then the configuration, then Start. Calling it twice adds a second
    // agent object and makes a second start, which the logging tests use to provoke the warning.
    void StartAttribution(const std::string& token,
                          AttributionLogLevel level = AttributionLogLevel::Info,
                          bool allowSuppress = true) {
        auto& go = world().CreateObject(InstallAttribution::kAgentObjectName);
        go.AddComponent<engine::AttributionAgent>();
        // Keeps the agent alive when a test loads a scene after starting attribution.
        world().DontDestroyOnLoad(go);
        AttributionConfig config(token, AttributionEnvironment::Production, allowSuppress);
        config.SetLogLevel(level);
        config.SetSendInBackground(true);
        attribution().Start(config);
    }
    // Returns the events of one service in trace order. The trace holds more than the queue does:
    // an initialisation request, for example, is traced but not queued.
    std::vector<std::string> TracedEvents(const std::string& service) {
        std::vector<std::string> out;
        for (auto& r : world().trace().OfKind("analytics"))
            if (r["service"] == service) out.push_back(r["event"].get<std::string>());
        return out;
    }
};

TEST_F(Analytics, TheQueuesSurviveARestartAndKeepNumberingInOneSequence) {
    WriteData("analytics/SocialAppEvents.json", kSettings);
    LoadScene(R"([{"name": "Analytics", "components": [{"type": "PlayAnalyticsAgent",
                   "gameKey": "g", "secretKey": "s", "build": "1.0"}]}])");
    MakeStarter();
    StartAttribution("attrTok123");
    play().Initialize();
    // This frame completes the social initialisation, which queues activateApp as number 1.
    // Without it the level event would come first and be stored as not initialised.
    Frames(1);
    social().LogAppEvent("Level Started", std::nullopt, {{"level", 1}});

    Restart();  // as if the game was closed and opened again
    // The two records come from the file of the first run. They are there although the service
    // itself has to be initialised again.
    EXPECT_EQ(social().queue().size(), 2u);
    EXPECT_FALSE(social().IsInitialized());
    MakeStarter();
    Frames(1);
    social().LogAppEvent("Level Completed", std::nullopt, {{"level", 1}});
    StartAttribution("attrTok123");

    // The numbers continue from the stored records: the first run wrote 1 and 2, so the activation
    // after the restart gets 3 and the next level event 4. Each service has a sequence of its own,
    // which is why attribution counts 1 and 2 for its two starts.
    EXPECT_THAT(QueuedEvents("social"), ElementsAre("1:activateApp", "2:appEvent:Level Started",
                                                    "3:activateApp", "4:appEvent:Level Completed"));
    EXPECT_THAT(QueuedEvents("attribution"), ElementsAre("1:start", "2:start"));
    // Play analytics is initialised in the first run only, so its queue holds that single record.
    EXPECT_THAT(QueuedEvents("play"), ElementsAre("1:initialise"));
    auto last = Queue("social").back();
    EXPECT_EQ(last["parameters"], (engine::EventQueue::Json{{"level", 1}}));
    // An event logged without a value stores an explicit null, not zero, so a real sum of 0 stays
    // distinguishable.
    EXPECT_TRUE(last["valueToSum"].is_null());
    EXPECT_EQ(last["initialised"], true);
}

TEST_F(Analytics, ATornLastLineLeftByACrashIsDroppedAndEarlierLinesAreKept) {
    // The third line stops in the middle of a string and has no newline, as when a write is
    // interrupted.
    save_.Write("analytics/social.jsonl",
                "{\"seq\":1,\"service\":\"social\",\"event\":\"activateApp\"}\n"
                "{\"seq\":2,\"service\":\"social\",\"event\":\"appEvent\",\"name\":\"A\"}\n"
                "{\"seq\":3,\"service\":\"social\",\"event\":\"appEv");
    EXPECT_EQ(social().queue().size(), 2u);
    EXPECT_THAT(LogMessages(), ElementsAre(HasSubstr("dropped a torn last line")));
    social().LogAppEvent("B", 2.5, nullptr);
    // Numbering goes on from the last whole record. The torn line carried 3 but was dropped, so
    // the new event takes 3 and no gap or duplicate arises.
    EXPECT_THAT(QueuedEvents("social"),
                ElementsAre("1:activateApp", "2:appEvent:A", "3:appEvent:B"));
    EXPECT_EQ(Queue("social").back()["valueToSum"], 2.5);
    EXPECT_EQ(world().trace().OfKind("analytics").back()["seq"], 3);
}

TEST_F(Analytics, AnUnwritableQueueFolderKeepsEventsInMemoryAndTheGameGoesOn) {
    // A plain file takes the name of the folder, so the folder cannot be created and writing the
    // queue fails.
    save_.Write("analytics", "a file where the queue folder belongs");
    social().LogAppEvent("Level Started", std::nullopt, {{"level", 1}});
    EXPECT_EQ(social().queue().size(), 1u);
    // The failure shows up as one log line and not as an exception, and the event is still counted
    // and traced.
    EXPECT_THAT(LogMessages(), ElementsAre(HasSubstr("kept in memory only")));
    EXPECT_THAT(TracedEvents("social"), ElementsAre("appEvent"));
}

TEST_F(Analytics, InitialisationCompletesNextFrameAndActivatesTheApp) {
    WriteData("analytics/SocialAppEvents.json", kSettings);
    SocialStarter& first = MakeStarter();
    EXPECT_FALSE(social().IsInitialized());
    EXPECT_EQ(first.completions, 0);
    Frames(1);
    EXPECT_TRUE(social().IsInitialized());
    EXPECT_EQ(first.completions, 1);

    // Already initialised: activates at once and does not initialise again.
    SocialStarter& second = MakeStarter();
    // Two frames give a wrongly repeated initialisation time to complete, which would raise one of
    // the counters.
    Frames(2);
    EXPECT_EQ(second.completions, 0);
    EXPECT_EQ(first.completions, 1);
    // One request and one initialisation, but two activations, one for each starter.
    EXPECT_THAT(TracedEvents("social"),
                ElementsAre("initialiseRequested", "initialise", "activateApp", "activateApp"));
    EXPECT_THAT(QueuedEvents("social"), ElementsAre("1:activateApp", "2:activateApp"));
}

TEST_F(Analytics, InitialisationWithoutAnAppIdFailsAndTheAppIsNotActivated) {
    // The case without a settings file must come first, because the file written for the second
    // case stays in place. That second case has settings but no app id.
    for (const char* settings :
         {static_cast<const char*>(nullptr),
          R"({"format": 1, "type": "SocialAppEventsSettings", "clientToken": "t"})"}) {
        if (settings) WriteData("analytics/SocialAppEvents.json", settings);
        // Starts each case with a fresh world and an empty log, after its settings are in place.
        Restart();
        SocialStarter& s = MakeStarter();
        Frames(1);
        EXPECT_EQ(s.completions, 1);
        EXPECT_FALSE(social().IsInitialized());
        EXPECT_THAT(LogMessages(), Contains("social init failed"));
        EXPECT_THAT(TracedEvents("social"), Not(Contains("activateApp")));
        // Events are kept for later all the same.
        social().LogAppEvent("Level Started", std::nullopt, {{"level", 1}});
        // The queue outlives Restart, so in the second case it still holds the event of the first.
        // Taking the last record picks the one just logged.
        EXPECT_EQ(Queue("social").back()["initialised"], false);
    }
}

TEST_F(Analytics, TheHideCallbackStopsTheGameClockAndRestoresFullSpeed) {
    WriteData("analytics/SocialAppEvents.json", kSettings);
    MakeStarter();
    Frames(1);
    // An unusual speed before hiding shows which value comes back: the callback sets 1.0 and does
    // not remember 0.5.
    world().time().timeScale = 0.5f;
    social().RaiseHideGame(false);
    EXPECT_EQ(world().time().timeScale, 0.0f);
    // Game time must stand still while frames go on being stepped, so the same value is expected
    // 30 frames later.
    double frozen = world().time().time;
    Frames(30);
    EXPECT_EQ(world().time().time, frozen);
    social().RaiseHideGame(true);
    EXPECT_EQ(world().time().timeScale, 1.0f);
    Frames(30);
    // 30 frames of 1/60 s at full speed add 0.5 s of game time.
    EXPECT_NEAR(world().time().time - frozen, 0.5, 1e-6);
    EXPECT_THAT(QueuedEvents("social"), ElementsAre("1:activateApp"));  // not app events
}

TEST_F(Analytics, CallbacksOfADestroyedOwnerAreNotCalled) {
    WriteData("analytics/SocialAppEvents.json", kSettings);
    SocialStarter& s = MakeStarter();
    // The owner goes away between the request and the frame that completes it. The service still
    // finishes initialising, but nobody is left to activate the app.
    world().DestroyImmediate(s.gameObject());
    Frames(1);
    EXPECT_TRUE(social().IsInitialized());
    EXPECT_THAT(TracedEvents("social"), Not(Contains("activateApp")));
    social().RaiseHideGame(false);
    EXPECT_EQ(world().time().timeScale, 1.0f);
    // Hiding the game is traced even when no callback could be reached, and the record says so.
    EXPECT_EQ(world().trace().OfKind("analytics").back()["delivered"], false);
}

TEST_F(Analytics, AppEventsWithBadArgumentsAreRefused) {
    struct Case {
        const char* name;
        std::optional<double> value;
        engine::EventQueue::Json parameters;
    };
    // The cases are an empty name, parameters that are an array instead of an object, and two
    // values JSON has no number for. Null parameters are no error, so they can stand in the cases
    // that test something else.
    for (const Case& c : {Case{"", std::nullopt, nullptr},
                          Case{"E", std::nullopt, engine::EventQueue::Json::array({1})},
                          Case{"E", std::numeric_limits<double>::quiet_NaN(), nullptr},
                          Case{"E", std::numeric_limits<double>::infinity(), nullptr}})
        EXPECT_THROW(social().LogAppEvent(c.name, c.value, c.parameters),
                     engine::InvalidOperationError)
            << c.name;
    // The arguments are checked before anything is stored, so a refused event leaves no record.
    EXPECT_THAT(Queue("social"), IsEmpty());
}

TEST_F(Analytics, NoTokenOrKeyAppearsInTheTraceTheLogOrTheQueues) {
    // The second and third entries must equal those in kSettings and the last two those in the
    // scene below, otherwise the search would pass without testing anything.
    const std::vector<std::string> secrets = {"attrTok0123456789", "4711081500", "c1ientT0kenXYZ",
                                              "gameKey0042", "s3cretK3yAbc"};
    WriteData("analytics/SocialAppEvents.json", kSettings);
    LoadScene(R"([{"name": "Analytics", "components": [{"type": "PlayAnalyticsAgent",
                   "gameKey": "gameKey0042", "secretKey": "s3cretK3yAbc"}]}])");
    StartAttribution(secrets[0], AttributionLogLevel::Verbose);
    StartAttribution(secrets[0]);  // the warning for a second start
    MakeStarter();
    Frames(1);
    play().Initialize();
    social().LogAppEvent("Level Failed", std::nullopt, {{"level", 4}});

    std::string everything;
    // Log lines are trace records too, so dumping the whole trace covers the log as well.
    for (auto& r : world().trace().records()) everything += r.dump() + "\n";
    for (const char* service : {"attribution", "social", "play"}) everything += QueueText(service);
    for (const std::string& secret : secrets) EXPECT_THAT(everything, Not(HasSubstr(secret)));
    // The mask keeps only the length: 7 letters and 10 digits make 17. Finding it shows that the
    // token was reported in masked form and not just left out.
    EXPECT_THAT(everything, HasSubstr("****(17)"));  // the attribution token, masked
    EXPECT_THAT(LogMessages(), Contains(HasSubstr("install attribution: started")));
}

TEST_F(Analytics, AttributionLogsAccordingToItsLevel) {
    struct Case {
        AttributionLogLevel level;
        bool allowSuppress;
        size_t lines;  // the start line and the second-start warning, as far as the level allows
    };
    // Info lets both lines through, Warn only the warning about the second start, and Suppress
    // neither. Without permission to suppress the level becomes Assert, which is still too high
    // for either line.
    for (const Case& c :
         {Case{AttributionLogLevel::Info, true, 2}, Case{AttributionLogLevel::Warn, true, 1},
          Case{AttributionLogLevel::Suppress, true, 0},
          Case{AttributionLogLevel::Suppress, false, 0}}) {
        // Empties the log and forgets the earlier start, so the counts of one case do not run into
        // the next.
        Restart();
        StartAttribution("tok", c.level, c.allowSuppress);
        StartAttribution("tok", c.level, c.allowSuppress);
        EXPECT_EQ(LogMessages().size(), c.lines) << static_cast<int>(c.level);
    }
    // Shows the replacement directly: asking for Suppress when it is not allowed stores Assert.
    AttributionConfig config("t", AttributionEnvironment::Sandbox, false);
    config.SetLogLevel(AttributionLogLevel::Suppress);
    EXPECT_EQ(config.logLevel(), AttributionLogLevel::Assert);
}

TEST_F(Analytics, AttributionRefusesToStartWithoutATokenOrItsAgent) {
    // This configuration is valid, so when it is refused further down the agent is the cause, and
    // the same object can be used for the start that succeeds.
    AttributionConfig config("tok", AttributionEnvironment::Production, true);
    EXPECT_THROW(
        attribution().Start(AttributionConfig("", AttributionEnvironment::Production, true)),
        engine::InvalidOperationError);
    // The agent on an object with another name does not count, and says so when it wakes.
    world().CreateObject("Attribution").AddComponent<engine::AttributionAgent>();
    EXPECT_THAT(LogMessages(), ElementsAre(HasSubstr("object named 'InstallAttribution'")));
    EXPECT_THROW(attribution().Start(config), engine::InvalidOperationError);
    // A refused start changes nothing: the service is not marked as started and nothing is queued,
    // so a later attempt begins cleanly.
    EXPECT_FALSE(attribution().started());
    EXPECT_THAT(Queue("attribution"), IsEmpty());

    world()
        .CreateObject(InstallAttribution::kAgentObjectName)
        .AddComponent<engine::AttributionAgent>();
    attribution().Start(config);
    EXPECT_TRUE(attribution().started());
    EXPECT_EQ(attribution().environment(), AttributionEnvironment::Production);
    auto start = Queue("attribution").at(0);
    EXPECT_EQ(start["environment"], "production");
    // Neither setter was called on this configuration, so these two values are the defaults.
    EXPECT_EQ(start["logLevel"], "info");
    EXPECT_EQ(start["sendInBackground"], false);
}

TEST_F(Analytics, GameAnalyticsInitialisesFromItsAgentOnce) {
    // With no agent in the world the call logs a line and returns without throwing, and the
    // service can still be initialised later.
    play().Initialize();
    EXPECT_FALSE(play().IsInitialized());
    EXPECT_THAT(LogMessages(), ElementsAre(HasSubstr("no live PlayAnalyticsAgent")));

    WriteData("templates/Analytics.json",
              R"({"format": 1, "type": "Template", "root": {"name": "GA", "components": [
                  {"type": "PlayAnalyticsAgent", "gameKey": "k", "secretKey": "s",
                   "build": "0.3"}]}})");
    LoadScene(R"([{"template": "@templates/Analytics"}])");
    // The agent comes out of a template here. The rest of the test depends on it, so the test
    // stops at once if it was not created.
    ASSERT_NE(world().FindFirstComponent<engine::PlayAnalyticsAgent>(), nullptr);
    play().Initialize();
    play().Initialize();
    EXPECT_TRUE(play().IsInitialized());
    EXPECT_EQ(play().build(), "0.3");
    // Three calls leave one record. The failed first one used up no number, and the repeated last
    // one is only traced, marked as a repeat.
    EXPECT_THAT(QueuedEvents("play"), ElementsAre("1:initialise"));
    auto traced = world().trace().OfKind("analytics");
    EXPECT_EQ(traced.back()["repeat"], true);
}

TEST_F(Analytics, GameAnalyticsKeysMayComeFromTheEnvironmentAndStayMasked) {
    ::setenv("GHOST_GAME_KEY", "envGameKey77", 1);
    ::setenv("GHOST_SECRET_KEY", "envSecret88", 1);
    // The agent has no keys of its own, so they are taken from the two variables set just above.
    // These are removed after initialising so that later tests in the same process do not pick
    // them up.
    LoadScene(R"([{"name": "GA", "components": [{"type": "PlayAnalyticsAgent"}]}])");
    play().Initialize();
    ::unsetenv("GHOST_GAME_KEY");
    ::unsetenv("GHOST_SECRET_KEY");
    EXPECT_TRUE(play().IsInitialized());
    std::string everything;
    for (auto& r : world().trace().records()) everything += r.dump() + "\n";
    everything += QueueText("play");
    EXPECT_THAT(everything, Not(HasSubstr("envGameKey77")));
    EXPECT_THAT(everything, Not(HasSubstr("envSecret88")));
    // The game key has 12 characters and the secret key 11, so this mask belongs to the game key.
    EXPECT_THAT(everything, HasSubstr("****(12)"));
    EXPECT_THAT(LogMessages(), Not(Contains(HasSubstr("no game key"))));
}

}  // namespace
