// The local player's credit for a kill, one routine whatever the victim (another player or a
// bot): the kill achievements and leaderboards, the head-shot count, the kill-feed line, the
// kill-streak notice, "Kills", "Score" and, in TDM, the team score.
#pragma once

#include <string>

class vx_NetworkHelper;

// The local player killed `victim` (a nickname or a bot's name) with catalogue weapon `gunId`,
// shown as `weapon`; `context` is the victim's component on this device.
void CreditLocalKill(vx_NetworkHelper& context, const std::string& victim, const std::string& weapon, int gunId,
                     bool headShot);
