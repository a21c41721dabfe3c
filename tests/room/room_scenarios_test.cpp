// The room service end to end: several clients against one server, over the in-process
// network and over UDP on loopback.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

using namespace net;
using roomtest::Carrier;
using roomtest::Harness;
using roomtest::Recorder;

namespace {

// Runs each of its tests once per carrier. Gather lets the clients in one after another, so the
// first becomes actor 1 and master client, the next actor 2, and so on; the tests rely on this
// when they write the numbers 1, 2 and 3 directly.
class RoomScenario : public ::testing::TestWithParam<Carrier> {
 protected:
  // A short peer timeout and list interval keep the tests that wait for a silent peer or a new
  // room list quick.
  room::ServerConfig Config() {
    room::ServerConfig config;
    config.peerTimeout = 2.0;
    config.roomListInterval = 0.02;
    return config;
  }
  // Creates a room with the first client and joins the others, in order.
  void Gather(Harness& h, std::vector<RoomClient*> clients, RoomOptions options = {}) {
    // The list must not be empty. Each join is awaited before the next begins, which fixes the
    // actor numbers, and the last wait holds until every client counts all the others, so that a
    // test starts from a view they share.
    clients[0]->CreateRoom("arena", options);
    h.Until([&] { return clients[0]->inRoom(); });
    for (size_t i = 1; i < clients.size(); ++i) {
      clients[i]->JoinRoom("arena", options.joinSecret);
      h.Until([&] { return clients[i]->inRoom(); });
    }
    h.Until([&] {
      for (RoomClient* c : clients) {
        if (c->players().size() != clients.size()) return false;
      }
      return true;
    });
  }
};

TEST_P(RoomScenario, PropertiesReplicateAndCompareAndSetRefusesStaleWrites) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  Gather(h, {&a, &b});
  Recorder ra(a), rb(b);

  a.SetRoomProperties({{"Team1Score", Value(int32_t{0})}});
  b.SetPlayerProperties(b.localActorNumber(), {{"Team", Value("Delta")}, {"Kills", Value(int32_t{2})}});
  h.Until([&] { return b.roomProperties().Has("Team1Score") && a.FindPlayer(2)->customProperties.Has("Team"); });
  EXPECT_EQ(a.FindPlayer(2)->customProperties.Get("Team").AsString(), "Delta");

  // Both clients increment from the same value with an expected-value condition: one wins.
  a.SetRoomProperties({{"Team1Score", Value(int32_t{1})}}, Table{{"Team1Score", Value(int32_t{0})}});
  // Both expect 0. Whichever write the server takes first turns the score into 1, so the other's
  // expectation no longer holds and it is refused.
  b.SetRoomProperties({{"Team1Score", Value(int32_t{1})}}, Table{{"Team1Score", Value(int32_t{0})}});
  h.Until([&] { return !ra.failures.empty() || !rb.failures.empty(); });
  // The wait above ends at the first failure. Settling gives a second one time to arrive, which
  // the count of exactly 1 would then reveal.
  h.Settle();
  EXPECT_EQ(ra.failures.size() + rb.failures.size(), 1u);
  auto& failure = ra.failures.empty() ? rb.failures[0] : ra.failures[0];
  EXPECT_EQ(failure.first, Op::SetRoomProperties);
  EXPECT_EQ(failure.second, ErrorCode::PropertiesMismatch);
  // The score is 1 and not 2: the refused increment left no trace on either client.
  EXPECT_EQ(a.roomProperties().Get("Team1Score").AsInt(), 1);
  EXPECT_EQ(b.roomProperties().Get("Team1Score").AsInt(), 1);

  // A Null value removes a key; an expected Null means "absent".
  a.SetRoomProperties({{"RoomTime", Value(12.5f)}}, Table{{"RoomTime", Value()}});
  h.Until([&] { return b.roomProperties().Has("RoomTime"); });
  // The write before this one was applied because RoomTime was absent, as its expected Null
  // demanded. This one carries no condition and takes the key away again.
  a.SetRoomProperties({{"RoomTime", Value()}});
  h.Until([&] { return !b.roomProperties().Has("RoomTime"); });
  EXPECT_FALSE(ra.roomChanges.empty());
}

