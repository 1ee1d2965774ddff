/*
 * Turns a parsed .glb file into an engine model and samples its clips into joint poses. Loading
 * runs in two stages: ParseGlb produces the tinygltf document, which may happen ahead on another
 * thread, and ModelOf converts it. The conversion reads the skeleton first, because it sorts the
 * joints parents first and fills the node-to-joint map that the mesh and clip readers depend on.
 * Positions, normals, rotations, bind matrices and triangle winding are mirrored in X along the
 * way and have to stay in agreement. Bad data ends in a DataError thrown through Fail, so a
 * half-filled model does not reach the caller.
 */
#include "engine/model/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/data/asset_database.h"
#include "engine/data/data_check.h"
#include "engine/data/reflection.h"
#include "engine/model/gltf.h"

namespace engine {

namespace {

// glTF is right-handed; the engine mirrors X.
Vector3 Mirror(Vector3 v) {
    return {-v.x, v.y, v.z};
}

// A reflection in X reverses turns about Y and Z but leaves turns about X alone, so y and z change
// sign while x and w stay. A quarter turn about Y, (0, 0.707, 0, 0.707), becomes (0, -0.707, 0,
// 0.707). ReadClips applies the same signs to rotation keys by hand; the two must match or clips
// would fight the rest pose.
Quaternion Mirror(Quaternion q) {
    return {q.x, -q.y, -q.z, q.w};
}

// Marked noreturn because callers rely on it as a guard: the code after a failed check goes on to
// index with the value just checked.
[[noreturn]] void Fail(const std::string& file, const std::string& message) {
    throw DataError("file '" + file + "': " + message);
}

// Reads `count` items of `width` floats (or normalised integers) from an accessor.
std::vector<float> ReadFloats(const tinygltf::Model& m, int accessorIndex, int width,
                              const std::string& file, const char* what) {
    if (accessorIndex < 0 || accessorIndex >= static_cast<int>(m.accessors.size()))
        Fail(file, std::string(what) + ": no such accessor");
    const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(accessorIndex)];
    const int have = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    // The width must match exactly, since callers step through the result in strides of `width`.
    if (have != width)
        Fail(file, std::string(what) + ": expected " + std::to_string(width) +
                       " components, found " + std::to_string(have));
    if (a.bufferView < 0)
        Fail(file, std::string(what) + ": sparse or empty accessors are not read");
    const tinygltf::BufferView& view = m.bufferViews[static_cast<size_t>(a.bufferView)];
    const tinygltf::Buffer& buffer = m.buffers[static_cast<size_t>(view.buffer)];
    const int componentSize = tinygltf::GetComponentSizeInBytes(a.componentType);
    if (componentSize <= 0) Fail(file, std::string(what) + ": unknown component type");
    // A byteStride of 0 means the items are tightly packed, so the stride is then the size of one
    // item.
    const size_t stride =
        view.byteStride ? view.byteStride : static_cast<size_t>(componentSize) * width;
    const size_t start = view.byteOffset + a.byteOffset;
    // The last item needs its own bytes but no padding after it, hence count - 1 strides plus one
    // item. Ten items of 3 floats at stride 16 from byte 0 need 16 * 9 + 12 = 156 bytes, not 160.
    // The limit is the end of the view or of the buffer, whichever comes first.
    if (a.count > 0 && start + stride * (a.count - 1) + static_cast<size_t>(componentSize) * width >
                           std::min(buffer.data.size(), view.byteOffset + view.byteLength + 0))
        Fail(file, std::string(what) + ": accessor runs past its buffer");
    std::vector<float> out(a.count * static_cast<size_t>(width));
    for (size_t i = 0; i < a.count; ++i) {
        const unsigned char* item = buffer.data.data() + start + stride * i;
        for (int c = 0; c < width; ++c) {
            const unsigned char* p = item + static_cast<size_t>(c * componentSize);
            float v = 0;
            switch (a.componentType) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT:
                    // Copied with memcpy because the bytes need not be aligned for a float at this
                    // address; the integer cases below do the same.
                    std::memcpy(&v, p, 4);
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    // Normalised bytes map 0..255 to 0..1, as weights may be stored; otherwise the
                    // number itself is kept, so joint index 7 reads as 7.0.
                    v = a.normalized ? *p / 255.0f : *p;
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t s;
                    std::memcpy(&s, p, 2);
                    v = a.normalized ? s / 65535.0f : s;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                    uint32_t s;
                    std::memcpy(&s, p, 4);
                    // Floats hold whole numbers exactly up to 16777216, far above the 65535
                    // vertices a primitive may have, so a valid index survives the trip.
                    v = static_cast<float>(s);
                    break;
                }
                default:
                    // Signed bytes and shorts have a known size and so pass the earlier check, but
                    // end here.
                    Fail(file, std::string(what) + ": unsupported component type");
            }
            // Infinities are turned down as well as NaN, so callers can compare and sort the
            // values without special cases.
            if (!std::isfinite(v)) Fail(file, std::string(what) + ": a value is not a number");
            out[i * static_cast<size_t>(width) + static_cast<size_t>(c)] = v;
        }
    }
    return out;
}

