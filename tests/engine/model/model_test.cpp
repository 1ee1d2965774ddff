/*
 * Checks that models loaded by the engine agree with the glTF files they come from, and that
 * malformed files are refused with a useful message. The first tests read a shipped file twice,
 * once through the engine and once through a small independent reader, and compare joints,
 * materials, clip keys and step events. The later ones write files into a test world's data, some
 * with their JSON edited, and load them through the asset database or a scene. File data is
 * right-handed and engine data left-handed, so the comparisons flip signs where an axis is
 * mirrored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/data/asset_database.h"
#include "engine/model/model.h"
#include "engine/render/render_types.h"
#include "engine/render/renderers.h"
#include "engine/renderer/scene_snapshot.h"
#include "tests/support/test_world.h"

namespace {

using engine::Model;

// The order matters as well as the names: the tests compare joints by index, with "Hips" the root
// at 0 and "Foot.R" last at 16.
const std::vector<std::string> kJoints = {
    "Hips",       "Spine",  "Chest",      "Neck",       "Head",   "UpperArm.L",
    "LowerArm.L", "Hand.L", "UpperArm.R", "LowerArm.R", "Hand.R", "UpperLeg.L",
    "LowerLeg.L", "Foot.L", "UpperLeg.R", "LowerLeg.R", "Foot.R"};

// Binary mode keeps the bytes as they are on disk, which the offsets into a model file depend on.
// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The glTF file read on its own, without the engine's loader: JSON chunk and binary chunk.
struct GlbFile {
    nlohmann::json doc;
    std::string bin;
    // The layout is a 12-byte header, then for each chunk a 4-byte length, a 4-byte type and the
    // data. So the JSON length is at 12 and its text at 20; the binary length follows that text
    // and its data starts 8 bytes later, at 28 + jsonLength. Lengths are copied as the host's own
    // integers, which needs a little-endian machine.
    explicit GlbFile(const std::string& bytes) {
        uint32_t jsonLength;
        std::memcpy(&jsonLength, bytes.data() + 12, 4);
        doc = nlohmann::json::parse(bytes.substr(20, jsonLength));
        uint32_t binLength;
        std::memcpy(&binLength, bytes.data() + 20 + jsonLength, 4);
        bin = bytes.substr(28 + jsonLength, binLength);
    }
    // Returns an accessor's numbers as one flat list: a VEC4 accessor with a count of 10 gives 40
    // floats. It holds for tightly packed float accessors that start where their buffer view does,
    // since the view's offset is the one it reads. A type missing from the table throws.
    std::vector<float> Floats(int accessor) const {
        const auto& a = doc["accessors"][accessor];
        const auto& v = doc["bufferViews"][a["bufferView"].get<int>()];
        static const std::map<std::string, int> widths = {{"SCALAR", 1}, {"VEC3", 3}, {"VEC4", 4}};
        const size_t n = a["count"].get<size_t>() * widths.at(a["type"]);
        std::vector<float> out(n);
        std::memcpy(out.data(), bin.data() + v["byteOffset"].get<size_t>(), n * 4);
        return out;
    }
    // The index is what animation channels use to name their target. For an unknown name it is -1,
    // which matches no channel, so the caller ends up with no keys and fails its check on them.
    int Node(const std::string& name) const {
        for (size_t i = 0; i < doc["nodes"].size(); ++i)
            if (doc["nodes"][i]["name"] == name) return static_cast<int>(i);
        return -1;
    }
};

std::string ModelFile(const std::string& name) {
    return std::string(GHOST_DATA_DIR) + "/models/" + name + ".glb";
}

// One skeleton for all these characters means the same joints at the same indices, so joint
// numbers carry over from one model to another.
TEST(ModelTest, EveryCharacterSharesTheSkeletonInEngineAxes) {
    struct Case {
        const char* file;
        float minHeadHeight, maxHeadHeight;
    };
    const Case cases[] = {{"Civilian01", 1.5f, 1.7f},    {"Civilian04", 1.5f, 1.7f},
                          {"CorrectPerson", 1.5f, 1.7f}, {"Speaker", 1.5f, 1.7f},
                          {"Agent", 1.5f, 1.7f},         {"DoorGuard", 1.5f, 1.7f},
                          {"Bouncer", 1.75f, 1.95f},     {"Ghost", 1.5f, 1.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto m = Model::Load(ModelFile(c.file), c.file);
        ASSERT_EQ(m->joints.size(), kJoints.size());
        // With each parent at a lower index than its child, a single pass in index order meets a
        // parent before anything that hangs from it. The root is left out here and checked for a
        // parent of -1 below.
        for (size_t i = 0; i < kJoints.size(); ++i) {
            EXPECT_EQ(m->joints[i].name, kJoints[i]);
            if (i > 0) {
                EXPECT_LT(m->joints[i].parent, static_cast<int>(i)) << "parents first";
            }
        }
        EXPECT_EQ(m->joints[0].parent, -1);
        // Rest height of the head: the joints' offsets summed up the chain.
        float y = 0;
        // Walks from the head to the root, whose parent of -1 ends the loop. Only the offsets are
        // added and no rotation is applied, so the sum is a height as long as the rest pose does
        // not turn the joints above the head.
        for (int j = m->FindJoint("Head"); j >= 0; j = m->joints[j].parent)
            y += m->joints[j].rest.position.y;
        EXPECT_GT(y, c.minHeadHeight);
        EXPECT_LT(y, c.maxHeadHeight);
        // Facing +Z in left-handed axes, the left arm is on -X.
        EXPECT_LT(m->joints[m->FindJoint("UpperArm.L")].rest.position.x, 0);
        EXPECT_GT(m->joints[m->FindJoint("UpperArm.R")].rest.position.x, 0);
        // The bind matrices undo the rest pose: the head joint's world position maps to 0.
        const engine::Vector3 head = m->inverseBind[m->FindJoint("Head")].TransformPoint({0, y, 0});
        EXPECT_NEAR(head.y, 0, 1e-4);
        ASSERT_FALSE(m->primitives.empty());
        // Indices come in threes, one triangle each, so a remainder would mean a cut-off triangle.
        for (const auto& p : m->primitives) EXPECT_EQ(p.indices.size() % 3, 0u);
    }
}

// A material's colour and the light it gives off of its own (glTF's emissiveFactor), as the
// file has them: the ghost's sheet and rim glow a little, a person's clothes do not.
TEST(ModelTest, PrimitivesKeepTheirMaterialsColourAndEmissiveLight) {
    struct Case {
        const char* file;
        const char* material;
        bool glows;
    };
    for (const Case c : {Case{"Ghost", "Sheet", true}, Case{"Ghost", "Rim", true},
                         Case{"Ghost", "Eye", false}, Case{"Agent", "Uniform", false}}) {
        SCOPED_TRACE(std::string(c.file) + " " + c.material);
        const GlbFile file(ReadFile(ModelFile(c.file)));
        // Stays null if the file has no material of that name, which the assertion below reports
        // before the fields are read.
        nlohmann::json material;
        for (const auto& m : file.doc["materials"])
            if (m["name"] == c.material) material = m;
        ASSERT_FALSE(material.is_null());
        auto m = Model::Load(ModelFile(c.file), c.file);
        const auto p = std::find_if(m->primitives.begin(), m->primitives.end(),
                                    [&](const auto& p) { return p.material == c.material; });
        // Ends the test before the iterator is dereferenced if no primitive uses the material.
        ASSERT_NE(p, m->primitives.end());
        const auto& base = material["pbrMetallicRoughness"]["baseColorFactor"];
        EXPECT_FLOAT_EQ(p->color.r, base[0].get<float>());
        EXPECT_FLOAT_EQ(p->color.b, base[2].get<float>());
        // Tests the table against the file itself: a material expected to glow must have the
        // factor, and one expected not to must lack it.
        EXPECT_EQ(material.contains("emissiveFactor"), c.glows);
        const engine::Color e = p->emission;
        if (c.glows) {
            const auto& glow = material["emissiveFactor"];
            EXPECT_FLOAT_EQ(e.r, glow[0].get<float>());
            EXPECT_FLOAT_EQ(e.g, glow[1].get<float>());
            EXPECT_FLOAT_EQ(e.b, glow[2].get<float>());
            // Guards against a match of zero with zero, which would pass without any light being
            // read.
            EXPECT_GT(e.r + e.g + e.b, 0.1f);
        } else {
            EXPECT_EQ(e.r + e.g + e.b, 0.0f);
        }
    }
}

// Expected values are worked out from the raw keys in the file, so an error in the loader's
// reading, mirroring or blending shows up as a difference. The rows cover rotation, translation
// and scale, since each is converted in its own way.
TEST(ModelTest, ClipSamplingMatchesTheFileKeyframes) {
    struct Case {
        const char* file;
        const char* clip;
        const char* joint;
        const char* path;
    };
    // The ghost's float bobs and sways it and runs a ripple round its hem on the joints it has
    // no legs for; its squash scales it.
    const Case cases[] = {{"Agent", "Walk", "UpperLeg.L", "rotation"},
                          {"Agent", "Walk", "Hips", "translation"},
                          {"Agent", "Hit", "UpperArm.R", "rotation"},
                          {"Agent", "Watch", "LowerArm.L", "rotation"},
                          {"Ghost", "Float", "Hips", "translation"},
                          {"Ghost", "Float", "Spine", "rotation"},
                          {"Ghost", "Float", "UpperArm.L", "rotation"},
                          {"Ghost", "Float", "Foot.L", "translation"},
                          {"Ghost", "Float", "UpperLeg.R", "translation"},
                          {"Ghost", "Squash", "Hips", "scale"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.clip + " " + c.joint + " " + c.path);
        const std::string bytes = ReadFile(ModelFile(c.file));
        const GlbFile file(bytes);
        auto m = Model::Load(ModelFile(c.file), c.file);
        const engine::AnimationClip* clip = m->FindClip(c.clip);
        ASSERT_NE(clip, nullptr);
        nlohmann::json anim;
        for (const auto& a : file.doc["animations"])
            if (a["name"] == c.clip) anim = a;
        const int node = file.Node(c.joint);
        std::vector<float> times, values;
        // A channel drives one property of one node. Its sampler names two accessors, the key
        // times as input and the values at those keys as output.
        for (const auto& ch : anim["channels"])
            if (ch["target"]["node"] == node && ch["target"]["path"] == c.path) {
                const auto& s = anim["samplers"][ch["sampler"].get<int>()];
                times = file.Floats(s["input"]);
                values = file.Floats(s["output"]);
            }
        ASSERT_FALSE(times.empty());
        const bool rotation = std::string(c.path) == "rotation";
        // Numbers per key: four for a quaternion, three for a translation or a scale. Key k
        // therefore starts at values[k * w].
        const size_t w = rotation ? 4 : 3;
        // The clip must end at this channel's last key.
        EXPECT_FLOAT_EQ(clip->length, times.back());
        const int j = m->FindJoint(c.joint);
        // On each key, and halfway to the next (linear keys).
        for (size_t k = 0; k + 1 < times.size(); k += 3) {
            for (float f : {0.0f, 0.5f}) {
                std::vector<engine::JointPose> pose(m->joints.size());
                clip->Sample(times[k] + (times[k + 1] - times[k]) * f, pose.data());
                // The fourth element is set only for rotations, and only the rotation branch reads
                // it.
                float expect[4];
                for (size_t i = 0; i < w; ++i)
                    expect[i] =
                        values[k * w + i] + (values[(k + 1) * w + i] - values[k * w + i]) * f;
                // A linear mix of two unit quaternions is shorter than one, so it is normalised
                // first: halfway between (0, 0, 0, 1) and (0, 0, 1, 0) lies (0, 0, 0.5, 0.5), with
                // length 0.707. At the halfway point a normalised linear blend and a spherical one
                // agree for keys less than half a turn apart, so this check does not tell them
                // apart.
                if (rotation) {
                    float n = 0;
                    for (float v : expect) n += v * v;
                    n = std::sqrt(n);
                    const engine::Quaternion q = pose[j].rotation;
                    // Mirrored into engine axes: x and w kept, y and z negated.
                    const float sign = q.w * expect[3] < 0 ? -1.0f : 1.0f;
                    EXPECT_NEAR(q.x * sign, expect[0] / n, 1e-4);
                    EXPECT_NEAR(q.y * sign, -expect[1] / n, 1e-4);
                    EXPECT_NEAR(q.z * sign, -expect[2] / n, 1e-4);
                    EXPECT_NEAR(q.w * sign, expect[3] / n, 1e-4);
                } else if (std::string(c.path) == "scale") {
                    // Mirroring an axis does not change a size along it, so scales are compared
                    // without a sign change.
                    EXPECT_NEAR(pose[j].scale.x, expect[0], 1e-5);
                    EXPECT_NEAR(pose[j].scale.y, expect[1], 1e-5);
                    EXPECT_NEAR(pose[j].scale.z, expect[2], 1e-5);
                } else {
                    // The mirroring is along X: a file offset of 0.1 to the side must come out as
                    // -0.1, with height and depth kept.
                    EXPECT_NEAR(pose[j].position.x, -expect[0], 1e-5);
                    EXPECT_NEAR(pose[j].position.y, expect[1], 1e-5);
                    EXPECT_NEAR(pose[j].position.z, expect[2], 1e-5);
                }
            }
        }
    }
}

// Where a foot's ankle lies under a pose, in the model's space, from the joints' chain.
engine::Vector3 FootAt(const Model& m, const std::vector<engine::JointPose>& pose, int foot) {
    engine::Vector3 at = pose[foot].position;
    for (int j = m.joints[foot].parent; j >= 0; j = m.joints[j].parent)
        at = pose[j].position + pose[j].rotation * at;
    return at;
}

// The events are checked twice: against the file's own numbers, and against the motion, by finding
// when each foot really comes down.
TEST(ModelTest, WalkingClipsStepWhereEachFootLands) {
    const char* models[] = {"Civilian01", "CorrectPerson", "Agent", "Bouncer", "DoorGuard"};
    const char* walks[] = {"Walk", "RiddenWalk", "Charge"};
    for (const char* name : models) {
        const GlbFile file(ReadFile(ModelFile(name)));
        auto m = Model::Load(ModelFile(name), name);
        for (const char* walk : walks) {
            SCOPED_TRACE(std::string(name) + " " + walk);
            const engine::AnimationClip& clip = *m->FindClip(walk);
            // As the file writes them, for an artist's editor to read and write.
            nlohmann::json extras;
            for (const auto& a : file.doc["animations"])
                if (a["name"] == walk) extras = a.value("extras", nlohmann::json());
            ASSERT_EQ(extras["events"].size(), 2u);
            ASSERT_EQ(clip.events.size(), 2u);
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(clip.events[i].name, "Step");
                EXPECT_FLOAT_EQ(clip.events[i].time, extras["events"][i]["time"].get<float>());
                EXPECT_FLOAT_EQ(clip.events[i].repeat, clip.length) << "each foot once a loop";
            }
            // The sign of the value tells the feet apart, negative for the left. Two values that
            // cancel out, such as -1 and 1, mean one event for each side.
            EXPECT_EQ(clip.events[0].value + clip.events[1].value, 0) << "one each foot";
            // Each foot's step is where that foot comes down onto the floor (the lowest its
            // ankle goes) after its swing, as the keys (24 a second) play it: within one key.
            for (const engine::ClipEvent& e : clip.events) {
                const int foot = m->FindJoint(e.value < 0 ? "Foot.L" : "Foot.R");
                std::vector<engine::JointPose> pose(m->joints.size());
                // 480 evenly spaced samples of one loop. For a clip of 0.8 s they are under 2 ms
                // apart, far finer than the one key of tolerance allowed below.
                std::vector<float> height(480);
                for (size_t k = 0; k < height.size(); ++k) {
                    // Each sample starts again from the rest pose, so nothing is carried over from
                    // the sample before.
                    for (size_t j = 0; j < pose.size(); ++j) pose[j] = m->joints[j].rest;
                    clip.Sample(clip.length * k / height.size(), pose.data());
                    height[k] = FootAt(*m, pose, foot).y;
                }
                const float floor = *std::min_element(height.begin(), height.end());
                // Down within 5 mm of the lowest, lifted beyond 2 cm: a landing is the first
                // sample down after being lifted.
                std::vector<float> landings;
                // The clip loops, so what precedes the first sample is the last one.
                bool lifted = height.back() > floor + 0.02f;
                // Goes round the loop twice and records landings in the second round only. By then
                // `lifted` reflects a full round, so a foot that swings across the loop's end is
                // counted once and at the right time. The gap between the two heights keeps small
                // wobbles near the floor from counting as new landings.
                for (size_t k = 0; k < 2 * height.size(); ++k) {
                    const float y = height[k % height.size()];
                    if (y > floor + 0.02f) lifted = true;
                    if (lifted && y < floor + 0.005f) {
                        lifted = false;
                        if (k >= height.size())
                            landings.push_back(clip.length * (k % height.size()) / height.size());
                    }
                }
                ASSERT_EQ(landings.size(), 1u) << "one landing of each foot a loop";
                float off = std::fabs(landings[0] - e.time);
                // Distance round the loop, not along it. In a clip of 0.8 s a landing at 0.79 and
                // an event at 0.01 differ by 0.78, but the shorter way round is 0.02, which is
                // within the 0.042 s of one key.
                off = std::min(off, clip.length - off);
                EXPECT_LE(off, 1.0f / 24 + 1e-4f) << "lands at " << landings[0];
            }
        }
        // A clip without footfalls must not gain any events.
        EXPECT_TRUE(m->FindClip("Idle")->events.empty());
    }
}

// Gives the tests a world whose data holds a copy of the shipped agent, so that scenes and the
// asset database can refer to it by path.
class SkinnedModelTest : public test::WorldTest {
protected:
    void SetUp() override {
        // Scenes name the renderer by its type, so the render types have to be registered before
        // one is loaded.
        engine::RegisterRenderTypes();
        WriteData("models/Agent.glb", ReadFile(ModelFile("Agent")));
    }
    // Writes `bytes` as the model `path` and expects loading it to fail naming the file and
    // every one of `names`.
    void ExpectRefused(const std::string& path, const std::string& bytes,
                       std::initializer_list<std::string> names) {
        WriteData(path, bytes);
        try {
            // Only the engine's data error counts as a refusal; an exception of any other type
            // leaves this helper and fails the test.
            world().assets().LoadAny(path);
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(path), std::string::npos) << what;
            for (const std::string& name : names)
                EXPECT_NE(what.find(name), std::string::npos) << what;
        }
    }
};

// The renderer needs an object for each joint. Where the scene already declares one by a joint's
// name, that object must be used with its children intact, not doubled or replaced.
TEST_F(SkinnedModelTest, JointsAreObjectsUnderTheRendererAndDeclaredOnesAreKept) {
    LoadScene(R"([{"name": "Person", "children": [
        {"name": "Model", "components": [{"type": "SkinnedMeshRenderer", "model": "@models/Agent.glb"}],
         "children": [{"name": "Hips", "id": "declaredHips", "children": [{"name": "Marker"}]}]}]}])");
    engine::GameObject* model = world().FindByName("Model");
    ASSERT_NE(model, nullptr);
    auto* r = model->GetComponent<engine::SkinnedMeshRenderer>();
    ASSERT_EQ(r->bones().size(), kJoints.size());
    engine::Transform* hips = model->transform().Find("Hips");
    EXPECT_EQ(r->bones()[0].get(), hips);
    EXPECT_NE(hips->Find("Marker"), nullptr) << "the declared object is the joint";
    EXPECT_EQ(r->rootBone.get(), hips);
    engine::Transform* head = model->transform().Find("Hips/Spine/Chest/Neck/Head");
    ASSERT_NE(head, nullptr);
    // The objects above the model have no offset of their own in this scene, so the head stands at
    // its rest height.
    EXPECT_NEAR(head->position().y, 1.58f, 0.02f);
    // Compares the object found by its path with the one found by index, 16 being the last joint.
    EXPECT_EQ(model->transform().Find("Hips/UpperLeg.R/LowerLeg.R/Foot.R"), r->bones()[16].get());
}

// Each primitive of a skinned model gives off its material's light, unless the renderer's
// material in its slot sets an "_EmissionColor" of its own; a slot's material without one keeps
// the model's.
TEST_F(SkinnedModelTest, SkinnedDrawsGlowAsTheirModelUnlessTheirSlotSaysOtherwise) {
    WriteData("models/Ghost.glb", ReadFile(ModelFile("Ghost")));
    WriteData("materials/Dim.json",
              R"({"format": 1, "type": "Material", "colors": {"_EmissionColor": [0, 0, 0, 1]}})");
    WriteData("materials/Tint.json",
              R"({"format": 1, "type": "Material", "colors": {"_Color": [1, 0, 0, 1]}})");
    LoadScene(R"([{"name": "Ghost", "components": [{"type": "SkinnedMeshRenderer",
                   "model": "@models/Ghost.glb"}]},
                  {"name": "Dimmed", "components": [{"type": "SkinnedMeshRenderer",
                   "model": "@models/Ghost.glb", "materials": ["@materials/Dim"]}]},
                  {"name": "Tinted", "components": [{"type": "SkinnedMeshRenderer",
                   "model": "@models/Ghost.glb", "materials": ["@materials/Tint"]}]}])");
    const Model& ghost = world().assets().Load<Model>("models/Ghost.glb");
    const engine::Color glow = ghost.primitives[0].emission;
    // The first primitive has to glow, or the dimmed and the untouched ghost would look alike and
    // the checks below would prove nothing.
    ASSERT_GT(glow.r, 0.1f) << ghost.primitives[0].material;
    engine::gfx::SceneCollector collector;
    engine::gfx::SceneSnapshot scene;
    collector.Collect(world(), scene);
    const size_t parts = ghost.primitives.size();
    // Three renderers draw the same model, so draw `i` of renderer `r` is found at r * parts + i.
    // An assertion, because the indexing below relies on it.
    ASSERT_EQ(scene.skinned.size(), 3 * parts);
    // In the order of the scene: the ghost as it is, dimmed in slot 0, tinted in slot 0.
    EXPECT_EQ(scene.skinned[0].emission, glow);
    EXPECT_EQ(scene.skinned[1].emission, ghost.primitives[1].emission);
    EXPECT_EQ(scene.skinned[parts].emission, engine::Color(0, 0, 0, 1));
    // The materials list has a single entry, so the second primitive has no slot of its own and
    // keeps the model's light.
    EXPECT_EQ(scene.skinned[parts + 1].emission, ghost.primitives[1].emission);
    // This material sets a colour but no emission: the colour changes and the glow stays.
    EXPECT_EQ(scene.skinned[2 * parts].emission, glow);
    EXPECT_EQ(scene.skinned[2 * parts].color, engine::Color(1, 0, 0, 1));
}

TEST_F(SkinnedModelTest, AFileThatIsNotAModelNamesItself) {
    WriteData("models/Broken.glb", "glTF but not really");
    LoadScene("[]");
    try {
        world().assets().LoadAny("models/Broken.glb");
        // Unlike ADD_FAILURE, this ends the test at once.
        FAIL() << "loaded a broken model";
    } catch (const engine::DataError& e) {
        EXPECT_NE(std::string(e.what()).find("models/Broken.glb"), std::string::npos) << e.what();
    }
    // A file that does not exist is reported with the same exception type as one that cannot be
    // parsed.
    EXPECT_THROW(world().assets().LoadAny("models/Missing.glb"), engine::DataError);
}

// A data check parses models on the asset database's threads: the model made from that is the
// one read directly, and a broken file is refused the same way, at its loading.
TEST_F(SkinnedModelTest, AModelParsedAheadIsTheModelReadDirectly) {
    WriteData("models/Broken.glb", "glTF but not really");
    LoadScene("[]");
    std::string brokenDirect;
    try {
        // The second argument is the name used in messages. It is given as the asset path so that
        // this text can equal the one from the asset database below.
        Model::Load(world().assets().dataRoot() + "/models/Broken.glb", "models/Broken.glb");
    } catch (const engine::DataError& e) {
        brokenDirect = e.what();
    }
    ASSERT_FALSE(brokenDirect.empty());
    const std::unique_ptr<Model> expected = Model::Load(ModelFile("Agent"), "models/Agent.glb");
    // A second copy under its own name, so that asking for the parsed result below leaves the
    // agent's for the load that follows.
    WriteData("models/Copy.glb", ReadFile(ModelFile("Agent")));
    // The broken file must not throw here. Its error has to wait until something loads that file.
    world().assets().Prefetch({"models/Broken.glb", "models/Agent.glb", "models/Copy.glb"});
    EXPECT_TRUE(world().assets().TakeDecoded("models/Copy.glb")) << "not parsed ahead";
    const Model& ahead = world().assets().Load<Model>("models/Agent.glb");
    try {
        world().assets().LoadAny("models/Broken.glb");
        ADD_FAILURE() << "loaded a broken model read ahead";
    } catch (const engine::DataError& e) {
        // The whole text is compared, so reading ahead may not change a word of the message.
        EXPECT_EQ(e.what(), brokenDirect);
    }
    world().assets().EndPrefetch();
    ASSERT_EQ(ahead.joints.size(), expected->joints.size());
    ASSERT_EQ(ahead.primitives.size(), expected->primitives.size());
    // Vertices are compared by number and indices one by one, which suffices to notice a primitive
    // that was mixed up or cut short.
    for (size_t i = 0; i < ahead.primitives.size(); ++i) {
        EXPECT_EQ(ahead.primitives[i].vertices.size(), expected->primitives[i].vertices.size());
        EXPECT_EQ(ahead.primitives[i].indices, expected->primitives[i].indices);
    }
    ASSERT_EQ(ahead.clips.size(), expected->clips.size());
    for (size_t i = 0; i < ahead.clips.size(); ++i) {
        EXPECT_EQ(ahead.clips[i].name, expected->clips[i].name);
        EXPECT_EQ(ahead.clips[i].channels.size(), expected->clips[i].channels.size());
    }
}

}  // namespace

namespace {

// The shipped agent's file with its JSON changed by `edit`.
template <class Edit>
std::string EditedAgent(Edit edit) {
    const std::string bytes = ReadFile(ModelFile("Agent"));
    GlbFile file(bytes);
    edit(file.doc);
    std::string js = file.doc.dump();
    // Fills the JSON up to a multiple of four bytes, as the format requires of a chunk. Ten bytes
    // get two spaces, and twelve get none because of the outer remainder. Spaces keep the text
    // valid JSON.
    js.append((4 - js.size() % 4) % 4, ' ');
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // The file header, then each chunk's 8-byte header and its data. Both lengths are taken after
    // the padding, so they match what is written.
    const uint32_t total = 12 + 8 + uint32_t(js.size()) + 8 + uint32_t(file.bin.size());
    return u32(0x46546C67) + u32(2) + u32(total) + u32(uint32_t(js.size())) + u32(0x4E4F534A) + js +
           u32(uint32_t(file.bin.size())) + u32(0x004E4942) + file.bin;
}

// The shipped agent's file with one clip's custom properties replaced.
std::string WithClipExtras(const std::string& clip, const nlohmann::json& extras) {
    return EditedAgent([&](nlohmann::json& doc) {
        for (auto& a : doc["animations"])
            if (a["name"] == clip) a["extras"] = extras;
    });
}

// Good events have to come out sorted by time whatever their order in the file: 0.6, 0 and 0.2 are
// read as 0, 0.2 and 0.6. An event without a value gets 0.
TEST_F(SkinnedModelTest, ClipEventsAreReadFromExtrasAndBadOnesNameFileClipAndEvent) {
    // Out of order, a named event without a value, and properties an editor adds are kept out.
    WriteData("models/Good.glb",
              WithClipExtras("Walk", {{"author", "someone"},
                                      {"events",
                                       {{{"time", 0.6}, {"name", "Step"}, {"value", 1}},
                                        {{"time", 0}, {"name", "Start"}},
                                        {{"time", 0.2}, {"name", "Step"}, {"value", -1}}}}}));
    LoadScene("[]");
    const auto& good = world().assets().Load<Model>("models/Good.glb");
    const auto& events = good.FindClip("Walk")->events;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "Start");
    EXPECT_EQ(events[0].value, 0);
    EXPECT_FLOAT_EQ(events[1].time, 0.2f);
    EXPECT_EQ(events[1].value, -1);
    EXPECT_FLOAT_EQ(events[2].time, 0.6f);
    // The repeat is the length of the clip, 0.8 s. That is why an event at 0.6 is accepted above
    // and one at 0.9 is refused below.
    EXPECT_FLOAT_EQ(events[1].repeat, 0.8f);

    // Each entry breaks one rule. Where a list has two events the first is valid, so the message
    // must name event 1 and not simply the first one.
    const struct {
        nlohmann::json extras;
        const char* message;
    } cases[] = {
        {{{"events", "Step"}}, "extras 'events' must be a list"},
        {{{"events", {7}}}, "event 0: must be an object"},
        {{{"events", {{{"name", "Step"}}}}}, "event 0: 'time' must be a number"},
        {{{"events", {{{"time", 0.1}, {"name", "Step"}}, {{"time", 0.2}}}}},
         "event 1: 'name' must be a text"},
        {{{"events", {{{"time", 0.1}, {"name", ""}}}}}, "'name' must be a text"},
        {{{"events", {{{"time", 0.1}, {"name", "Step"}, {"value", "left"}}}}},
         "'value' must be a number"},
        {{{"events", {{{"time", 0.9}, {"name", "Step"}}}}}, "lies outside the clip"},
        {{{"events", {{{"time", -0.1}, {"name", "Step"}}}}}, "lies outside the clip"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Every case gets a file name of its own, so none can be answered with an asset loaded for
        // another.
        ExpectRefused("models/Bad" + std::to_string(i++) + ".glb", WithClipExtras("Walk", c.extras),
                      {"clip 'Walk'", c.message});
    }
}

// The shipped people bring coarser versions of their primitives for when they are small on
// screen: fewer triangles over the finest version's own vertices, each detail drawn up to fewer
// pixels than the one before. A version may bring vertices of its own; bad ones are refused
// with the file and the primitive named.
TEST_F(SkinnedModelTest, CoarserDetailsKeepTheVerticesAndBadOnesNameFileAndPrimitive) {
    LoadScene("[]");
    const auto& agent = world().assets().Load<Model>("models/Agent.glb");
    // At least two coarser details are needed for the comparison between neighbours to test
    // anything.
    ASSERT_GE(agent.detailPixels.size(), 2u);
    for (size_t d = 1; d < agent.detailPixels.size(); ++d)
        EXPECT_GT(agent.detailPixels[d - 1], agent.detailPixels[d]);
    EXPECT_GT(agent.detailPixels.back(), 10.0f);
    for (const engine::ModelPrimitive& p : agent.primitives) {
        SCOPED_TRACE(p.material);
        ASSERT_EQ(p.coarser.size(), agent.detailPixels.size());
        // Holds the triangle indices of the previous version while going from fine to coarse.
        // Equal counts pass, so a part too simple to reduce further is allowed.
        size_t finer = p.indices.size();
        for (const engine::CoarsePrimitive& c : p.coarser) {
            EXPECT_TRUE(c.vertices.empty()) << "detail " << c.detail << " has vertices of its own";
            EXPECT_LE(c.indices.size(), finer);
            EXPECT_EQ(c.indices.size() % 3, 0u);
            // The coarser version has no vertices of its own, so its indices point into the finest
            // version's list and must stay inside it.
            for (uint16_t i : c.indices) ASSERT_LT(i, p.vertices.size());
            finer = c.indices.size();
        }
    }
    // The same data under accessors of its own is read as the version's own vertices.
    WriteData("models/OwnVertices.glb", EditedAgent([](nlohmann::json& doc) {
                  // In this file primitives 0 to 5 are the finest ones, 6 to 11 are detail 1 and
                  // detail 2 starts at 12, so this is the coarser version of primitive 0.
                  nlohmann::json& coarse = doc["meshes"][0]["primitives"][6];
                  for (auto& [name, accessor] : coarse["attributes"].items()) {
                      // Appends a copy of the accessor's description and points the attribute at
                      // it. With 40 accessors before, the copy becomes number 40. The bytes are
                      // the same, but the number differs from the finer primitive's, and so the
                      // vertices are no longer taken as shared.
                      doc["accessors"].push_back(doc["accessors"][accessor.get<int>()]);
                      accessor = doc["accessors"].size() - 1;
                  }
              }));
    const auto& own = world().assets().Load<Model>("models/OwnVertices.glb");
    // The same bytes are read again, so the version's own list is as long as the finest one's.
    EXPECT_EQ(own.primitives[0].coarser[0].vertices.size(), own.primitives[0].vertices.size());

    // Collects the primitives of one detail in file order. The pointers lead into `doc` and last
    // only until its primitive list is changed, so each edit uses them at once.
    auto coarse = [](nlohmann::json& doc, int detail) -> std::vector<nlohmann::json*> {
        std::vector<nlohmann::json*> out;
        for (auto& p : doc["meshes"][0]["primitives"])
            if (p.contains("extras") && p["extras"]["detail"] == detail) out.push_back(&p);
        return out;
    };
    // Each edit breaks a single rule on a fresh copy of the shipped JSON, and the message must
    // name the primitive by its place in the file's list or the detail at fault.
    const struct {
        std::function<void(nlohmann::json&)> edit;
        const char* message;
    } cases[] = {
        {[&](nlohmann::json& d) { (*coarse(d, 1)[0])["extras"]["detail"] = 0; },
         "primitive 6: extras 'detail' must be a whole number from 1 to 3"},
        {[&](nlohmann::json& d) { (*coarse(d, 1)[0])["extras"]["detail"] = 1.5; },
         "must be a whole number"},
        {[&](nlohmann::json& d) { (*coarse(d, 1)[0])["extras"].erase("pixels"); },
         "primitive 6: a coarser detail needs extras 'pixels', a number above 0"},
        {[&](nlohmann::json& d) { (*coarse(d, 1)[0]).erase("material"); },
         "primitive 6: a coarser detail of a material no finer primitive has"},
        {[&](nlohmann::json& d) { (*coarse(d, 2)[0])["extras"]["detail"] = 1; },
         "primitive 12: detail 1 of its material again, or after a coarser one"},
        {[&](nlohmann::json& d) {
             // All primitives of detail 2 get the same number, so they still agree with each other
             // and the fault lies only in the order against detail 1.
             for (nlohmann::json* p : coarse(d, 2)) (*p)["extras"]["pixels"] = 500;
         },
         "detail 2's pixels must be fewer than those of the finer one"},
        {[&](nlohmann::json& d) {
             // Builds a new list without detail 2 instead of erasing while iterating. What remains
             // has a gap in its details, which must be refused.
             nlohmann::json kept = nlohmann::json::array();
             for (auto& p : d["meshes"][0]["primitives"])
                 if (!p.contains("extras") || p["extras"]["detail"] != 2) kept.push_back(p);
             d["meshes"][0]["primitives"] = kept;
         },
         "has no primitive of detail 2"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The shipped file is read anew for each case, so one edit cannot leak into the next.
        ExpectRefused("models/BadDetail" + std::to_string(i++) + ".glb", EditedAgent(c.edit),
                      {c.message});
    }
}

}  // namespace
