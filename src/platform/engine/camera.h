// Cameras of a headless screen: projection maths without rendering. The screen of a device has
// a fixed pixel size (Screen::width/height, 1920x1080 by default).
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/math.h"

namespace engine {

// The pixel size of the device's screen.
class ScreenState : public DeviceSystem {
 public:
  explicit ScreenState(Device&) {}
  int width = 1920;
  int height = 1080;
};

struct Screen {
  static int width() { return Device::Current().System<ScreenState>().width; }
  static int height() { return Device::Current().System<ScreenState>().height; }
  static void SetResolution(int width, int height);
};

class Camera : public Behaviour {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  float depth = 0.0f;

  int pixelWidth() const { return Screen::width(); }
  int pixelHeight() const { return Screen::height(); }
  float aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

  // Pixels from the bottom-left corner; z is the distance in front of the camera (negative
  // behind it).
  Vector3 WorldToScreenPoint(Vector3 world) const;
  // (0,0) bottom-left to (1,1) top-right; z as above.
  Vector3 WorldToViewportPoint(Vector3 world) const;
  // z is the distance in front of the camera.
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Ray ScreenPointToRay(Vector3 screen) const;
  Ray ViewportPointToRay(Vector3 viewport) const;

  // The first active, enabled camera tagged "MainCamera" (highest depth wins), or null.
  static Camera* main();
};

}  // namespace engine
