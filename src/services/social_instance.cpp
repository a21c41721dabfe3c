/*
 * Keeps the current bridge in instance_ and forwards its requests to the device's game-services
 * client. Init registers the bridge, sign-in then answers through a callback, and the result goes
 * out through onAuthResult. Reports check IsAuthenticated at the moment of the call and are not
 * queued, whereas the achievement and leaderboard screens can start a sign-in themselves through
 * PrepareScreen. LoadScores and SignOut go straight to the client without that check.
 */
#include "services/social_instance.h"

#include "platform/engine/log.h"

engine::DeviceLocal<engine::Event<bool>> SocialInstance::onAuthResult;
engine::DeviceLocal<engine::Handle<SocialInstance>> SocialInstance::instance_;

namespace {

const char* ResultText(bool result) { return result ? "True" : "False"; }

}  // namespace

SocialInstance* SocialInstance::Instance() { return instance_->get(); }

services::GameServicesClient& SocialInstance::Client() {
  return engine::Device::Current().System<services::GameServicesClient>();
}

void SocialInstance::Init() {
  // Registered before connecting, so a listener of onAuthResult that asks for Instance() finds
  // this bridge however early the answer comes.
  instance_ = engine::Handle<SocialInstance>(this);
  if (autoConnect) Connect();
}

bool SocialInstance::Initialize() {
  if (!autoConnect) return false;
  Connect();
  return true;
}

void SocialInstance::Connect() {
  Client().Activate(true);
  // The callback captures no this and raises a static event, so it does not depend on this bridge
  // still existing when the answer arrives.
  Client().Authenticate([](bool success) {
    engine::Debug::Log(success ? "Game services: signed in" : "Game services: sign-in failed");
    onAuthResult->Raise(success);
  });
}

void SocialInstance::ReportScore(const std::string& board, std::int64_t score) {
  if (!Client().IsAuthenticated()) return;
  Client().ReportScore(board, score, [board, score](bool result) {
    engine::Debug::Log("Report score " + std::to_string(score) + " of leaderboard " + board +
                       " - result:" + ResultText(result));
  });
}

void SocialInstance::ReportScore(const std::string& board, float timeInSeconds) {
  // The cast selects the integer overload, which also applies the sign-in check; 75.9 seconds is
  // reported as 75.
  ReportScore(board, static_cast<std::int64_t>(timeInSeconds));
}

void SocialInstance::ReportProgress(const std::string& achievement, double progress) {
  if (!Client().IsAuthenticated()) return;
  Client().ReportProgress(achievement, progress, [achievement, progress](bool result) {
    std::string amount = std::to_string(progress);
    // std::to_string writes six decimals. Trimming the zeros turns "12.500000" into "12.5", and
    // "100.000000" into "100.", whose point the next step removes.
    amount.erase(amount.find_last_not_of('0') + 1);
    if (!amount.empty() && amount.back() == '.') amount.pop_back();
    engine::Debug::Log("Report progress " + amount + " of achievement " + achievement + " - result:" +
                       ResultText(result));
  });
}

void SocialInstance::UnlockAchievement(const std::string& achievement) {
  if (!Client().IsAuthenticated()) return;
  Client().ReportProgress(achievement, 100.0, [achievement](bool result) {
    engine::Debug::Log("Unlock achievement " + achievement + " - result: " + ResultText(result));
  });
}

void SocialInstance::IncrementAchievement(const std::string& achievement, std::int32_t steps, std::int32_t) {
  if (!Client().IsAuthenticated()) return;
  Client().IncrementAchievement(achievement, steps, [achievement, steps](bool result) {
    engine::Debug::Log("Increment achievement " + achievement + " on " + std::to_string(steps) +
                       " step(s) - result:" + ResultText(result));
  });
}

// True means the caller may open its screen, not that the player is signed in.
bool SocialInstance::PrepareScreen() {
  if (Client().IsAuthenticated()) return true;
  if (!autoConnect) return false;
  // The client shows its own sign-in when the screen opens before the answer.
  Connect();
  return true;
}

void SocialInstance::ShowAchievements() {
  if (PrepareScreen()) Client().ShowAchievementsUI();
}

void SocialInstance::ShowLeaderboards() {
  if (PrepareScreen()) Client().ShowLeaderboardUI();
}

void SocialInstance::ShowLeaderboard(const std::string&) {}

void SocialInstance::LoadScores(const std::string& board,
                                std::function<void(const std::vector<services::LeaderboardScore>&)> callback) {
  Client().LoadScores(board, std::move(callback));
}

void SocialInstance::SignOut() { Client().SignOut(); }
