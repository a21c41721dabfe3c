// Reads and writes of the shared score tables and a few local preferences, as static helpers.
// "Post" operations are read-modify-writes of the value this client currently holds, written
// as a one-key update through the current device's room client (last writer wins per key).
// Team scores are the exception: SetTeamScore never loses an increment (see below).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "match/match_types.h"
#include "platform/engine/math.h"
#include "platform/net/room_client.h"

struct PlayerProperties {
  // "Score", "Kills", "Deaths" of the player's table; 0 when absent.
  static std::int32_t GetPlayerScore(const net::Player& player);
  static std::int32_t GetKills(const net::Player& player);
  static std::int32_t GetDeaths(const net::Player& player);

  static void PostScore(const net::Player& player, std::int32_t ScoreToAdd);
  // Also reports the analytics event "Player_kill", unlocks the kill-total achievements at
  // exactly 10, 50, 100, 500, 1000 and 5000 kills and raises the kills leaderboard by one.
  static void PostKill(const net::Player& player, std::int32_t kills);
  static void PostDeaths(const net::Player& player, std::int32_t deaths);

  // Delta reads "Team1Score", Recon "Team2Score"; any other team (or an absent key) gives 0.
  static std::int32_t GetRoomScore(const net::RoomClient& room, Team team);
  // Adds one to Delta's ("Team1Score") or otherwise Recon's ("Team2Score") score of the
  // current device's room. The write is a compare-and-set retried on conflict
  // (vx_RoomScoreCounter), so increments from several clients at the same moment all count.
  static void SetTeamScore(net::RoomClient& room, Team team);

  // "Recon", "Delta", "All" map to their team; anything else (also absent) gives None.
  static Team GetPlayerTeam(const net::Player& player);
  // The catalogue's team names and colours; no name and white for other teams.
  static std::optional<std::string> GetTeamName(Team team);
  static engine::Color GetTeamColor(Team team);

  // The class under the "<product>.playerclass" preference: 1, 2 or 3, else Assault.
  static void SavePlayerClass(PlayerClass pc);
  static PlayerClass GetSavePlayerClass(PlayerClass pc = PlayerClass::Assault);

  // "<b>{role tag}</b> {nickname}" when the player has a "UserRole" entry (even an empty
  // one); the bare nickname otherwise.
  static std::string NickNameAndRole(const net::Player& player);
  // "Team Death Match", "Free For All", "Capture The Flag"; other modes give their name.
  static std::string GetName(GameMode mode);
  // Same team as the local player (in free-for-all everyone is All, so everyone is).
  static bool isTeamMate(const net::Player& player);
  // Players of the current room (in list order) whose GetPlayerTeam equals `team`.
  static std::vector<const net::Player*> GetPlayersInTeam(Team team);
};
