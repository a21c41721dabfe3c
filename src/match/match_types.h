// The enumerations whose values travel in the room's and players' property tables.
// Teams and game modes travel as their names (exact, case-sensitive strings); the round style
// travels as its integer value. Header-only so that every subsystem can use them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

enum class Team : std::int32_t { None = 0, Delta = 1, Recon = 2, All = 3 };
enum class GameMode : std::int32_t { TDM = 0, FFA = 1, CTF = 2, DM = 3 };
enum class MatchState : std::int32_t { Starting = 0, Playing = 1, Waiting = 2, Finishing = 3 };
// Rounds: round after round in the same scene; OneMacht: one match, the result screen, the lobby.
enum class RoundStyle : std::int32_t { Rounds = 0, OneMacht = 1 };
enum class PlayerClass : std::int32_t { Assault = 0, Recon = 1, Support = 2, Engineer = 3 };

namespace match_types_detail {

template <class E, std::size_t N>
using NameTable = std::array<std::pair<E, const char*>, N>;

inline constexpr NameTable<Team, 4> kTeam{
    {{Team::None, "None"}, {Team::Delta, "Delta"}, {Team::Recon, "Recon"}, {Team::All, "All"}}};
inline constexpr NameTable<GameMode, 4> kGameMode{
    {{GameMode::TDM, "TDM"}, {GameMode::FFA, "FFA"}, {GameMode::CTF, "CTF"}, {GameMode::DM, "DM"}}};
inline constexpr NameTable<MatchState, 4> kMatchState{{{MatchState::Starting, "Starting"},
                                                       {MatchState::Playing, "Playing"},
                                                       {MatchState::Waiting, "Waiting"},
                                                       {MatchState::Finishing, "Finishing"}}};
inline constexpr NameTable<RoundStyle, 2> kRoundStyle{
    {{RoundStyle::Rounds, "Rounds"}, {RoundStyle::OneMacht, "OneMacht"}}};
inline constexpr NameTable<PlayerClass, 4> kPlayerClass{{{PlayerClass::Assault, "Assault"},
                                                         {PlayerClass::Recon, "Recon"},
                                                         {PlayerClass::Support, "Support"},
                                                         {PlayerClass::Engineer, "Engineer"}}};

template <class E, std::size_t N>
constexpr const char* NameOf(const NameTable<E, N>& names, E value) {
  for (const auto& [candidate, text] : names)
    if (candidate == value) return text;
  return "";
}

template <class E, std::size_t N>
constexpr std::optional<E> FromName(const NameTable<E, N>& names, std::string_view name) {
  for (const auto& [value, text] : names)
    if (name == text) return value;
  return std::nullopt;
}

}  // namespace match_types_detail

// Wire names: "None", "Delta", "Recon", "All"; "TDM", "FFA", "CTF", "DM"; the state, style and
// class names for logs, displays and data files. An out-of-range value gives "".
constexpr const char* ToString(Team v) { return match_types_detail::NameOf(match_types_detail::kTeam, v); }
constexpr const char* ToString(GameMode v) { return match_types_detail::NameOf(match_types_detail::kGameMode, v); }
constexpr const char* ToString(MatchState v) { return match_types_detail::NameOf(match_types_detail::kMatchState, v); }
constexpr const char* ToString(RoundStyle v) { return match_types_detail::NameOf(match_types_detail::kRoundStyle, v); }
constexpr const char* ToString(PlayerClass v) { return match_types_detail::NameOf(match_types_detail::kPlayerClass, v); }

// The value whose name equals `name` exactly (case-sensitive); none for any other string.
constexpr std::optional<Team> TeamFromName(std::string_view name) {
  return match_types_detail::FromName(match_types_detail::kTeam, name);
}
constexpr std::optional<GameMode> GameModeFromName(std::string_view name) {
  return match_types_detail::FromName(match_types_detail::kGameMode, name);
}
constexpr std::optional<PlayerClass> PlayerClassFromName(std::string_view name) {
  return match_types_detail::FromName(match_types_detail::kPlayerClass, name);
}
