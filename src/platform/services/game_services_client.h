// Stand-in for the platform's closed game-services client (sign-in, achievements,
// leaderboards), one per device. It behaves like the real client as the game sees it:
// sign-in and every report complete through a callback delivered at the start of a later
// frame, reports made while signed out fail, and leaderboards keep the player's best score.
// Everything the game sent is recorded so tests and the command line can read it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/device.h"

namespace services {

enum class LeaderboardStart { TopScores, PlayerCentered };
enum class LeaderboardCollection { Public, Social };
enum class LeaderboardTimeSpan { Daily, Weekly, AllTime };

struct LeaderboardScore {
  std::string playerId;
  std::int64_t value = 0;
  std::int32_t rank = 0;  // 1 = best
};

// The answer of a score load: invalid when signed out or the board is unknown.
struct LeaderboardScoreData {
  bool valid = false;
  std::string leaderboardId;
  LeaderboardScore playerScore;
  std::vector<LeaderboardScore> scores;
};

// One thing the game sent, in order.
struct GameServicesReport {
  enum class Kind { Score, Progress, Increment } kind;
  std::string id;
  double value = 0;  // score, percentage or steps
  bool accepted = false;  // false when sent while signed out
};

class GameServicesClient : public engine::DeviceSystem {
 public:
  using Completion = std::function<void(bool)>;

  explicit GameServicesClient(engine::Device& device);

  // ---- the client's operations
  void Activate(bool debugLogging);
  bool isActivated() const { return activated_; }
  // Signs the local user in; `done(true)` on success. Fails while not activated or when the
  // test's SetSignInResult(false) says so.
  void Authenticate(Completion done);
  bool IsAuthenticated() const { return signedIn_; }
  void SignOut();
  void ReportScore(const std::string& leaderboardId, std::int64_t score, Completion done);
  void ReportProgress(const std::string& achievementId, double percent, Completion done);
  void IncrementAchievement(const std::string& achievementId, std::int32_t steps, Completion done);
  void ShowAchievementsUI();
  void ShowLeaderboardUI();
  // Every score of the board, best first.
  void LoadScores(const std::string& leaderboardId, std::function<void(const std::vector<LeaderboardScore>&)> done);
  // `rowCount` rows from the start; PlayerCentered includes the player's row.
  void LoadScores(const std::string& leaderboardId, LeaderboardStart start, std::int32_t rowCount,
                  LeaderboardCollection collection, LeaderboardTimeSpan timeSpan,
                  std::function<void(const LeaderboardScoreData&)> done);

  // ---- what a test or the command line sets and reads
  void SetSignInResult(bool succeeds) { signInSucceeds_ = succeeds; }
  void SetPlayerId(std::string id) { playerId_ = std::move(id); }
  const std::vector<GameServicesReport>& reports() const { return reports_; }
  // Achievements unlocked (progress 100 accepted), in order.
  std::vector<std::string> unlockedAchievements() const;
  // Accepted unlock reports of one achievement (the real client ignores repeats).
  int UnlockCount(const std::string& achievementId) const;
  // The player's recorded score on a board (0 when none).
  std::int64_t PlayerScore(const std::string& leaderboardId) const;
  double AchievementSteps(const std::string& achievementId) const;
  int achievementScreensShown() const { return achievementScreens_; }
  int leaderboardScreensShown() const { return leaderboardScreens_; }

  // Delivers the completions queued in earlier frames.
  void BeginFrame() override;

 private:
  void Complete(std::function<void()> call) { pending_.push_back(std::move(call)); }
  void Record(GameServicesReport::Kind kind, const std::string& id, double value);

  bool activated_ = false;
  bool signedIn_ = false;
  bool signInSucceeds_ = true;
  std::string playerId_ = "local-player";
  std::vector<GameServicesReport> reports_;
  std::map<std::string, std::int64_t> scores_;
  std::map<std::string, double> steps_;
  std::vector<std::function<void()>> pending_;
  int achievementScreens_ = 0;
  int leaderboardScreens_ = 0;
};

}  // namespace services
