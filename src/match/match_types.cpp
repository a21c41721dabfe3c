/*
 * Converts the match enumerations to their names and, for teams and game modes, names back to
 * values. Both directions scan the same table of value and name pairs, so they cannot disagree.
 * Bad input raises no exception: an unlisted value gives an empty string and an unknown name gives
 * no value.
 */
#include "match/match_types.h"

#include <array>
#include <utility>

namespace {

// Compares the characters, not the pointers, because `name` is a string_view; "tdm" therefore
// finds nothing although "TDM" does.
template <class E, std::size_t N>
std::optional<E> FromName(const std::array<std::pair<E, const char*>, N>& names, std::string_view name) {
  for (const auto& [value, text] : names)
    if (name == text) return value;
  return std::nullopt;
}

// The result points at a string literal, so it stays valid for the whole run and must not be
// freed.
template <class E, std::size_t N>
const char* NameOf(const std::array<std::pair<E, const char*>, N>& names, E value) {
  for (const auto& [candidate, text] : names)
    if (candidate == value) return text;
  return "";
}

// The count is part of the type: a new enumerator needs a new row and a higher count. A count
// raised without a row would leave a null name for FromName to compare.
constexpr std::array<std::pair<Team, const char*>, 4> kTeamNames{
    {{Team::None, "None"}, {Team::Delta, "Delta"}, {Team::Recon, "Recon"}, {Team::All, "All"}}};
// vx_NetworkHelper reads the room's mode through such names, so changing a text breaks the match
// with rooms that carry the old one.
constexpr std::array<std::pair<GameMode, const char*>, 4> kModeNames{
    {{GameMode::TDM, "TDM"}, {GameMode::FFA, "FFA"}, {GameMode::CTF, "CTF"}, {GameMode::DM, "DM"}}};
constexpr std::array<std::pair<MatchState, const char*>, 4> kStateNames{{{MatchState::Starting, "Starting"},
                                                                        {MatchState::Playing, "Playing"},
                                                                        {MatchState::Waiting, "Waiting"},
                                                                        {MatchState::Finishing, "Finishing"}}};
constexpr std::array<std::pair<RoundStyle, const char*>, 2> kStyleNames{
    {{RoundStyle::Rounds, "Rounds"}, {RoundStyle::OneMacht, "OneMacht"}}};
constexpr std::array<std::pair<PlayerClass, const char*>, 4> kClassNames{{{PlayerClass::Assault, "Assault"},
                                                                         {PlayerClass::Recon, "Recon"},
                                                                         {PlayerClass::Support, "Support"},
                                                                         {PlayerClass::Engineer, "Engineer"}}};

}  // namespace

const char* ToString(Team team) { return NameOf(kTeamNames, team); }
const char* ToString(GameMode mode) { return NameOf(kModeNames, mode); }
const char* ToString(MatchState state) { return NameOf(kStateNames, state); }
const char* ToString(RoundStyle style) { return NameOf(kStyleNames, style); }
const char* ToString(PlayerClass playerClass) { return NameOf(kClassNames, playerClass); }

std::optional<Team> TeamFromName(std::string_view name) { return FromName(kTeamNames, name); }
std::optional<GameMode> GameModeFromName(std::string_view name) { return FromName(kModeNames, name); }