// Parts the node does not give keep JointPose's defaults. Scale keeps its signs: mirroring before
// and after a scale along the axes cancels out.
JointPose NodePose(const tinygltf::Node& n) {
    JointPose p;
    if (n.translation.size() == 3)
        p.position = Mirror(Vector3{static_cast<float>(n.translation[0]),
                                    static_cast<float>(n.translation[1]),
                                    static_cast<float>(n.translation[2])});
    if (n.rotation.size() == 4)
        p.rotation =
            Mirror(Quaternion{static_cast<float>(n.rotation[0]), static_cast<float>(n.rotation[1]),
                              static_cast<float>(n.rotation[2]), static_cast<float>(n.rotation[3])})
                .normalized();
    if (n.scale.size() == 3)
        p.scale = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]),
                   static_cast<float>(n.scale[2])};
    return p;
}

// Fills the joints and inverse bind matrices from the file's first skin. `jointOfNode` maps a node
// to its joint, or -1; it holds the skin's own indices while this runs and is switched to the
// sorted ones near the end.
void ReadSkeleton(const tinygltf::Model& m, const std::string& file, Model& out,
                  std::vector<int>& jointOfNode) {
    if (m.skins.empty()) Fail(file, "has no skin (a skinned character needs one)");
    const tinygltf::Skin& skin = m.skins[0];
    // SkinVertex stores a joint index in a uint8_t, so the largest index, 254, has to fit.
    if (skin.joints.empty() || skin.joints.size() > 255) Fail(file, "a skin needs 1 to 255 joints");
    jointOfNode.assign(m.nodes.size(), -1);
    for (size_t j = 0; j < skin.joints.size(); ++j) {
        const int node = skin.joints[j];
        if (node < 0 || node >= static_cast<int>(m.nodes.size()))
            Fail(file, "skin joint " + std::to_string(j) + " is not a node");
        jointOfNode[static_cast<size_t>(node)] = static_cast<int>(j);
    }
    // glTF lists children, not parents, so the links are turned round here; -1 marks a root.
    std::vector<int> parentNode(m.nodes.size(), -1);
    for (size_t n = 0; n < m.nodes.size(); ++n)
        for (int c : m.nodes[n].children)
            if (c >= 0 && c < static_cast<int>(m.nodes.size()))
                parentNode[static_cast<size_t>(c)] = static_cast<int>(n);
    // Order joints parents first, keeping the skin's order otherwise, and remember where each
    // skin index went.
    std::vector<int> order;
    std::vector<bool> placed(skin.joints.size(), false);
    // Places a joint's nearest joint ancestor before the joint itself, stepping over nodes between
    // them that are not joints. For a skin listing Hand, then Arm, with Hand below Arm, place(0)
    // first calls place(1), and `order` becomes {1, 0}. Pose code can then walk the joints once
    // from the front with each parent already done.
    std::function<void(size_t)> place = [&](size_t j) {
        if (placed[j]) return;
        int p = parentNode[static_cast<size_t>(skin.joints[j])];
        while (p >= 0 && jointOfNode[static_cast<size_t>(p)] < 0)
            p = parentNode[static_cast<size_t>(p)];
        if (p >= 0) place(static_cast<size_t>(jointOfNode[static_cast<size_t>(p)]));
        placed[j] = true;
        order.push_back(static_cast<int>(j));
    };
    for (size_t j = 0; j < skin.joints.size(); ++j) place(j);
    // The inverse of `order`: order[i] is the skin index at sorted place i, newIndex[j] the sorted
    // place of skin index j. Mixing them up goes unnoticed in files whose joints are already
    // sorted.
    std::vector<int> newIndex(skin.joints.size());
    for (size_t i = 0; i < order.size(); ++i)
        newIndex[static_cast<size_t>(order[i])] = static_cast<int>(i);

    std::vector<float> ibm;
    if (skin.inverseBindMatrices >= 0)
        ibm = ReadFloats(m, skin.inverseBindMatrices, 16, file, "inverse bind matrices");
    // Files may leave the matrices out, and then `ibm` stays empty; when present, there must be 16
    // floats for each joint.
    if (!ibm.empty() && ibm.size() != skin.joints.size() * 16)
        Fail(file, "the skin needs one inverse bind matrix a joint");
    out.joints.resize(order.size());
    out.inverseBind.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const size_t j = static_cast<size_t>(order[i]);
        const tinygltf::Node& node = m.nodes[static_cast<size_t>(skin.joints[j])];
        ModelJoint& joint = out.joints[i];
        joint.name = node.name.empty() ? "Joint" + std::to_string(j) : node.name;
        int p = parentNode[static_cast<size_t>(skin.joints[j])];
        while (p >= 0 && jointOfNode[static_cast<size_t>(p)] < 0)
            p = parentNode[static_cast<size_t>(p)];
        joint.parent =
            p >= 0 ? newIndex[static_cast<size_t>(jointOfNode[static_cast<size_t>(p)])] : -1;
        joint.rest = NodePose(node);
        gfx::Mat4 mat;
        // The file keeps its matrices in the skin's order, so this reads at j while the result is
        // stored at i.
        if (!ibm.empty()) std::copy_n(ibm.begin() + static_cast<long>(j * 16), 16, mat.m);
        // Mirror in X on both sides: negate row 0 and column 0 (the corner stays).
        for (int k = 0; k < 4; ++k) {
            mat.at(0, k) = -mat.at(0, k);
            mat.at(k, 0) = -mat.at(k, 0);
        }
        out.inverseBind[i] = mat;
    }
    // Must wait until the joints are built, because the parent search above still looks up skin
    // indices here and passes them through newIndex itself.
    for (size_t n = 0; n < jointOfNode.size(); ++n)
        if (jointOfNode[n] >= 0) jointOfNode[n] = newIndex[static_cast<size_t>(jointOfNode[n])];
    // FindJoint looks joints up by name, so a repeated name would hide the later joint. Names made
    // up for unnamed nodes, such as "Joint3", take part in the check too.
    for (size_t a = 0; a < out.joints.size(); ++a)
        for (size_t b = a + 1; b < out.joints.size(); ++b)
            if (out.joints[a].name == out.joints[b].name)
                Fail(file, "two joints are named '" + out.joints[a].name + "'");
}

