// Footsteps of the shipped characters: the walking clips' "Step" events as the animator raises
// them, and the sounds StepSounds plays on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/audio_types.h"
#include "engine/core/game_object.h"
#include "engine/core/trace.h"
#include "engine/data/asset_database.h"
#include "engine/model/model.h"
#include "game/gameplay/scene/scene_types.h"
#include "tests/support/test_world.h"

namespace {

std::string Shipped(const std::string& relative) {
    std::ifstream in(std::string(GHOST_DATA_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The first number under `field` anywhere in a shipped data file.
double ShippedNumber(const std::string& file, const std::string& field) {
    std::function<const nlohmann::json*(const nlohmann::json&)> find =
        [&](const nlohmann::json& j) -> const nlohmann::json* {
        if (j.is_object()) {
            if (auto it = j.find(field); it != j.end() && it->is_number()) return &*it;
            for (const auto& [key, value] : j.items())
                if (const nlohmann::json* hit = find(value)) return hit;
        } else if (j.is_array()) {
            for (const auto& value : j)
                if (const nlohmann::json* hit = find(value)) return hit;
        }
        return nullptr;
    };
    const nlohmann::json doc = nlohmann::json::parse(Shipped(file));
    const nlohmann::json* hit = find(doc);
    if (!hit) ADD_FAILURE() << file << " has no " << field;
    return hit ? hit->get<double>() : 0;
}

struct Step {
    uint64_t frame;
    float side;
    double time;  // the animator's clock when it was raised
    bool operator==(const Step& o) const { return frame == o.frame && side == o.side; }
};

std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << "frame " << s.frame << (s.side < 0 ? " L" : " R");
}

class FootstepTest : public test::WorldTest {
protected:
    FootstepTest() {
        RegisterSceneTypes();
        engine::RegisterAudioTypes();
        for (const char* f :
             {"models/CorrectPerson.glb", "models/Agent.glb", "anim/Person.json", "anim/Agent.json",
              "sounds/Footstep.json", "sounds/footstep.wav", "sounds/AgentFootstep.json"})
            WriteData(f, Shipped(f));
    }
    // Characters with footsteps: each name an animator on the root, the model below.
    void LoadWalkers(const std::vector<std::string>& names, const std::string& controller,
                     const std::string& model, const std::string& sound = "Footstep",
                     const std::vector<std::string>& positions = {}, const std::string& more = "") {
        std::string objects = more;
        for (size_t i = 0; i < names.size(); ++i)
            objects += (objects.empty() ? "" : ",") + std::string(R"({"name": ")") + names[i] +
                       R"(", "position": )" + (i < positions.size() ? positions[i] : "[0, 0, 0]") +
                       R"(, "components": [
                {"type": "Animator", "controller": "@anim/)" +
                       controller + R"("},
                {"type": "StepSounds", "sound": "@sounds/)" +
                       sound + R"("}],
              "children": [{"name": "Model", "components": [
                {"type": "SkinnedMeshRenderer", "model": "@models/)" +
                       model + R"(.glb"}]}]})";
        LoadScene("[" + objects + "]");
    }
    engine::Animator& AnimatorOf(const std::string& name) {
        return *world().FindByName(name)->GetComponent<engine::Animator>();
    }
    // The steps raised on `name`'s animator so far.
    std::vector<Step> Steps(const std::string& name) {
        std::vector<Step> out;
        for (const auto& r : world().trace().OfKind("animator.event"))
            if (r["object"] == name && r["event"] == "Step")
                out.push_back({r["frame"].get<uint64_t>(), r["value"].get<float>(), r["t"]});
        return out;
    }
    // Frame on which `name` last entered `state`.
    uint64_t Entered(const std::string& name, const std::string& state) {
        uint64_t frame = 0;
        for (const auto& r : world().trace().OfKind("animator.state"))
            if (r["object"] == name && r["state"] == state) frame = r["frame"].get<uint64_t>();
        return frame;
    }
    const engine::AnimationClip& ClipOf(const std::string& model, const std::string& clip) {
        return *world().assets().Load<engine::Model>("models/" + model + ".glb").FindClip(clip);
    }
    // Rides `name`: walking, into the ridden state.
    void Ride(const std::string& name) {
        engine::Animator& a = AnimatorOf(name);
        a.SetFloat("Blend", 1);
        a.SetTrigger("Walk");
    }
};

// The frames a looping clip's events are reached on, counted from the frame the state was
// entered, at a fixed frame time, for `frames` frames.
std::vector<Step> Expected(const engine::AnimationClip& clip, uint64_t entered, double dt,
                           int frames) {
    std::vector<Step> out;
    for (int loop = 0;; ++loop)
        for (const engine::ClipEvent& e : clip.events) {
            const double at = e.time + loop * double(clip.length) - 1e-4 * clip.length;
            const uint64_t n = static_cast<uint64_t>(std::ceil(at / dt - 1e-9));
            if (n > static_cast<uint64_t>(frames)) return out;
            out.push_back({entered + n, e.value, 0});
        }
}

