#include "match/kick_votation.h"

#include "match/kick_votation_ui.h"
#include "match/network_game.h"
#include "match/room_callbacks.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/net/network_view.h"

namespace {
const engine::CachedFind<vx_KickVotation> cachedInstance{true};
constexpr int kMinPlayers = 3;
}  // namespace

KickVoteOutcome DecideKickVote(int yesCount, int noCount, int allVoters, int outstanding) {
  const int half = allVoters / 2;
  if (yesCount > half) return KickVoteOutcome::Kick;
  if (noCount > half) return KickVoteOutcome::Keep;
  // Without this a tie (or a voter who left without voting) would hold the vote open, and with
  // it every later vote, for the rest of the match.
  if (outstanding <= 0) return KickVoteOutcome::Keep;
  return KickVoteOutcome::Wait;
}

vx_KickVotation* vx_KickVotation::Instance() { return cachedInstance.get(); }

void vx_KickVotation::Awake() {
  net::NetworkView* view = net::NetworkView::Get(*this);
  if (!view) {
    engine::Debug::LogError("The kick vote has no networked object to talk through");
    return;
  }
  view->RegisterRpc(kRpcRequestKick, *this, &vx_KickVotation::RpcRequestKick);
  view->RegisterRpc(kRPCReceiveVote, *this, &vx_KickVotation::RPCReceiveVote);
  view->RegisterRpc(kEndVotation, *this, &vx_KickVotation::EndVotation);
}

void vx_KickVotation::Start() {
  if (!UI) UI = vx_KickVotationUI::Instance();
  if (UI && !UI->KickManager) UI->KickManager = this;
}

void vx_KickVotation::OnEnable() {
  vx_DrivenBehaviour::OnEnable();
  vx_RoomCallbacks::PlayerLeftRoom->Subscribe(this, [this](const net::Player& player) { OnPlayerLeft(player); });
  net::Client().AddCallbackTarget(this);
}

void vx_KickVotation::OnDisable() {
  vx_DrivenBehaviour::OnDisable();
  vx_RoomCallbacks::PlayerLeftRoom->Unsubscribe(this);
  net::Client().RemoveCallbackTarget(this);
}

void vx_KickVotation::OnUpdate() {
  if (!CanVote()) return;
  if (engine::Input::GetKeyDown(YesKey)) {
    SendVote(true);
  } else if (engine::Input::GetKeyDown(NoKey)) {
    SendVote(false);
  }
}

void vx_KickVotation::RequestKick(const net::Player* player) {
  if (!player || IsOpen) return;
  net::RoomClient& room = net::Client();
  if (static_cast<int>(room.players().size()) < kMinPlayers) {
    engine::Debug::Log(kNotEnoughPlayers);
    return;
  }
  if (player->actorNumber == room.localActorNumber()) {
    engine::Debug::Log(kNotYourself);
    return;
  }
  if (net::NetworkView* view = net::NetworkView::Get(*this))
    view->RPC(kRpcRequestKick, net::RpcTarget::All, net::PlayerRef{player->actorNumber});
}

bool vx_KickVotation::SendVote(bool yes) {
  if (!CanVote()) return false;
  Voted = true;
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(kRPCReceiveVote, net::RpcTarget::All, yes);
  if (UI) UI->OnSendLocalVote(yes);
  return true;
}

void vx_KickVotation::CountVotes() {
  if (!IsOpen || !net::Client().isMasterClient()) return;
  const int outstanding = static_cast<int>(voters_.size() - voted_.size());
  const KickVoteOutcome outcome = DecideKickVote(YesCount, NoCount, AllVoters, outstanding);
  if (outcome == KickVoteOutcome::Wait) return;
  const bool kick = outcome == KickVoteOutcome::Kick;
  if (kick)
    if (const net::Player* target = net::Client().FindPlayer(TargetPlayer)) vx_NetworkGame::Instance().KickPlayer(*target);
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(kEndVotation, net::RpcTarget::All, kick);
}

void vx_KickVotation::ResetVotation() {
  YesCount = NoCount = 0;
  isAgainMy = false;
  Voted = false;
}

void vx_KickVotation::RpcRequestKick(net::PlayerRef target, const net::MessageInfo& info) {
  if (IsOpen) return;
  net::RoomClient& room = net::Client();
  const net::Player* requester = room.FindPlayer(info.senderActor);
  const net::Player* player = room.FindPlayer(target.actorNumber);
  if (!requester || !player || player == requester || static_cast<int>(room.players().size()) < kMinPlayers) {
    engine::Debug::LogWarning("Ignored a kick vote request from actor " + std::to_string(info.senderActor) +
                              " against actor " + std::to_string(target.actorNumber));
    return;
  }
  ResetVotation();
  TargetPlayer = player->actorNumber;
  AllVoters = static_cast<int>(room.otherPlayers().size());
  isAgainMy = TargetPlayer == room.localActorNumber();
  voters_.clear();
  voted_.clear();
  for (const net::Player* member : room.players())
    if (member->actorNumber != TargetPlayer) voters_.insert(member->actorNumber);
  if (UI) UI->OpenVotatation(*player, requester->nickName);
  IsOpen = true;
}

void vx_KickVotation::RPCReceiveVote(bool yes, const net::MessageInfo& info) {
  if (!IsOpen) return;
  if (!voters_.contains(info.senderActor) || voted_.contains(info.senderActor)) {
    engine::Debug::LogWarning("Ignored a kick vote ballot from actor " + std::to_string(info.senderActor));
    return;
  }
  voted_.insert(info.senderActor);
  (yes ? YesCount : NoCount) += 1;
  if (UI) UI->OnReceiveVote(YesCount, NoCount);
  CountVotes();
}

void vx_KickVotation::EndVotation(bool kicked, const net::MessageInfo& info) {
  if (!IsOpen) return;
  const net::Player* master = net::Client().masterClient();
  if (!master || master->actorNumber != info.senderActor) {
    engine::Debug::LogWarning("Ignored the end of a kick vote from actor " + std::to_string(info.senderActor) +
                              ", who is not the master client");
    return;
  }
  Close(kicked);
}

void vx_KickVotation::Close(bool kicked) {
  Voted = true;
  IsOpen = false;
  TargetPlayer = 0;
  voters_.clear();
  voted_.clear();
  if (UI) UI->OnFinish(kicked);
}

void vx_KickVotation::OnPlayerLeft(const net::Player& player) {
  if (!IsOpen) return;
  if (player.actorNumber == TargetPlayer) {
    Close(true);
    return;
  }
  // A voter who leaves without voting can no longer be waited for.
  if (voters_.contains(player.actorNumber) && !voted_.contains(player.actorNumber)) {
    voters_.erase(player.actorNumber);
    CountVotes();
  }
}

void vx_KickVotation::OnMasterClientSwitched(const net::Player&) { CountVotes(); }
