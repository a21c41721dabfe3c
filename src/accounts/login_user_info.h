// The account record as it travels from the backend: statistics, coins, play time, addresses,
// friends, status, purchases, and the session token the sign-in reply carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "accounts/protocol/replies.h"
#include "accounts/shop_user_data.h"
#include "platform/web/web_form.h"

class LoginUserInfo {
 public:
  enum class Status { NormalUser = 0, Admin = 1, Moderator = 2, Banned = 3 };

  std::string LoginName;
  std::string NickName;
  int Kills = 0;
  int Deaths = 0;
  int Score = 0;
  int Coins = 0;
  int PlayTime = 0;
  std::string IP;
  std::string SavedIP;
  int ID = 0;
  std::vector<std::string> FriendList;
  Status UserStatus = Status::NormalUser;
  vx_ShopUserData ShopData;
  // The token of this sign-in (field 12 of the reply), sent as "session" with the requests
  // that read or change the account's own data.
  std::string Session;
  // The number of the last request sent with Session ("counter"; 0 before the first).
  std::int64_t SessionCounter = 0;

  // The record of a successful sign-in reply (fields 1 to 12 and 14); IP is left to the caller.
  static LoginUserInfo FromSignInReply(const account_protocol::SignInReply& reply);

  // Adds "kills", "deaths", "score" to the form.
  web::WWWForm& AddData(web::WWWForm& form) const;
  // Adds one match's gains and reports the new total score to the leaderboard.
  void SetNewData(int score, int kills, int deaths);
  // An empty line changes nothing; otherwise the list becomes the line split at "/".
  void SetFriends(const std::string& line);

  bool isStaff() const { return UserStatus == Status::Admin || UserStatus == Status::Moderator; }
};

// The game-services leaderboard of the total score.
inline constexpr const char* kScoreLeaderboard = "XqvRtm_PwzyKLHaEAQ";
