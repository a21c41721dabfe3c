/*
 * Replays a match file and gathers it into a MatchTrack that the caller owns. RunReplay drives the
 * Gatherer through its callbacks: samples extend each player's path, while kills wait in a pending
 * list until the next sample supplies positions for them. After a successful replay, GatherTrack
 * settles the duration and sorts the players.
 */
#include "app/match_track.h"

#include <algorithm>

namespace {

constexpr float kScoreboardEvery = 1.0f;

class Gatherer : public ReplayObserver {
 public:
  explicit Gatherer(MatchTrack& track) : track_(track) {}

  void OnRoom(const RoomSummary& room) override { track_.room = room; }
  void OnMap(const map::MapData& map) override { track_.map = map; }
  void OnJoin(float, const std::string&) override {}
  void OnKill(const KillLine& line) override { pending_.push_back(line); }
  void OnRoundEnd(const RoundEnd& end) override { track_.roundEnds.push_back(end); }
  void OnSummary(const MatchSummary& summary) override { track_.final = summary; }
  void OnProgress(float, const std::string&) override {}
  void OnNotice(const std::string& notice) override { track_.notice = notice; }
  // A moment also counts as a sample, and its scoreboard replaces the final one; whichever of this
  // and OnSummary comes last wins.
  void OnMoment(const ReplayMoment& moment) override {
    OnSample(moment);
    track_.final = moment.scoreboard;
  }
  void OnSample(const ReplayMoment& moment) override {
    for (const PlayerMoment& p : moment.players) {
      TrackedPlayer& player = Player(p.name, p.team);
      player.points.push_back({moment.time, p.position, p.health, p.alive, p.weapon});
    }
    // A kill line has no killer position, so both places come from this sample; a name not found
    // in it leaves its position unset.
    for (KillLine& line : pending_) {
      TrackedKill kill{line, std::nullopt, std::nullopt, {}};
      if (const PlayerMoment* killer = Find(moment, line.killer)) {
        kill.killer = killer->position;
        kill.killerTeam = killer->team;
      }
      if (const PlayerMoment* victim = Find(moment, line.killed)) kill.victim = victim->position;
      track_.kills.push_back(std::move(kill));
    }
    pending_.clear();
    // Samples 0.4 s apart keep scoreboards at 0, 1.2 and 2.4 s.
    if (track_.scoreboards.empty() || moment.time - track_.scoreboards.back().first >= kScoreboardEvery)
      track_.scoreboards.emplace_back(moment.time, moment.scoreboard);
    track_.duration = std::max(track_.duration, moment.time);
  }

 private:
  // The returned reference holds only until the next new player is added, which may move the
  // vector's elements. The team stays the one first seen.
  TrackedPlayer& Player(const std::string& name, const std::string& team) {
    for (TrackedPlayer& p : track_.players)
      if (p.name == name) return p;
    track_.players.push_back({name, team, name.starts_with("BOT "), {}});
    return track_.players.back();
  }
  static const PlayerMoment* Find(const ReplayMoment& moment, const std::string& name) {
    for (const PlayerMoment& p : moment.players)
      if (p.name == name) return &p;
    return nullptr;
  }

  MatchTrack& track_;
  std::vector<KillLine> pending_;
};

}  // namespace

int GatherTrack(const std::filesystem::path& file, double every, std::optional<double> until, MatchTrack& track,
                std::string& error) {
  ReplayOptions options;
  options.file = file;
  options.at = until;
  options.sampleEvery = every;
  Gatherer gatherer(track);
  // On failure the track keeps whatever was gathered so far, unsorted.
  if (RunReplay(options, gatherer, error) != 0) return 1;
  // The summary can be later than the last sample: 12.3 against 12.0 gives 12.3.
  if (track.final.time > track.duration) track.duration = track.final.time;
  std::sort(track.players.begin(), track.players.end(), [](const auto& a, const auto& b) {
    return a.bot != b.bot ? !a.bot : a.name < b.name;
  });
  return 0;
}
