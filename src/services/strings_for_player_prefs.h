// The game's rules on top of the game-services bridge: an achievement is unlocked at most once
// per device (its identifier is kept as a preference mark with value 1), a leaderboard can be
// raised by one, and two composite achievements (all six maps entered; all six map victories)
// are derived from other marks. Every helper does nothing while no SocialInstance exists.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct StringsForPlayerPrefs {
  // Every identifier of the game-services console is this prefix and two characters.
  static constexpr std::string_view IdPrefix = "XqvRtm_PwzyKLHaE";
  static std::string Id(std::string_view suffix) { return std::string(IdPrefix) + std::string(suffix); }

  // The six maps whose entering counts for the discoverer achievement (FA).
  static constexpr std::array<std::string_view, 6> DiscoveryMaps{"Warehouses", "Rooftop", "City",
                                                                "Base",       "Hangar",  "Factory"};
  // The six per-map victory achievements that make up king of the hill (FQ).
  static constexpr std::array<std::string_view, 6> MapVictorySuffixes{"HQ", "Hg", "Hw", "IA", "IQ", "Ig"};

  // Unlocks once per device: the mark is stored first, so an unlock sent while signed out is
  // dropped and not tried again on this device.
  static void Achive(const std::string& ach);
  // Loads the player's all-time public score and reports it plus one (nothing on an invalid
  // answer).
  static void LeaderBoard(const std::string& board);
  static void LeaderBoard(const std::string& board, int score);
  static void LeaderBoard(const std::string& board, float score);
  // Marks "start_<map>" for one of the six maps; unlocks FA when all six are marked.
  static void AchiveDiscoverer(const std::string& nameScene);
  // Unlocks FQ when the six per-map victory achievements are marked.
  static void AchiveKingOfHill();
};