// Reads the four attributes a skinned vertex needs into `out`, mirrored, with joints renumbered
// through `skinToJoint` and weights scaled to sum to 1.
void ReadVertices(const tinygltf::Model& m, const tinygltf::Primitive& prim,
                  const std::string& file, const std::string& where,
                  const std::vector<int>& skinToJoint, std::vector<SkinVertex>& out) {
    auto attr = [&](const char* name) {
        auto it = prim.attributes.find(name);
        if (it == prim.attributes.end()) Fail(file, where + ": needs " + name);
        return it->second;
    };
    const std::vector<float> pos = ReadFloats(m, attr("POSITION"), 3, file, "POSITION");
    const std::vector<float> nrm = ReadFloats(m, attr("NORMAL"), 3, file, "NORMAL");
    const std::vector<float> jnt = ReadFloats(m, attr("JOINTS_0"), 4, file, "JOINTS_0");
    const std::vector<float> wts = ReadFloats(m, attr("WEIGHTS_0"), 4, file, "WEIGHTS_0");
    const size_t count = pos.size() / 3;
    if (nrm.size() != count * 3 || jnt.size() != count * 4 || wts.size() != count * 4)
        Fail(file, where + ": its attributes differ in length");
    // Indices are stored as uint16_t, so each vertex number must fit in 16 bits.
    if (count > 65535) Fail(file, where + ": more than 65535 vertices");
    out.resize(count);
    for (size_t v = 0; v < count; ++v) {
        SkinVertex& sv = out[v];
        sv.position[0] = -pos[v * 3], sv.position[1] = pos[v * 3 + 1],
        sv.position[2] = pos[v * 3 + 2];
        sv.normal[0] = -nrm[v * 3], sv.normal[1] = nrm[v * 3 + 1], sv.normal[2] = nrm[v * 3 + 2];
        float sum = 0;
        for (int k = 0; k < 4; ++k) {
            const float w = std::max(0.0f, wts[v * 4 + static_cast<size_t>(k)]);
            const int j = static_cast<int>(jnt[v * 4 + static_cast<size_t>(k)]);
            // A slot with no weight may hold any joint number, so only slots that pull on the
            // vertex are checked. Unused slots are stored as joint 0.
            if (w > 0 && (j < 0 || j >= static_cast<int>(skinToJoint.size())))
                Fail(file, where + ": vertex " + std::to_string(v) + " names joint " +
                               std::to_string(j) + ", which the skin lacks");
            sv.joints[k] = static_cast<uint8_t>(w > 0 ? skinToJoint[static_cast<size_t>(j)] : 0);
            sv.weights[k] = w;
            sum += w;
        }
        // A vertex without a positive weight is bound fully to joint 0, which its first slot
        // already names and which is a root after sorting. This also keeps the division below from
        // dividing by zero.
        if (sum <= 0) {
            sv.weights[0] = 1;
            sum = 1;
        }
        // Weights of 0.5 and 0.25 sum to 0.75 and become 0.667 and 0.333. Without this, a vertex
        // would be drawn towards or away from the origin as its joints move.
        for (float& w : sv.weights) w /= sum;
    }
}

