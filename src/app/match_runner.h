// Plays one whole match headless: N devices on one simulation clock, each an autopilot human
// (the first is the local player whose result screen is read), the room service embedded in
// the process or reached over UDP, a room created by the first device with the match options
// and joined by the others. What happens on the local device is handed to a MatchObserver as
// it happens: the room, joins, kill-feed lines, round ends, the final scoreboard and result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/match_account.h"
#include "match/game_data.h"
#include "match/game_finish.h"
#include "match/match_types.h"
#include "platform/engine/log.h"
#include "platform/net/room_types.h"

struct KillFeed;
namespace net {
class RoomClient;
}

struct MatchOptions {
  std::string map = "Warehouses";  // the catalogue's shown name or scene name
  GameMode mode = GameMode::TDM;
  int roundSeconds = 300;
  int maxKills = 0;  // below 1: no kill limit
  int players = 8;   // room size
  bool bots = true;
  bool vehicles = true;  // park the map's vehicles (off: the map as if it had none)
  int humans = 1;  // autopilot humans, one device each; the first is the local player
  // Threads the devices are stepped on (at most one per device); 0: one per core. The lines of
  // the match are the same at every count.
  int threads = 1;
  bool rounds = false;
  int roundCount = 2;  // rounds played when `rounds`
  std::uint64_t seed = 1;
  bool realtime = false;  // always with a server: its round clock is the wall clock
  std::string server;  // HOST:PORT; empty: the embedded room service
  // The local player's account (no name: nothing is saved), on a backend or, without a backend
  // URL, on the embedded one.
  AccountOptions account;
  // The local device's storage (preferences, remembered sign-in, results kept unsaved); empty:
  // memory only.
  std::filesystem::path storageDir;
  // Engine log entries at or above this level go to standard error.
  engine::LogLevel logLevel = engine::LogLevel::Error;
  // Data assets served in place of their files on every device (a tuning run's changed
  // catalogue): asset name to JSON text.
  std::map<std::string, std::string> assetTexts;
  // A recording of the room as the embedded service relays it; empty: none.
  std::filesystem::path record;
  // Simulated seconds after which a match that has not ended is given up.
  float giveUpAfter = 0;  // 0: the round time of every round plus two minutes
};

struct RoomSummary {
  std::string name, map, scene, mode;
  int roundSeconds = 0, maxKills = 0, players = 0, humans = 0;
  bool bots = false, rounds = false;
  bool botsAvailable = false;  // whether this build has a bot roster to fill the room with
};

struct KillLine {
  float time = 0;
  std::string killer, killed, how;
  int gunId = 0;
  bool headshot = false;
  // Where the victim fell and how far from the killer (when both were found on the local device),
  // and seconds from the killer's first hit in the victim's life to the death.
  std::optional<float> deathX, deathZ, distance, timeToKill;
  bool killerBot = false;
  std::string killerClass;  // the killer's class name, empty for bots and for kills without a killer
};

// Bullets fired and bullets that dealt damage with one weapon, over every device of the match.
struct WeaponShots {
  int gunId = 0;
  int shots = 0, hits = 0;
};

struct ScoreLine {
  std::string name;
  std::string team;
  int kills = 0, deaths = 0, score = 0;
  bool bot = false;
  std::string level;  // the level table's name for the player (empty for bots)
};

struct RoundEnd {
  float time = 0;
  int round = 0;
  std::string winnerLine;  // the HUD's final text, e.g. "DELTA WON THIS ROUND!"
  std::optional<int> team1Score, team2Score;  // team modes only
};

struct MatchSummary {
  float time = 0;
  std::vector<ScoreLine> scoreboard;  // players then bots, each by score
  std::optional<int> team1Score, team2Score;
  bool resultShown = false;  // single matches: the local result screen
  bool spectator = false;    // a replay: no local player, no result screen
  MatchResult result;
  std::string resultPanel[11];  // the panel's texts, markup removed, in screen order
  int suicides = 0;  // kill-feed lines whose killer is the victim, and falls
  std::vector<WeaponShots> weapons;      // by weapon id
  // Maps with vehicles: the kill-feed lines of kills by a vehicle (run over, or its explosion),
  // and of those the deaths in a vehicle's explosion, which nobody is credited with.
  std::optional<int> vehicleKills;
  std::optional<int> explosionDeaths;
  std::optional<AccountReport> account;  // with a backend: the local account before and after the saves
  // The local player was voted out of the room: the scoreboard is the last one he saw.
  bool votedOut = false;
};

class MatchObserver {
 public:
  virtual ~MatchObserver() = default;
  virtual void OnRoom(const RoomSummary& room) = 0;
  virtual void OnJoin(float time, const std::string& name) = 0;
  virtual void OnKill(const KillLine& line) = 0;
  virtual void OnRoundEnd(const RoundEnd& end) = 0;
  virtual void OnSummary(const MatchSummary& summary) = 0;
  // A kick vote's announcement on the local device: its start ("VOTE BY: ... KICK '...'?") and
  // its outcome ("... HAS BEEN KICKED!" or "... HAS NOT BEEN KICKED!").
  virtual void OnVote(float time, const std::string& announcement) { (void)time, (void)announcement; }
  // While running: simulated seconds and the current team scores (or the leader's kills).
  virtual void OnProgress(float time, const std::string& scores) = 0;
};

// What RunMatch returns (also the exit status of `vxfps match`).
enum MatchStatus : int {
  kMatchPlayed = 0,
  kMatchFailed = 1,       // could not be played or finished: no room service, lost connection, sign-in
  kMatchBadOptions = 2,   // the options name no map of the catalogue
  kMatchNotSaved = 3,     // played, but the backend did not confirm every result (kept for the next run)
};

// Plays the match; kMatchPlayed when it finished (and every save was confirmed), another
// status with `error` set otherwise.
int RunMatch(const MatchOptions& options, MatchObserver& observer, std::string& error);

// The catalogue's map by its shown or scene name, in any case; null when none has the name.
const SceneInfo* FindCatalogueScene(const vx_GameData& data, const std::string& name);
// The catalogue's maps by their shown names, comma-separated.
std::string JoinedMapNames(const vx_GameData& data);
// The room a match is played in: its size and the custom properties of the match settings.
net::RoomOptions MatchRoomOptions(const MatchOptions& options, const SceneInfo& scene);

// What the device in scope shows, read the same way by a match and a replay: a kill-feed line,
// a round's end, and the scoreboard (players, then bots, each by score; `leaveOut` is an actor
// left off it, e.g. a replay's spectator).
KillLine ToKillLine(const KillFeed& line, float time);
bool IsSuicide(const KillLine& kill);  // suicides and falls
RoundEnd ReadRoundEnd(net::RoomClient& client, GameMode mode, int round, float time);
MatchSummary ReadMatchScoreboard(net::RoomClient& client, GameMode mode, int32_t leaveOut = 0);
// A kill-feed line of a kill by a vehicle: a player run over (a fall with a killer of its own),
// a bot run over (the vehicle's weapon name), or a vehicle's explosion (its weapon id).
bool IsVehicleKill(const KillLine& line);

// Text without rich-text markup ("<b>7</b>" gives "7").
std::string StripMarkup(const std::string& text);
