/*
 * Builds a feed line from a kill message and the viewer's settings, laying colours over one
 * another: the default white, then team colours, then the self colour.
 */
#include "combat/kill_feed_line.h"

KillFeed MakeKillFeedLine(const std::string& killer, const std::string& killed, const std::string& how,
                          const std::string& team, int gunId, int headshot, const KillFeedView& view) {
  KillFeed line;
  line.Killer = killer.empty() ? view.serverMessage : killer;
  line.Killed = killed;
  line.HowKill = how;
  line.GunID = gunId;
  line.HeatShot = headshot == 1;
  if (view.mode != GameMode::FFA) {
    if (team == "Delta") {
      line.KillerColor = view.teamColor1;
      line.KilledColor = view.teamColor2;
    } else if (team == "Recon") {
      line.KillerColor = view.teamColor2;
      line.KilledColor = view.teamColor1;
    }
  }
  // Tested after the team colours so that the viewer's own name overrides them.
  if (line.Killer == view.localNickName) line.KillerColor = view.selfColor;
  if (line.Killed == view.localNickName) line.KilledColor = view.selfColor;
  return line;
}