// Appends to `out`, which callers pass in empty. `count` is the size of the vertex list the
// indices refer to, which for a coarser detail may be the finest primitive's.
void ReadIndices(const tinygltf::Model& m, const tinygltf::Primitive& prim, size_t count,
                 const std::string& file, const std::string& where, std::vector<uint16_t>& out) {
    if (prim.indices >= 0) {
        const std::vector<float> ix = ReadFloats(m, prim.indices, 1, file, "indices");
        // Checked before the cast to uint16_t, which would otherwise wrap 65536 round to 0 and
        // hide the error.
        for (float f : ix)
            if (f >= static_cast<float>(count)) Fail(file, where + ": an index is out of range");
        out.reserve(ix.size());
        for (float f : ix) out.push_back(static_cast<uint16_t>(f));
    } else {
        // A primitive without indices uses its vertices in order, three to a triangle.
        for (size_t v = 0; v < count; ++v) out.push_back(static_cast<uint16_t>(v));
    }
    if (out.size() % 3) Fail(file, where + ": index count is not a multiple of 3");
    // The mirror turns the winding round.
    for (size_t t = 0; t + 2 < out.size(); t += 3) std::swap(out[t + 1], out[t + 2]);
}

// The detail a primitive's custom properties give it (0: the model's own) and its pixels.
int DetailOf(const tinygltf::Primitive& prim, const std::string& file, const std::string& where,
             float& pixels) {
    const tinygltf::Value& extras = prim.extras;
    if (!extras.IsObject() || !extras.Has("detail")) return 0;
    const tinygltf::Value& d = extras.Get("detail");
    // A missing 'pixels' becomes a null value, which then fails the number check below. Since one
    // branch is a temporary, the conditional yields a copy, and the reference keeps that copy
    // alive to the end of the function.
    const tinygltf::Value& p = extras.Has("pixels") ? extras.Get("pixels") : tinygltf::Value();
    if (!d.IsInt() || d.Get<int>() < 1 || d.Get<int>() > kMaxModelDetails)
        Fail(file, where + ": extras 'detail' must be a whole number from 1 to " +
                       std::to_string(kMaxModelDetails));
    // Written as !(x > 0) so that NaN fails too. ReadMeshes relies on pixels being above 0, as it
    // uses 0 to mean that a detail has not been seen.
    if (!p.IsNumber() || !(p.GetNumberAsDouble() > 0))
        Fail(file, where + ": a coarser detail needs extras 'pixels', a number above 0");
    pixels = static_cast<float>(p.GetNumberAsDouble());
    return d.Get<int>();
}

// A primitive without a material keeps ModelPrimitive's defaults: no name, white, no emission,
// lit.
void ReadMaterial(const tinygltf::Model& m, const tinygltf::Primitive& prim, ModelPrimitive& p) {
    if (prim.material < 0) return;
    const tinygltf::Material& mat = m.materials[static_cast<size_t>(prim.material)];
    p.material = mat.name;
    const auto& c = mat.pbrMetallicRoughness.baseColorFactor;
    if (c.size() == 4)
        p.color = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                   static_cast<float>(c[3])};
    const auto& e = mat.emissiveFactor;
    if (e.size() == 3)
        p.emission = {static_cast<float>(e[0]), static_cast<float>(e[1]), static_cast<float>(e[2]),
                      1};
    p.unlit = mat.extensions.count("KHR_materials_unlit") > 0;
}

