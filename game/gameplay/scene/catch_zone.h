#pragma once

// The floor marking of where an agent catches the ghost in ghost form: the circle within which
// its touch reaches the ghost and, when it has sight, the cone it sees. The marking is one flat
// mesh in the agent's own frame, so it turns and walks with the agent; it is built once when the
// level starts (meshes of the same size are shared) and costs one draw a frame.
//
// The renderer is left switched off in the level data and switched on here, once it has its
// mesh.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/data/reflection.h"
#include "engine/model/model.h"
#include "engine/render/renderers.h"

class AgentBehaviour;
class GhostBehaviour;

class CatchZone : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<CatchZone>& t);

    engine::Ref<AgentBehaviour> agent;
    engine::Ref<engine::SkinnedMeshRenderer> marking;

    void OnLoaded() override;
    void Start() override;

    // The horizontal distance between the agent and the ghost at which the agent's trigger
    // volumes first overlap the ghost's volumes (0 when either has none).
    static float TouchRadius(const AgentBehaviour& agent, const GhostBehaviour& ghost);

    // The outline of the marked area in the agent's frame (x right, z ahead), going round
    // clockwise seen from above: the circle of `touch`, widened to `range` within half of
    // `angle` degrees of straight ahead.
    static std::vector<engine::Vector3> Outline(float touch, float range, float angle);

    // A shared flat model of that area (one joint, one primitive), kept for the run.
    static engine::Model& Mesh(float touch, float range, float angle);
};
