// Reads the room's settings when the match scene starts, resets the scores, keeps the local
// copies of the team scores, checks the score limit and names the round's winner.
#pragma once

#include <string>

#include "match/match_types.h"
#include "match/network_helper.h"

class vx_RoomSettings : public vx_NetworkHelper {
 public:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;

  void ResetRoom();
  void GetRoomInfo();
  void OnRoomPropertiesChanged(const net::Table& changed);
  // Finishes the round when a score reaches the limit (MaxKills below 1: no limit).
  void CheckScore();
  std::string GetWinnerName();

  int Team_1_Score = 0;
  int Team_2_Score = 0;
  GameMode m_GameMode = GameMode::FFA;
  int MaxKills = 0;
  // The preferences applied when the match starts.
  int QualityLevel = 3;
  float Volume = 1.0f;
  bool AnisotropicFiltering = true;
};