TEST_F(FootstepTest, StepsComeWhenTheRiddenWalksOwnTimeReachesThemEveryLoopAtAnyFrameTime) {
    const double frameTimes[] = {1.0 / 60, 1.0 / 37, 1.0 / 24, 0.0713};
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(frameTimes); ++i)
        names.push_back("Walker" + std::to_string(i));
    LoadWalkers(names, "Person", "CorrectPerson");
    // One world: every walker is ridden from the first frame and steps at the same frame time,
    // so each case runs alone in its own stretch of frames.
    const engine::AnimationClip& walk = ClipOf("CorrectPerson", "RiddenWalk");
    ASSERT_EQ(walk.events.size(), 2u);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE("frame time " + std::to_string(frameTimes[i]));
        for (const std::string& other : names) AnimatorOf(other).SetEnabled(other == names[i]);
        Ride(names[i]);
        const int frames = static_cast<int>(3.0 / frameTimes[i]);
        for (int f = 0; f <= frames; ++f) world().Step(static_cast<float>(frameTimes[i]));
        const uint64_t entered = Entered(names[i], "Ridden");
        ASSERT_GT(entered, 0u);
        const uint64_t last = world().time().frameCount;
        const std::vector<Step> fired = Steps(names[i]);
        EXPECT_EQ(fired, Expected(walk, entered, frameTimes[i], static_cast<int>(last - entered)));
        EXPECT_GE(fired.size(), 9u) << "three seconds of 0.25 s steps";
        // Each step sounds once, in its frame, leaning towards its foot.
        std::vector<Step> heard;
        for (const auto& s : world().trace().OfKind("sound"))
            if (s["frame"].get<uint64_t>() > entered && s["frame"].get<uint64_t>() <= last)
                heard.push_back({s["frame"].get<uint64_t>(), s["pan"].get<float>() / 0.15f, 0});
        ASSERT_EQ(heard.size(), fired.size());
        for (size_t k = 0; k < heard.size(); ++k) {
            EXPECT_EQ(heard[k].frame, fired[k].frame);
            EXPECT_NEAR(heard[k].side, fired[k].side, 1e-5);
        }
    }
}

TEST_F(FootstepTest, NoStepsWhileTheBodyStandsOrTheWalkIsTheSmallerPartOfTheBlend) {
    LoadWalkers({"Person"}, "Person", "CorrectPerson");
    engine::Animator& person = AnimatorOf("Person");
    Frames(180);  // idle, chatting
    EXPECT_TRUE(Steps("Person").empty()) << "idle";
    person.SetTrigger("Walk");
    Frames(180);  // ridden, standing: the walk clip runs on under the idle one
    ASSERT_TRUE(person.IsInState("Ridden"));
    EXPECT_TRUE(Steps("Person").empty()) << "ridden, standing still";
    person.SetFloat("Blend", 1);
    Frames(60);
    const size_t walked = Steps("Person").size();
    EXPECT_GE(walked, 3u);
    person.SetFloat("Blend", 0);
    Frames(120);
    EXPECT_EQ(Steps("Person").size(), walked) << "stopped: the next frame is silent";

    // An agent's patrol blends idle into walk by its speed: steps once the walk leads.
    const struct {
        float blend;
        bool steps;
    } blends[] = {{0.0f, false}, {0.3f, false}, {0.49f, false}, {0.51f, true}, {1.0f, true}};
    std::vector<std::string> agents;
    for (size_t i = 0; i < std::size(blends); ++i) agents.push_back("Agent" + std::to_string(i));
    LoadWalkers(agents, "Agent", "Agent");
    for (size_t i = 0; i < agents.size(); ++i)
        AnimatorOf(agents[i]).SetFloat("Blend", blends[i].blend);
    Frames(120);
    for (size_t i = 0; i < agents.size(); ++i) {
        SCOPED_TRACE("blend " + std::to_string(blends[i].blend));
        EXPECT_EQ(!Steps(agents[i]).empty(), blends[i].steps);
    }
}

// Two states playing the same walk, a cross-fade between them: the worst case for a doubled
// step, as both clips have every foot's step in every loop.
const char* kTwin = R"({"format": 1, "type": "AnimatorController",
  "parameters": [{"name": "Go", "type": "Trigger"}],
  "states": [{"name": "A", "clip": "RiddenWalk", "length": 0.5, "loop": true},
             {"name": "B", "clip": "RiddenWalk", "length": 0.5, "loop": true}],
  "transitions": [{"from": "A", "to": "B", "duration": 0.3,
                   "conditions": [{"parameter": "Go", "mode": "If"}]},
                  {"from": "B", "to": "A", "duration": 0.3,
                   "conditions": [{"parameter": "Go", "mode": "If"}]}]})";