TEST_P(RoomScenario, CompareAndSetTellsOnlyItsSenderWhetherItWasApplied) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  Gather(h, {&a, &b});
  a.SetRoomProperties({{"Team1Score", Value(int32_t{0})}});
  h.Until([&] { return b.roomProperties().Has("Team1Score"); });

  // Both write from the same value: each sender hears exactly once, and only of its own write.
  std::vector<bool> answersA, answersB;
  // Starts at a value the score never has, so a callback that did not run cannot be mistaken for
  // one that saw 0 or 1.
  int32_t seenByA = -1;
  a.SetRoomProperties({{"Team1Score", Value(int32_t{1})}}, Table{{"Team1Score", Value(int32_t{0})}}, [&](bool applied) {
    answersA.push_back(applied);
    seenByA = a.roomProperties().Get("Team1Score").AsInt();
  });
  b.SetRoomProperties({{"Team1Score", Value(int32_t{1})}}, Table{{"Team1Score", Value(int32_t{0})}},
                      [&](bool applied) { answersB.push_back(applied); });
  h.Until([&] { return answersA.size() + answersB.size() == 2; });
  // Leaves time for a surplus answer, which the sizes below would show.
  h.Settle();
  ASSERT_EQ(answersA.size(), 1u);
  ASSERT_EQ(answersB.size(), 1u);
  // Either client may win, depending on whose write arrives first. The test asks only that the two
  // answers differ.
  EXPECT_NE(answersA[0], answersB[0]);
  // An applied update is answered after the change has arrived.
  if (answersA[0]) {
    // Checked only for an applied write: a refused one says nothing about whether b's change has
    // reached a yet.
    EXPECT_EQ(seenByA, 1);
  }

  // Player properties too; answers keep the sending order.
  std::vector<std::string> order;
  const int32_t actor = a.localActorNumber();
  // Kills does not exist yet, so the expected Null holds and it becomes 1. The next call is sent
  // without waiting and expects the same absence, which by then is no longer true, so it is
  // refused.
  a.SetPlayerProperties(actor, {{"Kills", Value(int32_t{1})}}, Table{{"Kills", Value()}},
                        [&](bool applied) { order.push_back(applied ? "first applied" : "first refused"); });
  a.SetPlayerProperties(actor, {{"Kills", Value(int32_t{2})}}, Table{{"Kills", Value()}},
                        [&](bool applied) { order.push_back(applied ? "second applied" : "second refused"); });
  h.Until([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<std::string>{"first applied", "second refused"}));

  // An update still in flight when the room is left is answered all the same.
  int answers = 0;
  // The score is 1, so the expected 5 cannot hold. The answer is therefore false whether the
  // server gives it or leaving the room does, and the count below demands that it comes only once.
  a.SetRoomProperties({{"Team1Score", Value(int32_t{9})}}, Table{{"Team1Score", Value(int32_t{5})}}, [&](bool ok) {
    ++answers;
    EXPECT_FALSE(ok);
  });
  a.LeaveRoom();
  h.Until([&] { return !a.inRoom(); });
  h.Settle();
  EXPECT_EQ(answers, 1);
}

TEST(OfflineRoom, CompareAndSetIsAnsweredLikeOnline) {
  // The factory returns no transport at all, so the offline room has to work without one.
  RoomClient client([](const std::string&) { return std::unique_ptr<net::ClientTransport>(); });
  client.SetOfflineMode(true);
  client.Service();
  client.CreateRoom("solo", {});
  client.Service();
  ASSERT_TRUE(client.inRoom());
  std::vector<bool> answers;
  // The first call finds the score absent and sets it to 1. The second, with the same expectation,
  // now finds a value and is refused.
  client.SetRoomProperties({{"Team1Score", Value(int32_t{1})}}, Table{{"Team1Score", Value()}},
                           [&](bool ok) { answers.push_back(ok); });
  client.SetRoomProperties({{"Team1Score", Value(int32_t{1})}}, Table{{"Team1Score", Value()}},
                           [&](bool ok) { answers.push_back(ok); });
  client.Service();
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_EQ(client.roomProperties().Get("Team1Score").AsInt(), 1);
}

