#include "match/flag_trigger.h"

#include "match/find_interface.h"
#include "match/flag_info.h"
#include "match/game_manager.h"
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
  const vx_GameManager* manager = vx_GameManager::Instance();
  if (!manager || !manager->OurPlayer) return;
  auto* carrier = dynamic_cast<const engine::Component*>(flag->CarryingPlayer());
  if (carrier && &carrier->gameObject() == manager->OurPlayer.get()) flag->HandleFlagCapture();
}
