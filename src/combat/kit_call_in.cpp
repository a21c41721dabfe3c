/*
 * Takes a kit from a key press to the ground through four behaviours joined by events and
 * coroutines. ThrowKit gives the marker a kit id and a delay; the marker waits, raises the kit
 * event and destroys itself; the dispatcher passes the event on as a remote call; and the delivery
 * object made on each device animates the drop and then spawns the kit. The kit id is an index
 * into AvailableDrops, so the ids and that list must agree.
 */
#include "combat/kit_call_in.h"

#include <cmath>
#include <cstdio>

#include "economy/class_manager.h"
#include "foundation/event_handler.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/net/network_view.h"
#include "platform/physics/rigidbody.h"

// ---- vx_ThrowKits

void vx_ThrowKits::OnUpdate() {
  const bool chatting = vx_GameData::LoadedOrDefaults().isChating;
  // An open chat blocks the key, since the same letter may be typed in a message, but not the
  // button.
  if (engine::Input::GetButtonDown("Kit") || (!chatting && engine::Input::GetKeyDown(ThrowKey))) ThrowKit();
}

void vx_ThrowKits::ThrowKit() {
  if (AmountOfKits <= 0 || DropCallerPrefab.empty()) return;
  const engine::Transform& from = InstancePoint ? *InstancePoint : transform();
  engine::GameObject* marker = engine::Instantiate(DropCallerPrefab, from.position(), from.rotation());
  if (!marker) return;
  // A kit is spent once the marker exists, so a failed spawn costs nothing.
  AmountOfKits -= 1;
  // The kit id is read at the throw, so a class change during the delay does not alter the
  // delivery.
  if (auto* caller = marker->GetComponent<vx_DropCaller>()) caller->SetUp(vx_ClassManager::Instance().ClassKit, CallDelay);
  if (auto* body = marker->GetComponent<physics::Rigidbody>()) body->AddForce(transform().forward() * ForceImpulse);
  engine::AudioSource::PlayClipAtPoint(SpawnSound, transform().position(), 1.0f);
}

// ---- vx_DropCaller

void vx_DropCaller::SetUp(int kitToCall, float delay) {
  KitID = kitToCall;
  StartCoroutine(Call(delay));
}

engine::Routine vx_DropCaller::Call(float delay) {
  co_await engine::WaitForSeconds(delay);
  // The position is read after the wait, so the kit comes to where the marker has got to, not to
  // where it was thrown.
  vx_EventHandler::KitAirEvent(transform().position(), KitID);
  if (!DestroyEffect.empty()) engine::Instantiate(DestroyEffect, transform().position(), engine::Quaternion::identity());
  engine::Destroy(gameObject());
}

// ---- vx_DropDispacher

void vx_DropDispacher::Awake() {
  if (net::NetworkView* view = net::NetworkView::Get(*this))
    view->RegisterRpc(kRpcKitDelivery, *this, &vx_DropDispacher::RpcKitDelivery);
}

void vx_DropDispacher::OnEnable() {
  // Only this subscription follows the enabled state; the remote handler is registered once, in
  // Awake.
  vx_EventHandler::OnKitAir->Subscribe(this, [this](engine::Vector3 position, int kitID) { SendDevilery(position, kitID); });
}

void vx_DropDispacher::OnDisable() { vx_EventHandler::OnKitAir->Unsubscribe(this); }

void vx_DropDispacher::SendDevilery(engine::Vector3 position, int kitID) {
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(kRpcKitDelivery, net::RpcTarget::All, position, kitID);
}

void vx_DropDispacher::RpcKitDelivery(engine::Vector3 position, int kitID) {
  // The id comes in over the network and is used as an index below, so it is checked against this
  // device's own list first.
  if (kitID < 0 || kitID >= static_cast<int>(AvailableDrops.size())) {
    engine::Debug::LogWarning("No kit with id " + std::to_string(kitID) + " to deliver");
    return;
  }
  // The delivery is created at the dispatcher's position; Dispatch then moves it to the drop
  // point.
  engine::GameObject* made = engine::Instantiate(DropDeliveryPrefab, transform().position(), engine::Quaternion::identity());
  if (auto* delivery = made ? made->GetComponent<vx_DropDelivery>() : nullptr)
    delivery->Dispatch(position, DeliveryTime, AvailableDrops[static_cast<std::size_t>(kitID)].Prefab);
}

// ---- vx_DropDelivery

std::string DropCountdownText(float secondsLeft) {
  char text[16];
  // Halves round away from zero: 9.5 seconds reads 00:10 and 9.4 reads 00:09.
  std::snprintf(text, sizeof text, "%02d:%02d", 0, static_cast<int>(std::lround(secondsLeft)));
  return text;
}

void vx_DropDelivery::Dispatch(engine::Vector3 position, float deliveryTime, const std::string& kitTemplate) {
  DeliveryTime = deliveryTime;
  InstacePrefab = kitTemplate;
  // The root moves first because the package's start height is measured from its new position.
  transform().SetPosition(position + engine::Vector3(0, -0.1f, 0));
  if (PackageHolder) PackageHolder->SetPosition(transform().position() + engine::Vector3(0, kDropHeight, 0));
  if (CircleTransform) CircleTransform->SetLocalScale(engine::Vector3::zero());
  LineTop = 0;
  TimeTextVisible = false;
  StartCoroutine(Delivery());
}

engine::Routine vx_DropDelivery::Delivery() {
  for (float d = 0; d < 1;) {
    // Half a unit per second opens the marker in two seconds. After one second the default curve
    // gives 0.5 * 1.5 = 0.75, so the circle's scale is 2.25 and the line top 375. The cap at 1
    // makes the last step land exactly on full size.
    d = engine::Mathf::Min(d + engine::Time::deltaTime() * 0.5f, 1.0f);
    if (CircleTransform) CircleTransform->SetLocalScale(engine::Vector3(3, 3, 3) * LineExpandCurve(d));
    LineTop = kDropHeight * LineExpandCurve(d);
    co_await engine::NextFrame();
  }
  CircleAnimation = true;
  // The start is stored once; interpolating from the moving position would compound the steps and
  // spoil the curve.
  const engine::Vector3 from = PackageHolder ? PackageHolder->position() : transform().position();
  TimeTextVisible = true;
  TimeText = DropCountdownText(DeliveryTime);
  for (float d = 0; d < 1;) {
    // The fall lasts DeliveryTime seconds. With 10 seconds, after 5 the text reads 00:05, while
    // the default squared curve gives 0.25, so the package has come down 125 of its 500 units and
    // speeds up towards the ground.
    d = engine::Mathf::Min(d + engine::Time::deltaTime() / DeliveryTime, 1.0f);
    if (PackageHolder) PackageHolder->SetPosition(engine::Vector3::Lerp(from, transform().position(), DropCurve(d)));
    TimeText = DropCountdownText(DeliveryTime * (1 - d));
    co_await engine::NextFrame();
  }
  co_await engine::WaitForSeconds(kLandingWait);
  const engine::Vector3 at = transform().position();
  if (!DeliveryEffect.empty()) engine::Instantiate(DeliveryEffect, at, engine::Quaternion::identity());
  if (InstacePrefab.empty())
    engine::Debug::Log("No kit instance");
  else
    engine::Instantiate(InstacePrefab, at, engine::Quaternion::identity());
  engine::AudioSource::PlayClipAtPoint(DropSound, at, 1.0f);
  engine::Destroy(gameObject());
}