// What a client sees of its room, in order: callbacks with their texts, then the room itself.
struct Transcript : RoomCallbacks {
  // All callbacks write into one list, so the order between different kinds of callback is
  // compared too, not just their contents.
  std::vector<std::string> lines;
  void OnJoinedRoom() override { lines.push_back("joined"); }
  void OnRoomPropertiesUpdate(const Table& changed) override { lines.push_back("room " + Keys(changed)); }
  void OnPlayerPropertiesUpdate(const Player& p, const Table& changed) override {
    lines.push_back("player " + std::to_string(p.actorNumber) + " " + Keys(changed));
  }
  void OnOperationFailed(Op op, ErrorCode code, const std::string& text) override {
    lines.push_back(std::string("failed ") + OpName(static_cast<uint8_t>(op)) + " " + ErrorCodeName(code) + ": " + text);
  }
  // Writes each entry as its key and value with a space after it, such as "Kills=2 ", and a
  // removed key as "=null". Values other than Null are read as integers, so the script must use
  // only integer properties.
  static std::string Keys(const Table& t) {
    std::string keys;
    for (const auto& [key, value] : t) keys += key + (value.isNull() ? "=null " : "=" + std::to_string(value.AsInt()) + " ");
    return keys;
  }
};

// The same calls against the server and against the offline room, and what the client saw.
std::vector<std::string> RunRoomScript(RoomClient& client, const std::function<void()>& settle) {
  // Registered before the room is created, so that joining is recorded, and removed before the
  // return, since the client outlives this local.
  Transcript transcript;
  client.AddCallbackTarget(&transcript);
  RoomOptions options;
  options.maxPlayers = 4;
  options.customRoomProperties = Table{{"Round", Value(int32_t{1})}};
  client.CreateRoom("solo", options);
  settle();
  // Read only after settling, when the client has joined and has its actor number.
  const int32_t me = client.localActorNumber();
  auto answer = [&](bool applied) { transcript.lines.push_back(applied ? "applied" : "refused"); };
  // Kills is absent, so the expected 5 is wrong and the write is refused. The next one expects
  // absence and is applied. Settling after every step keeps the lines in a fixed order over either
  // path.
  client.SetPlayerProperties(me, {{"Kills", Value(int32_t{1})}}, Table{{"Kills", Value(int32_t{5})}}, answer);
  settle();
  client.SetPlayerProperties(me, {{"Kills", Value(int32_t{2})}}, Table{{"Kills", Value()}}, answer);
  settle();
  // Sets one key and removes another in a single update, so the recorded change carries both a
  // value and a Null.
  client.SetRoomProperties({{"Team1Score", Value(int32_t{3})}, {"Round", Value()}});
  settle();
  // The score is 3 by now, not 0, so this is refused and the final line must still show 3.
  client.SetRoomProperties({{"Team1Score", Value(int32_t{4})}}, Table{{"Team1Score", Value(int32_t{0})}}, answer);
  settle();
  client.SetRoomOpen(false);
  settle();
  // Ends with a summary of the room's state, which catches a difference that no callback reported:
  // here the limit of 4, a closed room, Team1Score=3 and the player's own Kills=2.
  transcript.lines.push_back("room '" + client.roomName() + "' max " + std::to_string(client.roomMaxPlayers()) +
                             (client.roomIsOpen() ? " open" : " closed") + " master " + std::to_string(client.masterClient()->actorNumber) +
                             " props " + Transcript::Keys(client.roomProperties()) + "mine " +
                             Transcript::Keys(client.localPlayer()->customProperties));
  client.RemoveCallbackTarget(&transcript);
  return transcript.lines;
}