// Adds a coarser version to the model's primitive of the same material.
void AddCoarse(const tinygltf::Model& m, const tinygltf::Primitive& prim, int detail,
               const std::string& file, const std::string& where,
               const std::vector<int>& skinToJoint, const std::vector<int>& materialOf,
               const std::vector<const tinygltf::Primitive*>& finest, Model& out) {
    // `materialOf` and `finest` run parallel to the model's primitives, so the index found serves
    // all three. If several finest primitives share the material, the first one gets the coarser
    // version.
    size_t owner = 0;
    while (owner < materialOf.size() && materialOf[owner] != prim.material) ++owner;
    if (owner == materialOf.size())
        Fail(file, where + ": a coarser detail of a material no finer primitive has");
    ModelPrimitive& p = out.primitives[owner];
    // Details must strictly rise within a primitive: 1 then 3 is accepted, 3 then 2 or 2 twice is
    // not.
    if (!p.coarser.empty() && p.coarser.back().detail >= detail)
        Fail(file, where + ": detail " + std::to_string(detail) +
                       " of its material again, or after a coarser one");
    CoarsePrimitive& c = p.coarser.emplace_back();
    c.detail = detail;
    // Equal attribute maps name the same accessors, so the vertices are the finest primitive's
    // own. The list is then left empty, and the index check below uses that primitive's vertex
    // count.
    if (prim.attributes != finest[owner]->attributes)
        ReadVertices(m, prim, file, where, skinToJoint, c.vertices);
    ReadIndices(m, prim, c.vertices.empty() ? p.vertices.size() : c.vertices.size(), file, where,
                c.indices);
}

void ReadMeshes(const tinygltf::Model& m, const std::string& file, Model& out,
                const std::vector<int>& skinToJoint) {
    std::vector<int> materialOf;  // of each finest primitive
    std::vector<const tinygltf::Primitive*> finest;
    std::vector<float> pixels(kMaxModelDetails, 0.0f);
    int details = 0;
    for (const tinygltf::Node& node : m.nodes) {
        // Meshes are taken from nodes bound to the first skin, the one ReadSkeleton read. The
        // node's own transform is not applied, as glTF places a skinned mesh by its joints alone.
        if (node.mesh < 0 || node.skin != 0) continue;
        const tinygltf::Mesh& mesh = m.meshes[static_cast<size_t>(node.mesh)];
        for (size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
            const tinygltf::Primitive& prim = mesh.primitives[pi];
            const std::string where = "mesh '" + mesh.name + "' primitive " + std::to_string(pi);
            // tinygltf uses -1 for a mode that was not set, and glTF's default is triangles.
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1)
                Fail(file, where + ": only triangles are drawn");
            float at = 0;
            if (const int detail = DetailOf(prim, file, where, at); detail > 0) {
                AddCoarse(m, prim, detail, file, where, skinToJoint, materialOf, finest, out);
                float& level = pixels[static_cast<size_t>(detail - 1)];
                // The whole model changes detail together, so the strictest primitive decides:
                // with 60 and 40 pixels given for one detail, the level gets 40.
                level = level > 0 ? std::min(level, at) : at;
                details = std::max(details, detail);
                continue;
            }
            ModelPrimitive p;
            ReadVertices(m, prim, file, where, skinToJoint, p.vertices);
            ReadIndices(m, prim, p.vertices.size(), file, where, p.indices);
            ReadMaterial(m, prim, p);
            // These three lists must grow together, since AddCoarse uses one index for them.
            // `finest` points into the parsed document, which outlives this call.
            out.primitives.push_back(std::move(p));
            materialOf.push_back(prim.material);
            finest.push_back(&prim);
        }
    }
    if (out.primitives.empty()) Fail(file, "has no mesh bound to its skin");
    // Details must run from 1 without a gap across the model as a whole, though a single primitive
    // may lack one. Pixels must fall: 120 then 56.5 passes, 56.5 then 56.5 does not.
    for (int d = 0; d < details; ++d) {
        const float here = pixels[static_cast<size_t>(d)];
        if (here <= 0) Fail(file, "has no primitive of detail " + std::to_string(d + 1));
        if (d > 0 && here >= out.detailPixels.back())
            Fail(file, "detail " + std::to_string(d + 1) +
                           "'s pixels must be fewer than those of the finer one");
        out.detailPixels.push_back(here);
    }
}

