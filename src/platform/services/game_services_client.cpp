/*
 * Simulates a sign-in and scoring service within the process. Each request settles its outcome
 * from the state at the moment of the call, then queues a closure that hands the result to the
 * caller when BeginFrame() runs. Reports are logged whether accepted or not, while score and step
 * totals change only when the player is signed in. The query methods read that log and those
 * totals directly, without waiting for a frame.
 */
#include "platform/services/game_services_client.h"

#include <algorithm>

#include "platform/engine/log.h"

namespace services {

GameServicesClient::GameServicesClient(engine::Device&) {}

void GameServicesClient::Activate(bool debugLogging) {
  activated_ = true;
  if (debugLogging) engine::Debug::Log("GameServices: activated");
}

// Success is fixed now, but signedIn_ changes only on delivery, so a report sent in the same frame
// as the first sign-in is still refused. A failed attempt signs out a player who was signed in,
// and a SignOut() made while an attempt is queued is overridden when it is delivered.
void GameServicesClient::Authenticate(Completion done) {
  const bool success = activated_ && signInSucceeds_;
  Complete([this, success, done = std::move(done)] {
    signedIn_ = success;
    if (done) done(success);
  });
}

void GameServicesClient::SignOut() { signedIn_ = false; }

void GameServicesClient::Record(GameServicesReport::Kind kind, const std::string& id, double value) {
  // The report takes its accepted flag from signedIn_ at this moment, the same value the caller's
  // completion is given.
  reports_.push_back({kind, id, value, signedIn_});
}

void GameServicesClient::ReportScore(const std::string& leaderboardId, std::int64_t score, Completion done) {
  Record(GameServicesReport::Kind::Score, leaderboardId, static_cast<double>(score));
  const bool accepted = signedIn_;
  if (accepted) {
    auto [it, inserted] = scores_.emplace(leaderboardId, score);
    // A later score replaces the kept one only when higher: 500 followed by 300 stays 500. A first
    // score is stored whatever its value.
    if (!inserted) it->second = std::max(it->second, score);
  }
  Complete([accepted, done = std::move(done)] {
    if (done) done(accepted);
  });
}

// Progress lives only in the report log; unlocks are worked out from there on request.
void GameServicesClient::ReportProgress(const std::string& achievementId, double percent, Completion done) {
  Record(GameServicesReport::Kind::Progress, achievementId, percent);
  const bool accepted = signedIn_;
  Complete([accepted, done = std::move(done)] {
    if (done) done(accepted);
  });
}

void GameServicesClient::IncrementAchievement(const std::string& achievementId, std::int32_t steps, Completion done) {
  Record(GameServicesReport::Kind::Increment, achievementId, steps);
  const bool accepted = signedIn_;
  // Steps add up from 0, so 3 and then 2 give 5. They never unlock anything here, because the
  // unlock queries look at Progress reports alone.
  if (accepted) steps_[achievementId] += steps;
  Complete([accepted, done = std::move(done)] {
    if (done) done(accepted);
  });
}

void GameServicesClient::ShowAchievementsUI() { ++achievementScreens_; }
void GameServicesClient::ShowLeaderboardUI() { ++leaderboardScreens_; }

// The rows are copied now, so a score reported before delivery does not show. The list is empty
// when signed out or when the board has no score.
void GameServicesClient::LoadScores(const std::string& leaderboardId,
                                    std::function<void(const std::vector<LeaderboardScore>&)> done) {
  std::vector<LeaderboardScore> rows;
  if (signedIn_) {
    if (auto it = scores_.find(leaderboardId); it != scores_.end()) rows.push_back({playerId_, it->second, 1});
  }
  Complete([rows = std::move(rows), done = std::move(done)] {
    if (done) done(rows);
  });
}

// The start, collection and time span have no effect. Being signed in with a positive rowCount
// makes the answer valid, even for a board without a score: it then holds one row of value 0,
// where the other overload gives no rows.
void GameServicesClient::LoadScores(const std::string& leaderboardId, LeaderboardStart, std::int32_t rowCount,
                                    LeaderboardCollection, LeaderboardTimeSpan,
                                    std::function<void(const LeaderboardScoreData&)> done) {
  // This device knows one player: its own row is the whole board.
  LeaderboardScoreData data;
  data.leaderboardId = leaderboardId;
  data.valid = signedIn_ && rowCount > 0;
  if (data.valid) {
    auto it = scores_.find(leaderboardId);
    data.playerScore = {playerId_, it == scores_.end() ? 0 : it->second, 1};
    data.scores.push_back(data.playerScore);
  }
  Complete([data = std::move(data), done = std::move(done)] {
    if (done) done(data);
  });
}

// Lists each id once, in the order of its first accepted report of 100 or more.
std::vector<std::string> GameServicesClient::unlockedAchievements() const {
  std::vector<std::string> ids;
  for (const auto& report : reports_) {
    if (report.kind == GameServicesReport::Kind::Progress && report.accepted && report.value >= 100 &&
        std::find(ids.begin(), ids.end(), report.id) == ids.end()) {
      ids.push_back(report.id);
    }
  }
  return ids;
}

// Repeats count here: two accepted reports of 100 give 2, while unlockedAchievements() lists the
// id once.
int GameServicesClient::UnlockCount(const std::string& achievementId) const {
  return static_cast<int>(std::count_if(reports_.begin(), reports_.end(), [&](const GameServicesReport& r) {
    return r.kind == GameServicesReport::Kind::Progress && r.accepted && r.value >= 100 && r.id == achievementId;
  }));
}

std::int64_t GameServicesClient::PlayerScore(const std::string& leaderboardId) const {
  auto it = scores_.find(leaderboardId);
  return it == scores_.end() ? 0 : it->second;
}

double GameServicesClient::AchievementSteps(const std::string& achievementId) const {
  auto it = steps_.find(achievementId);
  return it == steps_.end() ? 0 : it->second;
}

void GameServicesClient::BeginFrame() {
  // Completions may queue further calls; those wait for the next frame.
  std::vector<std::function<void()>> due;
  // Looping over a local vector also keeps the iteration valid, since a completion that makes a
  // new request appends to pending_ and may reallocate it.
  due.swap(pending_);
  for (auto& call : due) call();
}

}  // namespace services
