// What the match needs of the bot roster: whether bots play, how many, the best of them, and
// the reset of their score lines at a new round.
#pragma once

#include <cstdint>
#include <string>

struct vx_BotScoreLine {
  std::string Name;
  std::int32_t Kills = 0;
};

class vx_BotRoster {
 public:
  virtual ~vx_BotRoster() = default;
  virtual bool BotsActive() const = 0;
  virtual int BotCount() const = 0;
  // The bot with the most kills; only asked when BotCount() > 0.
  virtual vx_BotScoreLine GetBotWithMoreKills() const = 0;
  // A new round: every bot's kills, deaths and score start again from 0 (on every device).
  virtual void ResetScores() {}
};
