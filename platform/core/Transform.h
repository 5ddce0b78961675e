#pragma once
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Ref.h"

namespace rh {

class GameObject;

enum class Space { Self, World };

// Position, rotation and scale of a game object and its place in the hierarchy. Children are
// kept in order; the world pose is derived from the parents and kept until this transform or
// a parent changes.
class Transform : public Object {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    GameObject& gameObject() const { return *owner_; }

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& s);
    Vector3 localEulerAngles() const { return ToEulerDegrees(localRotation_); }
    void SetLocalEulerAngles(const Vector3& deg) { SetLocalRotation(EulerDegrees(deg)); }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    Vector3 eulerAngles() const { return ToEulerDegrees(rotation()); }

    Vector3 forward() const { return rotation() * Forward(); }
    Vector3 right() const { return rotation() * Right(); }
    Vector3 up() const { return rotation() * Up(); }

    // Directions ignore position and scale; points use the whole pose.
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    glm::mat4 localToWorldMatrix() const;

    void LookAt(const Vector3& worldTarget, const Vector3& worldUp = Up());
    void Rotate(const Vector3& eulerDegrees, Space space = Space::Self);
    void Rotate(const Vector3& axis, float degrees, Space space = Space::Self);
    void Translate(const Vector3& d, Space space = Space::Self);

    Transform* parent() const { return parent_; }
    // Keeps the world pose when worldPositionStays, as an editor does on re-parenting.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    int GetSiblingIndex() const;
    const std::vector<Transform*>& children() const { return children_; }
    // A direct child by name, or a path of names separated by '/'.
    Transform* Find(const std::string& path) const;
    Transform* root();
    bool IsChildOf(const Transform& other) const;

    // Bumped on every pose change of this transform; facilities use it to notice writes.
    uint64_t version() const { return version_; }

    // A facility that keeps a copy of this pose (the physics world) watches it: the first pose
    // change after the watcher last looked puts the transform on the watcher's list, once.
    void WatchChanges(std::vector<Ref<Transform>>* list) { watch_ = list; }
    bool WatchedBy(const std::vector<Ref<Transform>>* list) const { return watch_ == list; }
    // The watcher has seen it: the next change lists it again.
    void ChangeSeen() { listed_ = false; }
    // Lists it without a pose change (its object changed layer).
    void NoteChange();

private:
    friend class Engine;
    void Touch();
    // Leaves the parent's child list without touching the active state (for the dying).
    void DetachForDestroy();

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{0.0f};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1.0f};
    uint64_t version_ = 0;
    std::vector<Ref<Transform>>* watch_ = nullptr;
    bool listed_ = false;
    // The last world reads, each good while version_ is the one it was read at (stored + 1,
    // so 0 is empty). Every change of this transform or a parent bumps version_.
    mutable uint64_t positionAt_ = 0, rotationAt_ = 0, scaleAt_ = 0;
    mutable Vector3 worldPosition_{0.0f};
    mutable Quaternion worldRotation_{1, 0, 0, 0};
    mutable Vector3 worldScale_{1.0f};
    bool detached_ = false;  // out of its parent's list: a parent's change no longer reaches it
};

}  // namespace rh