TEST(OfflineRoom, AnswersWhatTheServerAnswers) {
  Harness h(Carrier::InProcess, room::ServerConfig{});
  RoomClient& online = h.Connected("a");
  const std::vector<std::string> served = RunRoomScript(online, [&] { h.Settle(); });

  RoomClient offline([](const std::string&) { return std::unique_ptr<net::ClientTransport>(); });
  offline.SetOfflineMode(true);
  offline.Service();
  const std::vector<std::string> emulated = RunRoomScript(offline, [&] { offline.Service(); });
  // Compares line by line, including the failure texts, so a wording changed on only one side
  // fails here.
  EXPECT_EQ(emulated, served);
  // Two empty transcripts would be equal as well. This makes sure the script really recorded
  // something.
  EXPECT_GE(served.size(), 8u);
}

TEST_P(RoomScenario, RpcTargetsReachTheRightPlayersWithTheSenderStamped) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  RoomClient& c = h.Connected("c");
  Gather(h, {&a, &b, &c});
  std::map<std::string, std::vector<std::pair<int, int>>> calls;  // rpc -> (receiver, sender)
  for (RoomClient* client : {&a, &b, &c}) {
    NetworkObject& match = client->RegisterSceneObject(1);
    for (const char* name : {"ToAll", "ToOthers", "ToMaster", "ToOne"}) {
      // client and name are captured by value because they change with each turn of the loops,
      // while the handlers run later. The map outlives those turns and is captured by reference.
      match.RegisterRpc(name, [&, client, name](std::span<const Value> args, const MessageInfo& info) {
        EXPECT_EQ(args.size(), 2u);
        EXPECT_EQ(args[1].AsVector3(), (Vec3{1, 2, 3}));
        calls[name].push_back({client->localActorNumber(), info.senderActor});
      });
    }
  }
  std::vector<Value> args{Value(int32_t{7}), Value(Vec3{1, 2, 3})};
  b.FindObject(1)->RPC("ToAll", RpcTarget::All, args);
  b.FindObject(1)->RPC("ToOthers", RpcTarget::Others, args);
  b.FindObject(1)->RPC("ToMaster", RpcTarget::MasterClient, args);
  // A number in place of an RpcTarget addresses a single actor, here c as actor 3.
  b.FindObject(1)->RPC("ToOne", 3, args);
  h.Until([&] { return calls["ToAll"].size() == 3 && calls["ToOthers"].size() == 2 && calls["ToMaster"].size() == 1 && calls["ToOne"].size() == 1; });
  // The wait ends as soon as the expected counts are reached. Settling lets a call sent to one
  // player too many show up before the exact comparison.
  h.Settle();
  EXPECT_EQ(calls["ToAll"].size(), 3u);
  EXPECT_EQ(calls["ToOthers"].size(), 2u);
  // The pairs are receiver and sender: the master, actor 1, got the call, and it bears actor 2,
  // although the arguments never mention who sent it.
  EXPECT_EQ(calls["ToMaster"], (std::vector<std::pair<int, int>>{{1, 2}}));
  EXPECT_EQ(calls["ToOne"], (std::vector<std::pair<int, int>>{{3, 2}}));
  for (auto& [name, list] : calls) {
    for (auto& [receiver, sender] : list) EXPECT_EQ(sender, 2) << name;
  }
}

