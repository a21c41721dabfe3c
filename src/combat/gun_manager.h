// The weapons the local player carries: every weapon model sits once under the manager as an
// inactive vx_Gun; four are equipped (slot 2 the grenade, slot 3 the knife) and exactly one is
// active. Switching holsters, waits and draws; the quick knife and grenade borrow their slot
// and return; a picked-up weapon fills an empty slot or replaces the current one, which is
// dropped; at death the current weapon is thrown. On other players' copies the manager turns
// itself off.
#pragma once

#include <string>
#include <vector>

#include "combat/on_pick_up_info.h"
#include "combat/weapon_links.h"
#include "economy/class_manager.h"
#include "foundation/driven_behaviour.h"
#include "platform/engine/audio.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace engine {
class Animator;
class AudioSource;
class GameObject;
class Transform;
}  // namespace engine

class vx_Gun;
class vx_GunThrower;

class vx_GunManager : public vx_DrivenBehaviour {
 public:
  static constexpr int kSlotCount = 4;
  static constexpr int kGrenadeSlot = 2;
  static constexpr int kKnifeSlot = 3;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;

  int SwitchNext();
  int SwitchPrevious();
  void ChangeTo(int AllWeaponsIndex);
  void ChangeToInstant(int AllWeaponsIndex);
  void PickUpGun(const vx_OnPickUpInfo& e);
  void ThrwoCurrent(bool AutoDestroy);
  void BlockAllWeapons();
  void ReleaseWeapons(bool takeFirst);
  void QuickKnife();
  void QuickGrenade();

  vx_Gun* GetCurrentWeapon() const;
  int GetCurrentGunID() const;
  vx_Gun* GetGunOnListById(int id) const;
  void HeadAnimation(int state, float speed);
  void PlaySound(int id);
  void TakeWeapon(vx_Gun& gun);
  void OnReturnWeapon();
  bool CanSwich() const { return canSwich_; }

  std::vector<vx_Gun*> AllGuns;
  std::vector<vx_Gun*> PlayerEquip = std::vector<vx_Gun*>(kSlotCount, nullptr);
  PlayerClassLoadOut m_AssaultClass, m_EngineerClass, m_ReconClass, m_SupportClass;
  int m_Current = 0;
  float SwichTime = 1;
  float PickUpTime = 2.5f;
  vx_Gun* CurrentGun = nullptr;
  engine::Handle<engine::Animator> HeadAnimator;
  engine::Handle<engine::Transform> TrowPoint;
  engine::AudioClip SwitchFireAudioClip;
  int PreviousGun = -1;
  bool isFastFire = false;
  engine::Handle<engine::AudioSource> ASource;
  // The HUD's loadout strip: the equipped weapon ids and the marked slot.
  std::vector<int> LoadoutStrip;
  int MarkedSlot = 0;
  bool WeaponsBlocked = false;

 private:
  bool isLocal() const;
  bool Usable(int slot) const;
  void InputUpdate();
  void StartSwitch(int newSlot);
  void DeactivateAll();
  void RefreshStrip();
  vx_GunThrower* PickUpManager() const;
  engine::Routine ChangeGun(int IDfrom, vx_Gun* next, int newID);
  engine::Routine PickUpRoutine(vx_Gun* previous, vx_Gun* next, bool replacing);
  // What a dropped weapon carries: the reserve in whole magazines and the rounds loaded.
  static ThrownAmmo ThrownRecord(const vx_Gun& gun);

  bool canSwich_ = false;
  bool local_ = true;
  engine::Handle<engine::Component> pickUpManager_;
};
