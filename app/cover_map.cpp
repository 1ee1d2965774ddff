/*
 * Finds where the ghost can stand hidden in a level and how to walk there. Reset lays a grid over
 * the floor and gathers the solid shapes, the beats and the eyes sampled along them. Route then
 * searches the grid, asking Open and SafeCell about the cells it meets; their answers are kept as
 * bits in cells_ and hold until the next Reset, whatever moves meanwhile. Until Reset has run,
 * Route and Safe return false.
 */
#include "app/cover_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/linecast.h"
#include "engine/physics/physics_world.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/scene/agent_behaviour.h"

using engine::Vector3;

namespace {

constexpr float kTurnNear = 1.5f;    // an agent this near a beat's end may face any way
constexpr float kBody = 0.65f;       // the ghost's radius and a little, against what stands
constexpr float kBodyHeight = 0.9f;  // where that is tested above the feet: clear of the floor
constexpr float kEyeStep = 0.5f;     // eyes are taken this far apart along a beat
constexpr float kExposed = 40.0f;    // a metre in sight costs as much as this many hidden

float FlatDistance(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Projects p onto the segment on the floor plane and clamps to its ends. With a at (0, 0), b at
// (1, 0) and p at (5, 3), t is 5, clamped to 1, and the distance is hypot(4, 3) = 5. A segment too
// short to divide by counts as the point a.
float DistanceToSegment(Vector3 p, Vector3 a, Vector3 b) {
    const float dx = b.x - a.x, dz = b.z - a.z, ll = dx * dx + dz * dz;
    float t = ll > 1e-6f ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / ll : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(p.x - a.x - dx * t, p.z - a.z - dz * t);
}

// Whatever moves or can be walked off (people, agents, the ghost) hides nothing for long.
bool Passing(const engine::Collider& c) {
    const std::string& tag = c.gameObject().tag();
    return tag == "Ghost" || tag == "Possesable" || tag == "Agent";
}

}  // namespace

void CoverMap::Reset(engine::PhysicsWorld& physics, const GhostBehaviour& ghost,
                     std::span<AgentBehaviour* const> agents,
                     std::span<engine::BoxCollider* const> boxes, Caution caution) {
    // Only the address is kept, so the physics world must outlive the queries that follow.
    physics_ = &physics;
    caution_ = caution;
    solids_.clear();
    eyes_.clear();
    beats_.clear();
    const engine::BoxCollider* floor = nullptr;
    auto area = [](const engine::BoxCollider* b) { return b->size().x * b->size().z; };
    for (engine::BoxCollider* b : boxes)
        if (!b->isTrigger() && (!floor || area(b) > area(floor))) floor = b;
    // The floor is left out of the solids, which are copied as world shapes and do not follow
    // their boxes afterwards.
    for (engine::BoxCollider* b : boxes)
        if (!b->isTrigger() && b != floor) solids_.push_back(b->ComputeWorldShape());
    const Vector3 feet = ghost.transform().position();
    y_ = feet.y;
    coreA_ = coreB_ = Vector3{};
    bodyRadius_ = 0;
    // The core's ends are stored relative to the feet, so Seen can place the body on any cell.
    // Without a controller they stay zero and the body is a point at the feet.
    if (const engine::CharacterController* body = ghost.characterController.get()) {
        const engine::physics::WorldShape s = body->ComputeWorldShape();
        coreA_ = s.a - feet;
        coreB_ = s.b - feet;
        bodyRadius_ = s.radius;
    }
    // Without a floor the grid is 100 m square around the ghost, 200 by 200 cells.
    const engine::physics::Aabb bounds =
        floor ? floor->ComputeWorldShape().Bounds()
              : engine::physics::Aabb{feet - Vector3{50, 0, 50}, feet + Vector3{50, 0, 50}};
    x0_ = bounds.min.x;
    z0_ = bounds.min.z;
    // Rounds down: a floor 10.3 m wide gets 20 cells, and Index puts the strip left over into the
    // last one. At least one cell keeps Index's clamp range valid.
    nx_ = std::max(1, static_cast<int>((bounds.max.x - bounds.min.x) / kCell));
    nz_ = std::max(1, static_cast<int>((bounds.max.z - bounds.min.z) / kCell));
    cells_.assign(static_cast<size_t>(nx_ * nz_), 0);

    for (const AgentBehaviour* agent : agents) {
        std::vector<Vector3> points;
        for (const auto& t : agent->movementTargets)
            if (t) points.push_back(t->position());
        const float eyeY = agent->transform().position().y + agent->eyeHeight;
        // A sight angle of 90 with 10 spare degrees gives a half angle of 55.
        const float half = std::min(180.0f, agent->sightAngle / 2 + caution.angleSpare);
        const float cosHalf = std::cos(half * engine::Mathf::Deg2Rad);
        // Takes every pair of points, not just neighbours in the list: four targets give six
        // beats.
        for (size_t i = 0; i < points.size(); ++i)
            for (size_t j = i + 1; j < points.size(); ++j) {
                const Vector3 a = points[i], b = points[j];
                beats_.push_back({a, b});
                // The beat is already stored, so an agent without sight still keeps safe cells
                // away by touch.
                if (agent->sightRange <= 0) continue;
                const float length = FlatDistance(a, b);
                const Vector3 along = length > 1e-4f
                                          ? Vector3{(b.x - a.x) / length, 0, (b.z - a.z) / length}
                                          : Vector3{};
                // Both ends get an eye. A beat of 3.2 m is cut into 7 steps and gets 8 eyes, no
                // more than kEyeStep apart.
                const int n = std::max(1, static_cast<int>(std::ceil(length / kEyeStep)));
                for (int k = 0; k <= n; ++k) {
                    const float s = length * static_cast<float>(k) / static_cast<float>(n);
                    // On a beat shorter than 3 m every eye is near an end, so with `turns` set all
                    // of them look any way.
                    const bool turning = caution.turns && (s < kTurnNear || length - s < kTurnNear);
                    eyes_.push_back({{a.x + along.x * s, eyeY, a.z + along.z * s},
                                     turning ? Vector3{} : along,
                                     agent->sightRange,
                                     cosHalf});
                }
            }
    }
}

// Points off the grid map to its nearest border cell.
int CoverMap::Index(Vector3 p) const {
    const int i = std::clamp(static_cast<int>((p.x - x0_) / kCell), 0, nx_ - 1);
    const int k = std::clamp(static_cast<int>((p.z - z0_) / kCell), 0, nz_ - 1);
    return k * nx_ + i;
}

Vector3 CoverMap::Centre(int index) const {
    return {x0_ + (static_cast<float>(index % nx_) + 0.5f) * kCell, y_,
            z0_ + (static_cast<float>(index / nx_) + 0.5f) * kCell};
}

bool CoverMap::Open(int index) {
    uint8_t& c = cells_[static_cast<size_t>(index)];
    if (!(c & kOpenKnown)) {
        const Vector3 p = Centre(index);
        const int i = index % nx_, k = index / nx_;
        // The outermost ring of cells is always closed.
        bool open = i > 0 && k > 0 && i < nx_ - 1 && k < nz_ - 1;
        // The sphere spans 0.25 m to 1.55 m above the feet, so lower things do not close a cell.
        const engine::physics::WorldShape body =
            engine::physics::MakeSphere(p + Vector3{0, kBodyHeight, 0}, kBody);
        for (size_t s = 0; open && s < solids_.size(); ++s)
            open = !engine::physics::Overlap(body, solids_[s]);
        c |= kOpenKnown | (open ? kOpen : 0);
    }
    return c & kOpen;
}

bool CoverMap::InSight(Vector3 from, Vector3 to) {
    return !engine::Linecast(*physics_, from, to, ~0u, scratch_, Passing);
}

bool CoverMap::Seen(int index) {
    uint8_t& c = cells_[static_cast<size_t>(index)];
    if (c & kSeenKnown) return c & kSeen;
    const Vector3 feet = Centre(index);
    const Vector3 a = feet + coreA_, b = feet + coreB_;
    const Vector3 middle = (a + b) * 0.5f, top = a.y > b.y ? a : b;
    bool seen = false;
    // The cheap range and angle tests come first, as the linecasts cost most. One eye that sees
    // the cell settles it.
    for (const Eye& eye : eyes_) {
        const float dx = feet.x - eye.at.x, dz = feet.z - eye.at.z;
        const float d = std::hypot(dx, dz);
        if (d >= eye.reach) continue;
        // The absolute value makes the cone look both ways along the beat. With a half angle of 55
        // degrees the cosine is about 0.57: a cell 45 degrees off the line (0.71) stays in, one at
        // 60 degrees (0.5) is skipped.
        if (d > 1e-4f && (eye.along.x != 0 || eye.along.z != 0) &&
            std::fabs(dx * eye.along.x + dz * eye.along.z) / d <= eye.cosHalf)
            continue;
        // As the agent looks: the top, the middle and its two sides across the line of sight.
        const Vector3 across{middle.z - eye.at.z, 0, eye.at.x - middle.x};
        const float length = across.magnitude();
        // With the eye right above the middle there is no sideways direction, and both sides fall
        // back to the middle.
        const Vector3 side = length > 1e-4f
                                 ? across * (AgentBehaviour::kSideInset * bodyRadius_ / length)
                                 : Vector3{};
        if (InSight(eye.at, top) || InSight(eye.at, middle) || InSight(eye.at, middle + side) ||
            InSight(eye.at, middle - side)) {
            seen = true;
            break;
        }
    }
    c |= kSeenKnown | (seen ? kSeen : 0);
    return seen;
}

bool CoverMap::NearBeat(Vector3 p) const {
    for (const Beat& b : beats_)
        if (DistanceToSegment(p, b.a, b.b) < caution_.touchSpare) return true;
    return false;
}

bool CoverMap::SafeCell(int index) {
    // Being open and clear of beats is cheaper to test than sight, so it is settled first.
    if (!Open(index) || NearBeat(Centre(index))) return false;
    // Unseen there and, with a margin, round it: a wobble of the walk stays hidden.
    const int i = index % nx_, k = index / nx_, m = caution_.margin;
    // A margin of 1 checks a block of 3 by 3 cells, 0 just the cell itself. Past the grid's edge
    // the clamp repeats border cells.
    for (int dk = -m; dk <= m; ++dk)
        for (int di = -m; di <= m; ++di) {
            const int ni = std::clamp(i + di, 0, nx_ - 1), nk = std::clamp(k + dk, 0, nz_ - 1);
            if (Seen(nk * nx_ + ni)) return false;
        }
    return true;
}

bool CoverMap::Safe(Vector3 p) {
    // ready() has to be asked first: before Reset the grid has no cells for Index to name.
    return ready() && SafeCell(Index(p));
}

// An A* search over the eight neighbours of each cell. `out` starts with the centre of the cell
// holding `from`, and stays empty on failure.
bool CoverMap::Route(Vector3 from, Vector3 to, float near, std::vector<Vector3>& out) {
    out.clear();
    if (!ready()) return false;
    const auto cells = static_cast<size_t>(nx_ * nz_);
    constexpr float kFar = std::numeric_limits<float>::max();
    cost_.assign(cells, kFar);
    from_.assign(cells, -1);
    open_.clear();
    // The start cell is not tested with Open, so a ghost pressed against a wall can still walk
    // away.
    const int first = Index(from);
    // Never more than the true remaining cost, as a metre costs at least 1. That makes the first
    // goal cell taken from the heap the cheapest; a guess that could run higher would lose this.
    auto guess = [&](int index) { return std::max(0.0f, FlatDistance(Centre(index), to) - near); };
    // The standard heap keeps its largest element in front, so the comparison is reversed to bring
    // out the lowest estimate.
    auto later = [](const std::pair<float, int>& x, const std::pair<float, int>& y) {
        return x.first > y.first;
    };
    cost_[static_cast<size_t>(first)] = 0;
    open_.push_back({guess(first), first});
    while (!open_.empty()) {
        std::pop_heap(open_.begin(), open_.end(), later);
        const auto [estimate, c] = open_.back();
        open_.pop_back();
        const float here = cost_[static_cast<size_t>(c)];
        // A cheaper way to a cell pushes a second entry and leaves the old one in the heap; the
        // slack absorbs float rounding.
        if (estimate > here + guess(c) + 1e-4f) continue;  // reached more cheaply since
        if (FlatDistance(Centre(c), to) <= near) {
            // The start cell's -1 in from_ ends the walk back.
            for (int at = c; at >= 0; at = from_[static_cast<size_t>(at)])
                out.push_back(Centre(at));
            std::reverse(out.begin(), out.end());
            return true;
        }
        const int i = c % nx_, k = c / nx_;
        for (int dk = -1; dk <= 1; ++dk)
            for (int di = -1; di <= 1; ++di) {
                const int ni = i + di, nk = k + dk;
                if ((!di && !dk) || ni < 0 || nk < 0 || ni >= nx_ || nk >= nz_) continue;
                const int n = nk * nx_ + ni;
                if (!Open(n)) continue;
                // A straight step costs 0.5 into a safe cell and 20 into another, so avoiding one
                // such cell is worth a detour of nearly 20 m.
                const float step =
                    (di && dk ? 1.41421356f : 1.0f) * kCell * (SafeCell(n) ? 1.0f : kExposed);
                if (here + step >= cost_[static_cast<size_t>(n)]) continue;
                cost_[static_cast<size_t>(n)] = here + step;
                from_[static_cast<size_t>(n)] = c;
                open_.push_back({here + step + guess(n), n});
                std::push_heap(open_.begin(), open_.end(), later);
            }
    }
    return false;
}
