/*
 * Turns a start point and waypoints into a list of points with the distance travelled at each,
 * then answers positions by distance. The constructor does the sampling once; PointAt only
 * searches the distances and blends two neighbouring points, so equal steps of the fraction cover
 * equal lengths along the sampled line, however unevenly the curve's own parameter moves.
 */
#include "engine/tweening/path.h"

#include <algorithm>

#include "engine/core/error.h"

namespace engine::tween {

namespace {

// Passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only shape the tangents.
Vector3 CatmullRom(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
    float t2 = t * t, t3 = t2 * t;
    return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
           0.5f;
}

Vector3 Bezier(Vector3 p0, Vector3 c1, Vector3 c2, Vector3 p1, float t) {
    float u = 1.0f - t;
    return p0 * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + p1 * (t * t * t);
}

}  // namespace

SampledPath::SampledPath(Vector3 start, std::span<const Vector3> waypoints, PathShape shape,
                         int resolution) {
    // A resolution of 0 or less still gives one sample per segment, its end point.
    const int steps = std::max(1, resolution);
    points_.push_back(start);
    if (shape == PathShape::CubicBezier) {
        if (waypoints.size() % 3 != 0)
            throw InvalidOperationError(
                "a bezier path needs its waypoints in threes (control, control, end point)");
        Vector3 from = start;
        for (size_t i = 0; i + 2 < waypoints.size(); i += 3) {
            // Starts at 1 because the segment's first point is already in the list; a repeat would
            // add a segment of no length.
            for (int s = 1; s <= steps; ++s)
                points_.push_back(Bezier(from, waypoints[i], waypoints[i + 1], waypoints[i + 2],
                                         static_cast<float>(s) / steps));
            from = waypoints[i + 2];
        }
    } else if (shape == PathShape::CatmullRom) {
        std::vector<Vector3> knots;
        knots.reserve(waypoints.size() + 1);
        knots.push_back(start);
        knots.insert(knots.end(), waypoints.begin(), waypoints.end());
        const size_t n = knots.size();
        // Without waypoints there is one knot and the loop never runs, so knots[1] and knots[n -
        // 2] exist whenever they are read.
        for (size_t i = 0; i + 1 < n; ++i) {
            // The ends are extended by mirroring, so the curve leaves and arrives straight.
            Vector3 p0 = i == 0 ? knots[0] * 2.0f - knots[1] : knots[i - 1];
            Vector3 p3 = i + 2 < n ? knots[i + 2] : knots[n - 1] * 2.0f - knots[n - 2];
            for (int s = 1; s <= steps; ++s)
                points_.push_back(
                    CatmullRom(p0, knots[i], knots[i + 1], p3, static_cast<float>(s) / steps));
        }
    } else {
        points_.insert(points_.end(), waypoints.begin(), waypoints.end());
    }
    // One entry per point, starting at 0 and never falling, which the binary search in PointAt
    // needs.
    lengths_.reserve(points_.size());
    float total = 0;
    for (size_t i = 0; i < points_.size(); ++i) {
        if (i > 0) total += Vector3::Distance(points_[i - 1], points_[i]);
        lengths_.push_back(total);
    }
}

Vector3 SampledPath::PointAt(float fraction) const {
    // A path without length has no distances to search: it answers with its last point, or zero if
    // it was never built.
    if (points_.size() < 2 || length() <= 0.0f) return points_.empty() ? Vector3{} : points_.back();
    const float d = Mathf::Clamp01(fraction) * length();
    // Finds the first sample at or beyond d. With lengths 0, 3 and 7, a fraction of 0.5 gives d =
    // 3.5, index 2 and u = 0.5 / 4 = 0.125.
    auto it = std::lower_bound(lengths_.begin(), lengths_.end(), d);
    size_t i = static_cast<size_t>(it - lengths_.begin());
    if (i == 0) return points_.front();
    if (i >= points_.size()) return points_.back();
    const float segment = lengths_[i] - lengths_[i - 1];
    const float u = segment > 0.0f ? (d - lengths_[i - 1]) / segment : 1.0f;
    return Vector3::LerpUnclamped(points_[i - 1], points_[i], u);
}

}  // namespace engine::tween
