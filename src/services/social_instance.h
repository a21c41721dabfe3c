// The bridge to the game-services client: signs the player in and wraps every report. Its
// operations are virtual so a platform-specific variant can replace them. Reports made while
// the player is not signed in are dropped; completions are only logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/services/game_services_client.h"

class SocialInstance : public engine::Behaviour {
 public:
  bool autoConnect = true;

  // The bridge in use (set by Init); absent before, and once its object is destroyed.
  static SocialInstance* Instance();
  // Raised with the sign-in result.
  static engine::DeviceLocal<engine::Event<bool>> onAuthResult;

  // Makes this the Instance and, with autoConnect, connects.
  virtual void Init();
  // With autoConnect: connects and answers true; otherwise false.
  virtual bool Initialize();
  // Activates the client (debug logging on) and starts signing the local user in.
  virtual void Connect();

  virtual void ReportScore(const std::string& board, std::int64_t score);
  // A time in seconds, reported truncated toward zero.
  virtual void ReportScore(const std::string& board, float timeInSeconds);
  virtual void ReportProgress(const std::string& achievement, double progress);
  virtual void UnlockAchievement(const std::string& achievement);
  // Adds `steps`; `max` is not used.
  virtual void IncrementAchievement(const std::string& achievement, std::int32_t steps, std::int32_t max);

  // Open the client's screens (signing in first when needed and autoConnect is on).
  virtual void ShowAchievements();
  virtual void ShowLeaderboards();
  // Opens nothing.
  virtual void ShowLeaderboard(const std::string& board);
  virtual void LoadScores(const std::string& board,
                          std::function<void(const std::vector<services::LeaderboardScore>&)> callback);
  virtual void SignOut();

  // The game-services client of this device.
  static services::GameServicesClient& Client();

 private:
  static engine::DeviceLocal<engine::Handle<SocialInstance>> instance_;
  // Opens a screen now: signed in, or (with autoConnect) after starting a sign-in.
  bool PrepareScreen();
};
