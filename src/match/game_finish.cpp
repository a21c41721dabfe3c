/*
 * Turns the end of a match into the local player's result, pays it out and takes the player out of
 * the room. CollectData reads the counters from the player's properties, the match manager and the
 * room settings, runs them through the free arithmetic functions, and hands the one Result to the
 * achievements, the panel texts and the account store in turn. Show only reveals the texts, so
 * CollectData has to run before it. Leaving by button or by timer goes through the same coroutine,
 * which may show an advertisement first.
 */
#include "match/game_finish.h"

#include <cctype>
#include <cmath>

#include "match/account_store_link.h"
#include "match/find_interface.h"
#include "match/game_manager.h"
#include "match/game_texts.h"
#include "match/level_manager.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "match/room_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/time.h"
#include "services/strings_for_player_prefs.h"
#include "services/social_instance.h"
#include "services/utility_helper.h"

namespace {

// Works byte by byte; the cast to unsigned char is needed because std::toupper is undefined for
// negative values other than EOF.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Pads to at least two digits and never cuts: 5 gives "05", 125 stays "125".
std::string Two(std::int32_t value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// The map achievement and leaderboard of each victory on one of the six maps.
struct MapVictory {
  std::string_view map, achievement, leaderboard;
};
// The names are compared exactly with the room's "CustomSceneName"; a victory on a map without a
// row here still earns the achievements that do not depend on the map.
constexpr MapVictory kMapVictories[] = {
    {"Warehouses", "HQ", "Bg"}, {"Rooftop", "Hg", "Bw"}, {"City", "Hw", "CA"},
    {"Base", "IA", "CQ"},       {"Hangar", "IQ", "Cg"},  {"Factory", "Ig", "Cw"},
};
constexpr std::string_view kVictoryAchievement = "Eg";

}  // namespace

// Integer division drops the fraction: 7 kills with 2 deaths give 3, 1 kill with 3 deaths gives 0,
// no kills with 4 deaths give -4.
std::int32_t KillDeathRatio(std::int32_t kills, std::int32_t deaths) {
  if (kills <= 0) return -deaths;
  if (deaths < 1) return kills;
  return kills / deaths;
}

std::int32_t PlayedMinutes(float seconds) {
  // 150 seconds are 2.5 minutes and become 2, while 210 seconds are 3.5 and become 4.
  return static_cast<std::int32_t>(std::nearbyint(seconds / 60.0f));  // default rounding: halves to even
}

std::int32_t CoinsFor(std::int32_t total, std::int32_t coinScoreValue) {
  // Testing for a value below 1 also keeps the division from dividing by zero. With a value of
  // 1000, a total of 1000 pays 0, 1001 pays 1 and 2500 pays 2.
  if (total <= 0 || coinScoreValue < 1 || total <= coinScoreValue) return 0;
  return total / coinScoreValue;
}

bool IsVictory(GameMode mode, Team localTeam, const std::string& localName, const std::string& winnerName,
               std::int32_t team1Score, std::int32_t team2Score) {
  if (mode == GameMode::FFA) return winnerName == localName;
  if (team1Score > team2Score) return localTeam == Team::Delta;
  if (team1Score < team2Score) return localTeam == Team::Recon;
  return false;
}

MatchResult ComputeMatchResult(const MatchResultInput& input, const ScoreRewards& rewards, std::int32_t coinScoreValue) {
  MatchResult r;
  r.kills = input.kills;
  r.deaths = input.deaths;
  r.score = input.score;
  r.kdr = KillDeathRatio(input.kills, input.deaths);
  r.minutes = PlayedMinutes(input.secondsPlayed);
  r.timeScore = r.minutes * rewards.ScorePerTimePlayed;
  r.headshots = input.headshots;
  r.headshotScore = input.headshots * rewards.ScorePerHeadShot;
  r.victory = input.victory;
  r.winBonus = input.victory ? rewards.ScoreForWinMatch : 0;
  // The head-shot score is left out because the player's score already contains it. With the
  // default rewards, 10 minutes, a score of 1200 and a victory give 30 + 1200 + 100 = 1330, which
  // is one coin.
  r.total = r.timeScore + r.score + r.winBonus;
  r.coins = CoinsFor(r.total, coinScoreValue);
  return r;
}

void vx_GameFinish::CollectData() {
  net::RoomClient& room = net::Client();
  const net::Player* local = room.localPlayer();
  const vx_GameManager* manager = vx_GameManager::Instance();
  vx_RoomSettings* settings = engine::FindObjectOfType<vx_RoomSettings>();
  MatchResultInput input;
  // Without a local player the counters stay at zero and the rest of the result is still computed.
  if (local) {
    input.kills = PlayerProperties::GetKills(*local);
    input.deaths = PlayerProperties::GetDeaths(*local);
    input.score = PlayerProperties::GetPlayerScore(*local);
  }
  input.secondsPlayed = engine::Time::time() - (manager ? manager->StartPlayTime : 0.0f);
  input.headshots = manager ? manager->Headshots : 0;
  const GameMode mode = GetGameMode();
  const std::string nickname = LocalName();
  input.victory = IsVictory(mode, GetTeamEnum(local), nickname,
                            mode == GameMode::FFA && settings ? settings->GetWinnerName() : std::string(),
                            settings ? settings->Team_1_Score : 0, settings ? settings->Team_2_Score : 0);
  const vx_GameData& data = vx_GameData::LoadedOrDefaults();
  Result = ComputeMatchResult(input, data.ScoreReward, data.VirtualCoins.CoinScoreValue);
  Collected = true;
  if (Result.victory) ReportVictory();
  FillPanel(Result, nickname);
  // The account is saved only at the end of this method, so the match's total is added here by
  // hand to find the level reached.
  const std::int32_t lifetime = local ? local->customProperties.Get(PropertiesKeys::TotalScore).AsInt(0) : 0;
  if (const vx_LevelManager* levels = vx_LevelManager::Instance())
    if (const LevelInfo* level = levels->GetLevel(lifetime + Result.total))
      LevelText = FormatText("{0}\n<size=9>LEVEL</size>", {Upper(level->Name)});
  SaveToAccount(Result);
}

void vx_GameFinish::ReportVictory() {
  StringsForPlayerPrefs::Achive(StringsForPlayerPrefs::Id(kVictoryAchievement));
  const std::string& mapName = net::Client().roomProperties().Get(PropertiesKeys::CustomSceneName).AsString();
  for (const MapVictory& victory : kMapVictories) {
    if (victory.map != mapName) continue;
    StringsForPlayerPrefs::Achive(StringsForPlayerPrefs::Id(victory.achievement));
    StringsForPlayerPrefs::LeaderBoard(StringsForPlayerPrefs::Id(victory.leaderboard));
  }
  StringsForPlayerPrefs::AchiveKingOfHill();
}

void vx_GameFinish::FillPanel(const MatchResult& r, const std::string& nickname) {
  const auto line = [](std::string_view label, std::int32_t value) {
    return FormatText("{0}: <b>{1}</b>", {Upper(label), std::to_string(value)});
  };
  PlayerNameText = nickname;
  KillsText = line(vx_GameTexts::Kills, r.kills);
  DeathsText = line(vx_GameTexts::Deaths, r.deaths);
  // The head-shot share has its own line, so it is taken out here: a score of 550 with two head
  // shots at 25 shows as 500, and +50 below.
  ScoreText = line(vx_GameTexts::Score, r.score - r.headshotScore);
  WinScoreText = FormatText(vx_GameTexts::WinMatch, {std::to_string(r.winBonus)});
  KDRText = FormatText("{0}\n<size=10>KDR</size>", {std::to_string(r.kdr)});
  // Hours and minutes, so 75 minutes read "01:15".
  const std::string time = Two(r.minutes / 60) + ":" + Two(r.minutes % 60);
  TimePlayedText = FormatText("{0} <b>{1}</b> +{2}", {Upper(vx_GameTexts::TimePlayed), time, std::to_string(r.timeScore)});
  HeadshotsText = FormatText("{0} <b>{1}</b> +{2}", {Upper(vx_GameTexts::HeadShot), std::to_string(r.headshots),
                                                     std::to_string(r.headshotScore)});
  TotalScoreText = FormatText("{0}\n<size=9>{1}</size>", {std::to_string(r.total), Upper(vx_GameTexts::TotalScore)});
  CoinsText = FormatText("+{0}\n<size=9>COINS</size>", {std::to_string(r.coins)});
}

void vx_GameFinish::SaveToAccount(const MatchResult& r) {
  // The store is looked up once and kept; without one the rewards are shown but not saved.
  // CollectData ends in this call, so running it twice would submit the same result twice.
  if (!DataBase) DataBase = FindInterface<vx_AccountStoreLink>();
  if (!DataBase) return;
  DataBase->SaveData(r.total, r.kills, r.deaths);
  DataBase->StopAndSaveTime();
  if (r.coins > 0) DataBase->SaveNewCoins(r.coins);
}

void vx_GameFinish::Show() {
  ContentVisible = true;
  Invoke("AutoLeave", [this] { AutoLeave(); }, AutoLeaveDelay);
}

void vx_GameFinish::AutoLeave() { GoToLobby(); }

void vx_GameFinish::GoToLobby() {
  // Drops the pending AutoLeave, which could otherwise start a second leave routine while the
  // first still waits for the advertisement.
  CancelInvoke();
  StartCoroutine(LeftRoom());
}

engine::Routine vx_GameFinish::LeftRoom() {
  if (vx_AdvertisementLink* ads = FindInterface<vx_AdvertisementLink>();
      ads && engine::PlayerPrefs::GetInt("NOAD", 0) == 0) {
    ads->ShowInterstitial();
    // Waits in real time, so a changed time scale cannot stretch or freeze the pause.
    co_await engine::WaitForSecondsRealtime(AdvertisementWait);
  }
  // Checked after the wait because the connection may have dropped meanwhile; then there is no
  // room to leave and the menu is loaded directly.
  if (isConnected()) {
    net::Client().LeaveRoom();
  } else {
    vx_UtilityHelper::LoadLevel(vx_GameData::LoadedOrDefaults().MainMenuScene);
  }
}
