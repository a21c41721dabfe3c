/*
 * Launches a player through the controller found on the entering collider's parents; a collider
 * without the tag or that controller is ignored, sound included.
 */
#include "combat/jump_platform.h"

#include "combat/first_person_controller.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"

void vx_JumpPlatform::OnTriggerEnter(physics::Collider& other) {
  if (!other.CompareTag("Player")) return;
  auto* controller = other.GetComponentInParent<vx_FirstPersonController>();
  if (!controller) return;
  controller->PlatformJump(JumpForce);
  if (JumpSound) engine::AudioSource::PlayClipAtPoint(JumpSound, transform().position());
}
