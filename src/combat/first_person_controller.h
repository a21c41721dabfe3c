// The local player's movement: walking, running, crouching, jumping, falling with fall damage,
// jump pads and ladders, on the engine's character body. Input comes from the on-screen stick
// and the touch buttons "Jump" and "Crouch" (the ladder's "JumpLadder" button or the Space key
// jumps off a ladder). Only the owner's copy runs it; the others see its State, grounded flag
// and Velocity through the player's state stream.
#pragma once

#include <string>

#include "combat/foot_steps_library.h"
#include "combat/movement_rules.h"
#include "combat/player_state.h"
#include "combat/weapon_links.h"
#include "foundation/driven_behaviour.h"
#include "platform/engine/audio.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace physics {
class CharacterController;
}
class vx_PlayerDamageManager;
class vx_Ladder;

// The short camera dip played on landing.
struct vx_JumpBob {
  float BobDuration = 0.2f;
  float BobAmount = 0.1f;
  // The current downward offset of the camera.
  float Offset = 0;
  int Cycles = 0;
  void DoBobCycle() { ++Cycles; }
};

class vx_FirstPersonController : public vx_DrivenBehaviour, public vx_MovementState {
 public:
  // What the weapons read.
  bool isRunning() const override { return State == PlayerState::Running; }
  bool isCrouching() const override { return Crounching; }
  float FieldOfViewOffset() const override { return RunFov; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;
  void OnFixedUpdate() override;
  void OnTriggerEnter(physics::Collider& other) override;

  // ---- interface
  float speed() const { return speed_; }
  void SetSpeed(float value) { speed_ = SpeedWithWeight(value, WeaponWeight); }
  bool isGrounded() const;
  void PlatformJump(float force);
  // The player took a vehicle seat.
  void Car();
  void PlayFootStepAudio(bool b);
  void OnCrouchClicked();
  void OnJump();
  void OnRoundEnd() { Finish = true; }
  void OnChangeWeapon(int id);

  // ---- settings (tuning values; the player template states them)
  PlayerState State = PlayerState::Idle;
  float WalkSpeed = 4.5f;
  float m_RunSpeed = 8;
  float m_CrouchSpeed = 3;
  float m_ClimbSpeed = 1;
  float m_JumpSpeed = 7;
  float AirControlMultiplier = 0.8f;
  float m_StickToGroundForce = 8;
  float m_GravityMultiplier = 1.6f;
  bool RunFovEffect = true;
  FallSettings Fall;
  engine::Handle<engine::Transform> CameraRoot;
  vx_JumpBob m_JumpBob;
  float FootStepVolume = 0.25f;
  vx_FootStepsLibrary FootStepLibrary = vx_FootStepsLibrary::Default();
  engine::AudioClip m_JumpSound{"Jump", 0.4f};
  engine::AudioClip m_LandSound{"Land", 0.3f};
  std::string StandIcon = "StandIcon";
  std::string CrouchIcon = "CrouchIcon";

  // ---- state
  bool m_Jump = false;
  engine::Vector2 m_Input;
  engine::Vector3 m_MoveDir;
  bool m_PreviouslyGrounded = false;
  bool m_Jumping = false;
  bool Crounching = false;
  engine::Vector3 Velocity;
  float VelocityMagnitude = 0;
  bool Finish = false;
  engine::Vector3 defaultCameraRPosition;
  bool isClimbing = false;
  engine::Handle<vx_Ladder> m_Ladder;
  bool MoveToStarted = false;
  FallTracker FallState;
  engine::Handle<vx_PlayerDamageManager> DamageManager;
  float lastJumpTime = 0;
  int WeaponWeight = 1;
  bool hasTouchGround = false;
  bool JumpInmune = false;
  engine::Vector3 desiredMove;
  float RunFov = 0;
  bool hasPlatformJump = false;
  float PlatformJumpForce = 0;
  // Small impacts raised (landings, the ladder top), for the camera shake and tests.
  int SmallImpacts = 0;
  // Fall damage asked of the damage manager, the last value.
  float LastFallDamage = 0;

 private:
  bool Active() const;
  void GetInput();
  void ClimbStep();
  void CalculateFall();
  void Land();
  void ShapeBody();
  void ToggleClimbing();
  void ReadTouchButtons();
  void RaiseSmallImpact();
  engine::Routine MoveTo(engine::Vector3 pos, bool down);

  float speed_ = 2;
  // The bottom of the body below the transform (−1 for a body centred on it).
  float feetHeight_ = -1;
  bool owner_ = false;
  engine::Handle<physics::CharacterController> body_;
  engine::Handle<engine::AudioSource> audio_;
};
