#pragma once

// A level with a ghost, three people (Ann, Ben and the correct person Cleo), the speaker, the
// door with its guard, a bouncer and the shared cameras, loaded through the engine and stepped at
// a fixed frame time.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "game/game_types.h"
#include "game/gameplay/ghost/cam_target.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/ghost/ghost_types.h"
#include "game/gameplay/ghost/possesable_behaviour.h"
#include "game/gameplay/scene/level_behaviour.h"
#include "game/tween/tween_types.h"
#include "tests/support/test_world.h"

namespace ghosttest {

// Records each Ping in the trace (kind "probe").
class GhostProbe : public engine::Behaviour {
public:
    void Ping(std::string label) { world().trace().Emit("probe", {{"label", label}}); }
    static void Reflect(engine::TypeBuilder<GhostProbe>& t) {
        t.Operation("Ping", &GhostProbe::Ping);
    }
};

// A level scene root without the level's wiring (cameras, touch control), which these tests
// do their own way.
class LevelRootStandIn : public LevelBehaviour {
public:
    void Awake() override {}
    void Start() override {}
};

class GhostTest : public test::WorldTest {
protected:
    GhostTest() {
        RegisterGameTypes();
        RegisterTweenTypes();
        RegisterGhostTypes();
        engine::TypeRegistry& r = engine::TypeRegistry::Global();
        r.Register<GhostProbe, engine::Behaviour>("GhostProbe");
        r.Register<LevelRootStandIn, LevelBehaviour>("GhostTestLevelRoot");
        std::filesystem::copy(GHOST_TEST_DATA_DIR, data_.path(),
                              std::filesystem::copy_options::recursive);
    }

    // Every case runs without an error in the development log unless it says otherwise.
    void TearDown() override {
        if (!world_ || expectErrors_) return;
        for (auto& r : world().trace().OfKind("log"))
            if (r["level"] != "info") ADD_FAILURE() << r.dump();
    }
    bool expectErrors_ = false;

    // Loads the level, hands the ghost its cameras and the follow target its ghost (the level
    // root's wiring) and runs the first frame.
    void StartLevel(float frameTime = 1.0f / 60.0f) {
        config_.fixedDeltaTime = frameTime;
        world().LoadSceneNow("Ghost");
        auto cam = [&](const char* name) {
            return Object(name).GetComponent<engine::VirtualCamera>();
        };
        ghost().SetCameras(cam("GhostCam"), cam("SuccessCam"), cam("FailCam"), cam("OpeningCam"));
        follow().SetTarget(&ghost().transform(), ghost()._target.get());
        Frames(1);
    }

    // The first object of that name in the scene, active or not.
    engine::GameObject& Object(const std::string& name) {
        for (engine::GameObject* root : world().sceneRoots())
            if (engine::GameObject* go = FindIn(*root, name)) return *go;
        throw std::runtime_error("no object " + name);
    }
    static engine::GameObject* FindIn(engine::GameObject& go, const std::string& name) {
        if (go.name() == name) return &go;
        for (engine::Transform* child : go.transform().children())
            if (engine::GameObject* found = FindIn(child->gameObject(), name)) return found;
        return nullptr;
    }
    GhostBehaviour& ghost() { return *Object("Ghost").GetComponent<GhostBehaviour>(); }
    CamTarget& follow() { return *Object("CamTarget").GetComponent<CamTarget>(); }
    PossesableBehaviour& Person(const std::string& name) {
        return *Object(name).GetComponent<PossesableBehaviour>();
    }
    engine::Animator& AnimatorOf(const std::string& name) {
        return *Object(name).GetComponent<engine::Animator>();
    }
    int Priority(const std::string& camera) {
        return Object(camera).GetComponent<engine::VirtualCamera>()->priority();
    }
    bool EffectShown() { return Object("Effect").activeSelf(); }
    bool TimerShown(const std::string& person) {
        return Person(person).timerImage->gameObject().activeSelf();
    }
    float Fill(const std::string& person) { return Person(person).timerImage->fillAmount(); }
    float PossesBlendOf(const std::string& person) {
        return AnimatorOf(person).GetFloat(PossesableBehaviour::PossesBlend);
    }
    bool CollidersOn(const std::string& person) {
        return Object(person).GetComponent<engine::Collider>()->enabled();
    }
    engine::Transform* LevelRoot() { return &Object("Level").transform(); }

    // Puts the ghost just in front of a person (1.6 units short of them along -Z).
    void ApproachPerson(const std::string& name) {
        engine::Vector3 p = Object(name).transform().position();
        PlaceGhost({p.x, 0, p.z - 1.6f});
    }
    void PlaceGhost(engine::Vector3 at) { ghost().transform().SetPosition(at); }
    void PlaceGhostAwayFromEveryone() { PlaceGhost({-30, 0, -30}); }

    uint64_t Frame() { return world().time().frameCount; }
    // Frames of the pulses of one kind.
    std::vector<uint64_t> Pulses(const std::string& kind) {
        std::vector<uint64_t> out;
        for (auto& r : world().trace().OfKind("haptic"))
            if (r["type"] == kind) out.push_back(r["frame"].get<uint64_t>());
        return out;
    }
    std::vector<uint64_t> Probes(const std::string& label) {
        std::vector<uint64_t> out;
        for (auto& r : world().trace().OfKind("probe"))
            if (r["label"] == label) out.push_back(r["frame"].get<uint64_t>());
        return out;
    }
    // App events reported: (name, frame).
    std::vector<std::pair<std::string, uint64_t>> Reports() {
        std::vector<std::pair<std::string, uint64_t>> out;
        for (auto& r : world().trace().OfKind("analytics"))
            if (r["event"] == "appEvent")
                out.emplace_back(r["name"].get<std::string>(), r["frame"].get<uint64_t>());
        return out;
    }
    // Steps until `done` holds (at most `limit` frames) and returns the frame it held in.
    template <class Fn>
    uint64_t StepUntil(Fn done, int limit = 1000) {
        for (int i = 0; i < limit && !done(); ++i) world().Step();
        EXPECT_TRUE(done()) << "condition not reached within " << limit << " frames";
        return Frame();
    }

    // Possesses a person from wherever the ghost is and runs until the ghost steers again.
    void Possess(const std::string& name) {
        ApproachPerson(name);
        Frames(1);
        ASSERT_EQ(ghost().vesselCandidate.get(), &Object(name).transform());
        StepUntil([&] { return !ghost().HasCandidate(); }, 400);
        ASSERT_EQ(ghost().possesedOne.get(), &Person(name));
    }
};

}  // namespace ghosttest