TEST_P(RoomScenario, LateJoinerReplaysBufferedCallsAndInstantiationsInOrderAndLeaversAreCleanedUp) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  Gather(h, {&a, &b});

  RoomClient& late = h.Connected("late");
  std::vector<std::string> seen;  // what the late joiner receives, in order
  // Both hooks are set before the join. The handler is registered while the object is being
  // created, so it is in place when the buffered calls for that object are replayed.
  late.SetInstantiateHook([&](NetworkObject& object, const InstantiateInfo& info) {
    seen.push_back("new " + info.templateName);
    object.RegisterRpc("SyncDamage", [&](std::span<const Value> args, const MessageInfo& i) {
      seen.push_back("damage " + std::to_string(args[0].AsFloat()) + " from " + std::to_string(i.senderActor));
    });
  });
  late.SetDestroyHook([&](NetworkObject& object) { seen.push_back("gone " + object.templateName()); });

  NetworkObject* pa = a.Instantiate("PlayerA", {1, 0, 0}, {});
  NetworkObject* pb = b.Instantiate("PlayerB", {2, 0, 0}, {});
  ASSERT_TRUE(pa && pb);
  h.Until([&] { return b.FindObject(pa->viewId()) && a.FindObject(pb->viewId()); });
  pa->RPC("SyncDamage", RpcTarget::AllBuffered, {Value(10.0f)});
  // The sender is left out when this is delivered, but the call is still kept for those who join
  // later.
  pb->RPC("SyncDamage", RpcTarget::OthersBuffered, {Value(20.0f)});
  pa->RPC("SyncDamage", RpcTarget::Others, {Value(99.0f)});  // not buffered: late joiner never sees it
  pb->RPC("SyncDamage", RpcTarget::AllBuffered, {Value(30.0f)});
  h.Settle();

  late.JoinRoom("arena");
  // Five entries are expected: two objects and three buffered calls. Settling afterwards would let
  // the unbuffered 99 appear if it had been kept.
  h.Until([&] { return seen.size() >= 5; });
  h.Settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"new PlayerA", "new PlayerB", "damage 10.000000 from 1",
                                            "damage 20.000000 from 2", "damage 30.000000 from 2"}));

  // b leaves: its object goes on every device and its buffered calls leave the cache.
  int32_t bView = pb->viewId();
  // The view id was read beforehand, since b's object does not outlast its leaving the room.
  b.LeaveRoom();
  h.Until([&] { return !late.FindObject(bView) && late.players().size() == 2; });
  EXPECT_EQ(seen.back(), "gone PlayerB");

  // The first late joiner saw b's object vanish, which says nothing about the cache. A second
  // newcomer, who joins after b has left, shows what is still replayed: only a's object and a's
  // one buffered call.
  RoomClient& later = h.Connected("later");
  std::vector<std::string> laterSeen;
  later.SetInstantiateHook([&](NetworkObject& object, const InstantiateInfo& info) {
    laterSeen.push_back(info.templateName);
    object.RegisterRpc("SyncDamage", [&](std::span<const Value> args, const MessageInfo&) {
      laterSeen.push_back(std::to_string(static_cast<int>(args[0].AsFloat())));
    });
  });
  later.JoinRoom("arena");
  h.Until([&] { return later.inRoom(); });
  h.Settle();
  EXPECT_EQ(laterSeen, (std::vector<std::string>{"PlayerA", "10"}));
}

TEST_P(RoomScenario, MasterSwitchesToTheNextActorWhenTheMasterDisconnects) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  RoomClient& c = h.Connected("c");
  Gather(h, {&a, &b, &c});
  Recorder rc(c);
  ASSERT_TRUE(a.isMasterClient());
  a.Disconnect();
  h.Until([&] { return !rc.masters.empty(); });
  // Actor 1 was the master, so the role goes to actor 2, and c is told of just one switch.
  EXPECT_EQ(rc.masters, std::vector<int32_t>{2});
  // b may hear of the switch later than c, so it is given time if it does not know yet.
  EXPECT_TRUE(b.isMasterClient() || (h.Until([&] { return b.isMasterClient(); })));
  EXPECT_TRUE(c.FindPlayer(2)->isMasterClient);
  EXPECT_EQ(rc.left, std::vector<int32_t>{1});
}

