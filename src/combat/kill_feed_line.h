// One kill-feed line and the rule that names and colours it on each device.
#pragma once

#include <string>

#include "match/match_types.h"
#include "platform/engine/math.h"

struct KillFeed {
  std::string Killer;
  std::string Killed;
  std::string HowKill;
  bool HeatShot = false;  // the line's head-shot mark
  bool HeadShotKill = false;  // the kill was a head shot (the mark is not shown for every one)
  int GunID = 0;
  engine::Color KillerColor = engine::Color::white();
  engine::Color KilledColor = engine::Color::white();
  float TimeToShow = 10;
};

// What a device knows when it builds a line: its own nickname, the room's mode and the colours.
struct KillFeedView {
  std::string localNickName;
  GameMode mode = GameMode::TDM;
  engine::Color teamColor1 = engine::Color::white();
  engine::Color teamColor2 = engine::Color::white();
  engine::Color selfColor = engine::Color::white();
  // Shown as the killer of a line that names none (team joins, flag events).
  std::string serverMessage;
};

// Builds the line of one "AddNewKillFeed" message. The killer of a "Delta" line is shown in team
// colour 1 and the victim in team colour 2 (the other way round for "Recon"), except in FFA;
// the local player's own name is shown in the self colour; everything else is white.
KillFeed MakeKillFeedLine(const std::string& killer, const std::string& killed, const std::string& how,
                          const std::string& team, int gunId, int headshot, const KillFeedView& view);
