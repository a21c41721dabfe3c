// What the match needs of the bot roster: whether bots play, how many, and the best of them.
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
};
