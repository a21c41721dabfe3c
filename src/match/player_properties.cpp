/*
 * Reads and writes the match values held in the players' and the room's property tables, and maps
 * teams, classes and modes to what is shown for them. Number reads take this client's copy and
 * count a missing value as 0. Player score, kills and deaths are written as new totals worked out
 * from that copy, while team scores go through vx_RoomScoreCounter. The chosen class is kept
 * apart, in the device's preferences.
 */
#include "match/player_properties.h"

#include "match/game_data.h"
#include "match/game_texts.h"
#include "match/network_helper.h"
#include "match/properties_keys.h"
#include "match/room_score_counter.h"
#include "platform/engine/analytics.h"
#include "platform/engine/prefs.h"
#include "services/strings_for_player_prefs.h"

namespace {

std::int32_t ReadInt(const net::Player& player, const char* key) { return player.customProperties.Get(key).AsInt(0); }

// Adds to an integer of the player's table as this client sees it (last writer wins).
void AddToPlayerValue(const net::Player& player, const char* key, std::int32_t amount) {
  // Sends the finished sum, not the difference: 120 stored and 50 added writes 170.
  net::Client().SetPlayerProperties(player.actorNumber, net::Table{{key, net::Value(ReadInt(player, key) + amount)}});
}

// The kill totals that unlock an achievement, with its identifier's suffix.
constexpr std::pair<std::int32_t, const char*> kKillAchievements[] = {
    {10, "Fg"}, {50, "Fw"}, {100, "GA"}, {500, "GQ"}, {1000, "Gg"}, {5000, "Gw"}};

}  // namespace

std::int32_t PlayerProperties::GetPlayerScore(const net::Player& player) { return ReadInt(player, PropertiesKeys::PlayerScore); }
std::int32_t PlayerProperties::GetKills(const net::Player& player) { return ReadInt(player, PropertiesKeys::PlayerKills); }
std::int32_t PlayerProperties::GetDeaths(const net::Player& player) { return ReadInt(player, PropertiesKeys::PlayerDeaths); }

void PlayerProperties::PostScore(const net::Player& player, std::int32_t ScoreToAdd) {
  AddToPlayerValue(player, PropertiesKeys::PlayerScore, ScoreToAdd);
}

void PlayerProperties::PostKill(const net::Player& player, std::int32_t kills) {
  engine::Analytics::CustomEvent("Player_kill");
  // Worked out once, before the write, so that the achievement test and the stored value agree: 49
  // stored plus 1 kill gives 50, which matches the second row.
  const std::int32_t total = GetKills(player) + kills;
  for (const auto& [atTotal, suffix] : kKillAchievements)
    if (total == atTotal) StringsForPlayerPrefs::Achive(StringsForPlayerPrefs::Id(suffix));
  StringsForPlayerPrefs::LeaderBoard(StringsForPlayerPrefs::Id("Ag"));
  net::Client().SetPlayerProperties(player.actorNumber, net::Table{{PropertiesKeys::PlayerKills, net::Value(total)}});
}

void PlayerProperties::PostDeaths(const net::Player& player, std::int32_t deaths) {
  AddToPlayerValue(player, PropertiesKeys::PlayerDeaths, deaths);
}

std::int32_t PlayerProperties::GetRoomScore(const net::RoomClient& room, Team team) {
  // Delta is team 1 and Recon team 2, here as in SetTeamScore, GetTeamName and GetTeamColor; the
  // pairing must stay the same in all of them. Other teams have no score and give 0.
  if (team == Team::Delta) return room.roomProperties().Get(PropertiesKeys::Team1Score).AsInt(0);
  if (team == Team::Recon) return room.roomProperties().Get(PropertiesKeys::Team2Score).AsInt(0);
  return 0;
}

void PlayerProperties::SetTeamScore(net::RoomClient&, Team team) {
  // Callers should pass only Delta or Recon, since whatever is not Delta counts for team 2.
  vx_RoomScoreCounter::Increment(team == Team::Delta ? PropertiesKeys::Team1Score : PropertiesKeys::Team2Score);
}

// Not interchangeable with vx_NetworkHelper::GetTeamEnum: text that names no team gives None here
// but All there.
Team PlayerProperties::GetPlayerTeam(const net::Player& player) {
  const std::string& team = player.customProperties.Get(PropertiesKeys::PlayerTeam).AsString();
  if (team == "Recon") return Team::Recon;
  if (team == "Delta") return Team::Delta;
  if (team == "All") return Team::All;
  return Team::None;
}

// These are display names from the game data. The property tables hold the fixed texts "Delta" and
// "Recon", so never compare the two.
std::optional<std::string> PlayerProperties::GetTeamName(Team team) {
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  if (team == Team::Recon) return data.Team2Name;
  if (team == Team::Delta) return data.Team1Name;
  return std::nullopt;
}

engine::Color PlayerProperties::GetTeamColor(Team team) {
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  if (team == Team::Recon) return data.Team2Color;
  if (team == Team::Delta) return data.Team1Color;
  return engine::Color::white();
}

void PlayerProperties::SavePlayerClass(PlayerClass pc) {
  // The number itself is stored, so the values of PlayerClass must not be renumbered: a saved 2 is
  // read back as Support.
  engine::PlayerPrefs::SetInt(PropertiesKeys::PlayerClassKey(), static_cast<int>(pc));
}

PlayerClass PlayerProperties::GetSavePlayerClass(PlayerClass) {
  const int stored = engine::PlayerPrefs::GetInt(PropertiesKeys::PlayerClassKey(), 0);
  // Checked before the cast, because the preference can hold any integer. 0, a missing entry and
  // numbers outside 1 to 3 all end as Assault; a new class needs a higher upper limit.
  if (stored >= 1 && stored <= 3) return static_cast<PlayerClass>(stored);
  return PlayerClass::Assault;
}

std::string PlayerProperties::NickNameAndRole(const net::Player& player) {
  if (!player.customProperties.Has(PropertiesKeys::UserRole)) return player.nickName;
  // The role is the second argument but stands first in the pattern, so it appears in bold before
  // the nickname.
  return FormatText("<b>{1}</b> {0}", {player.nickName, player.customProperties.Get(PropertiesKeys::UserRole).AsString()});
}

std::string PlayerProperties::GetName(GameMode mode) {
  switch (mode) {
    case GameMode::TDM: return std::string(vx_GameTexts::TDM);
    case GameMode::FFA: return std::string(vx_GameTexts::FFA);
    case GameMode::CTF: return std::string(vx_GameTexts::CTF);
    // DM has no text of its own here and shows its plain name, "DM".
    default: return ToString(mode);
  }
}

bool PlayerProperties::isTeamMate(const net::Player& player) {
  const net::Player* local = net::Client().localPlayer();
  // Compares nothing but the team, so the local player counts as his own mate, and so do two
  // players who are both on All. Without a local player the answer is false.
  return local != nullptr && GetPlayerTeam(player) == GetPlayerTeam(*local);
}

// Builds a new list at each call, unlike the shared one in vx_NetworkHelper. Asking for None
// collects the players whose team text is not recognised.
std::vector<const net::Player*> PlayerProperties::GetPlayersInTeam(Team team) {
  std::vector<const net::Player*> members;
  for (const net::Player* player : net::Client().players())
    if (GetPlayerTeam(*player) == team) members.push_back(player);
  return members;
}
