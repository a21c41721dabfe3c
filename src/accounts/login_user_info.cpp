/*
 * Turns a parsed sign-in reply into the account record and keeps its totals current as matches
 * end.
 */
#include "accounts/login_user_info.h"

#include "accounts/protocol/protocol.h"
#include "services/social_instance.h"

LoginUserInfo LoginUserInfo::FromSignInReply(const account_protocol::SignInReply& reply) {
  LoginUserInfo info;
  info.LoginName = reply.loginName;
  info.NickName = reply.nickName;
  info.Kills = reply.kills;
  info.Deaths = reply.deaths;
  info.Score = reply.score;
  info.PlayTime = reply.playTime;
  // A status outside 0 to 3, such as 7, becomes NormalUser, so isStaff cannot be true for an
  // unknown number.
  info.UserStatus = reply.status >= 0 && reply.status <= 3 ? static_cast<Status>(reply.status) : Status::NormalUser;
  info.ID = reply.id;
  info.SetFriends(reply.friendLine);
  info.Coins = reply.coins;
  info.SavedIP = reply.savedIP;
  info.Session = reply.session;
  info.ShopData.SetLine(reply.purchaseLine);
  return info;
}

web::WWWForm& LoginUserInfo::AddData(web::WWWForm& form) const {
  return form.AddField("kills", Kills).AddField("deaths", Deaths).AddField("score", Score);
}

// The arguments are gains, not totals: a Score of 1200 with 300 added reports 1500, so the sums
// must come before the report.
void LoginUserInfo::SetNewData(int score, int kills, int deaths) {
  Score += score;
  Kills += kills;
  Deaths += deaths;
  if (SocialInstance* social = SocialInstance::Instance()) social->ReportScore(kScoreLeaderboard, static_cast<std::int64_t>(Score));
}

void LoginUserInfo::SetFriends(const std::string& line) {
  if (line.empty()) return;
  FriendList = account_protocol::Split(line, '/');
}
