/*
 * Downloads the ban list and holds guests back until it has been compared with this device's
 * address. Process starts the routine, which fills BanList and lets CheckBan either show the ban
 * notice or enable the guest button. CheckBanAccount later searches the same list by name, so it
 * finds nothing until the list has arrived.
 */
#include "accounts/ban_system.h"

#include "accounts/backend_request.h"
#include "accounts/login_pro.h"
#include "accounts/protocol/replies.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

using engine::Debug;

void vx_BanSystem::Awake() {
  if (BannedUI) BannedUI->transform().SetAsLastSibling();
}

void vx_BanSystem::Process() { StartCoroutine(GetBanList()); }

engine::Routine vx_BanSystem::GetBanList() {
  co_await engine::WaitForSeconds(1.0f);
  vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
  if (!settings) co_return;
  auto request = SendBackendRequest(*settings, 10);
  co_await web::Completion(request);
  // A reference into the request, which the coroutine's own shared pointer keeps alive.
  const std::string& reply = request->text();
  if (IsTransportFailure(*request)) {
    Debug::Log("Error: " + request->error());
  } else if (reply.find("result") != std::string::npos) {
    for (auto& record : account_protocol::ParseBanList(reply))
      BanList.push_back({record.user, record.reason, record.ip, record.bannedBy});
    CheckBan();
  } else if (reply.find(account_protocol::kEmptyBanList) != std::string::npos) {
    Debug::Log("Don't have banned users.");
    // An empty list counts as a pass. After a failed transfer or an unknown reply this routine
    // leaves the button alone.
    if (Login && Login->GuestButton) Login->GuestButton->interactable = true;
  } else {
    Debug::Log(reply);
  }
  // Awaited before the checking notice closes, so isChecked also means this load has finished.
  if (!vx_GameData::isDataCached.get()) co_await vx_GameData::AsyncLoadData();
  if (CheckingBanUI) CheckingBanUI->SetActive(false);
  checked_ = true;
}

void vx_BanSystem::CheckBan() {
  bool found = false;
  for (size_t i = 0; i < BanList.size(); ++i) {
    if (Login && BanList[i].IP == Login->CurrentIp()) {
      OnBan(static_cast<int>(i));
      found = true;
    }
  }
  if (!found && Login && Login->GuestButton) Login->GuestButton->interactable = true;
}

bool vx_BanSystem::CheckBanAccount(const std::string& userName) {
  for (size_t i = 0; i < BanList.size(); ++i) {
    if (BanList[i].User != userName) continue;
    Debug::Log("Ban detected!");
    OnBan(static_cast<int>(i));
    return true;
  }
  return false;
}

// The index must lie within BanList; both callers pass their loop index.
void vx_BanSystem::OnBan(int index) {
  const BanUserInfo& ban = BanList[index];
  if (BannedText)
    BannedText->text = "You has been permanently <b>banned</b> from the game due " + ban.Reason + " by " + ban.BannedBy + ".";
  if (BannedUI) BannedUI->SetActive(true);
}
