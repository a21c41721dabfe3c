/*
 * Sets up a match from the room's properties and decides when the score limit ends the round.
 * Start() zeroes the scores and the local player's table, then GetRoomInfo() hands the mode, limit
 * and options to the manager, clock, menu and HUD. After that, property updates drive the work:
 * they refresh the local team scores or the leader, and CheckScore() tells the clock to finish.
 * GetWinnerName() judges by the same local scores, or by the leader and the bots.
 */
#include "match/room_settings.h"

#include "match/account_store_link.h"
#include "match/bot_roster.h"
#include "match/find_interface.h"
#include "match/game_data.h"
#include "match/game_manager.h"
#include "match/game_texts.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "match/room_callbacks.h"
#include "match/room_menu.h"
#include "match/round_time.h"
#include "match/ui_references.h"
#include "platform/engine/prefs.h"

namespace {
// Waiting needs a second player unless bots fill the room.
constexpr int kMinPlayers = 2;
}  // namespace

void vx_RoomSettings::Start() {
  if (!isRoomReady()) return;
  ResetRoom();
  GetRoomInfo();
}

void vx_RoomSettings::OnEnable() {
  vx_NetworkHelper::OnEnable();
  vx_RoomCallbacks::RoomPropertiesUpdate->Subscribe(this, [this](const net::Table& changed) { OnRoomPropertiesChanged(changed); });
  // In free-for-all the limit is on a player's kills, which no team score announces.
  vx_RoomCallbacks::PlayerPropertiesUpdate->Subscribe(this, [this](const net::Player&, const net::Table& changed) {
    if (!changed.Has(PropertiesKeys::PlayerKills) || !isOneTeamMode()) return;
    // CheckScore() takes the leader from the menu's list, so the list is sorted again first. With
    // the old order, a player who has just reached the limit from second place would be
    // overlooked.
    if (vx_RoomMenu* menu = GetComponent<vx_RoomMenu>()) menu->RebuildLeader();
    CheckScore();
  });
}

void vx_RoomSettings::OnDisable() {
  vx_NetworkHelper::OnDisable();
  vx_RoomCallbacks::RoomPropertiesUpdate->Unsubscribe(this);
  vx_RoomCallbacks::PlayerPropertiesUpdate->Unsubscribe(this);
}

void vx_RoomSettings::ResetRoom() {
  // The local copies start the new round at 0 too, so that a room change arriving before the
  // master's reset does not find the old round's scores at the limit.
  Team_1_Score = 0;
  // The members change at once, while the shared properties are reset only by the master client
  // below.
  Team_2_Score = 0;
  net::RoomClient& room = net::Client();
  // Every client runs this on entering. If a later joiner wrote the zeros too, it would wipe the
  // scores of a match already under way.
  if (room.isMasterClient())
    room.SetRoomProperties({{PropertiesKeys::Team1Score, net::Value(0)}, {PropertiesKeys::Team2Score, net::Value(0)}});
  const net::Player* local = room.localPlayer();
  if (!local) return;
  // Each client resets its own table. Writing an explicit 0 for kills matters:
  // GetSortPlayerByKills() treats an absent entry as equal to any other count.
  room.SetPlayerProperties(local->actorNumber, {{PropertiesKeys::PlayerTeam, net::Value(ToString(Team::None))},
                                                {PropertiesKeys::PlayerKills, net::Value(0)},
                                                {PropertiesKeys::PlayerDeaths, net::Value(0)},
                                                {PropertiesKeys::PlayerScore, net::Value(0)},
                                                {PropertiesKeys::UserRole, net::Value(vx_GameData::LoadedOrDefaults().RolePrefix())}});
  const vx_AccountStoreLink* store = FindInterface<vx_AccountStoreLink>();
  // Without an account store the lifetime score is published as 0.
  room.SetPlayerProperties(local->actorNumber, {{PropertiesKeys::TotalScore, net::Value(store ? store->TotalScore() : 0)}});
}