TEST_P(RoomScenario, AMasterThatFallsSilentIsTimedOutAndReplaced) {
  Harness h(GetParam(), Config());
  // b connects first to be peer 1, but it joins the room second, so it is not the master at the
  // start.
  RoomClient& b = h.Connected("b");
  if (GetParam() == Carrier::InProcess) {
    RoomClient& a = h.Connected("a");
    a.CreateRoom("arena", {});
    h.Until([&] { return a.inRoom(); });
    b.JoinRoom("arena");
    h.Until([&] { return b.players().size() == 2; });
    // Cut the link without a goodbye, as a killed process would.
    h.local().Sever(2);  // peers are numbered in creation order: b is 1, a is 2
  } else {
    // Over UDP a silent death needs a process that can be killed. The child uses only its own
    // client and the copied port number, and it runs until the signal ends it.
    int port = h.port();
    pid_t child = fork();
    if (child == 0) {
      RoomClient a([port](const std::string&) { return std::make_unique<EnetClientTransport>("127.0.0.1", port, 3.0); });
      a.SetNickName("a");
      a.ConnectToRegion("asia", "1.0", "user-a");
      bool asked = false;
      for (;;) {
        a.Service();
        if (a.state() == ClientState::ConnectedToMaster && !asked) asked = a.CreateRoom("arena", {});
        usleep(1000);
      }
    }
    ASSERT_GT(child, 0);
    h.Until([&] {
      // The child may not have created the room yet. A refused join brings b back to this state,
      // and the next pass tries again.
      if (b.state() == ClientState::ConnectedToMaster) b.JoinRoom("arena");
      return b.inRoom() && b.players().size() == 2;
    });
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  Recorder rb(b);
  ASSERT_FALSE(b.isMasterClient());
  h.Until([&] { return b.isMasterClient(); }, 20000);
  // The silent player is gone from the list as well, so he was timed out and not merely relieved
  // of the role.
  EXPECT_EQ(b.players().size(), 1u);
}

TEST_P(RoomScenario, OwnershipTransfersAndStreamsFlowFromTheNewOwner) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  Gather(h, {&a, &b});
  std::map<RoomClient*, std::vector<float>> received;
  for (RoomClient* client : {&a, &b}) {
    NetworkObject& car = client->RegisterSceneObject(7);
    // One observer serves both directions: the owner's client writes and the other reads, in the
    // same order, first the number and then the rotation. The number is the writer's own actor
    // number, which lets the checks below tell whose stream arrived.
    car.AddObserver([client, &received](Stream& stream, const MessageInfo&) {
      if (stream.isWriting()) {
        stream.SendNext(Value(static_cast<float>(client->localActorNumber())));
        stream.SendNext(Value(Quat{0, 0, 0, 1}));
      } else {
        received[client].push_back(stream.ReceiveNext().AsFloat());
        EXPECT_EQ(stream.ReceiveNext().AsQuaternion(), (Quat{0, 0, 0, 1}));
      }
    });
  }
  // The master controls the scene object at first and streams it.
  ASSERT_TRUE(a.FindObject(7)->isMine());
  h.Until([&] { return received[&b].size() >= 3; });
  EXPECT_EQ(received[&b].front(), 1.0f);
  // The owner does not get its own stream back.
  EXPECT_TRUE(received[&a].empty());

  b.FindObject(7)->RequestOwnership();
  // No callback target that would refuse is registered on a, so the request is granted. Both sides
  // have to agree before the streams are looked at.
  h.Until([&] { return b.FindObject(7)->isMine() && !a.FindObject(7)->isMine(); });
  EXPECT_EQ(a.FindObject(7)->ownerActorNr(), 2);
  h.Until([&] { return received[&a].size() >= 3; });
  // Takes the latest value, which must come from the new owner, actor 2.
  EXPECT_EQ(received[&a].back(), 2.0f);

  // Here the owner gives the object away himself, without being asked for it.
  b.FindObject(7)->TransferOwnership(1);
  h.Until([&] { return a.FindObject(7)->isMine() && b.FindObject(7)->ownerActorNr() == 1; });
}

TEST_P(RoomScenario, CustomEventReachesOnlyTheChosenActor) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  RoomClient& c = h.Connected("c");
  Gather(h, {&a, &b, &c});
  Recorder rb(b), rc(c);
  // Sent by a, the master client, which matters for code 101: the next test shows the same event
  // refused when another player raises it.
  a.RaiseEvent(101, Value(), {3});
  h.Until([&] { return !rc.events.empty(); });
  // Gives a copy wrongly sent to b time to arrive before its list is checked for being empty.
  h.Settle();
  EXPECT_TRUE(rb.events.empty());
  EXPECT_EQ(rc.events[0].code, 101);
  EXPECT_EQ(rc.events[0].sender, 1);
}

