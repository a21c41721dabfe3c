// Position, rotation and scale of a game object relative to its parent, and the hierarchy.
// World values are composed from the parents on request and kept until a pose above or at this
// transform changes.
//
// A pose change marks the transform and its descendants stale. A subtree that is stale already
// and has not been looked at since (no world pose or pose version read in it) is not walked
// again: the remote players' weapon models under a body that moves every frame are visited
// once, not every frame. Reading marks the transform and its ancestors fresh, so that the next
// change above reaches it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace engine {

enum class Space { World, Self };

class Transform final : public Component {
 public:
  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  void SetLocalPosition(Vector3 p);
  void SetLocalRotation(Quaternion q);
  void SetLocalScale(Vector3 s);
  // Both in one pose change (one pass over the descendants).
  void SetLocalPositionAndRotation(Vector3 p, Quaternion q);
  // This transform's rotation and a descendant's (a body and its camera) in one pose change.
  void SetLocalRotations(Quaternion q, Transform& descendant, Quaternion descendantRotation);
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 deg) { SetLocalRotation(Quaternion::Euler(deg)); }

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 lossyScale() const;
  void SetPosition(Vector3 p);
  void SetRotation(Quaternion q);
  void SetPositionAndRotation(Vector3 p, Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 deg) { SetRotation(Quaternion::Euler(deg)); }

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  void SetForward(Vector3 f) { SetRotation(Quaternion::LookRotation(f)); }

  Vector3 TransformPoint(Vector3 p) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
  Vector3 TransformVector(Vector3 v) const;
  Vector3 InverseTransformVector(Vector3 v) const;

  void Translate(Vector3 translation, Space relativeTo = Space::Self);
  void Rotate(Vector3 eulerDeg, Space relativeTo = Space::Self);
  void RotateAround(Vector3 point, Vector3 axis, float angleDeg);
  void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up());
  void LookAt(const Transform& target, Vector3 worldUp = Vector3::up()) { LookAt(target.position(), worldUp); }

  Transform* parent() const { return parent_; }
  // With worldPositionStays the object keeps its world pose; otherwise its local values.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform& root();
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const { return children_.at(static_cast<std::size_t>(index)); }
  const std::vector<Transform*>& children() const { return children_; }
  // A descendant by name or by a path of names separated by '/'.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& other) const;
  int GetSiblingIndex() const;
  void SetAsLastSibling();
  void DetachChildren();

  // Bumped whenever this transform's world pose may have changed (own or an ancestor's change),
  // so that systems mirroring poses (physics) know what to refresh.
  std::uint32_t poseVersion() const {
    Observe();
    return poseVersion_;
  }
  // Whether the pose version differs from `version`, a value poseVersion() returned. Not a look
  // itself: a transform whose version still matches has not changed since that read looked at
  // it, so it is fresh already.
  bool ChangedSince(std::uint32_t version) const { return poseVersion_ != version; }
  bool hasChanged = false;

 private:
  friend class GameObject;
  friend class Scene;
  void PoseChanged();
  // Marks this transform and its stale ancestors fresh. A stale transform's descendants are all
  // stale, so the walk up stops at the first fresh one.
  void Observe() const {
    for (const Transform* t = this; t && t->stale_; t = t->parent_) t->stale_ = false;
  }

  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  std::uint32_t poseVersion_ = 0;
  // Changed since anyone looked at this transform's world pose or pose version (next to the
  // version, which is read with it).
  mutable bool stale_ = false;
  // The world position and rotation last composed; valid while the flags are set.
  mutable Vector3 worldPosition_;
  mutable Quaternion worldRotation_;
  mutable bool worldPositionKnown_ = false;
  mutable bool worldRotationKnown_ = false;
};

}  // namespace engine