// A clip's events from its custom properties; other properties an editor writes are left alone.
void ReadClipEvents(const tinygltf::Value& extras, const std::string& file,
                    const std::string& where, AnimationClip& clip) {
    if (!extras.IsObject() || !extras.Has("events")) return;
    const tinygltf::Value& list = extras.Get("events");
    if (!list.IsArray()) Fail(file, where + ": extras 'events' must be a list");
    for (size_t i = 0; i < list.ArrayLen(); ++i) {
        const tinygltf::Value& e = list.Get(static_cast<int>(i));
        const std::string at = where + ": event " + std::to_string(i) + ": ";
        // Must come before the lookups below, which need an object. A key that is absent gives a
        // null value there, so a missing 'time' or 'name' fails its type check.
        if (!e.IsObject()) Fail(file, at + "must be an object with 'time' and 'name'");
        const tinygltf::Value& time = e.Get("time");
        const tinygltf::Value& name = e.Get("name");
        const tinygltf::Value& value = e.Get("value");
        if (!time.IsNumber()) Fail(file, at + "'time' must be a number of seconds");
        if (!name.IsString() || name.Get<std::string>().empty())
            Fail(file, at + "'name' must be a text that is not empty");
        if (e.Has("value") && !value.IsNumber()) Fail(file, at + "'value' must be a number");
        ClipEvent ev;
        ev.time = static_cast<float>(time.GetNumberAsDouble());
        ev.name = name.Get<std::string>();
        ev.value = e.Has("value") ? static_cast<float>(value.GetNumberAsDouble()) : 0.0f;
        // Needs the final clip length, so the events are read after the channels. The negated form
        // also rejects NaN.
        if (!(ev.time >= 0 && ev.time <= clip.length))
            Fail(file, at + "'time' " + std::to_string(ev.time) + " lies outside the clip (0 to " +
                           std::to_string(clip.length) + " s)");
        clip.events.push_back(std::move(ev));
    }
    // Stable, so events at the same time keep the order the file gives them.
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    const size_t n = clip.events.size();
    for (size_t i = 0; i < n; ++i) {
        ClipEvent& ev = clip.events[i];
        ev.repeat = clip.length;
        // Walks back through the events, wrapping past the start, to the nearest one with the same
        // name and value. In a 1 s clip with equal events at 0.15 and 0.65, the second gets 0.65 -
        // 0.15 = 0.5 and the first, reached by wrapping, 0.15 + 1 - 0.65 = 0.5. An event without a
        // match keeps the clip length set above.
        for (size_t back = 1; back < n; ++back) {
            const ClipEvent& prior = clip.events[(i + n - back) % n];
            if (prior.name != ev.name || prior.value != ev.value) continue;
            ev.repeat = back <= i ? ev.time - prior.time : ev.time + clip.length - prior.time;
            break;
        }
    }
}

// Converts each animation into a clip. Channels that move something other than a joint are
// skipped, and so do not count towards the clip's length.
void ReadClips(const tinygltf::Model& m, const std::string& file, Model& out,
               const std::vector<int>& jointOfNode) {
    for (size_t ai = 0; ai < m.animations.size(); ++ai) {
        const tinygltf::Animation& anim = m.animations[ai];
        AnimationClip clip;
        clip.name = anim.name.empty() ? "Clip" + std::to_string(ai) : anim.name;
        const std::string where = "clip '" + clip.name + "'";
        for (const tinygltf::AnimationChannel& ch : anim.channels) {
            if (ch.target_node < 0 || ch.target_node >= static_cast<int>(jointOfNode.size()))
                continue;
            const int joint = jointOfNode[static_cast<size_t>(ch.target_node)];
            if (joint < 0) continue;  // moves a node that is not a joint
            ClipChannel c;
            c.joint = joint;
            int width = 3;
            if (ch.target_path == "translation") {
                c.path = ClipPath::Translation;
            } else if (ch.target_path == "rotation") {
                c.path = ClipPath::Rotation;
                width = 4;
            } else if (ch.target_path == "scale") {
                c.path = ClipPath::Scale;
            } else {
                continue;  // morph weights are not used
            }
            if (ch.sampler < 0 || ch.sampler >= static_cast<int>(anim.samplers.size()))
                Fail(file, where + ": a channel has no sampler");
            const tinygltf::AnimationSampler& s = anim.samplers[static_cast<size_t>(ch.sampler)];
            // A cubic spline stores two tangents beside each value, so its output would not be one
            // value a key.
            if (s.interpolation == "CUBICSPLINE")
                Fail(file, where + ": cubic spline keys are not read; bake them to linear");
            c.step = s.interpolation == "STEP";
            c.times = ReadFloats(m, s.input, 1, file, "clip key times");
            c.values = ReadFloats(m, s.output, width, file, "clip key values");
            if (c.times.empty() || c.values.size() != c.times.size() * static_cast<size_t>(width))
                Fail(file, where + ": key times and values differ in count");
            // Locate divides by the gap between neighbouring keys and searches them by bisection;
            // both need times that strictly rise.
            for (size_t k = 1; k < c.times.size(); ++k)
                if (!(c.times[k] > c.times[k - 1])) Fail(file, where + ": key times must rise");
            for (size_t k = 0; k < c.times.size(); ++k) {
                float* v = &c.values[k * static_cast<size_t>(width)];
                // The keys get the same mirroring as the rest pose in NodePose; scale keys stay as
                // they are.
                if (c.path == ClipPath::Translation) v[0] = -v[0];
                if (c.path == ClipPath::Rotation) v[1] = -v[1], v[2] = -v[2];
            }
            if (c.times.size() > 2) {
                const float step =
                    (c.times.back() - c.times.front()) / static_cast<float>(c.times.size() - 1);
                // Locate finds the key by dividing time by the step with no offset, so even
                // spacing counts only from a first key at 0. Times 0, 0.1, 0.2, 0.3 give a step of
                // 0.1, with each key allowed to stray by a thousandth of it.
                bool even = c.times.front() == 0;
                for (size_t k = 0; even && k < c.times.size(); ++k)
                    even = std::fabs(c.times[k] - step * static_cast<float>(k)) < step * 1e-3f;
                c.uniformStep = even ? step : 0;
            }
            clip.length = std::max(clip.length, c.times.back());
            clip.channels.push_back(std::move(c));
        }
        ReadClipEvents(anim.extras, file, where, clip);
        out.clips.push_back(std::move(clip));
    }
}

