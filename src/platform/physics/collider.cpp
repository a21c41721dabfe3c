/*
 * Ties colliders to the scene's physics world and turns their dimensions into Bullet shapes.
 * Enabling a collider adds it to the World, disabling or destroying it takes it out. Setters store
 * the new value and go through ShapeChanged, which does nothing outside a world and otherwise
 * removes and adds the collider again. The MakeShape overrides bake the scale into the geometry
 * and keep round shapes from degenerating.
 */
#include "platform/physics/collider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/world.h"

namespace physics {

namespace {
float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }
}  // namespace

Collider::Collider() = default;

Collider::~Collider() { LeaveWorld(); }

void Collider::LeaveWorld() {
  if (world_) world_->Remove(*this);
}

void Collider::OnEnable() { gameObject().scene().System<World>().Add(*this); }

void Collider::OnDisable() { LeaveWorld(); }

// Asks the scene rather than world_, so Forget also reaches a collider that is in no world at this
// point.
void Collider::OnDestroy() {
  if (World* world = gameObject().scene().FindSystem<World>()) world->Forget(*this);
}

void Collider::ShapeChanged() {
  if (!world_) return;
  // Taken before Remove, so that Add does not depend on what Remove leaves in world_.
  World& world = *world_;
  world.Remove(*this);
  world.Add(*this);
}

void Collider::SetTrigger(bool trigger) {
  // Re-adding would raise exit events for whatever the collider touches, so an unchanged flag
  // stops here.
  if (isTrigger_ == trigger) return;
  isTrigger_ = trigger;
  ShapeChanged();
}

void Collider::SetCenter(engine::Vector3 center) {
  center_ = center;
  ShapeChanged();
}

void Collider::SetBounciness(float bounciness) {
  bounciness_ = engine::Mathf::Clamp01(bounciness);
  ShapeChanged();
}

void Collider::SetFriction(float friction) {
  friction_ = std::max(0.0f, friction);
  ShapeChanged();
}

engine::Vector3 Collider::worldCenter() const { return transform().TransformPoint(center_); }

void BoxCollider::SetSize(engine::Vector3 size) {
  size_ = size;
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(engine::Vector3 scale) const {
  // Mirrored scales give negative halves, hence the fabs below: size 2 at scale -3 gives -3, used
  // as 3.
  const engine::Vector3 half = engine::Vector3::Scale(size_, scale) * 0.5f;
  auto shape = std::make_unique<btBoxShape>(btVector3(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)));
  // Keep the collision margin inside thin boxes.
  const float thinnest = std::min({std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)});
  // 0.04 is Bullet's default margin; a half extent of 0.02 gets 0.01 instead.
  if (thinnest < 0.04f) shape->setMargin(std::max(thinnest * 0.5f, 0.001f));
  return shape;
}

void SphereCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::MakeShape(engine::Vector3 scale) const {
  // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, -3, 2) becomes 1.5.
  const float s = std::max(MaxAbs(scale.x, scale.y), std::fabs(scale.z));
  return std::make_unique<btSphereShape>(std::max(radius_ * s, 0.001f));
}

void CapsuleCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  height_ = height;
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(engine::Vector3 scale) const {
  const float r = std::max(radius_ * MaxAbs(scale.x, scale.z), 0.001f);
  // Bullet wants the length between the cap centres. Radius 0.5 and height 2 give 1; at scale (2,
  // 1, 1) the radius is 1 and the length 0, a sphere.
  const float h = std::max(height_ * std::fabs(scale.y), 2.0f * r);
  return std::make_unique<btCapsuleShape>(r, h - 2.0f * r);
}

struct MeshCollider::MeshData {
  std::unique_ptr<btTriangleMesh> triangles;
};

MeshCollider::MeshCollider() : mesh_(std::make_unique<MeshData>()) {}

// The shape refers to the triangles: leave the world before they go.
MeshCollider::~MeshCollider() { LeaveWorld(); }

void MeshCollider::SetMesh(std::vector<engine::Vector3> vertices, std::vector<int> indices) {
  vertices_ = std::move(vertices);
  indices_ = std::move(indices);
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> MeshCollider::MakeShape(engine::Vector3 scale) const {
  auto triangles = std::make_unique<btTriangleMesh>();
  const int count = static_cast<int>(vertices_.size());
  // Leftover indices that do not fill a triple are ignored: 7 indices make 2 triangles.
  for (std::size_t i = 0; i + 2 < indices_.size(); i += 3) {
    const int a = indices_[i], b = indices_[i + 1], c = indices_[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
    auto at = [&](int k) {
      const engine::Vector3 v = engine::Vector3::Scale(vertices_[static_cast<std::size_t>(k)], scale);
      return btVector3(v.x, v.y, v.z);
    };
    triangles->addTriangle(at(a), at(b), at(c));
  }
  // With no usable triangle there is nothing to build a tree over; the empty shape collides with
  // nothing.
  if (triangles->getNumTriangles() == 0) {
    mesh_->triangles.reset();
    return std::make_unique<btEmptyShape>();
  }
  auto shape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true);
  // Bullet's shape only points at the triangles, so mesh_ owns them. This frees the previous set,
  // whose shape must be out of use by now.
  mesh_->triangles = std::move(triangles);
  return shape;
}

}  // namespace physics
