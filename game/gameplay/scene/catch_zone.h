#pragma once

// The floor marking of where an agent catches the ghost in ghost form: the circle within which
// its touch reaches the ghost and, when it has sight, the cone it sees, cut where something
// solid hides the ghost (see SightReach: a wall or a person casts a shadow on the marking, a
// low wall or a thin pole does not). The marking is one flat mesh in the agent's own frame, so
// it turns and walks with the agent, and costs one draw a frame. An agent without sight shares
// its mesh with those of the same size; a seeing agent's cone rays are cut again once it has
// moved or turned a little, and every few frames for what moves around it, with the mesh's
// vertices rewritten in place.
//
// The renderer is left switched off in the level data and switched on here, once it has its
// mesh.

#include <memory>
#include <tuple>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/data/reflection.h"
#include "engine/model/model.h"
#include "engine/render/renderers.h"
#include "game/gameplay/scene/sight_reach.h"

class AgentBehaviour;
class GhostBehaviour;

class CatchZone : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<CatchZone>& t);

    engine::Ref<AgentBehaviour> agent;
    engine::Ref<engine::SkinnedMeshRenderer> marking;

    ~CatchZone() override;
    void OnLoaded() override;
    void Start() override;
    void LateUpdate() override;

    // The horizontal distance between the agent and the ghost at which the agent's trigger
    // volumes first overlap the ghost's volumes (0 when either has none).
    static float TouchRadius(const AgentBehaviour& agent, const GhostBehaviour& ghost);

    // The outline of the marked area in the agent's frame (x right, z ahead), going round
    // clockwise seen from above: the circle of `touch`, widened to `range` within half of
    // `angle` degrees of straight ahead.
    static std::vector<engine::Vector3> Outline(float touch, float range, float angle);

    // The rays of the cone in that outline (its first points), none without a cone.
    static int ConeRays(float touch, float range, float angle);

    // A shared flat model of that area (one joint, one primitive), kept for the run.
    static engine::Model& Mesh(float touch, float range, float angle);

    // Cuts the cone's rays at what hides the ghost now, as the next frame shows them.
    void Cut();

private:
    using Size = std::tuple<float, float, float>;  // touch, range, angle
    // A seeing agent's own model, taken from models of its size left by earlier markings and
    // given back when this one goes, so a level played again makes no new meshes.
    std::unique_ptr<engine::Model> own_;
    Size size_;
    std::vector<float> reach_;  // each cone ray's, as the mesh has it
    // How far the floor is seen on each ray and half way to the next, at the last cut.
    std::vector<float> onRay_, between_;
    float half_ = 0;  // the cone's half width, degrees
    SightReach sight_;
    engine::Ref<GhostBehaviour> ghost_;
    engine::Vector3 cutAt_, cutAhead_;  // the agent's place and heading at the last cut
    int sinceCut_ = 0;                  // frames

    float RayRadians(int ray) const;  // the ray's bearing off straight ahead
    void WriteRay(int ray, float reach);
};
