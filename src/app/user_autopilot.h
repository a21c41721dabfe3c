// A simulated person at the client's screens, from launch to the lobby and back: it reads what
// the screen shows (the same list the terminal presenter prints) and presses the widgets a
// touch player would, found by their names and captions. It answers the consent panel, signs
// in or plays as a guest, and in the lobby reads the room list: joins a listed room that fits
// its wishes (typing the room's password for a private one), makes one in the create-room
// window when none fits, or takes the quick match when it has no wishes. It plays the match
// with the match autopilot, reads the result screen and goes back to the lobby, as many times
// as asked. Signed in, from `shopAfterMatches` matches on it looks into the shop after each
// match until it buys once: the cheapest weapon its coins and level allow, which it puts in a
// class on the class screen and plays the next matches with; after every odd-numbered match it
// fits an attachment at the weapon customizer. What it sees and decides is handed to `report` as it happens.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/autopilot.h"
#include "app/customizer_autopilot.h"
#include "app/match_account.h"
#include "platform/engine/object.h"
#include "match/match_types.h"
#include "platform/net/room_client.h"
#include <nlohmann/json.hpp>

struct ClientEvent {
  double time = 0;
  std::string device;
  // "scene", "consent", "sign_in", "room_list" (a choice in the lobby), "room", "result",
  // "leave" (out of a match on purpose), "lobby" (back from a match), "shop", "loadout",
  // "customize", "removed" (back in the lobby, put out of the room), "done", "error"
  std::string kind;
  std::string text;    // the readable line
  nlohmann::json fields;  // the same as named values, for the JSON form
};

// Which listed rooms fit: every wish given must hold.
struct RoomWishes {
  std::optional<GameMode> mode;
  std::string map;  // the map's shown name; empty: any
  bool any() const { return mode || !map.empty(); }
};

// The room made in the create-room window when no listed room fits.
struct RoomChoices {
  std::string map;  // the map's shown name
  GameMode mode = GameMode::TDM;
  int roundSeconds = 300;
  int maxKills = 0;  // for CTF in flag captures
  int players = 8;
  bool bots = true;
};

struct UserChoices {
  bool acceptConsent = true;
  AccountOptions account;  // no name: plays as a guest
  int matches = 1;         // lobby -> match -> lobby this many times
  int shopAfterMatches = 1;  // signed in: goes shopping once after this many matches (0: never)
  // A room of this name (numbered per match: "<roomName> <n>") is joined when listed and made
  // otherwise; empty: rooms are chosen by the wishes.
  std::string roomName;
  RoomWishes want;
  // A private room: joined with this password, or made with it.
  std::string roomPassword;
  RoomChoices room;
  // Only the matches are counted: a person operates the lobby at the terminal.
  bool lobbyOnly = false;
  // Asks in each match to vote out the player of this nickname, and votes yes against him;
  // empty: votes follow the kills and the teams.
  std::string voteKick;
  // Leaves each match through the room menu this many seconds after its scene is up; 0: plays
  // every match to its result.
  float leaveAfter = 0;
};

// Makes sure the lobby's option lists offer the choices (scene values of this build).
class vx_Lobby;
void OfferRoomChoices(vx_Lobby& lobby, const RoomChoices& room);

class vx_RoomInfo;

class UserAutopilot : public net::RoomCallbacks {
 public:
  using Report = std::function<void(const std::string& kind, const std::string& text, nlohmann::json fields)>;
  // Signs the account in on the sign-in screen that is up (stepping the device until the
  // backend has answered): the nickname, or why not.
  using SignIn = std::function<vx::Result<std::string>()>;

  UserAutopilot(UserChoices choices, Report report, SignIn signIn);
  ~UserAutopilot() override;

  // Looks at the current device's screen and acts for the frame about to run.
  void Update(float dt);

  // Every match asked for has been played and the lobby reached again.
  bool done() const { return done_; }
  // Back at the room list after a failed join or creation, reading it again before the next try.
  bool retryingRoom() const { return roomTries_ > 0 && roomStep_ == RoomStep::None; }
  // The person gave up: `failure` says why.
  const std::string& failure() const { return failure_; }
  int matchesPlayed() const { return matchesPlayed_; }

  void OnJoinedRoom() override;
  void OnCreateRoomFailed(net::ErrorCode, const std::string& message) override;
  void OnJoinRoomFailed(net::ErrorCode, const std::string& message) override;
  void OnJoinRandomFailed(net::ErrorCode, const std::string& message) override;

 private:
  void Consent();
  void SignInScreen();
  // The signed-in panel's continue button, once it is up.
  void ContinueAfterSignIn();
  void Lobby(float dt);
  // One look at the room list: join, make or quick-match.
  void ChooseRoom(vx_Lobby& lobby);
  bool Fits(const vx_RoomInfo& entry) const;
  void MakeRoom(vx_Lobby& lobby);
  void Retry(const std::string& why);
  void Match(float dt);
  // The lobby's shop, then the class screen: true while shopping holds the lobby's room step.
  bool Shop();
  void ClassScreen();
  void Fail(const std::string& why);
  // The room for the next match: "<roomName> <n>".
  std::string RoomName() const;

  UserChoices choices_;
  Report report_;
  SignIn signIn_;
  net::RoomClient* client_ = nullptr;
  std::string scene_;
  float readFor_ = 0;  // seconds a screen is read before acting
  bool acted_ = false;  // the current screen's choice is made
  bool continueAfterSignIn_ = false;
  // The lobby's room steps.
  enum class RoomStep { None, Joining, Creating, QuickMatch, InRoom } roomStep_ = RoomStep::None;
  int roomTries_ = 0;
  float listFor_ = 0;  // seconds the room list is read before choosing
  bool connectSeen_ = false;  // the lobby linked up with the room service: the link's end is a failure
  bool randomFailed_ = false;  // the quick match found no room and made one
  engine::Handle<vx_Lobby> offeredTo_;  // the lobby whose lists offer the room choices
  Autopilot match_;
  bool resultRead_ = false;
  float inMatchFor_ = 0;  // seconds the match scene has been up
  bool left_ = false;     // the player left the current room on purpose
  float lobbyIn_ = -1;  // seconds until the result screen's lobby button is pressed
  int matchesPlayed_ = 0;
  // After every odd-numbered match the person fits an attachment at the weapon customizer.
  CustomizerAutopilot customizer_;
  int customizedAfter_ = 0;
  enum class ShopStep { None, Open, Buying, Dressing, Done } shopStep_ = ShopStep::None;
  int boughtWeapon_ = -1;
  int shoppedAfterMatch_ = -1;  // the shop was visited after this match without a purchase
  bool done_ = false;
  std::string failure_;
};