TEST_F(FootstepTest, ACrossFadeNeverStepsOneFootTwice) {
    WriteData("anim/Twin.json", kTwin);
    struct Case {
        const char* controller;
        const char* trigger;
        float halfLoop;  // of the shorter walking clip
    };
    const Case cases[] = {{"Agent", "Charge", 0.25f}, {"Twin", "Go", 0.25f}};
    for (const Case& c : cases) {
        // The switch on each frame of a loop, one walker each.
        std::vector<std::string> names;
        for (int i = 0; i < 48; ++i) names.push_back(std::string(c.controller) + std::to_string(i));
        LoadWalkers(names, c.controller,
                    c.controller == std::string("Agent") ? "Agent" : "CorrectPerson");
        for (const std::string& n : names) AnimatorOf(n).SetFloat("Blend", 1);
        Frames(60);
        for (int frame = 0; frame < 56; ++frame) {
            if (frame < 48) AnimatorOf(names[static_cast<size_t>(frame)]).SetTrigger(c.trigger);
            Frames(1);
        }
        Frames(60);
        for (const std::string& n : names) {
            SCOPED_TRACE(n);
            const std::vector<Step> steps = Steps(n);
            ASSERT_GE(steps.size(), 8u);
            for (size_t k = 1; k < steps.size(); ++k) {
                if (steps[k].side != steps[k - 1].side) continue;
                EXPECT_GE(steps[k].time - steps[k - 1].time, c.halfLoop - 1e-3)
                    << "the same foot twice: " << steps[k - 1] << ", " << steps[k];
            }
            // And no foot is lost for long either: at most a loop and a fade between steps.
            for (size_t k = 1; k < steps.size(); ++k)
                EXPECT_LE(steps[k].time - steps[k - 1].time, 0.9 + 1e-3) << steps[k];
        }
    }
}

// Agents' steps as the player hears them from the view: full within the near distance, fading
// to nothing at the far one, on the side of the screen they walk on.
TEST_F(FootstepTest, AgentsStepsFadeWithTheirDistanceFromTheViewAndComeFromTheirSide) {
    const struct {
        const char* position;  // the listener stands at the origin facing +z, right is +x
        float volume;          // part of the sound asset's volume; 0: not started at all
        int side;              // sign of the pan, 0: centred within the foot's lean
    } cases[] = {
        {"[0, 0, 6]", 1, 0},              // ahead, nearer than 10 m
        {"[0, 0, 19]", 0.5f, 0},          // half way from 10 m to 28 m
        {"[-9, 0, 12]", 13 / 18.0f, -1},  // 15 m away, on the left
        {"[9, 0, 12]", 13 / 18.0f, 1},    // on the right
        {"[0, 0, 29]", 0, 0},             // beyond hearing
    };
    std::vector<std::string> names, positions;
    for (size_t i = 0; i < std::size(cases); ++i) {
        names.push_back("Agent" + std::to_string(i));
        positions.push_back(cases[i].position);
    }
    LoadWalkers(names, "Agent", "Agent", "AgentFootstep", positions,
                R"({"name": "View", "components": [{"type": "SoundListener"}]})");
    for (const std::string& n : names) AnimatorOf(n).SetFloat("Blend", 1);
    Frames(120);
    const auto sounds = world().trace().OfKind("sound");
    const float full = static_cast<float>(ShippedNumber("sounds/AgentFootstep.json", "volume"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].position);
        const std::vector<Step> steps = Steps(names[i]);
        ASSERT_GE(steps.size(), 4u);
        // Steps of several agents share frames: each must find its own sound, as loud and
        // as far to the side as its place says (plus the foot's own lean).
        const float side = cases[i].side * 9 / 15.0f;
        size_t heard = 0;
        for (const Step& step : steps)
            for (const auto& s : sounds)
                if (s["frame"].get<uint64_t>() == step.frame &&
                    std::abs(s["volume"].get<float>() - full * cases[i].volume) < 1e-4f &&
                    std::abs(s["pan"].get<float>() - (side + step.side * 0.15f)) < 1e-4f) {
                    ++heard;
                    break;
                }
        EXPECT_EQ(heard, cases[i].volume > 0 ? steps.size() : 0u);
    }
    // The ridden body's own steps are not positional: the same wherever it walks.
    size_t plain = 0;
    for (const auto& s : sounds)
        if (s["name"] == "sounds/Footstep.json") ++plain;
    EXPECT_EQ(plain, 0u);
}

