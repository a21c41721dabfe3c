// The local player's account for a match: signs in to the backend through the account store
// on the local device (registering the account first when the backend does not know it), so
// that the result screen saves the match's statistics, coins and play time to it; after the
// match it waits until the backend has confirmed every save.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounts/sign_in_screen.h"
#include "platform/engine/device.h"
#include "platform/result.h"

struct AccountOptions {
  std::string backend;  // base URL of the backend scripts; empty: the embedded backend
  std::string name;  // sign-in name
  // The password, asked for only when the device does not remember one for the account.
  std::function<std::string()> password;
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
  AccountTotals before, after;  // as the backend confirmed them
  bool saved = false;  // every save of the match confirmed
  // What the backend refused or never answered, one line each, and what is therefore kept on
  // this device for the next sign-in.
  std::vector<std::string> problems;
  AccountTotals unsaved;
};

// Signs `device` in: the account's nickname, or why not.
vx::Result<std::string> SignInForMatch(engine::Device& device, const AccountOptions& options);

// Signs in on the sign-in screen that is up on `device` (as SignInForMatch does on a screen it
// builds): the screen's start-up checks, then the sign-in form (and the registration form when
// the backend does not know the account). The backend settings must already name the backend.
vx::Result<std::string> SignInOnScreen(engine::Device& device, const vx_SignInScreen& screen,
                                       const AccountOptions& options);

// The sign-in screen of the current device's scenes, when one is up.
std::optional<vx_SignInScreen> FindSignInScreen();

// Steps `device` (real time) until the account store has no save running, at most `seconds`.
// The report of the account signed in on `device`: confirmed totals, and every save of this
// run that the backend refused or did not answer.
// `firstOutcome`: the store's answers before the match (AccountSaveCount), which are not its own.
AccountReport WaitForAccountSaves(engine::Device& device, const AccountTotals& before, std::size_t firstOutcome,
                                  float seconds);

// The number of answers to saves the current device's account store has had.
std::size_t AccountSaveCount();

// The signed-in account's record on the current device, as the backend confirmed it.
AccountTotals CurrentAccountTotals();