// Event 101 removes its target from the room: only the master client's counts; others may
// raise their own events freely.
TEST_P(RoomScenario, OnlyTheMasterClientRaisesTheRemovalEvent) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  RoomClient& c = h.Connected("c");
  Gather(h, {&a, &b, &c});
  Recorder rb(b), rc(c);
  b.RaiseEvent(101, Value(), {3});
  // Sent right after the refused event and to the same target, so its arrival shows that b's other
  // events still pass and that c received nothing before it.
  b.RaiseEvent(7, Value(), {3});
  h.Until([&] { return !rc.events.empty() && !rb.failures.empty(); });
  h.Settle();
  ASSERT_EQ(rc.events.size(), 1u);
  EXPECT_EQ(rc.events[0].code, 7);
  EXPECT_EQ(rb.failures[0], std::make_pair(net::Op::RaiseEvent, net::ErrorCode::NotAllowed));
}

TEST_P(RoomScenario, ClientsAgreeOnServerTimeWithinOneRoundTrip) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  // The in-process network may measure a ping of 0, so only UDP has to wait for a measurement.
  h.Until([&] { return a.GetPing() > 0 || h.carrier() == Carrier::InProcess; });
  h.Settle(200);
  // Pings are in milliseconds and the clocks in seconds, and 11 ms are added as slack. With pings
  // of 4 and 20, the two clocks may differ by 0.020 + 0.011 = 0.031 s.
  double rtt = std::max(a.GetPing(), b.GetPing()) / 1000.0 + 0.011;
  EXPECT_NEAR(a.ServerTime(), b.ServerTime(), rtt);
}

TEST_P(RoomScenario, FriendLookupTellsWhoIsOnlineAndWhere) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  Recorder rb(b);
  a.CreateRoom("arena", {});
  h.Until([&] { return a.inRoom(); });
  // The answers come back in the order of the ids asked for, so index 0 is a and index 1 the
  // unknown user, who is reported offline and not left out.
  b.FindFriends({"user-a", "user-nobody"});
  h.Until([&] { return rb.friendUpdates > 0; });
  ASSERT_EQ(rb.friends.size(), 2u);
  EXPECT_TRUE(rb.friends[0].isOnline);
  EXPECT_EQ(rb.friends[0].room, "arena");
  EXPECT_FALSE(rb.friends[1].isOnline);
}

TEST_P(RoomScenario, RoomListFollowsCreationFlagsAndRemoval) {
  Harness h(GetParam(), Config());
  RoomClient& watcher = h.Connected("watcher");
  RoomClient& host = h.Connected("host");
  RoomClient& other = h.Connected("other", "usw");
  Recorder rw(watcher);
  watcher.JoinLobby();
  h.Until([&] { return watcher.inLobby(); });
  RoomOptions options;
  options.maxPlayers = 8;
  // Two properties are set but only GameMode is named for the lobby, so Hidden must not turn up in
  // the list.
  options.customRoomProperties = {{"GameMode", Value("TDM")}, {"Hidden", Value(int32_t{1})}};
  options.customRoomPropertiesForLobby = {"GameMode"};
  options.joinSecret = "s3cret";
  host.CreateRoom("listed", options);
  other.CreateRoom("elsewhere", {});  // another region: never listed here
  h.Until([&] { return watcher.roomList().size() == 1; });
  // A reference into the watcher's list, read only before the next wait, since a new list may
  // replace the entry.
  const RoomInfo& info = watcher.roomList()[0];
  EXPECT_EQ(info.name, "listed");
  EXPECT_EQ(info.playerCount, 1);
  EXPECT_EQ(info.maxPlayers, 8);
  EXPECT_TRUE(info.hasSecret);
  EXPECT_EQ(info.customProperties.Get("GameMode").AsString(), "TDM");
  EXPECT_FALSE(info.customProperties.Has("Hidden"));
  for (const auto& [key, value] : info.customProperties) EXPECT_NE(value.AsString(), "s3cret");

  // Hiding and showing the room takes it off the list and brings it back while it goes on
  // existing. Only when the host leaves does it vanish for good.
  host.SetRoomVisible(false);
  h.Until([&] { return watcher.roomList().empty(); });
  host.SetRoomVisible(true);
  h.Until([&] { return watcher.roomList().size() == 1; });
  host.LeaveRoom();
  h.Until([&] { return watcher.roomList().empty(); });
  // At least one list for each change: the room appears, is hidden, is shown again and is removed.
  // More lists are allowed.
  EXPECT_GE(rw.lists.size(), 4u);
}

