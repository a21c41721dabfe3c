// The enumerations whose values travel in the room's and players' property tables.
// Teams and game modes travel as their names (exact, case-sensitive strings); the round style
// travels as its integer value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class Team : std::int32_t { None = 0, Delta = 1, Recon = 2, All = 3 };
enum class GameMode : std::int32_t { TDM = 0, FFA = 1, CTF = 2, DM = 3 };
enum class MatchState : std::int32_t { Starting = 0, Playing = 1, Waiting = 2, Finishing = 3 };
// Rounds: round after round in the same scene; OneMacht: one match, the result screen, the lobby.
enum class RoundStyle : std::int32_t { Rounds = 0, OneMacht = 1 };
enum class PlayerClass : std::int32_t { Assault = 0, Recon = 1, Support = 2, Engineer = 3 };

// Wire names: "None", "Delta", "Recon", "All"; "TDM", "FFA", "CTF", "DM"; and the state and
// class names for logs and displays.
const char* ToString(Team team);
const char* ToString(GameMode mode);
const char* ToString(MatchState state);
const char* ToString(RoundStyle style);
const char* ToString(PlayerClass playerClass);

// The value whose name equals `name` exactly; none for any other string.
std::optional<Team> TeamFromName(std::string_view name);
std::optional<GameMode> GameModeFromName(std::string_view name);
