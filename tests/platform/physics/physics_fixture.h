// A device with an empty scene and helpers that place colliders in it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/world.h"

namespace physics_test {

using engine::GameObject;
using engine::Vector3;

class PhysicsTest : public ::testing::Test {
 protected:
  GameObject& Box(Vector3 position, Vector3 size, const char* name = "box", int layer = 0) {
    GameObject& go = GameObject::Create(name);
    go.SetLayer(layer);
    go.transform().SetPosition(position);
    go.AddComponent<physics::BoxCollider>().SetSize(size);
    return go;
  }
  GameObject& TriggerBox(Vector3 position, Vector3 size, const char* name = "zone") {
    GameObject& go = Box(position, size, name);
    go.GetComponent<physics::BoxCollider>()->SetTrigger(true);
    return go;
  }
  GameObject& Ball(Vector3 position, float radius, const char* name = "ball") {
    GameObject& go = GameObject::Create(name);
    go.transform().SetPosition(position);
    go.AddComponent<physics::SphereCollider>().SetRadius(radius);
    go.AddComponent<physics::Rigidbody>();
    return go;
  }
  // Runs whole physics steps.
  void Steps(int count) {
    for (int i = 0; i < count; ++i) device.Step(0.02f);
  }
  physics::World& world() { return device.scenes().GetActiveScene().System<physics::World>(); }

  // Journal lines of contact callbacks; outlives the device, whose shutdown still writes to it.
  std::vector<std::string> log;
  engine::Device device;
  engine::DeviceScope scope{device};
};

}  // namespace physics_test