TEST_P(RoomScenario, FullRoomWrongSecretAndNoRandomMatchAreRefusedWithTheirCauses) {
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  RoomClient& c = h.Connected("c");
  Recorder rb(b), rc(c);
  RoomOptions options;
  options.maxPlayers = 2;
  options.joinSecret = "pw";
  Gather(h, {&a, &b}, options);
  // c gives the right secret, so being full, with 2 of 2 players, is the only reason left to
  // refuse it.
  c.JoinRoom("arena", "pw");
  h.Until([&] { return rc.joinFailure != ErrorCode::None; });
  EXPECT_EQ(rc.joinFailure, ErrorCode::RoomFull);
  // Frees a place, so that the wrong secret alone decides the next join.
  b.LeaveRoom();
  h.Until([&] { return b.state() == ClientState::ConnectedToMaster; });
  // Cleared so that the wait below can end only on a new failure.
  rb.joinFailure = ErrorCode::None;
  b.JoinRoom("arena", "wrong");
  h.Until([&] { return rb.joinFailure != ErrorCode::None; });
  EXPECT_EQ(rb.joinFailure, ErrorCode::WrongSecret);
  // The room has a free place again, so this failure cannot come from its being full.
  c.JoinRandomRoom();  // the only room needs a secret
  h.Until([&] { return rc.randomFailure != ErrorCode::None; });
  EXPECT_EQ(rc.randomFailure, ErrorCode::NoRandomMatch);
  EXPECT_EQ(c.state(), ClientState::ConnectedToMaster);
}

// Traffic already on its way when a client leaves arrives in the same poll as the end of
// its link: the client ends cleanly and ignores it.
TEST_P(RoomScenario, PacketsArrivingAfterTheClientsOwnDisconnectAreIgnored) {
  // The steps below move the packets by hand, one hop at a time, which needs the in-process
  // network.
  if (GetParam() != Carrier::InProcess) GTEST_SKIP() << "needs the in-process delivery order";
  Harness h(GetParam(), Config());
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  Gather(h, {&a, &b});
  int calls = 0;
  for (RoomClient* c : {&a, &b}) c->RegisterSceneObject(1).RegisterRpc("Ping", [&](auto, auto&) { ++calls; });
  b.FindObject(1)->RPC("Ping", RpcTarget::Others);
  b.Service();         // the call goes out
  h.local().Pump();    // the server relays it toward a
  a.Disconnect();      // before a has read it
  // A single Service call meets both the relayed call and the end of the link, and must finish in
  // the Disconnected state without running the handler.
  a.Service();
  EXPECT_EQ(a.state(), ClientState::Disconnected);
  EXPECT_EQ(a.lastDisconnectCause(), DisconnectCause::DisconnectByClientLogic);
  EXPECT_EQ(calls, 0);
  h.Settle(5);
  EXPECT_EQ(b.players().size(), 1u);
}

// The suffix becomes part of each test's name, so it must be unique and hold only letters, digits
// or underscores. A further carrier would need a name of its own here.
INSTANTIATE_TEST_SUITE_P(Carriers, RoomScenario, ::testing::Values(Carrier::InProcess, Carrier::Udp),
                         [](const auto& info) { return info.param == Carrier::InProcess ? "InProcess" : "Udp"; });

}  // namespace
