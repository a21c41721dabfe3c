// Calling in a kit: the local player throws a marker (vx_ThrowKits), the marker reports where
// it landed (vx_DropCaller), the scene's dispatcher plays the delivery on every device
// (vx_DropDispacher, "RpcKitDelivery"), and the delivery brings the kit down from the sky
// (vx_DropDelivery), where it sets itself up as a called-in kit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/driven_behaviour.h"
#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/net/rpc.h"

class vx_ThrowKits : public vx_DrivenBehaviour {
 public:
  void OnUpdate() override;
  // The touch kit button, or ThrowKey while the lobby chat is closed.
  void ThrowKit();

  std::string ThrowKey = "J";
  int AmountOfKits = 3;
  float ForceImpulse = 500;
  float CallDelay = 1.4f;
  std::string DropCallerPrefab;
  engine::Handle<engine::Transform> InstancePoint;
  engine::AudioClip SpawnSound{"ThrowKit", 0.4f};
};

class vx_DropCaller : public engine::Behaviour {
 public:
  void SetUp(int kitToCall, float delay);

  std::string DestroyEffect;
  int KitID = 0;

 private:
  engine::Routine Call(float delay);
};

struct DropInfo {
  std::string Name;
  std::string Prefab;  // the kit template
};

class vx_DropDispacher : public engine::Behaviour {
 public:
  static constexpr net::Rpc<engine::Vector3, int> kRpcKitDelivery{"RpcKitDelivery"};

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void SendDevilery(engine::Vector3 position, int kitID);
  void RpcKitDelivery(engine::Vector3 position, int kitID);

  std::string DropDeliveryPrefab = "DropDelivery";
  float DeliveryTime = 10;
  std::vector<DropInfo> AvailableDrops;
};

class vx_DropDelivery : public engine::Behaviour {
 public:
  static constexpr float kDropHeight = 500;
  static constexpr float kLandingWait = 1.5f;

  void Dispatch(engine::Vector3 position, float deliveryTime, const std::string& kitTemplate);

  engine::Handle<engine::Transform> PackageHolder;
  engine::Handle<engine::Transform> CircleTransform;
  std::string DeliveryEffect;
  std::string TimeText;
  bool TimeTextVisible = false;
  bool CircleAnimation = false;
  // 0 … 1 curves of the drop and of the marker's opening.
  std::function<float(float)> DropCurve = [](float t) { return t * t; };
  std::function<float(float)> LineExpandCurve = [](float t) { return t * (2 - t); };
  engine::AudioClip DropSound{"KitLanded", 0.6f};
  float DeliveryTime = 4;
  std::string InstacePrefab;
  // The vertical line: its top height above the ground.
  float LineTop = 0;

 private:
  engine::Routine Delivery();
};

// The countdown text "{0:00}:{1:00}" of 0 minutes and the seconds left.
std::string DropCountdownText(float secondsLeft);
