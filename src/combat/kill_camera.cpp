/*
 * Positions the camera once, when SetTarget picks what to look at, and afterwards turns it in the
 * late update if the killer was picked. The pelvis view is therefore a single aim that does not
 * track the ragdoll, and without a target the late update does nothing.
 */
#include "combat/kill_camera.h"

#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

void vx_KillCamera::SetTarget(net::PlayerRef /*sender*/, DamageCause cause, const std::string& killer,
                              engine::Transform* pelvis) {
  transform().SetPosition(transform().position() + engine::Vector3::up() * Height);
  const bool followSetting = vx_GameData::LoadedOrDefaults().KillCamFollowEnemys;
  const net::Player* local = net::LocalPlayer();
  // A kill by the local player's own explosion carries his own nickname, so it does not count as
  // another's and the camera stays with the pelvis.
  const bool byOther = (cause == DamageCause::Player || cause == DamageCause::Bot || cause == DamageCause::Explosion) &&
                       !killer.empty() && !(local && local->nickName == killer);
  engine::GameObject* killerBody = followSetting && byOther ? engine::GameObject::Find(killer) : nullptr;
  FollowsKiller = killerBody != nullptr;
  target_ = killerBody ? &killerBody->transform() : pelvis;
  TargetName = target_ ? target_->gameObject().name() : "";
  if (engine::Transform* t = target_.get()) {
    const engine::Vector3 toTarget = t->position() - transform().position();
    // The camera has already been raised here, so the aim starts from its final height. Within a
    // millimetre (1e-6 squared) there is no usable direction and the rotation is kept.
    if (toTarget.sqrMagnitude() > 1e-6f) transform().SetRotation(engine::Quaternion::LookRotation(toTarget));
  }
}

void vx_KillCamera::OnLateUpdate() {
  engine::Transform* t = target_.get();
  if (!t || !FollowsKiller) return;
  const engine::Vector3 toTarget = t->position() - transform().position();
  if (toTarget.sqrMagnitude() < 1e-6f) return;
  const engine::Quaternion look = engine::Quaternion::LookRotation(toTarget);
  // At 60 frames a second and TurnSpeed 6 the factor is 0.1, so a tenth of the remaining angle
  // closes per frame.
  transform().SetRotation(engine::Quaternion::Slerp(transform().rotation(), look, engine::Time::deltaTime() * TurnSpeed));
}
