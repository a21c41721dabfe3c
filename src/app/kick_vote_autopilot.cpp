/*
 * Lets a simulated player cast ballots in kick votes and start one himself. Each frame, Update
 * first brings the kill counts up to date from the feed, then handles a running vote, then
 * considers asking for one. The counts feed both decisions: whom he votes against without teams,
 * and whom he holds a grudge against. All state belongs to one match's vote object and starts
 * afresh when another appears.
 */
#include "app/kick_vote_autopilot.h"

#include "app/match_runner.h"
#include "combat/kill_feed.h"
#include "match/kick_votation.h"
#include "match/kick_votation_ui.h"
#include "match/player_properties.h"
#include "platform/engine/input.h"
#include "platform/engine/ui.h"
#include "platform/net/network_view.h"

namespace {
constexpr int kNoticeGunId = 777;  // room notices in the feed (joins, flags), not kills
// Seconds a human reads the vote window before pressing a key: a little longer for later
// joiners, so that the ballots of a room do not all arrive in one frame.
float ReadingTime(std::int32_t actorNumber) { return 1.0f + 0.5f * static_cast<float>(actorNumber % 4); }

// A missing or unknown mode name counts as FFA, so the vote then goes by kills and not by teams.
bool OneTeamMode() {
  return GameModeFromName(net::RoomProperties().Get(PropertiesKeys::RoomGameMode).AsString()).value_or(GameMode::FFA) ==
         GameMode::FFA;
}
}  // namespace

void KickVoteAutopilot::Update(float dt) {
  vx_KickVotation* vote = vx_KickVotation::Instance();
  if (!vote || !net::InRoom()) return;
  // A different vote object means a new match. The feed position has to go back to 0 with the
  // counts, or the new feed's first lines would be skipped.
  if (vote_.get() != vote) {
    vote_ = engine::Handle<vx_KickVotation>(vote);
    readFor_ = -1;
    asked_ = false;
    voteOutFor_ = 0;
    killedBy_.clear();
    killed_.clear();
    feedRead_ = 0;
  }
  ReadFeed();
  Ballot(dt);
  if (!asked_ && !vote->IsOpen) AskForVote(dt);
}

void KickVoteAutopilot::Ballot(float dt) {
  vx_KickVotation& vote = *vote_;
  if (!vote.CanVote()) {
    readFor_ = -1;
    return;
  }
  const net::Player* local = net::LocalPlayer();
  const net::Player* target = net::Client().FindPlayer(vote.TargetPlayer);
  if (!local || !target) return;
  // A negative value means no reading has begun, so the time is set once per ballot and then runs
  // down.
  if (readFor_ < 0) readFor_ = ReadingTime(local->actorNumber);
  if ((readFor_ -= dt) > 0) return;
  readFor_ = -1;
  const bool votingOut = !VoteOut.empty() && target->nickName == VoteOut;
  // Without teams a tie is a no: killed twice by the target and having killed him twice gives 2 >
  // 2, which is false.
  const bool yes = votingOut || (OneTeamMode() ? killedBy_[target->nickName] > killed_[target->nickName]
                                               : PlayerProperties::GetPlayerTeam(*target) != PlayerProperties::GetPlayerTeam(*local));
  engine::Input::TapKey(yes ? vote.YesKey : vote.NoKey);
}

void KickVoteAutopilot::AskForVote(float dt) {
  const net::Player* local = net::LocalPlayer();
  vx_KickVotationUI* window = vx_KickVotationUI::Instance();
  if (!local || !window || net::PlayerList().size() < 3) {
    voteOutFor_ = 0;
    return;
  }
  for (const net::Player* other : net::PlayerListOthers()) {
    // The VoteOut player is judged by time alone, so kills by him do not bring the request
    // forward. Others need GrudgeDeaths kills: with 3, the second changes nothing and the third
    // makes him ask.
    if (!VoteOut.empty() && other->nickName == VoteOut) {
      if ((voteOutFor_ += dt) < VoteOutAfter) continue;
    } else {
      const auto grudge = killedBy_.find(other->nickName);
      if (grudge == killedBy_.end() || grudge->second < GrudgeDeaths) continue;
    }
    // Set before the click, so he does not ask again this match even if no vote comes of it.
    asked_ = true;
    window->ShowPlayerPopup(other->actorNumber);
    if (window->KickVoteButton) window->KickVoteButton->Click();
    return;
  }
}

void KickVoteAutopilot::ReadFeed() {
  const vx_KillFeed* feed = vx_KillFeed::Instance();
  const net::Player* local = net::LocalPlayer();
  if (!feed || !local) return;
  // feedRead_ keeps its place between frames, so each line is counted once. This relies on History
  // only growing at its end.
  for (; feedRead_ < feed->History.size(); ++feedRead_) {
    const KillFeed& line = feed->History[feedRead_];
    // Nicknames in the room are compared with the feed's names as plain text, so markup is removed
    // first.
    const std::string killer = StripMarkup(line.Killer), killed = StripMarkup(line.Killed);
    if (line.GunID == kNoticeGunId || killer.empty() || killed.empty() || killer == killed) continue;
    if (killed == local->nickName) ++killedBy_[killer];
    if (killer == local->nickName) ++killed_[killed];
  }
}
