// The navigation library for the browser build (the service and the agents are the window
// build's, engine/navigation). The library's WebAssembly build is a module of its own that cannot
// be linked into ours, so this backend drives it through the page (app/web/navigation.js) with
// the same steps as engine/navigation/native_navigation.cpp. The level geometry is handed over
// once per mesh build, the crowd advances once a frame and writes every agent's state into memory
// allocated here when the crowd is made.

#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "engine/navigation/nav_backend.h"

// clang-format off
EM_JS(int, ghost_nav_build, (const void* key, const float* verts, int nverts, const int* tris,
                             int ntris, const float* params, char* why, int whySize), {
    var r = Module.ghostNav ? Module.ghostNav.build(key, verts, nverts, tris, ntris, params)
                            : 'the navigation library is not loaded';
    if (typeof r === 'number') return r;
    stringToUTF8(r, why, whySize);
    return -1;
});
EM_JS(void, ghost_nav_release, (const void* key), {
    if (Module.ghostNav) Module.ghostNav.release(key);
});
EM_JS(bool, ghost_nav_crowd, (const void* key, int capacity, float maxRadius), {
    return Module.ghostNav ? Module.ghostNav.crowd(key, capacity, maxRadius) : false;
});
// Pointers reach the page's script as byte offsets into the WebAssembly memory. Unlike build,
// release and crowd, this call and those below use Module.ghostNav without testing for it, so they
// count on an earlier call having found the library.
EM_JS(int, ghost_nav_add, (const void* key, float x, float y, float z, const float* params,
                           float* state), {
    return Module.ghostNav.add(key, x, y, z, params, state);
});
EM_JS(void, ghost_nav_remove, (const void* key, int idx), {
    Module.ghostNav.remove(key, idx);
});
EM_JS(void, ghost_nav_params, (const void* key, int idx, const float* params), {
    Module.ghostNav.params(key, idx, params);
});
EM_JS(int, ghost_nav_request, (const void* key, int idx, float x, float y, float z, float ex,
                               float ey, float ez, bool move, float* out), {
    return Module.ghostNav.request(key, idx, x, y, z, ex, ey, ez, move, out);
});
EM_JS(void, ghost_nav_halt, (const void* key, int idx), {
    Module.ghostNav.halt(key, idx);
});
EM_JS(bool, ghost_nav_sample, (const void* key, float x, float y, float z, float ex, float ey,
                              float ez, float* out), {
    return Module.ghostNav.sample(key, x, y, z, ex, ey, ez, out);
});
EM_JS(void, ghost_nav_update, (const void* key, float dt, float* state, int count), {
    Module.ghostNav.update(key, dt, state, count);
});
// clang-format on

namespace engine {

namespace {

// An agent's record as navigation.js writes it, in floats.
constexpr int kStride = 32;
// Offsets in floats into one record. A corner takes three floats, so 9 to 20 hold four corners and
// their end flags start at 21, one float a corner. A fifth corner would run into the flags, so
// kMaxCorners, these offsets, kStride and navigation.js have to agree.
enum Slot { kPos = 0, kVel = 3, kState = 6, kTarget = 7, kCorners = 8, kCornerAt = 9, kEndAt = 21 };
constexpr float kTargetFailed = 1, kTargetValid = 2;

// An agent's crowd settings as navigation.js takes them, in the library's order.
struct AgentParams {
    float v[10];
    // Whole-number settings are cast to float so that one array carries them all. Only the order
    // tells them apart, and a swapped pair would pass without an error.
    explicit AgentParams(const CrowdAgentParams& a)
        : v{a.radius,
            a.height,
            a.maxAcceleration,
            a.maxSpeed,
            a.collisionQueryRange,
            a.pathOptimizationRange,
            a.separationWeight,
            float(a.updateFlags),
            float(a.obstacleAvoidanceType),
            float(a.queryFilterType)} {}
};

Vector3 At(const float* v) {
    return {v[0], v[1], v[2]};
}

// Each backend is known to navigation.js by its address.
class WebNavBackend final : public NavBackend {
public:
    // The page's entry has to go with the object: a later backend could be allocated at the same
    // address and so have the same key.
    ~WebNavBackend() override { Release(); }

