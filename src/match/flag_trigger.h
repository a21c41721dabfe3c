// A capture zone. Tagged "Team1Flag" or "Team2Flag", it reacts to the other tag (the enemy
// flag): when the local player, or a bot that the master client runs, carries that flag into
// it, the flag is captured. A carried flag
// sits at its carrier, so the zone also reacts to the carrier's body entering: two trigger
// volumes never meet in the physics world, and the flag is a trigger volume.
#pragma once

#include <string>

#include "match/match_types.h"
#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/object.h"

class vx_FlagInfo;

class FlagTrigger : public engine::Behaviour {
 public:
  static constexpr const char* Team1Tag = "Team1Flag";
  static constexpr const char* Team2Tag = "Team2Flag";

  // The zone where `team` brings the enemy flag (tagged with the team's own tag); null when the
  // scene has none.
  static FlagTrigger* ZoneOf(Team team);

  void Awake() override;
  // "Team1Flag" reacts to "Team2Flag" and back; any other tag to nothing.
  std::string OtherTag() const;
  void OnTriggerEnter(physics::Collider& other) override;
  // An object (the enemy flag or a player body) entered the zone.
  void Enter(engine::GameObject& other);

 private:
  static inline engine::DeviceLocal<engine::Handle<FlagTrigger>> DeltaZone;
  static inline engine::DeviceLocal<engine::Handle<FlagTrigger>> ReconZone;
  // The flag tagged `tag`: Team1Flag is Delta's (RedFlag), Team2Flag Recon's (BlueFlag).
  static vx_FlagInfo* FlagTagged(const std::string& tag);
};
