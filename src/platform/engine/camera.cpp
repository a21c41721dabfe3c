/*
 * Converts points between world, viewport and screen space for a perspective camera, from its
 * transform, field of view and the device's screen size. The screen variants only scale the
 * viewport ones by the pixel size, and both ray methods end in ViewportToWorldPoint, so
 * WorldToViewportPoint and ViewportToWorldPoint must stay inverse to each other.
 */
#include "platform/engine/camera.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace engine {

void Screen::SetResolution(int width, int height) {
  ScreenState& screen = Device::Current().System<ScreenState>();
  // Sizes below 1 become 1, which keeps aspect() and the divisions by pixel size from dividing by
  // zero.
  screen.width = width > 0 ? width : 1;
  screen.height = height > 0 ? height : 1;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Vector3 local = Quaternion::Inverse(transform().rotation()) * (world - transform().position());
  const float halfHeight = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  const float halfWidth = halfHeight * aspect();
  // A point on the camera plane has no projection; keep it finite.
  const float z = Mathf::Abs(local.z) < 1e-6f ? 1e-6f : local.z;
  // At 60 degrees halfHeight is about 0.577, so a point 10 ahead and 5.77 up gets y = 0.5 + 5.77 /
  // 5.77 * 0.5 = 1, the top edge. The z returned is the unadjusted one, so its sign still tells
  // points behind the camera.
  return {0.5f + local.x / (z * halfWidth) * 0.5f, 0.5f + local.y / (z * halfHeight) * 0.5f, local.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Vector3 v = WorldToViewportPoint(world);
  return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  const float halfHeight = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  const float halfWidth = halfHeight * aspect();
  const Vector3 local{(viewport.x * 2.0f - 1.0f) * halfWidth * viewport.z,
                      (viewport.y * 2.0f - 1.0f) * halfHeight * viewport.z, viewport.z};
  return transform().position() + transform().rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  return ViewportToWorldPoint({screen.x / static_cast<float>(pixelWidth()), screen.y / static_cast<float>(pixelHeight()), screen.z});
}

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
  const Vector3 onNear = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
  return {onNear, (onNear - transform().position()).normalized()};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
  return ViewportPointToRay({screen.x / static_cast<float>(pixelWidth()), screen.y / static_cast<float>(pixelHeight()), 0.0f});
}

Camera* Camera::main() {
  Camera* best = nullptr;
  // On equal depth the strict comparison keeps the camera found first.
  for (GameObject* go : GameObject::FindGameObjectsWithTag("MainCamera"))
    for (Camera* camera : go->GetComponents<Camera>())
      if (camera->isActiveAndEnabled() && (!best || camera->depth > best->depth)) best = camera;
  return best;
}

}  // namespace engine
