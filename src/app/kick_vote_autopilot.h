// The part of a simulated human that takes part in kick votes. When a vote runs and he may
// vote, he reads the window for a moment and presses the yes or the no key: yes against a
// player of another team (or, without teams, against one who has killed him more often than
// he has killed that player), no otherwise. Killed GrudgeDeaths times by the same player, he
// asks once per match to vote that player out, through the scoreboard pop-up's button.
// Given a VoteOut nickname, he also asks once per match to vote that player out, a few
// seconds after that player and one more are in the room with him, and votes yes against him.
//
// Nothing here draws from the device's random generator: the choices follow the kill feed and
// the room, so a seed's match stays the same match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/engine/object.h"

class vx_KickVotation;

class KickVoteAutopilot {
 public:
  // Drives the current device for the frame about to run.
  void Update(float dt);

  int GrudgeDeaths = 3;
  // The nickname voted out on purpose; empty: none.
  std::string VoteOut;
  // Seconds the room holds enough players, VoteOut among them, before he asks.
  float VoteOutAfter = 3.0f;

 private:
  void Ballot(float dt);
  void AskForVote(float dt);
  // Reads the kill feed's new lines into the counts below.
  void ReadFeed();

  // Kills of the local player by each nickname, and by him of each nickname.
  std::map<std::string, int> killedBy_, killed_;
  std::size_t feedRead_ = 0;

  float readFor_ = -1;  // seconds left before the ballot; -1 while there is none to cast
  bool asked_ = false;
  float voteOutFor_ = 0;  // seconds the VoteOut player has been in a room of enough players
  engine::Handle<vx_KickVotation> vote_;  // the match scene's vote the state above belongs to
};
