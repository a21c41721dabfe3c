// Conversions between engine math and Bullet math (private to the physics folders).
#pragma once

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "platform/engine/math.h"
#include "platform/engine/transform.h"

namespace physics {

inline btVector3 ToBt(engine::Vector3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBt(engine::Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline engine::Vector3 FromBt(const btVector3& v) {
  return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline engine::Quaternion FromBt(const btQuaternion& q) {
  return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()), static_cast<float>(q.w())};
}
inline btTransform ToBt(engine::Vector3 position, engine::Quaternion rotation) {
  return btTransform(ToBt(rotation), ToBt(position));
}
// The world pose of a transform as a Bullet transform (scale is carried by shapes).
inline btTransform PoseOf(const engine::Transform& t) { return ToBt(t.position(), t.rotation()); }

}  // namespace physics
