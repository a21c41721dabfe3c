/*
 * Fetches the best accounts from the backend and shows them as rows under a panel. Start and
 * Refresh both launch the GetRanking coroutine, which waits for the reply, turns it into Records
 * through ParseRecords and has InstanceUI build one row per record. Requesting is shared between
 * the coroutine and Refresh and keeps the button from starting a second request. LastOutcome
 * receives the result of each finished request as text.
 */
#include "accounts/ranking.h"

#include "accounts/backend_request.h"
#include "accounts/database_utils.h"
#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

using engine::Debug;

namespace {
engine::Handle<engine::Text> RowText(engine::GameObject& row, const std::string& name) {
  engine::GameObject& child = engine::GameObject::Create(name);
  child.transform().SetParent(&row.transform(), false);
  return engine::Handle<engine::Text>(&child.AddComponent<engine::Text>());
}
}  // namespace

vx_RankingUIPro& vx_RankingUIPro::Create(engine::Transform& parent) {
  engine::GameObject& row = engine::GameObject::Create("RankingRow");
  row.transform().SetParent(&parent, false);
  vx_RankingUIPro& ui = row.AddComponent<vx_RankingUIPro>();
  ui.RankText = RowText(row, "Rank");
  ui.PlayerNameText = RowText(row, "Name");
  ui.ScoreText = RowText(row, "Score");
  ui.KillsText = RowText(row, "Kills");
  ui.DeathsText = RowText(row, "Deaths");
  return ui;
}

void vx_RankingUIPro::SetInfo(const LoginUserInfo& info, int rank) {
  // Each text handle is tested by itself, so a row that lacks some of its texts still fills the
  // others.
  if (RankText) RankText->text = std::to_string(rank);
  if (PlayerNameText) PlayerNameText->text = info.NickName;
  if (ScoreText) ScoreText->text = std::to_string(info.Score);
  if (KillsText) KillsText->text = std::to_string(info.Kills);
  if (DeathsText) DeathsText->text = std::to_string(info.Deaths);
  // Has to follow the name assignment above: the tag is appended to the text, and that assignment
  // would overwrite it. Since the name is set afresh each time, repeated calls do not pile up
  // tags.
  CheckStatus(info.UserStatus);
}

void vx_RankingUIPro::CheckStatus(LoginUserInfo::Status status) {
  if (!PlayerNameText) return;
  if (status == LoginUserInfo::Status::Moderator) {
    PlayerNameText->text += " [Moderator]";
    PlayerNameText->color = ModColor;
  } else if (status == LoginUserInfo::Status::Admin) {
    PlayerNameText->text += " [Admin]";
    PlayerNameText->color = AdminColor;
  }
}

void vx_RankingPro::Start() {
  if (!LoginDataBase) LoginDataBase = vx_LoginProDataBase::Instance();
  StartCoroutine(GetRanking());
}

void vx_RankingPro::Refresh() {
  if (Requesting) return;
  // The old rows go before the request is sent, so the table stays empty while waiting and also
  // after a failed request.
  Clean();
  StartCoroutine(GetRanking());
}

void vx_RankingPro::Clean() {
  // Rows are destroyed through their game object, which takes the child texts along. A handle
  // whose row is already gone tests false and is skipped.
  for (auto& row : currentList)
    if (row) engine::Destroy(&row->gameObject());
  currentList.clear();
}

void vx_RankingPro::InstanceUI(const std::vector<LoginUserInfo>& users) {
  Clean();
  if (!RankingPanel) return;
  // The rank is just the position in the list, from 1, so accounts with equal scores still get
  // different ranks.
  int rank = 1;
  for (const LoginUserInfo& user : users) {
    vx_RankingUIPro& row = vx_RankingUIPro::Create(*RankingPanel);
    row.SetInfo(user, rank++);
    currentList.emplace_back(&row);
  }
}

std::vector<LoginUserInfo> vx_RankingPro::ParseRecords(const std::string& reply) {
  std::vector<LoginUserInfo> users;
  if (reply.find(account_protocol::kEmptyRanking) != std::string::npos) return users;
  for (const std::string& line : account_protocol::Split(reply, '\n')) {
    if (line.empty()) continue;
    auto fields = account_protocol::Split(line, '|');
    // Must come before the indexing below, which reads up to field 5. It also drops a bare refusal
    // number, which splits into a single field.
    if (fields.size() < 6) continue;  // a malformed record
    LoginUserInfo user;
    user.LoginName = fields[0];
    user.NickName = fields[1];
    user.Kills = vx_DataBaseUtils::ToInt(fields[2]);
    user.Deaths = vx_DataBaseUtils::ToInt(fields[3]);
    user.Score = vx_DataBaseUtils::ToInt(fields[4]);
    user.UserStatus = static_cast<LoginUserInfo::Status>(vx_DataBaseUtils::ToInt(fields[5]));
    users.push_back(std::move(user));
  }
  return users;
}

// Gives the same tags as CheckStatus but as plain text, without a row or colours; the two have to
// be kept in step.
std::string vx_RankingPro::TaggedName(const LoginUserInfo& info) {
  if (info.UserStatus == LoginUserInfo::Status::Moderator) return info.NickName + " [Moderator]";
  if (info.UserStatus == LoginUserInfo::Status::Admin) return info.NickName + " [Admin]";
  return info.NickName;
}

engine::Routine vx_RankingPro::GetRanking() {
  if (!LoginDataBase) co_return;
  // Set only after the early return above, since nothing there would clear it again. Every branch
  // below runs on to the reset at the end, without which Refresh would stay blocked.
  Requesting = true;
  auto request = SendBackendRequest(*LoginDataBase, 9, {{"top", std::to_string(Top)}});
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
    // Records keeps the previous ranking after a transport failure, whereas the empty reply below
    // clears it.
    LastOutcome = request->error();
  } else if (request->text().find(account_protocol::kEmptyRanking) != std::string::npos) {
    Debug::Log("Any user register yet.");
    Records.clear();
    LastOutcome = "Any user register yet.";
  } else {
    Records = ParseRecords(request->text());
    InstanceUI(Records);
    // A refusal is a bare number, which no ranking line is.
    const bool refused = Records.empty() && account_protocol::ParseDecimal(request->text()).has_value();
    if (refused) Debug::Log(request->text());
    // A reply of "102" has one field and gives no records, but parses as a number, so the code
    // itself becomes the outcome. An unreadable reply that is not a number still ends as "ok" with
    // no records.
    LastOutcome = refused ? request->text() : "ok";
  }
  Requesting = false;
}
