#pragma once

// Pose of a scene object and its place in the hierarchy. Always the first component.

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

enum class Space { World, Self };

class Transform : public Component {
public:
    Vector3 position() const;
    void SetPosition(Vector3 worldPosition);
    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p) {
        localPosition_ = p;
        MarkPoseChanged();
    }

    // Sets the local position, rotation and scale at once.
    void SetLocalPose(Vector3 p, Quaternion q, Vector3 s) {
        localPosition_ = p;
        localRotation_ = q;
        localScale_ = s;
        MarkPoseChanged();
    }
    // For writing a whole hierarchy at once (an animated skeleton): sets the local pose and
    // counts a change of this transform only; the writer calls MarkSubtreePoseChanged on the
    // top of what it wrote when done, so every descendant is counted once, not once per
    // ancestor written.
    void SetLocalPoseOfHierarchy(Vector3 p, Quaternion q, Vector3 s) {
        localPosition_ = p;
        localRotation_ = q;
        localScale_ = s;
        BumpPoseVersion();
    }
    void MarkSubtreePoseChanged() { MarkPoseChanged(); }

    Quaternion rotation() const;
    void SetRotation(Quaternion worldRotation);
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q) {
        localRotation_ = q.normalized();
        MarkPoseChanged();
    }

    // Euler angles in degrees, read back in [0, 360); applied Z, then X, then Y.
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 deg) { SetRotation(Quaternion::Euler(deg)); }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 deg) { SetLocalRotation(Quaternion::Euler(deg)); }

    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        MarkPoseChanged();
    }
    // World scale, ignoring any skew of rotated parents.
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    void SetForward(Vector3 f) { SetRotation(Quaternion::LookRotation(f, Vector3::up())); }

    Transform* parent() const { return parent_; }
    // Re-parents (nullptr makes it a root). With worldPositionStays the world pose is kept.
    // Refuses a parent that is this transform or one of its descendants.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    Transform* Find(const std::string& childName) const;
    Transform& root();
    bool IsChildOf(const Transform& other) const;
    int GetSiblingIndex() const;

    // Turns by Euler angles about the object's own axes (Self) or the world axes (World).
    void Rotate(Vector3 eulerDeg, Space space = Space::Self);
    void Rotate(Vector3 axis, float degrees, Space space = Space::Self);
    // Turns so that forward points at the world point.
    void LookAt(Vector3 worldPoint, Vector3 worldUp = Vector3::up());
    void Translate(Vector3 delta, Space space = Space::Self);

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const {
        return Quaternion::Inverse(rotation()) * world;
    }

    // Counts changes that may have moved this transform in the world: its own local pose, an
    // ancestor's, or its parent. Services keep the number they last saw, so they can skip what
    // stood still without recomputing it.
    uint64_t poseVersion() const { return poseVersion_; }

    // A watched transform (colliders watch theirs) goes once on its world's list of changed
    // transforms when it moves as above or its object changes layer, so a service can visit
    // what changed instead of everything it keeps. Counted: one per watcher.
    void AddChangeWatcher() { ++changeWatchers_; }
    void RemoveChangeWatcher() {
        if (changeWatchers_ > 0) --changeWatchers_;
    }

private:
    friend class GameObject;
    friend class World;
    void DetachFromParent();
    void MarkPoseChanged() {
        BumpPoseVersion();
        if (!children_.empty()) MarkChildrenPoseChanged();
    }
    void BumpPoseVersion() {
        ++poseVersion_;
        if (changeWatchers_ > 0 && !changeListed_) ListChange();
    }
    void ListChange();
    void MarkChildrenPoseChanged();

    uint64_t poseVersion_ = 0;  // first, so it shares a cache line with the pose
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
    uint32_t changeWatchers_ = 0;
    bool changeListed_ = false;  // on the world's list of changed transforms
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

}  // namespace engine
