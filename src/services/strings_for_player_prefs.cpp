/*
 * Decides from preference marks when the bridge hears of an achievement, and passes scores on to
 * it. Achive handles single unlocks. The two composite ones store their own identifier as the
 * finished mark and test six others: "start_" marks for the discoverer, and marks under the
 * victory identifiers, the same form Achive writes, for king of the hill.
 */
#include "services/strings_for_player_prefs.h"

#include <algorithm>

#include "platform/engine/prefs.h"
#include "services/social_instance.h"

namespace {

bool Marked(const std::string& key) { return engine::PlayerPrefs::GetInt(key) == 1; }
void Mark(const std::string& key) { engine::PlayerPrefs::SetInt(key, 1); }
std::string DiscoveryMark(std::string_view map) { return "start_" + std::string(map); }

}  // namespace

void StringsForPlayerPrefs::Achive(const std::string& ach) {
  SocialInstance* social = SocialInstance::Instance();
  if (social == nullptr || Marked(ach)) return;
  Mark(ach);
  social->UnlockAchievement(ach);
}

void StringsForPlayerPrefs::LeaderBoard(const std::string& board) {
  if (SocialInstance::Instance() == nullptr) return;
  // A stored score of 41 is reported as 42. The report goes through the bridge, so its sign-in
  // check applies when the answer arrives.
  SocialInstance::Client().LoadScores(
      board, services::LeaderboardStart::PlayerCentered, 1, services::LeaderboardCollection::Public,
      services::LeaderboardTimeSpan::AllTime, [board](const services::LeaderboardScoreData& data) {
        // The answer comes frames later: the bridge may be gone by then.
        SocialInstance* social = SocialInstance::Instance();
        if (social == nullptr || !data.valid) return;
        social->ReportScore(board, data.playerScore.value + 1);
      });
}

void StringsForPlayerPrefs::LeaderBoard(const std::string& board, int score) {
  // The cast is needed: a plain int converts equally well to the std::int64_t and float overloads,
  // and the call would be ambiguous.
  if (SocialInstance* social = SocialInstance::Instance()) social->ReportScore(board, static_cast<std::int64_t>(score));
}

void StringsForPlayerPrefs::LeaderBoard(const std::string& board, float score) {
  if (SocialInstance* social = SocialInstance::Instance()) social->ReportScore(board, score);
}

void StringsForPlayerPrefs::AchiveDiscoverer(const std::string& nameScene) {
  SocialInstance* social = SocialInstance::Instance();
  const std::string discoverer = Id("FA");
  if (social == nullptr || Marked(discoverer)) return;
  // Other scene names add no mark. With five maps marked, entering the sixth stores its mark here,
  // and the test below sees it in the same call.
  if (std::find(DiscoveryMaps.begin(), DiscoveryMaps.end(), nameScene) != DiscoveryMaps.end()) {
    Mark(DiscoveryMark(nameScene));
  }
  const bool allEntered = std::all_of(DiscoveryMaps.begin(), DiscoveryMaps.end(),
                                      [](std::string_view map) { return Marked(DiscoveryMark(map)); });
  if (!allEntered) return;
  Mark(discoverer);
  social->UnlockAchievement(discoverer);
}

void StringsForPlayerPrefs::AchiveKingOfHill() {
  SocialInstance* social = SocialInstance::Instance();
  const std::string king = Id("FQ");
  if (social == nullptr || Marked(king)) return;
  // This only reads the victory marks, so the latest victory must be marked before the call to
  // count.
  const bool allWon = std::all_of(MapVictorySuffixes.begin(), MapVictorySuffixes.end(),
                                  [](std::string_view suffix) { return Marked(Id(suffix)); });
  if (!allWon) return;
  Mark(king);
  social->UnlockAchievement(king);
}