void vx_RoomSettings::GetRoomInfo() {
  net::RoomClient& room = net::Client();
  const net::Table& props = room.roomProperties();
  vx_GameManager* manager = GetComponent<vx_GameManager>();
  vx_UIReferences* hud = vx_UIReferences::Instance();
  m_GameMode = GetGameMode();
  const bool teamPanels = m_GameMode == GameMode::TDM || m_GameMode == GameMode::CTF;
  // DM shows neither score panel and leaves the match state alone; the other modes get one of the
  // two panels and move to Starting.
  if (m_GameMode == GameMode::DM) {
    if (hud) hud->ShowTeamScores(false), hud->ShowFreeForAllPanel(false), hud->ShowMaxKills(false);
  } else {
    if (hud) hud->ShowTeamScores(teamPanels), hud->ShowFreeForAllPanel(!teamPanels);
    if (manager) manager->SetGameState(MatchState::Starting);
  }
  if (vx_RoundTime* clock = GetComponent<vx_RoundTime>())
    clock->m_RoundStyle = static_cast<RoundStyle>(props.Get(PropertiesKeys::GamePerRounds).AsInt());
  if (vx_RoomMenu* menu = GetComponent<vx_RoomMenu>()) menu->AutoTeamSelection = props.Get(PropertiesKeys::AutoTeam).AsBool();
  // CheckScore() compares against this copy, so the limit is the one read here at the start.
  MaxKills = props.Get(PropertiesKeys::RoomMaxKills).AsInt();
  if (hud) hud->SetMaxKills(MaxKills);

  QualityLevel = engine::PlayerPrefs::GetInt(PropertiesKeys::Quality, 3);
  Volume = engine::PlayerPrefs::GetFloat(PropertiesKeys::Volume, 1.0f);
  // Any stored value but 0 turns filtering on, and so does a missing preference, because the
  // default is 2.
  AnisotropicFiltering = engine::PlayerPrefs::GetInt(PropertiesKeys::Aniso, 2) != 0;

  // A room that needs opponents does not play alone: the master client waits for a second
  // player (and both teams in team modes) unless bots fill the room.
  if (manager && room.isMasterClient() && !props.Get(PropertiesKeys::WithBots).AsBool()) manager->WaitForPlayers(kMinPlayers);
}

void vx_RoomSettings::OnRoomPropertiesChanged(const net::Table& changed) {
  const net::RoomClient& room = net::Client();
  // An update carries only the changed keys, so a score that is not in it keeps its local copy. If
  // just Team1Score arrives, Team_2_Score stays as it was.
  if (changed.Has(PropertiesKeys::Team1Score)) Team_1_Score = PlayerProperties::GetRoomScore(room, Team::Delta);
  if (changed.Has(PropertiesKeys::Team2Score)) Team_2_Score = PlayerProperties::GetRoomScore(room, Team::Recon);
  if (vx_UIReferences* hud = vx_UIReferences::Instance()) hud->SetTeamScores(Team_1_Score, Team_2_Score);
  CheckScore();
}

void vx_RoomSettings::CheckScore() {
  // A limit of 0 or less means the score cannot end the round.
  if (MaxKills < 1) return;
  vx_RoundTime* clock = GetComponent<vx_RoundTime>();
  if (!clock) return;
  if (isOneTeamMode()) {
    const vx_RoomMenu* menu = GetComponent<vx_RoomMenu>();
    const net::Player* star = menu ? menu->GetPlayerStar() : nullptr;
    // Returning here keeps the bot check from finishing the same round a second time.
    if (star && PlayerProperties::GetKills(*star) >= MaxKills) return clock->FinishRound();
    const vx_BotRoster* bots = FindInterface<vx_BotRoster>();
    // The count is tested before the best bot is asked for, so GetBotWithMoreKills() is not called
    // on an empty roster.
    if (bots && bots->BotsActive() && bots->BotCount() > 0 && bots->GetBotWithMoreKills().Kills >= MaxKills)
      clock->FinishRound();
    return;
  }
  // Reaching the limit is enough: with a limit of 40, a score of 40 ends the round, and so does 41
  // if an update skips a point.
  if (Team_1_Score >= MaxKills) clock->FinishRound();
  if (Team_2_Score >= MaxKills) clock->FinishRound();
}

std::string vx_RoomSettings::GetWinnerName() {
  if (isOneTeamMode()) {
    const vx_RoomMenu* menu = GetComponent<vx_RoomMenu>();
    std::string winner = menu ? menu->PlayerStar : std::string();
    const net::Player* star = menu ? menu->GetPlayerStar() : nullptr;
    // The leader's kills are the mark a bot has to beat, or 0 when there is no leader.
    const std::int32_t leaderKills = star ? PlayerProperties::GetKills(*star) : 0;
    const vx_BotRoster* bots = FindInterface<vx_BotRoster>();
    // The most kills win, bot or player: a bot with more kills than the leading player is the
    // winner, and so is one that reached the limit with as many as he has.
    if (bots && bots->BotsActive() && bots->BotCount() > 0) {
      const vx_BotScoreLine best = bots->GetBotWithMoreKills();
      // With a limit of 20 and both on 20, the bot wins. With no limit and both on 20, the player
      // keeps the win, and 21 for the bot would take it.
      if (best.Kills > leaderKills || (MaxKills >= 1 && best.Kills >= MaxKills && best.Kills == leaderKills))
        winner = best.Name;
    }
    return winner;
  }
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  // Team 1 is Delta and team 2 Recon, as in OnRoomPropertiesChanged(); equal scores fall through
  // to the no-winner text.
  if (Team_1_Score > Team_2_Score) return data.Team1Name;
  if (Team_1_Score < Team_2_Score) return data.Team2Name;
  return std::string(vx_GameTexts::NoOneWonName);
}

void vx_RoomSettings::OnUpdate() {
  if (!isOneTeamMode()) return;
  const vx_RoomMenu* menu = GetComponent<vx_RoomMenu>();
  // This only copies the name; the menu's RebuildLeader() is what works it out.
  if (vx_UIReferences* hud = vx_UIReferences::Instance(); hud && menu) hud->SetPlayerStar(menu->PlayerStar);
}
