// The ranking screen: the backend's best accounts as a table of position, nickname with the
// staff tag, score, kills and deaths, in the order the backend sends them. For guests and
// signed-in players alike; the request carries no digest.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "accounts/login_pro_database.h"
#include "accounts/login_user_info.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"

// One row of the table.
class vx_RankingUIPro : public engine::Behaviour {
 public:
  engine::Color AdminColor = engine::Color::red();
  engine::Color ModColor = engine::Color::blue();
  engine::Handle<engine::Text> RankText;
  engine::Handle<engine::Text> PlayerNameText;
  engine::Handle<engine::Text> ScoreText;
  engine::Handle<engine::Text> KillsText;
  engine::Handle<engine::Text> DeathsText;

  // A new row with its five texts under the parent (the row template).
  static vx_RankingUIPro& Create(engine::Transform& parent);

  void SetInfo(const LoginUserInfo& info, int rank);
  // Appends " [Admin]" or " [Moderator]" to the shown name and colours it; other statuses show none.
  void CheckStatus(LoginUserInfo::Status status);
};

class vx_RankingPro : public engine::Behaviour {
 public:
  int Top = 100;
  engine::Handle<engine::Transform> RankingPanel;  // parent of the rows
  vx_LoginProDataBase* LoginDataBase = nullptr;
  std::vector<engine::Handle<vx_RankingUIPro>> currentList;
  bool Requesting = false;
  // What the last request ended with, for a terminal or a message line: empty while none ended.
  std::string LastOutcome;
  // The records of the last ranking received, in order.
  std::vector<LoginUserInfo> Records;

  void Start() override;
  // The refresh button: nothing while a request is in flight; otherwise clears and asks again.
  void Refresh();
  void Clean();
  void InstanceUI(const std::vector<LoginUserInfo>& users);

  engine::Routine GetRanking();

  // The records of a ranking reply (empty for "009" anywhere, empty lines and short records skipped).
  static std::vector<LoginUserInfo> ParseRecords(const std::string& reply);
  // The shown name of a record: the nickname with its staff tag.
  static std::string TaggedName(const LoginUserInfo& info);
};
