#pragma once

// Paths through waypoints, sampled by distance so that a tween along them moves at an even speed.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace engine::tween {

// Values are what level data stores.
enum class PathShape : int32_t {
    Linear = 0,      // straight lines between waypoints
    CatmullRom = 1,  // a smooth curve through every waypoint
    // Cubic curves; the waypoints come in threes: first control, second control, end point.
    CubicBezier = 2,
};

// The plane in which an object following a path turns to face along it.
enum class PathPlaneMode : int32_t {
    Ignore = 0,          // never turns
    Full3D = 1,          // faces along the path in all three dimensions
    TopDown2D = 2,       // turns about Y only (paths on the ground)
    Sidescroller2D = 3,  // turns about Z only, pointing its X axis along the path (X-Y plane)
};

struct PathOptions {
    PathShape shape = PathShape::Linear;
    PathPlaneMode planeMode = PathPlaneMode::Full3D;
    // Samples per curved segment; more follow the curve more closely.
    int resolution = 10;
    // Turn the object to face along the path, in the plane of planeMode.
    bool orientAlongPath = false;
    // Colour of the path where it is drawn for debugging; the motion ignores it.
    Color previewColor{0, 1, 0, 1};
};

class SampledPath {
public:
    SampledPath() = default;
    // A path from `start` through `waypoints`. Throws InvalidOperationError for a bezier path
    // whose waypoints do not come in threes.
    SampledPath(Vector3 start, std::span<const Vector3> waypoints, PathShape shape, int resolution);

    float length() const { return lengths_.empty() ? 0.0f : lengths_.back(); }
    // Point at `fraction` (0 to 1, clamped) of the length along the path.
    Vector3 PointAt(float fraction) const;
    Vector3 start() const { return points_.front(); }
    Vector3 end() const { return points_.back(); }

private:
    std::vector<Vector3> points_;
    std::vector<float> lengths_;  // distance along the path at each point
};

}  // namespace engine::tween