TEST_F(FootstepTest, WithoutAListenerPositionalStepsPlayAsPlainOnes) {
    LoadWalkers({"Far"}, "Agent", "Agent", "AgentFootstep", {"[0, 0, 60]"});
    AnimatorOf("Far").SetFloat("Blend", 1);
    Frames(60);
    const auto sounds = world().trace().OfKind("sound");
    ASSERT_EQ(sounds.size(), Steps("Far").size());
    ASSERT_FALSE(sounds.empty());
    const float full = static_cast<float>(ShippedNumber("sounds/AgentFootstep.json", "volume"));
    for (const auto& s : sounds) EXPECT_NEAR(s["volume"].get<float>(), full, 1e-6);
}

// Where a joint lies under a pose, in the model's space, from the joints' chain.
engine::Vector3 JointAt(const engine::Model& m, const std::vector<engine::JointPose>& pose,
                        int joint) {
    engine::Vector3 at = pose[static_cast<size_t>(joint)].position;
    for (int j = m.joints[static_cast<size_t>(joint)].parent; j >= 0;
         j = m.joints[static_cast<size_t>(j)].parent)
        at = pose[static_cast<size_t>(j)].position + pose[static_cast<size_t>(j)].rotation * at;
    return at;
}

std::vector<engine::JointPose> RestPose(const engine::Model& m) {
    std::vector<engine::JointPose> pose;
    for (const engine::ModelJoint& j : m.joints) pose.push_back(j.rest);
    return pose;
}

// Walking clips as the game drives them: the body moves at the speed of its data while the clip
// plays, and a foot down on the floor must stay where it was put.
TEST(FootSlideTest, APlantedFootKeepsItsPlaceAtTheSpeedTheGameMovesTheBody) {
    const double agent = ShippedNumber("templates/levels/Level02.json", "speed");  // patrols
    const double ridden = ShippedNumber("scenes/Game Scene.json", "playerMovementSpeed");
    const struct {
        const char* model;
        const char* clip;
        double speed;  // metres a second the body moves while the clip plays
    } cases[] = {
        {"Agent", "Walk", agent},
        {"Agent", "Charge", 0},  // a caught ghost's agent stops where it stands and stamps
        {"CorrectPerson", "RiddenWalk", ridden},
        {"Civilian01", "RiddenWalk", ridden},
        {"Civilian04", "RiddenWalk", ridden},
    };
    constexpr int kSamples = 960;  // over one loop
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.clip);
        const auto model = engine::Model::Load(
            std::string(GHOST_DATA_DIR) + "/models/" + c.model + ".glb", c.model);
        const engine::AnimationClip& clip = *model->FindClip(c.clip);
        for (const char* foot : {"Foot.L", "Foot.R"}) {
            SCOPED_TRACE(foot);
            const int joint = model->FindJoint(foot);
            const float standing = JointAt(*model, RestPose(*model), joint).y;
            // The ankle in the world over one loop, the body carried forward (+z).
            std::vector<engine::Vector3> at;
            float floor = 1e9f;
            for (int k = 0; k <= kSamples; ++k) {
                const double t = clip.length * k / kSamples;
                std::vector<engine::JointPose> pose = RestPose(*model);
                clip.Sample(static_cast<float>(t), pose.data());
                at.push_back(JointAt(*model, pose, joint) +
                             engine::Vector3{0, 0, static_cast<float>(c.speed * t)});
                floor = std::min(floor, at.back().y);
            }
            // On the floor, neither above it nor through it: the ankle as high as standing.
            // (Keys 24 a second, turns blended straight between them, cut a few millimetres.)
            EXPECT_NEAR(floor, standing, 0.008f) << "the foot's lowest against standing";
            // How far it slides over the floor while down (within 1 cm of its lowest).
            float slid = 0, down = 0;
            for (size_t k = 1; k < at.size(); ++k)
                if (at[k].y < floor + 0.01f && at[k - 1].y < floor + 0.01f) {
                    const engine::Vector3 d = at[k] - at[k - 1];
                    slid += std::sqrt(d.x * d.x + d.z * d.z);
                    down += clip.length / kSamples;
                }
            EXPECT_GT(down, 0.3f * clip.length) << "down for a good part of the loop";
            EXPECT_LT(slid, 0.04f) << "metres slid in one step, down for " << down << " s";
        }
    }
}

TEST_F(FootstepTest, AStepSoundWithoutStepsIsAFaultOfTheData) {
    // Checked by the level rules; here the animator's own answer they rely on.
    LoadWalkers({"Person"}, "Person", "CorrectPerson");
    EXPECT_TRUE(AnimatorOf("Person").ClipsRaise("Step"));
    EXPECT_FALSE(AnimatorOf("Person").ClipsRaise("Jump"));
}

}  // namespace
