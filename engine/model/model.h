#pragma once

// A character model read from a glTF 2.0 binary file (.glb) under data/, referred to by its
// path with the extension ("@models/Agent.glb"): one skin (its joints, their rest pose and
// inverse bind matrices), the skinned mesh's primitives with their material colours, and the
// clips. glTF's right-handed axes are mirrored in X on load into the engine's left-handed ones
// (Y up, Z forward), so a file made in a common 3D editor shows the same way round.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/data/asset.h"
#include "engine/renderer/render_math.h"

namespace engine {

struct JointPose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
};

struct ModelJoint {
    std::string name;
    int parent = -1;  // index into the joints, always before this one
    JointPose rest;
};

struct SkinVertex {
    float position[3];
    float normal[3];
    uint8_t joints[4];
    float weights[4];  // sum to 1
};

// A coarser version of a primitive, drawn while the whole model is small on screen (see
// Model::detailPixels). Written in the file as a primitive of the same material after the
// model's own, with custom properties (glTF "extras"):
//   "extras": {"detail": 1, "pixels": 56.5}
// When it names the same vertex data as its primitive it brings only its triangles.
struct CoarsePrimitive {
    int detail = 1;
    std::vector<SkinVertex> vertices;  // empty: the primitive's own
    std::vector<uint16_t> indices;
};

inline constexpr int kMaxModelDetails = 3;  // coarser details a model may have

struct ModelPrimitive {
    std::string material;
    Color color = Color::white();  // the material's base colour
    Color emission{0, 0, 0, 0};    // the light it gives off of its own (glTF's emissiveFactor)
    bool unlit = false;
    std::vector<SkinVertex> vertices;
    std::vector<uint16_t> indices;         // triangles, outward faces clockwise in engine axes
    std::vector<CoarsePrimitive> coarser;  // by detail, rising; a detail may be missing
};

enum class ClipPath { Translation, Rotation, Scale };

struct ClipChannel {
    int joint = 0;
    ClipPath path = ClipPath::Rotation;
    bool step = false;          // held until the next key instead of interpolated
    std::vector<float> times;   // seconds, rising
    std::vector<float> values;  // 3 or 4 a key
    float uniformStep = 0;      // the key spacing when it is even (found on load), else 0
};

// A named moment of a clip, from the animation's custom properties (glTF "extras"), so an
// artist's editor can write them beside the keys:
//   "extras": {"events": [{"time": 0.15, "name": "Step", "value": -1}]}
// `value` is handed to receivers that take a number (a step's foot: -1 left, 1 right).
struct ClipEvent {
    float time = 0;  // seconds into the clip
    std::string name;
    float value = 0;
    // Seconds since the clip last raised the same name and value, one loop round if only once.
    float repeat = 0;
};

struct AnimationClip {
    std::string name;
    float length = 0;  // seconds: the last key time of any channel
    std::vector<ClipChannel> channels;
    std::vector<ClipEvent> events;  // by time

    // Writes the animated parts of every joint this clip moves at `time` (clamped to the clip);
    // joints it does not move keep what `poses` held.
    void Sample(float time, JointPose* poses) const;
};

class Model : public Asset {
public:
    std::vector<ModelJoint> joints;
    std::vector<gfx::Mat4> inverseBind;  // one a joint
    std::vector<ModelPrimitive> primitives;
    // For each coarser detail (1 first): the largest size on screen, in pixels of the model's
    // extent, at which its primitives look like the finest. Falls as the detail rises.
    std::vector<float> detailPixels;
    std::vector<AnimationClip> clips;
    // Vertices the game rewrites while the model is drawn (a floor marking that follows the
    // scene). Set before the first draw: the model is then drawn at its own detail only, and
    // after each change of its vertices' positions or normals VerticesChanged() has the renderer
    // send them again at its next draw. The number of vertices and the triangles stay as they
    // were at the first draw.
    bool changing = false;
    void VerticesChanged() { ++vertexRevision_; }
    uint64_t vertexRevision() const { return vertexRevision_; }

    int FindJoint(std::string_view name) const;
    const AnimationClip* FindClip(std::string_view name) const;

    // Reads a .glb file. Throws DataError naming `displayName` and what is wrong.
    static std::unique_ptr<Model> Load(const std::string& fullPath, const std::string& displayName);
    // Lets the asset database load ".glb" paths as models.
    static void RegisterFileType();

private:
    uint64_t vertexRevision_ = 0;
};

// Registers the Model asset type and its ".glb" file type. Safe to call again.
void RegisterModelTypes();

// Blends two poses of `count` joints: out = a + (b - a) * t, rotations by normalised lerp.
void BlendPoses(const JointPose* a, const JointPose* b, float t, JointPose* out, size_t count);

}  // namespace engine
