// Kick voting: any player asks the room to vote another player out. The request and every
// ballot are RPCs to all players on the match object's scene view, so every client shows the
// same window and counts; only the master client decides, removes the player by custom
// event 101 (vx_NetworkGame::KickPlayer) and announces the outcome. One vote runs at a time.
//
// What peers send is checked on arrival: a request must come from a player in the room against
// another player in it, with at least 3 players; a ballot counts only while a vote runs, from a
// player who was in the room when it opened, is not its target and has not voted yet; only the
// master client's "EndVotation" closes a vote.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "foundation/driven_behaviour.h"
#include "platform/net/room_client.h"
#include "platform/net/rpc.h"

class vx_KickVotationUI;

// What the master client makes of the counts of an open vote.
enum class KickVoteOutcome { Wait, Kick, Keep };

// The counting rule: with half = allVoters / 2 (integer division), more than half ayes kick,
// more than half noes keep; once no further ballot can come (`outstanding` is 0) a vote without
// a majority of ayes, a tie among them, keeps the player.
KickVoteOutcome DecideKickVote(int yesCount, int noCount, int allVoters, int outstanding);

class vx_KickVotation : public vx_DrivenBehaviour, private net::RoomCallbacks {
 public:
  static constexpr net::Rpc<net::PlayerRef> kRpcRequestKick{"RpcRequestKick"};
  static constexpr net::Rpc<bool> kRPCReceiveVote{"RPCReceiveVote"};
  static constexpr net::Rpc<bool> kEndVotation{"EndVotation"};
  static constexpr const char* kNotEnoughPlayers = "there are not enough players.";
  static constexpr const char* kNotYourself = "You can not send a vote for yourself.";

  static vx_KickVotation* Instance();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;

  // Asks every client to open a vote against `player` (see the checks above).
  void RequestKick(const net::Player* player);
  // Casts the local player's ballot (keys and touch buttons alike); false when he may not vote now.
  bool SendVote(bool yes);
  // Master client only: ends the vote when the counts decide it.
  void CountVotes();
  void ResetVotation();

  // Whether the local player may cast a ballot now.
  bool CanVote() const { return IsOpen && !isAgainMy && !Voted && TargetPlayer != 0; }

  std::string YesKey = "F1";
  std::string NoKey = "F2";
  bool IsOpen = false;
  int YesCount = 0;
  int NoCount = 0;
  vx_KickVotationUI* UI = nullptr;
  // The target's actor number; 0 when no vote runs.
  std::int32_t TargetPlayer = 0;
  bool isAgainMy = false;
  bool Voted = false;
  int AllVoters = 0;

 private:
  void RpcRequestKick(net::PlayerRef target, const net::MessageInfo& info);
  void RPCReceiveVote(bool yes, const net::MessageInfo& info);
  void EndVotation(bool kicked, const net::MessageInfo& info);
  // Closes the vote here and shows the outcome.
  void Close(bool kicked);
  void OnPlayerLeft(const net::Player& player);
  void OnMasterClientSwitched(const net::Player& newMaster) override;

  // Players who may still vote in this vote (in the room when it opened, not the target).
  std::set<std::int32_t> voters_;
  std::set<std::int32_t> voted_;
};