// The key interval [k, k+1] and fraction at `time` in a channel.
inline void Locate(const ClipChannel& c, float time, size_t& k, float& f) {
    const size_t n = c.times.size();
    // Times before the first key hold its value. A single key also lands here, and Sample then
    // reads key 0 for both ends.
    if (n == 1 || time <= c.times[0]) {
        k = 0, f = 0;
        return;
    }
    if (time >= c.times[n - 1]) {
        // Gives the last interval with fraction 1 so that k + 1 stays a valid key. This yields the
        // last key for stepped channels too.
        k = n - 2, f = 1;
        return;
    }
    if (c.uniformStep > 0) {
        // Rounding in the division could reach the last key, hence the limit of n - 2. With a step
        // of 0.1, time 0.25 falls in interval 2 with fraction 0.5.
        k = std::min(n - 2, static_cast<size_t>(time / c.uniformStep));
    } else {
        // The first key later than `time`, less one. For keys 0, 0.2, 0.5 and time 0.3 that is 2 -
        // 1 = 1, and the fraction is 0.1 / 0.3 = 0.333.
        k = static_cast<size_t>(std::upper_bound(c.times.begin(), c.times.end(), time) -
                                c.times.begin()) -
            1;
    }
    const float span = c.times[k + 1] - c.times[k];
    // The clamp absorbs the small error evenly spaced keys may have, where `time` can lie just
    // outside the chosen interval. Stepped channels stay on key k.
    f = c.step ? 0.0f : std::clamp((time - c.times[k]) / span, 0.0f, 1.0f);
}

inline Quaternion Nlerp(Quaternion a, Quaternion b, float t) {
    // q and -q are the same rotation; flipping b when the dot product is negative takes the
    // shorter way round.
    if (Quaternion::Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    Quaternion q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                 a.w + (b.w - a.w) * t};
    const float n = std::sqrt(Quaternion::Dot(q, q));
    // Blending shortens the quaternion, so it is scaled back to unit length; one of length 0
    // becomes the identity instead of dividing by zero.
    return n > 0 ? Quaternion{q.x / n, q.y / n, q.z / n, q.w / n} : Quaternion::identity();
}

}  // namespace

// `poses` is indexed by joint, so it needs room for the model's full joint list, not just the
// joints this clip moves.
void AnimationClip::Sample(float time, JointPose* poses) const {
    for (const ClipChannel& c : channels) {
        size_t k;
        float f;
        Locate(c, time, k, f);
        const size_t n = c.times.size();
        const size_t k1 = n == 1 ? 0 : k + 1;
        JointPose& p = poses[c.joint];
        if (c.path == ClipPath::Rotation) {
            const float* a = &c.values[k * 4];
            const float* b = &c.values[k1 * 4];
            p.rotation = Nlerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, f);
        } else {
            const float* a = &c.values[k * 3];
            const float* b = &c.values[k1 * 3];
            const Vector3 v{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f,
                            a[2] + (b[2] - a[2]) * f};
            (c.path == ClipPath::Translation ? p.position : p.scale) = v;
        }
    }
}

