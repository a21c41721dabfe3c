#include "match/flag_trigger.h"

#include "match/find_interface.h"
#include "match/flag_info.h"
#include "match/game_manager.h"
#include "match/network_helper.h"
#include "match/player_links.h"
#include "platform/physics/collider.h"

std::string FlagTrigger::OtherTag() const {
  if (CompareTag(Team1Tag)) return Team2Tag;
  if (CompareTag(Team2Tag)) return Team1Tag;
  return "";
}

vx_FlagInfo* FlagTrigger::FlagTagged(const std::string& tag) {
  return (tag == Team2Tag ? vx_FlagInfo::BlueFlag : vx_FlagInfo::RedFlag).get().get();
}

void FlagTrigger::OnTriggerEnter(physics::Collider& other) { Enter(other.gameObject()); }

void FlagTrigger::Enter(engine::GameObject& other) {
  const std::string wanted = OtherTag();
  if (wanted.empty()) return;
  vx_FlagInfo* flag = nullptr;
  if (other.CompareTag(wanted)) {
    flag = other.GetComponentInParent<vx_FlagInfo>();
  } else if (const vx_FlagCarrier* entering = GetInterfaceInParent<vx_FlagCarrier>(other)) {
    // A body brings the flag only when it carries it: another player's copy walking in
    // captures nothing for the local carrier elsewhere on the map.
    flag = FlagTagged(wanted);
    if (flag && flag->CarryingPlayer() != entering) return;
  }
  if (!flag || !flag->CarryingPlayer()) return;
  // The client that runs the carrier decides the capture: the local player's own device, or
  // the master client for a bot.
  auto* carrier = dynamic_cast<const engine::Component*>(flag->CarryingPlayer());
  if (!carrier) return;
  const vx_GameManager* manager = vx_GameManager::Instance();
  const bool ours = manager && manager->OurPlayer && &carrier->gameObject() == manager->OurPlayer.get();
  const bool ourBot = carrier->CompareTag(vx_FlagBase::kBotTag) && net::Client().isMasterClient();
  if (ours || ourBot) flag->HandleFlagCapture();
}

void FlagTrigger::Awake() {
  if (CompareTag(Team1Tag)) DeltaZone = engine::Handle<FlagTrigger>(this);
  if (CompareTag(Team2Tag)) ReconZone = engine::Handle<FlagTrigger>(this);
}

FlagTrigger* FlagTrigger::ZoneOf(Team team) {
  if (team == Team::Recon) return ReconZone->get();
  if (team == Team::Delta) return DeltaZone->get();
  return nullptr;
}
