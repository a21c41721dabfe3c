// The bot roster of a match scene: on the master client it fills the room with bots, seats
// them in the teams, hands a seat to a human who joins that team, keeps every bot's score line
// and respawns dead bots; every other client mirrors the score lines through "SyncBotStat"
// and "SyncAllBotsStats".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bots/bots_stats.h"
#include "combat/combat_links.h"
#include "match/bot_roster.h"
#include "match/network_helper.h"
#include "platform/engine/device.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/net/rpc.h"

class vx_AIShooterAgent;
class vx_GameManager;
class vx_RoomSettings;
namespace engine {
class Transform;
}

class vx_AIMananger : public vx_NetworkHelper, public vx_BotRoster, public vx_BotKillCredit {
 public:
  // RPCs on the manager's networked object; the stats table travels as its text.
  static constexpr net::Rpc<std::string, std::int32_t, std::uint8_t> kSyncBotStat{"SyncBotStat"};
  static constexpr net::Rpc<std::string> kSyncAllBotsStats{"SyncAllBotsStats"};

  // Commands of "SyncBotStat".
  enum class StatCommand : std::uint8_t { Kill = 0, Death = 1, Remove = 2, NewView = 3 };

  static vx_AIMananger* Instance();

  // The whole table arrived (a late joiner); one line changed (a death or a new body).
  static inline engine::DeviceLocal<engine::Event<const std::vector<BotsStats>&>> OnMaterStatsReceived;
  static inline engine::DeviceLocal<engine::Event<const BotsStats&>> OnBotStatUpdate;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnSlowUpdate() override;

  // ---- the bot roster of the match core
  bool BotsActive() const override { return botsActive_; }
  int BotCount() const override { return static_cast<int>(BotsStatistics.size()); }
  vx_BotScoreLine GetBotWithMoreKills() const override;
  void ResetScores() override;

  // ---- calls of the bots and of the player damage
  void SetBotKill(const std::string& killer) override;
  void SetBotDeath(const std::string& killed);
  void OnBotDeath(vx_AIShooterAgent& agent);
  // The score line with most kills (the first line when nobody has a kill); null when empty.
  const BotsStats* BestBot() const;
  BotsStats* FindStat(const std::string& name);
  vx_AIShooterAgent* GetBot(std::int32_t viewID) const;
  // The aim targets of the live bots `bot` may shoot at (never `bot` itself).
  std::vector<engine::Transform*> GetOtherBots(const engine::Transform& bot, Team team);

  // ---- master client
  void SetUpSlots();
  // `agent` null: a new bot of `team`; otherwise the dead body of a bot to respawn.
  void SpawnBot(vx_AIShooterAgent* agent, Team team);
  bool CheckPlayerSlot(const std::string& botName, Team team);
  bool hasSpaceInTeam(Team team) const;
  bool hasSpaceInTeamForBot(Team team) const;
  void DeleteBot(const std::string& name);
  void SpawnPendingBot();
  // A new master client takes the roster over from its mirror: seats, live bots, pending respawns.
  void TakeOver();

  // ---- network calls
  void SyncBotStat(const std::string& botName, std::int32_t value, std::uint8_t cmd);
  void SyncAllBotsStats(const std::string& stats);

  std::int32_t NumberOfBots = 0;
  std::vector<engine::Handle<vx_AIShooterAgent>> AllBots;
  std::vector<engine::Handle<engine::Transform>> AllBotsTransforms;
  std::vector<BotsStats> BotsStatistics;
  std::vector<PlayersSlots> Team1PlayersSlots, Team2PlayersSlots;
  std::vector<std::string> BotsNames;
  std::vector<engine::Handle<vx_AIShooterAgent>> SpawningBots;
  bool hasMasterInfo = false;
  engine::Handle<vx_GameManager> GameManager;
  engine::Handle<vx_RoomSettings> RoomSettings;

 private:
  std::vector<PlayersSlots>& SlotsOf(Team team) { return team == Team::Recon ? Team2PlayersSlots : Team1PlayersSlots; }
  const std::vector<PlayersSlots>& SlotsOf(Team team) const {
    return team == Team::Recon ? Team2PlayersSlots : Team1PlayersSlots;
  }
  void OnPlayerPropertiesUpdate(const net::Player& player, const net::Table& changed);
  void OnPlayerEnteredRoom(const net::Player& player);
  void SendStat(const std::string& name, std::int32_t value, StatCommand cmd);
  void RegisterLiveBot(vx_AIShooterAgent& agent);
  void CountKill(BotsStats& line);
  std::int32_t ScorePerKill() const;

  void ScheduleRespawn();

  bool botsActive_ = false;
  bool wasMaster_ = false;
};