    // Takes three floats a vertex and three indices a triangle, so 12 floats count as 4 vertices.
    // Returns the polygon count, or 0 on failure with the cause in why; on success why is left as
    // it was.
    int Build(const std::vector<float>& verts, const std::vector<int>& tris,
              const NavBuildParams& b, const NavMeshBuildSettings& s, std::string& why) override {
        const float params[16] = {b.cellSize,
                                  b.cellHeight,
                                  b.walkableSlope,
                                  float(b.walkableHeight),
                                  float(b.walkableClimb),
                                  float(b.walkableRadius),
                                  float(b.maxEdgeLength),
                                  b.maxSimplificationError,
                                  float(b.minRegionArea),
                                  float(b.mergeRegionArea),
                                  float(b.maxVertsPerPoly),
                                  b.detailSampleDistance,
                                  b.detailSampleMaxError,
                                  s.agentHeight,
                                  s.agentRadius,
                                  s.maxClimb};
        // Starts zeroed, so it reads as an empty string when the script writes no message. A
        // longer message is cut to fit, terminator included.
        char reason[160] = {};
        const int polygons =
            ghost_nav_build(this, verts.data(), static_cast<int>(verts.size() / 3), tris.data(),
                            static_cast<int>(tris.size() / 3), params, reason, sizeof reason);
        // The bridge gives -1 along with a message, but a build may also come back with 0 polygons
        // and no text. Both count as not built, and why is then empty in the second case.
        built_ = polygons > 0;
        if (!built_) why = reason;
        return std::max(polygons, 0);
    }
    void Release() override {
        if (built_) ghost_nav_release(this);
        // Makes a second call do nothing, so an explicit Release followed by the destructor
        // reaches the page once.
        built_ = false;
    }
    bool CreateCrowd(int capacity, float maxRadius) override {
        if (!ghost_nav_crowd(this, capacity, maxRadius)) return false;
        // Sized once for the full capacity, so 100 agents take 3200 floats. A zeroed record reads
        // as no corners and Target::Other until the script writes it. When the crowd is refused,
        // the old buffer stays.
        state_.assign(static_cast<size_t>(capacity) * kStride, 0.0f);
        return true;
    }
    // Needs CreateCrowd first, for the buffer. The whole buffer is passed, not one record, because
    // the slot is known only once the call returns. The temporary AgentParams lives until the end
    // of that statement, which covers the call.
    int AddAgent(Vector3 p, const CrowdAgentParams& params) override {
        // The agent's record is written at once: where on the mesh it was put.
        return ghost_nav_add(this, p.x, p.y, p.z, AgentParams(params).v, state_.data());
    }
    void RemoveAgent(int slot) override { ghost_nav_remove(this, slot); }
    void SetAgentParams(int slot, const CrowdAgentParams& params) override {
        ghost_nav_params(this, slot, AgentParams(params).v);
    }
    void Update(float dt, int slots) override { ghost_nav_update(this, dt, state_.data(), slots); }
    CrowdAgentState Agent(int slot) const override;
    void Halt(int slot) override { ghost_nav_halt(this, slot); }
    bool Nearest(Vector3 p, Vector3 extents, Vector3& out) override {
        float nearest[3];
        // On a miss, out keeps the caller's value and the unset array is not read.
        if (!ghost_nav_sample(this, p.x, p.y, p.z, extents.x, extents.y, extents.z, nearest))
            return false;
        out = At(nearest);
        return true;
    }
    MoveRequest RequestMove(int slot, Vector3 destination, Vector3 extents, bool move,
                            Vector3& nearest) override {
        float point[3];
        const int sent = ghost_nav_request(this, slot, destination.x, destination.y, destination.z,
                                           extents.x, extents.y, extents.z, move, point);
        // 0 means no point was found, so nearest is left alone. With any other result nearest is
        // set, even when the request is then refused: 1 is Sent, the rest Refused.
        if (sent == 0) return MoveRequest::OffMesh;
        nearest = At(point);
        return sent == 1 ? MoveRequest::Sent : MoveRequest::Refused;
    }

private:
    bool built_ = false;
    std::vector<float> state_;  // kStride floats a crowd slot
};

// Decodes the slot's record from the shared buffer without calling the page, so it shows what the
// last add or update wrote. The slot must lie below the crowd's capacity; it is not checked here.
CrowdAgentState WebNavBackend::Agent(int slot) const {
    const float* r = state_.data() + static_cast<size_t>(slot) * kStride;
    CrowdAgentState out;
    out.position = At(r + kPos);
    out.velocity = At(r + kVel);
    using Target = CrowdAgentState::Target;
    // Comparing floats exactly is fine here, since small whole numbers have exact float values.
    out.target = r[kTarget] == kTargetValid    ? Target::Valid
                 : r[kTarget] == kTargetFailed ? Target::Failed
                                               : Target::Other;
    // The clamp keeps the loop below inside the corner array whatever count the record holds.
    // Corner 2, for example, is read from floats 15 to 17.
    out.corners = std::clamp(static_cast<int>(r[kCorners]), 0, CrowdAgentState::kMaxCorners);
    for (int i = 0; i < out.corners; ++i) out.corner[i] = At(r + kCornerAt + i * 3);
    // With 3 corners the flag read is float 23. The test for at least one corner comes first
    // because with none the index would be 20, the last corner's final float.
    out.lastCornerIsEnd = out.corners > 0 && r[kEndAt + out.corners - 1] != 0;
    return out;
}

}  // namespace

// The backend lives on the heap, so its address, and with it its key, stays the same when the
// pointer is moved.
std::unique_ptr<NavBackend> MakeNavBackend() {
    return std::make_unique<WebNavBackend>();
}

}  // namespace engine
