/*
 * Pays out one kill in a fixed order: achievements and leaderboards, the feed line, the streak
 * notice, then the stored player properties and the team score. The feed and the notifier are
 * looked up in the scene and passed over when absent. Without a local player the routine stops
 * before the kill count, so nothing is stored and no kill event is raised.
 */
#include "combat/kill_credit.h"

#include "combat/combat_services.h"
#include "combat/kill_feed.h"
#include "combat/kill_notifier.h"
#include "foundation/event_handler.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/game_texts.h"
#include "match/network_helper.h"
#include "match/player_properties.h"
#include "platform/engine/log.h"
#include "platform/net/network_view.h"

namespace {
// The feed's head-shot icon, and the last field of a kill line (its head-shot mark shows only at 1).
constexpr int kHeadShotIcon = 6;
constexpr int kKillLineMark = 30;
}  // namespace

void CreditLocalKill(vx_NetworkHelper& context, const std::string& victim, const std::string& weapon, int gunId,
                     bool headShot) {
  vx_CombatServices::Achive("XqvRtm_PwzyKLHaEDA");
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  const GunType type = data.GetWeapon(gunId).Type;
  if (type == GunType::Knife) {
    vx_CombatServices::Achive("XqvRtm_PwzyKLHaEHA");
    vx_CombatServices::LeaderBoard("XqvRtm_PwzyKLHaEBA");
  } else if (type == GunType::Sniper) {
    vx_CombatServices::LeaderBoard("XqvRtm_PwzyKLHaEBQ");
  }
  // No team becomes an empty string, which earns no team colour in the feed and no team score
  // below.
  const std::string localTeam = context.myTeam().value_or("");
  if (headShot) {
    int headshots = 0;
    // The count includes this kill: going from 1 to 2 meets the first test below, from 2 to 3 the
    // second. Without a manager it stays 0 and neither is met.
    if (vx_GameManager* manager = vx_GameManager::Instance()) headshots = ++manager->Headshots;
    vx_CombatServices::Achive("XqvRtm_PwzyKLHaEDQ");
    vx_CombatServices::LeaderBoard("XqvRtm_PwzyKLHaEAw");
    if (headshots == 2) vx_CombatServices::Achive("XqvRtm_PwzyKLHaEIw");
    if (headshots == 3) vx_CombatServices::Achive("XqvRtm_PwzyKLHaEEQ");
  }
  const std::string_view label = headShot ? vx_GameTexts::HeadShot : vx_GameTexts::Killed;
  // The mark sent is 30, not 1, so HeatShot is false on the built line even for a head shot; the
  // last argument carries that fact, and the icon takes the gun id's place.
  if (vx_KillFeed* feed = vx_KillFeed::Instance())
    feed->KillEvent(context.LocalName(), victim, FormatText("{0} [{1}]", {label, weapon}), localTeam,
                    headShot ? kHeadShotIcon : gunId, kKillLineMark, headShot);
  if (vx_KillNotifierManager* notifier = vx_KillNotifierManager::Instance())
    notifier->NewKill(headShot);
  else
    engine::Debug::LogWarning("Kill streak notifier is enabled but not integrate in this scene.");

  const net::Player* player = net::LocalPlayer();
  if (!player) return;
  PlayerProperties::PostKill(*player, 1);
  int score = data.ScoreReward.ScorePerKill;
  if (headShot) score += data.ScoreReward.ScorePerHeadShot;
  vx_EventHandler::OnKillEvent(LocalKillInfo{victim, weapon, headShot});
  PlayerProperties::PostScore(*player, score);
  // Outside TDM the team score is left alone; the player's own kill and score are already posted.
  if (context.GetGameMode() != GameMode::TDM) return;
  if (localTeam == "Delta")
    PlayerProperties::SetTeamScore(net::Client(), Team::Delta);
  else if (localTeam == "Recon")
    PlayerProperties::SetTeamScore(net::Client(), Team::Recon);
}
