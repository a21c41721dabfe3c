// The camera that follows the local player's death. It rises above the body and looks at the
// ragdoll's pelvis; when the catalogue's KillCamFollowEnemys is set and another player or a bot
// made the kill, it turns to the killer's body instead, and keeps turning after it while it
// moves. It lives until the respawn destroys it.
#pragma once

#include <string>

#include "combat/damage_data.h"
#include "foundation/driven_behaviour.h"
#include "platform/engine/object.h"
#include "platform/net/network_view.h"

class vx_KillCamera : public vx_DrivenBehaviour {
 public:
  static constexpr const char* kTemplateName = "KillCamera";

  // Aims the camera: at the killer when followed, else at `pelvis` (the own ragdoll).
  void SetTarget(net::PlayerRef sender, DamageCause cause, const std::string& killer, engine::Transform* pelvis);
  void OnLateUpdate() override;

  // The share of the remaining turn made per second while following.
  float TurnSpeed = 6.0f;
  float Height = 2.0f;
  // The name of the object the camera turns to (the killer's nickname, or the ragdoll's).
  std::string TargetName;
  bool FollowsKiller = false;

 private:
  engine::Handle<engine::Transform> target_;
};
