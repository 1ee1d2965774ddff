/*
 * Works out world poses on demand by walking up the parent chain; only local values are stored.
 * The world setters convert through the parent's inverse and write local values, so children
 * follow without their own poses being rewritten. SetParent edits both ends of the link, then
 * tells the world, which updates its root lists and active states. Pose changes made here end in
 * MarkPoseChanged, which raises the version of the whole subtree and lists watched transforms for
 * the world.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace engine {

namespace {
// A zero scale has no inverse; the axis collapses to 0 here, which keeps infinities and NaN from
// the division out of the pose.
float SafeDivide(float a, float b) {
    return b == 0 ? 0 : a / b;
}
}  // namespace

Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 worldPosition) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(worldPosition) : worldPosition);
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quaternion worldRotation) {
    Quaternion q = worldRotation.normalized();
    // World rotation is parent * local, so the local part is the parent's inverse times the world
    // rotation, in that order.
    localRotation_ = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q;
    MarkPoseChanged();
}

Vector3 Transform::lossyScale() const {
    return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

// Scales, rotates, then moves, and hands the result to the parent. Unrotated, with scale 2 and
// position x = 1, a local x of 3 becomes 7.
Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 p = localRotation_ * Vector3::Scale(localScale_, local) + localPosition_;
    return parent_ ? parent_->TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse: the ancestors first, then position, rotation and scale. In the
// same example 7 gives (7 - 1) / 2 = 3.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    p = Quaternion::Inverse(localRotation_) * (p - localPosition_);
    return {SafeDivide(p.x, localScale_.x), SafeDivide(p.y, localScale_.y),
            SafeDivide(p.z, localScale_.z)};
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent == this || (parent && parent->IsChildOf(*this)))
        throw InvalidOperationError(gameObject().Describe() +
                                    ": a transform cannot become a child of itself or of one of "
                                    "its own children");
    if (parent && &parent->world() != &world())
        throw InvalidOperationError(gameObject().Describe() +
                                    ": cannot parent to an object of another world");
    // The world pose must be read while the old parent is still linked; after the detach it would
    // be computed from the new chain.
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();
    DetachFromParent();
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
        localScale_ = {SafeDivide(worldScale.x, ps.x), SafeDivide(worldScale.y, ps.y),
                       SafeDivide(worldScale.z, ps.z)};
    }
    // Needed even after the setters above: localScale_ was written directly, and without
    // worldPositionStays the new parent alone moves the transform.
    MarkPoseChanged();
    world().OnParentChanged(gameObject());
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
}

void Transform::MarkChildrenPoseChanged() {
    for (Transform* child : children_) child->MarkPoseChanged();
}

// Called on the first change of a watched transform. The flag blocks further listing until
// World::ClearWatchedChanges resets it.
void Transform::ListChange() {
    if (!attached()) return;
    changeListed_ = true;
    world().ListWatchedChange(*this);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount())
        throw IndexOutOfRangeError(gameObject().Describe() + ": child index " +
                                   std::to_string(index) + " is outside 0.." +
                                   std::to_string(childCount() - 1));
    return children_[static_cast<size_t>(index)];
}

// Takes a path such as "Arm/Hand" one name at a time. If the first "Arm" has no "Hand", the search
// goes on to the next child called "Arm". Null when nothing matches.
Transform* Transform::Find(const std::string& childName) const {
    auto slash = childName.find('/');
    std::string head = childName.substr(0, slash);
    for (Transform* c : children_) {
        if (c->gameObject().name() != head) continue;
        if (slash == std::string::npos) return c;
        if (Transform* t = c->Find(childName.substr(slash + 1))) return t;
    }
    return nullptr;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::Rotate(Vector3 eulerDeg, Space space) {
    Quaternion q = Quaternion::Euler(eulerDeg);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::Rotate(Vector3 axis, float degrees, Space space) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::LookAt(Vector3 worldPoint, Vector3 worldUp) {
    Vector3 f = worldPoint - position();
    // A target at the transform's own position gives no direction, so the rotation stays as it is.
    if (f.sqrMagnitude() < Mathf::Epsilon * Mathf::Epsilon) return;
    SetRotation(Quaternion::LookRotation(f, worldUp));
}

// A Self delta is rotated but not scaled: moving by 1 covers one world unit whatever the object's
// scale.
void Transform::Translate(Vector3 delta, Space space) {
    SetPosition(position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

}  // namespace engine
