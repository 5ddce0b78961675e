/*
 * Stores a local pose and derives the world pose by walking up the parents. World position,
 * rotation and scale are cached against version_, and pose changes go through Touch, which bumps
 * the version of the whole subtree and puts watched transforms on their watcher's list. World
 * setters first convert into the parent's space, then store local values.
 */
#include "platform/core/Transform.h"

#include <algorithm>

#include "platform/core/GameObject.h"

namespace rh {

void Transform::Touch() {
    ++version_;
    NoteChange();
    // Children are bumped although their local pose is unchanged, because their caches are checked
    // only against their own version.
    for (Transform* c : children_) c->Touch();
}

void Transform::NoteChange() {
    if (!watch_ || listed_) return;
    listed_ = true;
    // The list holds a Ref, which reads empty if this transform dies before the watcher gets to
    // it.
    watch_->emplace_back(this);
}

void Transform::SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    Touch();
}
void Transform::SetLocalRotation(const Quaternion& q) {
    // Kept at unit length, so rounding errors from repeated turns don't build up into distortion.
    localRotation_ = glm::normalize(q);
    Touch();
}
void Transform::SetLocalScale(const Vector3& s) {
    localScale_ = s;
    Touch();
}

Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    if (positionAt_ == version_ + 1) return worldPosition_;
    const Vector3 p = parent_->TransformPoint(localPosition_);
    // Once detached, a parent's Touch no longer arrives here, so a stored value could go stale;
    // each read is worked out afresh instead.
    if (!detached_) {
        worldPosition_ = p;
        positionAt_ = version_ + 1;
    }
    return p;
}

Quaternion Transform::rotation() const {
    if (!parent_) return localRotation_;
    if (rotationAt_ == version_ + 1) return worldRotation_;
    const Quaternion r = glm::normalize(parent_->rotation() * localRotation_);
    if (!detached_) {
        worldRotation_ = r;
        rotationAt_ = version_ + 1;
    }
    return r;
}

Vector3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    if (scaleAt_ == version_ + 1) return worldScale_;
    // Multiplies axis by axis and ignores rotation, so it is inexact below a turned, unevenly
    // scaled parent. With a parent scale of (2,1,1) and a child turned 90 degrees about z, it
    // gives (2,1,1) although the child's y axis is the one stretched.
    const Vector3 s = parent_->lossyScale() * localScale_;
    if (!detached_) {
        worldScale_ = s;
        scaleAt_ = version_ + 1;
    }
    return s;
}

void Transform::SetPosition(const Vector3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternion& q) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
    // One Touch for both values, so the subtree is walked once instead of twice.
    Touch();
}

Vector3 Transform::InverseTransformDirection(const Vector3& d) const {
    return glm::inverse(rotation()) * d;
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
    // Scale, then rotation, then offset: with position (1,0,0), scale 2 and no rotation, (3,0,0)
    // becomes (7,0,0).
    Vector3 local = localRotation_ * (localScale_ * p) + localPosition_;
    return parent_ ? parent_->TransformPoint(local) : local;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    // Undoes the steps of TransformPoint in reverse, starting with the outermost parent: (7,0,0)
    // goes back to (7-1)/2 = 3.
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
    Vector3 unrotated = glm::inverse(localRotation_) * (inParent - localPosition_);
    // An axis scaled to zero can't be inverted; it yields 0 instead of infinity.
    auto safe = [](float s) { return std::abs(s) < 1e-12f ? 0.0f : 1.0f / s; };
    return unrotated * Vector3(safe(localScale_.x), safe(localScale_.y), safe(localScale_.z));
}

glm::mat4 Transform::localToWorldMatrix() const {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                      glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

void Transform::LookAt(const Vector3& worldTarget, const Vector3& worldUp) {
    Vector3 dir = worldTarget - position();
    // A target at this position gives no direction, so the rotation is left alone.
    if (glm::dot(dir, dir) < 1e-12f) return;
    SetRotation(LookRotation(dir, worldUp));
}

void Transform::Rotate(const Vector3& eulerDegrees, Space space) {
    Quaternion q = EulerDegrees(eulerDegrees);
    // Multiplying on the right turns about the transform's own axes, on the left about the
    // world's.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::Rotate(const Vector3& axis, float degrees, Space space) {
    if (glm::dot(axis, axis) < 1e-12f) return;
    Quaternion q = glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis));
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * q);
    else
        SetRotation(q * rotation());
}

void Transform::Translate(const Vector3& d, Space space) {
    // TransformDirection leaves out scale, so a Self move covers the same distance however the
    // object is scaled.
    SetPosition(position() + (space == Space::Self ? TransformDirection(d) : d));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) return;  // a cycle would hang every world read
    // Read before parent_ changes, since afterwards these would give the pose under the new
    // parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        // Both setters convert through the new parent, so parent_ must be set by now. They call
        // Touch themselves.
        SetPosition(wp);
        SetRotation(wr);
    } else {
        Touch();
    }
    owner_->OnParentChanged();
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[index];
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

Transform* Transform::Find(const std::string& path) const {
    auto slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (Transform* c : children_) {
        if (c->gameObject().name != head) continue;
        if (slash == std::string::npos) return c;
        // A failed branch moves on to the next sibling: for "Arm/Hand" with two children named
        // Arm, the second is searched if the first has no Hand.
        if (Transform* found = c->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

void Transform::DetachForDestroy() {
    if (!parent_) return;
    // parent_ stays set, so world reads still work while the object is dying; only the parent's
    // list forgets it.
    detached_ = true;
    positionAt_ = rotationAt_ = scaleAt_ = 0;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
}

}  // namespace rh
