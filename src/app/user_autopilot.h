// A simulated person at the client's screens, from launch to the lobby and back: it reads what
// the screen shows (the same list the terminal presenter prints) and presses the widgets a
// touch player would, found by their names and captions. It answers the consent panel, signs
// in or plays as a guest, makes or joins the room in the lobby and loads its map, plays the
// match with the match autopilot, reads the result screen and goes back to the lobby, as many
// times as asked. Signed in, from `shopAfterMatches` matches on it looks into the shop after each
// match until it buys once: the cheapest weapon its coins and level allow, which it puts in a
// class on the class screen and plays the next matches with. What it sees and decides is handed to `report` as it happens.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/autopilot.h"
#include "app/customizer_autopilot.h"
#include "app/match_account.h"
#include "platform/net/room_client.h"
#include <nlohmann/json.hpp>

struct ClientEvent {
  double time = 0;
  std::string device;
  std::string kind;    // "scene", "consent", "sign_in", "room", "result", "lobby", "shop", "loadout", "done", "error"
  std::string text;    // the readable line
  nlohmann::json fields;  // the same as named values, for the JSON form
};

struct UserChoices {
  bool acceptConsent = true;
  AccountOptions account;  // no name: plays as a guest
  int matches = 1;         // lobby -> match -> lobby this many times
  int shopAfterMatches = 1;  // signed in: goes shopping once after this many matches (0: never)
  // The room made in the lobby (or joined when another player made it first).
  std::string roomName = "Match";
  net::RoomOptions room;
  std::string mapScene;  // the room's map scene
  std::string region = "eu";
  // Only the lobby's room step is taken (a person plays the other screens at the terminal;
  // the lobby has no room list to operate yet).
  bool lobbyOnly = false;
  std::string gameVersion;
};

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
  // The person gave up: `failure` says why.
  const std::string& failure() const { return failure_; }
  int matchesPlayed() const { return matchesPlayed_; }

  void OnJoinedRoom() override;
  void OnCreateRoomFailed(net::ErrorCode, const std::string& message) override;
  void OnJoinRoomFailed(net::ErrorCode, const std::string& message) override;

 private:
  void Consent();
  void SignInScreen();
  // The signed-in panel's continue button, once it is up.
  void ContinueAfterSignIn();
  void Lobby();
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
  enum class RoomStep { None, Joining, Creating, InRoom } roomStep_ = RoomStep::None;
  int roomTries_ = 0;
  bool connectRequested_ = false;  // a link to the room service was asked for: its end is a failure
  bool created_ = false;
  Autopilot match_;
  bool resultRead_ = false;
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
