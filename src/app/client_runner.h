// Runs whole client devices from launch: the start screen, sign-in, the lobby, matches and
// back, with every scene change through the loading scene. Each device is a person: a user
// autopilot, or (interactive) someone at the terminal reading the screen's widgets and typing.
// Several devices in one process share one simulation clock, the embedded room service and the
// embedded backend (tests); a real room server and backend are reached by address.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "app/match_account.h"
#include "app/user_autopilot.h"
#include "match/match_types.h"
#include "platform/engine/log.h"

struct ClientOptions {
  std::string server;   // HOST:PORT; empty: the embedded room service
  std::string backend;  // base URL; empty: the embedded backend (for the sign-in scene's checks)
  AccountOptions account;  // no name: a guest
  bool acceptConsent = true;
  int matches = 1;
  int shopAfterMatches = 1;  // signed in: shops once after this many matches (0: never)
  std::uint64_t seed = 1;
  bool realtime = false;  // always with a server: its round clock is the wall clock
  std::filesystem::path dataDir;  // the device's storage; empty: memory only
  // The room the user autopilot makes in the lobby (or joins when another player made it).
  std::string map = "Warehouses";
  GameMode mode = GameMode::TDM;
  int roundSeconds = 300;
  int maxKills = 0;
  int players = 8;
  bool bots = true;
  std::string room;  // its name, numbered per match; empty: the rooms are chosen by `want`
  // A key map for the match view ("action=key,..."), kept in the device's preferences; empty: as stored.
  std::string keys;
  RoomWishes want;   // the listed rooms that fit; none: the quick match
  std::string roomPassword;  // a private room: made with it, or joined with it
  engine::LogLevel logLevel = engine::LogLevel::Error;
  // A recording of the first room the local player enters, as the embedded service relays it; empty: none.
  std::filesystem::path record;
  std::string voteKick;  // the nickname the autopilot asks to vote out in each match (and votes against)
  float leaveAfter = 0;  // seconds into each match after which the autopilot leaves it; 0: never
  // Simulated seconds in rooms after which the run is given up; 0: enough for every match.
  float giveUpAfter = 0;
};

// What RunClients returns (also the exit status of `vxfps client`).
enum ClientStatus : int {
  kClientDone = 0,
  kClientFailed = 1,      // a screen could not be passed, a lost connection, no room service
  kClientBadOptions = 2,  // the options name no map of the catalogue
  kClientNotSaved = 3,    // played, but the backend did not confirm every result
};

struct InteractiveTerminal {
  std::istream* in = nullptr;  // null: the autopilot plays
  std::ostream* out = nullptr;
  int fd = -1;  // the descriptor behind `in`, polled so that the game runs while nobody types
};

// Runs one device per entry until each has played its matches and is back in the lobby (or,
// interactive, until the input ends). Every event of every device goes to `report`.
int RunClients(const std::vector<ClientOptions>& clients, const std::function<void(const ClientEvent&)>& report,
               std::string& error, const InteractiveTerminal& terminal = {});
