// The result screen of a single match: when the round finishes it computes the local player's
// result and rewards (score for play time, head-shot bonus, victory bonus, coins), reports the
// victory achievements and leaderboards, fills the panel and saves the rewards to the account
// store when there is one. Ten seconds later the round clock shows it; the player goes back
// to the lobby by button or after 60 seconds.
#pragma once

#include <cstdint>
#include <string>

#include "match/game_data.h"
#include "match/match_types.h"
#include "match/network_helper.h"
#include "match/result_screen.h"
#include "platform/engine/routine.h"

class vx_AccountStoreLink;

// What the leave routine needs of an advertisement manager, when the scene has one.
class vx_AdvertisementLink {
 public:
  virtual ~vx_AdvertisementLink() = default;
  virtual void ShowInterstitial() = 0;
};

// The inputs of the result arithmetic, as the local client reads them when the round ends.
struct MatchResultInput {
  std::int32_t kills = 0;
  std::int32_t deaths = 0;
  std::int32_t score = 0;
  float secondsPlayed = 0;  // engine time now minus the match manager's StartPlayTime
  std::int32_t headshots = 0;
  bool victory = false;
};

struct MatchResult {
  std::int32_t kills = 0;
  std::int32_t deaths = 0;
  std::int32_t score = 0;
  std::int32_t kdr = 0;
  std::int32_t minutes = 0;
  std::int32_t timeScore = 0;
  std::int32_t headshots = 0;
  std::int32_t headshotScore = 0;
  bool victory = false;
  std::int32_t winBonus = 0;
  std::int32_t total = 0;
  std::int32_t coins = 0;
};

// Kills per death as an integer: -deaths without kills, the kills without deaths, otherwise
// the quotient rounded down.
std::int32_t KillDeathRatio(std::int32_t kills, std::int32_t deaths);
// Whole minutes of `seconds`, rounded to the nearest, halves to the even number.
std::int32_t PlayedMinutes(float seconds);
// One coin per full `coinScoreValue` of a total strictly above it; none otherwise.
std::int32_t CoinsFor(std::int32_t total, std::int32_t coinScoreValue);
// Whether the local player won: in free-for-all the winner's name is his nickname; in team
// modes his team has the higher score (equal scores are no victory).
bool IsVictory(GameMode mode, Team localTeam, const std::string& localName, const std::string& winnerName,
               std::int32_t team1Score, std::int32_t team2Score);
// The result with the catalogue's score rewards and coin value.
MatchResult ComputeMatchResult(const MatchResultInput& input, const ScoreRewards& rewards, std::int32_t coinScoreValue);

class vx_GameFinish : public vx_NetworkHelper, public vx_MatchResultScreen {
 public:
  static constexpr float AutoLeaveDelay = 60.0f;
  static constexpr float AdvertisementWait = 5.0f;

  void CollectData() override;
  void Show() override;
  void AutoLeave();
  void GoToLobby();

  // Fills the panel's texts from a result and the local nickname.
  void FillPanel(const MatchResult& result, const std::string& nickname);

  // The panel.
  std::string PlayerNameText, KillsText, DeathsText, ScoreText, KDRText, TimePlayedText, WinScoreText, HeadshotsText,
      TotalScoreText, CoinsText;
  // The level the match takes the player to (lifetime score plus the match's total).
  std::string LevelText;
  bool ContentVisible = false;
  // The account store; found in the live objects when not set.
  vx_AccountStoreLink* DataBase = nullptr;

  // The last computed result (for the command line and tests).
  MatchResult Result;
  bool Collected = false;

 private:
  void ReportVictory();
  void SaveToAccount(const MatchResult& result);
  engine::Routine LeftRoom();
};
