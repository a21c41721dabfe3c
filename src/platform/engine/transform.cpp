/*
 * Keeps a tree of local poses and derives world poses from it. Setters write the local values,
 * converting world input through the parent, and end in PoseChanged, which drops the cached world
 * position and rotation here and down the subtree; the getters refill those caches when next
 * asked. SetParent relinks the tree and brings scene membership and active state along.
 */
#include "platform/engine/transform.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace engine {

// A child that is already stale is skipped with its whole subtree, so moving a parent repeatedly
// does not walk the tree each time. This relies on a stale transform having only stale
// descendants. A skipped child's poseVersion_ and hasChanged are not touched again.
void Transform::PoseChanged() {
  ++poseVersion_;
  hasChanged = true;
  worldPositionKnown_ = worldRotationKnown_ = false;
  stale_ = true;
  for (Transform* child : children_)
    if (!child->stale_) child->PoseChanged();
}

void Transform::SetLocalPosition(Vector3 p) {
  localPosition_ = p;
  PoseChanged();
}
void Transform::SetLocalRotation(Quaternion q) {
  localRotation_ = Quaternion::Normalize(q);
  PoseChanged();
}
void Transform::SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
  localPosition_ = p;
  localRotation_ = Quaternion::Normalize(q);
  PoseChanged();
}
void Transform::SetLocalRotations(Quaternion q, Transform& descendant, Quaternion descendantRotation) {
  if (&descendant == this || !descendant.IsChildOf(*this)) {
    SetLocalRotation(q);
    descendant.SetLocalRotation(descendantRotation);
    return;
  }
  // Written without its own PoseChanged: the one that SetLocalRotation runs for this transform
  // reaches the descendant too, so the subtree is walked once instead of twice.
  descendant.localRotation_ = Quaternion::Normalize(descendantRotation);
  SetLocalRotation(q);
}
void Transform::SetLocalScale(Vector3 s) {
  localScale_ = s;
  PoseChanged();
}

Vector3 Transform::position() const {
  Observe();
  if (!parent_) return localPosition_;
  if (!worldPositionKnown_) {
    worldPosition_ = parent_->TransformPoint(localPosition_);
    worldPositionKnown_ = true;
  }
  return worldPosition_;
}

Quaternion Transform::rotation() const {
  Observe();
  if (!parent_) return localRotation_;
  if (!worldRotationKnown_) {
    worldRotation_ = parent_->rotation() * localRotation_;
    worldRotationKnown_ = true;
  }
  return worldRotation_;
}

Vector3 Transform::lossyScale() const {
  // A product per axis that ignores rotation, so it is only approximate under a turned parent with
  // unequal scales.
  return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::SetPosition(Vector3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Transform::SetRotation(Quaternion q) {
  SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  if (parent_) {
    localPosition_ = parent_->InverseTransformPoint(p);
    localRotation_ = Quaternion::Normalize(Quaternion::Inverse(parent_->rotation()) * q);
  } else {
    localPosition_ = p;
    localRotation_ = Quaternion::Normalize(q);
  }
  PoseChanged();
}

// Into each parent's space in turn, up to the root (a loop: bones sit a dozen levels deep).
Vector3 Transform::TransformPoint(Vector3 p) const {
  // Scale, then rotate, then move: with scale 2, no rotation and position (5, 0, 0), the point (1,
  // 0, 0) becomes (7, 0, 0).
  for (const Transform* t = this; t; t = t->parent_)
    p = t->localRotation_ * Vector3::Scale(t->localScale_, p) + t->localPosition_;
  return p;
}

// An axis scaled to 0 yields 0 instead of infinity or NaN, since the flattened coordinate cannot
// be recovered.
static Vector3 Divide(Vector3 v, Vector3 s) {
  auto safe = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
  return {safe(v.x, s.x), safe(v.y, s.y), safe(v.z, s.z)};
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
  // The outermost parent is undone first, then each level removes its position, rotation and
  // scale, the reverse of TransformPoint.
  Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
  return Divide(Quaternion::Inverse(localRotation_) * (inParent - localPosition_), localScale_);
}

Vector3 Transform::TransformVector(Vector3 v) const {
  Vector3 local = localRotation_ * Vector3::Scale(localScale_, v);
  return parent_ ? parent_->TransformVector(local) : local;
}

Vector3 Transform::InverseTransformVector(Vector3 v) const {
  Vector3 inParent = parent_ ? parent_->InverseTransformVector(v) : v;
  return Divide(Quaternion::Inverse(localRotation_) * inParent, localScale_);
}

void Transform::Translate(Vector3 translation, Space relativeTo) {
  SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

void Transform::Rotate(Vector3 eulerDeg, Space relativeTo) {
  const Quaternion turn = Quaternion::Euler(eulerDeg);
  if (relativeTo == Space::Self) {
    SetLocalRotation(localRotation_ * turn);
  } else {
    const Quaternion world = rotation();
    // The product reduces to turn * world, a turn about the world axes applied on top of the
    // present rotation.
    SetRotation(world * (Quaternion::Inverse(world) * turn * world));
  }
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angleDeg) {
  const Quaternion turn = Quaternion::AngleAxis(angleDeg, axis);
  // Both arguments are computed from the old pose. A half turn about y around (1, 0, 0) takes (3,
  // 0, 0) to (-1, 0, 0), as the offset (2, 0, 0) flips.
  SetPositionAndRotation(point + turn * (position() - point), turn * rotation());
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
  const Vector3 direction = worldPosition - position();
  // Closer than about 1e-6 units there is no usable direction, so the rotation is kept.
  if (direction.sqrMagnitude() > 1e-12f) SetRotation(Quaternion::LookRotation(direction, worldUp));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) return;  // a transform cannot become its own descendant
  // The world pose must be read before relinking; afterwards it would be worked out through the
  // new parent.
  const Vector3 worldPos = position();
  const Quaternion worldRot = rotation();
  const Vector3 worldScale = lossyScale();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    Scene& target = parent_->gameObject().scene();
    // A child lives in its parent's scene. Detaching to no parent leaves the object in the scene
    // it is in.
    if (&target != &gameObject().scene()) target.Adopt(gameObject());
  }
  if (worldPositionStays) {
    if (parent_) {
      localPosition_ = parent_->InverseTransformPoint(worldPos);
      localRotation_ = Quaternion::Normalize(Quaternion::Inverse(parent_->rotation()) * worldRot);
      localScale_ = Divide(worldScale, parent_->lossyScale());
    } else {
      localPosition_ = worldPos;
      localRotation_ = worldRot;
      localScale_ = worldScale;
    }
  }
  PoseChanged();
  gameObject().RefreshHierarchyActive();
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

// Matches one path part per level among direct children, not deeper ones. For "Arm/Hand", an "Arm"
// without a "Hand" does not end the search: the next sibling named "Arm" is tried.
Transform* Transform::Find(std::string_view path) const {
  const std::size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (Transform* child : children_) {
    if (!child->gameObject().alive() || child->gameObject().name() != head) continue;
    if (slash == std::string_view::npos) return child;
    if (Transform* found = child->Find(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetAsLastSibling() {
  if (!parent_) return;
  // Only the order changes, not the pose, so PoseChanged is not needed.
  std::erase(parent_->children_, this);
  parent_->children_.push_back(this);
}

// SetParent removes the child from children_, which is what ends the loop; the children become
// roots and keep their world pose.
void Transform::DetachChildren() {
  while (!children_.empty()) children_.back()->SetParent(nullptr, true);
}

}  // namespace engine
