// The map's kits: the health and ammunition kits placed under the manager get ids (health kits
// first), a taken kit is hidden on every device ("DisableGO", buffered, so late joiners replay
// it) and comes back TimeToRespawn seconds after it was taken: a replayed take counts from the
// server time the take was relayed, so a late joiner sees the kit back when everyone else does
// (and not at all hidden when it is back already). Called-in kits
// are destroyed on every device by name when taken ("DestroyGOSync").
#pragma once

#include <string>
#include <vector>

#include "foundation/driven_behaviour.h"
#include "platform/engine/audio.h"
#include "platform/engine/device.h"
#include "platform/engine/object.h"
#include "platform/net/room_types.h"
#include "platform/net/rpc.h"

class vx_MedicalKit;
class vx_AmmoKit;

class vx_ItemManager : public vx_DrivenBehaviour {
 public:
  // RPCs on the manager's networked object.
  static constexpr net::Rpc<int> kDisableGO{"DisableGO"};
  static constexpr net::Rpc<std::string> kDestroyGOSync{"DestroyGOSync"};

  static constexpr const char* kTag = "ItemManager";
  // Names called-in kits "Kit0", "Kit1", ... in the order each device creates them.
  static inline engine::DeviceLocal<int> CurrentCount{0};

  void Awake() override;
  void OnUpdate() override;

  void DisableNew(int id);
  void DestroyGO(const std::string& name);
  void DisableGO(int m_id, const net::MessageInfo& info);
  void DestroyGOSync(const std::string& GOname);

  std::vector<engine::Handle<engine::GameObject>> m_Objects;
  std::vector<float> m_info;
  std::vector<engine::Handle<vx_MedicalKit>> m_allmedkit;
  std::vector<engine::Handle<vx_AmmoKit>> m_allammo;
  float TimeToRespawn = 15;
  engine::AudioClip PickSound{"PickUpKit", 0.5f};
  int each_id = 0;
  std::vector<engine::Handle<vx_MedicalKit>> store;
  std::vector<engine::Handle<vx_AmmoKit>> storeAmmos;

 private:
  void Hide(engine::GameObject& kit, float returnIn);
};

// A kit's side of the manager, for both kinds: a map kit (under the manager, typekit 1) or a
// called-in kit (typekit 2), which joins the manager and takes the next "Kit" name. False when
// the kit destroyed itself for want of a manager.
bool SetUpKit(engine::Component& kit, engine::Handle<vx_ItemManager>& manager, int& typekit);
