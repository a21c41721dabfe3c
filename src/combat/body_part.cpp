/*
 * Turns hits on body colliders into damage requests, and a dead player's model into a ragdoll.
 * SetUpHitBoxes has to run first, so that the parts know their damage manager; a hit then goes
 * through MakeDamage to that manager. On death Ragdolled detaches the model and releases its rigid
 * bodies. For the local player SetLocalRagdoll wraps that step and starts the countdown that ends
 * in a respawn.
 */
#include "combat/body_part.h"

#include "combat/player_animations.h"
#include "combat/player_damage_manager.h"
#include "combat/player_sync.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/room_menu.h"
#include "match/ui_references.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/world.h"
#include "platform/physics/rigidbody.h"

DamageData vx_BodyPart::MakeDamage(float damage, const std::string& t_from, DamageCause cause,
                                   engine::Vector3 direction, int weapon_ID) const {
  DamageData e;
  // A multiplier of 10 turns a hit of 25 into 35.
  e.Damage = multiplier + damage;
  e.From = t_from;
  e.Cause = cause;
  e.Direction = direction;
  e.isHeadShot = TakeHeatShot;
  e.GunID = weapon_ID;
  return e;
}

void vx_BodyPart::GetDamage(float damage, const std::string& t_from, DamageCause cause, engine::Vector3 direction,
                            int weapon_ID) {
  // A part without a living damage manager drops the hit.
  if (vx_PlayerDamageManager* health = HealtScript.get())
    health->GetDamage(MakeDamage(damage, t_from, cause, direction, weapon_ID));
}

void vx_BodyPartManager::SetUpHitBoxes(vx_PlayerDamageManager& owner) {
  for (const Part& part : HitBoxs) {
    physics::Collider* collider = part.m_Collider.get();
    if (!collider) continue;
    engine::GameObject& box = collider->gameObject();
    box.SetTag(HitBoxTag);
    vx_BodyPart* bodyPart = box.GetComponent<vx_BodyPart>();
    // A part already on the box is reused, so a second call refreshes its values instead of adding
    // another component.
    if (!bodyPart) bodyPart = &box.AddComponent<vx_BodyPart>();
    bodyPart->multiplier = part.m_Multipler;
    bodyPart->TakeHeatShot = part.m_HeatShot;
    bodyPart->HealtScript = &owner;
  }
}

void vx_BodyPartManager::Ragdolled(engine::Vector3 /*hitPos*/, bool autoDestroy) {
  ragdolled = true;
  // Taken before the detaching below; afterwards the root would be the ragdoll itself and the
  // player's components could not be found from it.
  engine::Transform& player = transform().root();
  if (!PlayerAnimation) PlayerAnimation = player.gameObject().GetComponentInChildren<vx_PlayerAnimations>(true);
  // Only the auto-destroyed case reads the synced velocity; SetLocalRagdoll has stored its own
  // before calling.
  if (autoDestroy)
    if (const vx_PlayerSync* sync = player.gameObject().GetComponent<vx_PlayerSync>()) Velocity = sync->Received.velocity;
  if (vx_PlayerAnimations* animation = PlayerAnimation.get()) engine::Destroy(*animation);
  // Detached, the ragdoll can outlast the player's object, and it keeps its place in the world.
  transform().SetParent(nullptr, true);
  // The parts have no joints between them: left to collide, hit boxes that overlap would push
  // each other apart and keep the whole heap awake for seconds. Each falls and rests on its own.
  for (std::size_t i = 0; i < HitBoxs.size(); ++i)
    for (std::size_t j = i + 1; j < HitBoxs.size(); ++j)
      if (physics::Collider *a = HitBoxs[i].m_Collider.get(), *b = HitBoxs[j].m_Collider.get(); a && b)
        a->gameObject().scene().System<physics::World>().IgnoreCollision(*a, *b, true);
  for (auto& handle : mRigidBody) {
    physics::Rigidbody* body = handle.get();
    if (!body) continue;
    // A kinematic body does not respond to gravity or velocity, so this is switched off before
    // either is set.
    body->SetKinematic(false);
    body->SetUseGravity(true);
    if (ApplyVelocityToRagdoll) body->SetVelocity(Velocity);
  }
  if (autoDestroy) engine::Destroy(gameObject(), 10.0f);
}

void vx_BodyPartManager::SetLocalRagdoll(engine::Vector3 hitPos, engine::Transform* netRoot, engine::Vector3 velocity) {
  gameObject().SetActive(true);
  // Stored before Ragdolled runs, which passes it on to the rigid bodies.
  Velocity = velocity;
  if (RightHand && netRoot) netRoot->SetParent(RightHand.get(), false);
  Ragdolled(hitPos, false);
  StartCoroutine(RespawnCountdown());
}

engine::Routine vx_BodyPartManager::RespawnCountdown() {
  // The respawn time is cut into thirds: with 6 s, the fade starts after 4 s and the spawn follows
  // 2 s later.
  const float t = vx_GameData::LoadedOrDefaults().PlayerRespawnTime / 3.0f;
  co_await engine::WaitForSeconds(2 * t);
  vx_GameManager* manager = vx_GameManager::Instance();
  const vx_RoomMenu* menu = manager ? manager->GetComponent<vx_RoomMenu>() : nullptr;
  vx_UIReferences* hud = vx_UIReferences::Instance();
  // A finished match skips only this fade; the spawn below is still requested.
  if (!(menu && menu->isFinish) && hud) hud->FinalFade(true, false, 0);
  co_await engine::WaitForSeconds(t);
  if (manager) manager->SpawnPlayer(manager->LocalPlayerTeam());
  if (KillCameraCache) engine::Destroy(KillCameraCache.get());
  if (hud) hud->OnKillCam(false, "");
  // Comes last, because this countdown runs on the very object being removed.
  engine::Destroy(gameObject());
}