// `t` is not clamped here. `out` may be the same array as `a` or `b`, since each part of a pose is
// written from that same part alone.
void BlendPoses(const JointPose* a, const JointPose* b, float t, JointPose* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out[i].position = Vector3::LerpUnclamped(a[i].position, b[i].position, t);
        out[i].scale = Vector3::LerpUnclamped(a[i].scale, b[i].scale, t);
        out[i].rotation = Nlerp(a[i].rotation, b[i].rotation, t);
    }
}

// Returns the index used by ModelJoint::parent, ClipChannel::joint and SkinVertex::joints, or -1
// when no joint has the name.
int Model::FindJoint(std::string_view name) const {
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i].name == name) return static_cast<int>(i);
    return -1;
}

// Gives the first match in file order, or null. The pointer leads into `clips`, so it stops being
// valid if that list is changed.
const AnimationClip* Model::FindClip(std::string_view name) const {
    for (const AnimationClip& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

namespace {

// The file parsed as glTF (the slow part, safe on any thread: it makes no engine object).
std::shared_ptr<tinygltf::Model> ParseGlb(const std::string& fullPath,
                                          const std::string& displayName) {
    auto gm = std::make_shared<tinygltf::Model>();
    tinygltf::TinyGLTF loader;
    // Accepts images without decoding them: the model takes colours from its materials and reads
    // no textures, so decoding would be wasted time.
    loader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int,
                             const unsigned char*, int, void*) { return true; },
                          nullptr);
    std::string err, warn;
    bool ok = false;
    // An exception from the reader becomes an ordinary failure, so the caller gets a DataError
    // that names the file.
    try {
        ok = loader.LoadBinaryFromFile(gm.get(), &err, &warn, fullPath);
    } catch (const std::exception& e) {
        err = e.what();
    }
    if (!ok) Fail(displayName, err.empty() ? "cannot be read as glTF binary" : err);
    return gm;
}

std::unique_ptr<Model> ModelOf(const tinygltf::Model& gm, const std::string& displayName) {
    auto model = std::make_unique<Model>();
    std::vector<int> jointOfNode;
    ReadSkeleton(gm, displayName, *model, jointOfNode);
    // Two maps are needed: vertices name joints by their place in the skin, while clips name
    // nodes. Both lead to the same sorted joint indices.
    std::vector<int> skinToJoint(gm.skins[0].joints.size());
    for (size_t j = 0; j < skinToJoint.size(); ++j)
        skinToJoint[j] = jointOfNode[static_cast<size_t>(gm.skins[0].joints[j])];
    ReadMeshes(gm, displayName, *model, skinToJoint);
    ReadClips(gm, displayName, *model, jointOfNode);
    return model;
}

}  // namespace

std::unique_ptr<Model> Model::Load(const std::string& fullPath, const std::string& displayName) {
    return ModelOf(*ParseGlb(fullPath, displayName), displayName);
}

namespace {

// `ahead` is what ParseGlbAhead returned for this file, or null when nothing was parsed
// beforehand. The cast has no type check, so the two functions must agree on tinygltf::Model.
std::unique_ptr<Asset> LoadGlb(const std::string& fullPath, const std::string& relativeFile,
                               std::shared_ptr<void> ahead) {
    if (!ahead) return Model::Load(fullPath, relativeFile);
    return ModelOf(*std::static_pointer_cast<tinygltf::Model>(ahead), relativeFile);
}

std::shared_ptr<void> ParseGlbAhead(const std::string& fullPath, const std::string& relativeFile) {
    return ParseGlb(fullPath, relativeFile);
}

}  // namespace

void Model::RegisterFileType() {
    AssetDatabase::RegisterFileType(".glb", &LoadGlb);
    // A data check reads every model: the parsing runs on the asset database's threads.
    AssetDatabase::RegisterDecoder(".glb", &ParseGlbAhead);
}

void RegisterModelTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    TypeRegistry::Global().Register<Model, Asset>("Model");
    Model::RegisterFileType();
    // Checking a .glb means loading it, so the rules enforced by the readers above are the check.
    DataCheck::AddFileKind(
        ".glb", [](World& world, const std::string& file) { world.assets().LoadAny(file); });
}

}  // namespace engine
