// Pieces shared by the game's subcommands: number checks with clear messages, the account's
// password read without showing it, and whether the output reached its destination.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/log.h"

// A whole number from `low` to `high`, with a message that tells a non-number from one out of range.
CLI::Validator WholeNumber(long long low, long long high);

// The account's password: from VXFPS_ACCOUNT_PASSWORD, else one line of standard input (not
// echoed on a terminal). Never a flag, so that it shows in no process list.
std::string AccountPassword(const std::string& name);

// Whether everything written to standard output reached it (a full disk, a closed pipe).
bool OutputWritten();

// A seed: a whole number from 0 to 2^64-1, digits only.
std::optional<std::uint64_t> ParseSeed(const std::string& text);

// A log level by name, in any case: error, warning, info or off.
std::optional<engine::LogLevel> ParseLogLevel(const std::string& text);

// Whether `server` is HOST:PORT with a port from 1 to 65535.
bool IsServerAddress(const std::string& server);
