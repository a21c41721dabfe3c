// The local player's account for a match: signs in to the backend through the account store
// on the local device (registering the account first when the backend does not know it), so
// that the result screen saves the match's statistics, coins and play time to it; after the
// match it waits until the backend has confirmed every save.
#pragma once

#include <optional>
#include <string>

#include "platform/engine/device.h"

struct AccountOptions {
  std::string backend;  // base URL of the backend scripts
  std::string name;  // sign-in name
  std::string password;
  // For a registration: the nickname shown in matches (not the sign-in name), and the e-mail
  // address when the backend settings require a verified one.
  std::string nickname, email;
};

// The account's record as the backend confirmed it.
struct AccountTotals {
  int kills = 0, deaths = 0, score = 0, coins = 0, playSeconds = 0;
};

struct AccountReport {
  std::string name, nickname;
  AccountTotals before, after;
  bool saved = false;  // every save confirmed before the wait ran out
};

// Signs `device` in; the account's nickname, or nothing with `error` set.
std::optional<std::string> SignInForMatch(engine::Device& device, const AccountOptions& options, std::string& error);

// Steps `device` (real time) until the account store has no save running, at most `seconds`.
// The report of the account signed in on `device`.
AccountReport WaitForAccountSaves(engine::Device& device, const AccountTotals& before, float seconds);

// The signed-in account's record on the current device.
AccountTotals CurrentAccountTotals();
