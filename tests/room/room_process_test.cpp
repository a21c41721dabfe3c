// Against the real vxfps-room program over UDP: what one player may do to another's objects,
// properties and room, guessing join secrets, flooding the replay cache, taking every slot of
// an address, prying with the friend lookup, claiming another player's id, forging log lines,
// and how soon a dead master client is replaced.
#include <gtest/gtest.h>

#include <chrono>

#include "harness.h"
#include "room_process.h"

using namespace net;
using roomtest::Recorder;
using roomtest::RoomProcess;
using roomtest::UdpClients;

namespace {

// Searches all the failures gathered so far for the exact pair of operation and code, so neither
// their order nor repeats matter. Tests that expect a certain number of refusals check
// failures.size() as well.
bool Refused(const Recorder& r, Op op, ErrorCode code) {
  return std::find(r.failures.begin(), r.failures.end(), std::make_pair(op, code)) != r.failures.end();
}

// Puts two rules side by side: an object a player instantiated stays with him even against the
// master client, while a scene object changes hands when the master's callback agrees.
TEST(RoomProcess, APlayersOwnObjectStaysHisAndSceneObjectsMoveOnTheMastersWord) {
  RoomProcess server;
  UdpClients u(server);
  RoomClient& master = u.Connected("master");
  RoomClient& owner = u.Connected("owner");
  RoomClient& thief = u.Connected("thief");
  u.Gather({&master, &owner, &thief});
  Recorder rm(master), rt(thief);
  // The id is known at once on the owner, but the others learn of the object later. The wait
  // matters because the lines below dereference FindObject on both of them without a null check.
  const int32_t id = owner.Instantiate("Soldier", {}, Quat{0, 0, 0, 1})->viewId();
  u.Until([&] { return master.FindObject(id) && thief.FindObject(id); });

  thief.FindObject(id)->RequestOwnership();
  master.FindObject(id)->RequestOwnership();
  master.FindObject(id)->TransferOwnership(thief.localActorNumber());
  // Three attempts were made: one by the thief and two by the master. The counts cover the
  // master's own request, whose code is not checked separately.
  u.Until([&] { return rt.failures.size() == 1 && rm.failures.size() == 2; });
  EXPECT_TRUE(Refused(rt, Op::RequestOwnership, ErrorCode::NotAllowed));
  EXPECT_TRUE(Refused(rm, Op::TransferOwnership, ErrorCode::NotAllowed));
  // Gives a wrongly accepted change time to reach the clients before their owners are compared.
  u.Settle();
  for (RoomClient* c : {&master, &owner, &thief}) EXPECT_EQ(c->FindObject(id)->ownerActorNr(), owner.localActorNumber());
  EXPECT_TRUE(owner.FindObject(id)->isMine());

  // A scene object (a vehicle): the request goes to the master client, which decides.
  struct Arbiter : RoomCallbacks {
    // The answer given to the next request. Flipping it lets the same target first refuse and then
    // agree.
    bool grant = false;
    int asked = 0;
    // The comma expression counts the request first and then returns the answer, so refused
    // requests are counted too.
    bool OnOwnershipRequest(NetworkObject&, const Player&) override { return ++asked, grant; }
  } arbiter;
  master.AddCallbackTarget(&arbiter);
  for (RoomClient* c : {&master, &owner, &thief}) c->RegisterSceneObject(7);
  thief.FindObject(7)->RequestOwnership();
  // Waiting for the callback comes first because isMine() is false from the start: without proof
  // that the master was asked, the check after it would pass before anything had happened.
  u.Until([&] { return arbiter.asked == 1; });
  u.Settle();
  EXPECT_FALSE(thief.FindObject(7)->isMine()) << "refused by the master";
  arbiter.grant = true;
  thief.FindObject(7)->RequestOwnership();
  u.Until([&] { return thief.FindObject(7)->isMine(); });
  u.Until([&] { return master.FindObject(7)->ownerActorNr() == thief.localActorNumber(); });
  // The arbiter is a local declared after the clients and is destroyed before them, so the master
  // must let go of its pointer here.
  master.RemoveCallbackTarget(&arbiter);
}

TEST(RoomProcess, PlayersWriteOnlyTheirOwnPropertiesAndTheRoomsOnlyTheSharedScoresWithExpectedValues) {
  RoomProcess server;
  UdpClients u(server);
  RoomClient& a = u.Connected("a");
  RoomClient& b = u.Connected("b");
  u.Gather({&a, &b});
  Recorder rb(b);
  ASSERT_TRUE(a.isMasterClient());
  a.SetPlayerProperties(a.localActorNumber(), {{"Score", Value(int32_t{10})}, {"Kills", Value(int32_t{1})}});
  a.SetRoomProperties({{"Team1Score", Value(int32_t{0})}, {"RoomTime", Value(1.0f)}});
  u.Until([&] { return b.roomProperties().Has("RoomTime") && b.FindPlayer(a.localActorNumber())->customProperties.Has("Kills"); });

  std::vector<int> answers;
  // Of these five writes, three must fail: another player's properties, a room property outside
  // the shared scores, and the shared score without expected values. The last two must succeed.
  b.SetPlayerProperties(a.localActorNumber(), {{"Score", Value(int32_t{9999})}, {"Kills", Value(int32_t{500})}});
  b.SetRoomProperties({{"RoomTime", Value(0.0f)}});
  b.SetRoomProperties({{"Team1Score", Value(int32_t{50})}});  // no expected values
  // a wrote 0 above, so the expectation of 0 holds and the score becomes 1, although b is not the
  // master client.
  b.SetRoomProperties({{"Team1Score", Value(int32_t{1})}}, Table{{"Team1Score", Value(int32_t{0})}},
                      [&](bool applied) { answers.push_back(applied); });
  b.SetPlayerProperties(b.localActorNumber(), {{"Score", Value(int32_t{5})}});
  u.Until([&] { return answers.size() == 1 && a.FindPlayer(b.localActorNumber())->customProperties.Has("Score"); });
  EXPECT_EQ(answers[0], 1) << "the shared score, as a compare-and-set";
  // Checked without a further wait: the refused calls were sent before the ones just answered, so
  // the test relies on their refusals having arrived first.
  EXPECT_EQ(rb.failures.size(), 3u);
  EXPECT_TRUE(Refused(rb, Op::SetPlayerProperties, ErrorCode::NotAllowed));
  EXPECT_TRUE(Refused(rb, Op::SetRoomProperties, ErrorCode::NotAllowed));
  u.Settle();
  const Table& aOnA = a.localPlayer()->customProperties;
  EXPECT_EQ(aOnA.Get("Score").AsInt(), 10);
  EXPECT_EQ(aOnA.Get("Kills").AsInt(), 1);
  EXPECT_EQ(a.roomProperties().Get("RoomTime").AsFloat(), 1.0f);
  EXPECT_EQ(a.roomProperties().Get("Team1Score").AsInt(), 1);
  EXPECT_EQ(a.FindPlayer(b.localActorNumber())->customProperties.Get("Score").AsInt(), 5);
}

TEST(RoomProcess, OnlyTheMasterClosesAndHidesTheRoom) {
  RoomProcess server;
  UdpClients u(server);
  RoomClient& a = u.Connected("a");
  RoomClient& b = u.Connected("b");
  RoomClient& watcher = u.Connected("watcher");
  u.Gather({&a, &b});
  Recorder rb(b);
  b.SetRoomOpen(false);
  b.SetRoomVisible(false);
  u.Until([&] { return rb.failures.size() == 2; });
  EXPECT_TRUE(Refused(rb, Op::SetRoomFlags, ErrorCode::NotAllowed));
  // The watcher stands outside the room until now. Seeing it listed shows that it is still
  // visible, and getting in shows that it is still open, both judged by the server and not by b's
  // own view.
  watcher.JoinLobby();
  u.Until([&] { return watcher.roomList().size() == 1; });
  watcher.JoinRoom("arena");
  u.Until([&] { return watcher.inRoom(); });
  EXPECT_TRUE(a.roomIsOpen() && a.roomIsVisible());

  // The counterpart: the same call from the master takes effect, as a third player sees it.
  a.SetRoomOpen(false);
  u.Until([&] { return !watcher.roomIsOpen(); });
}

TEST(RoomProcess, GuessingAJoinSecretIsCutOffPerPeerAndPerAddress) {
  // The limits are small so that both can be met in turn. The first client spends 3 guesses and
  // reaches its own bound. The second spends 2, still under its own bound, but 3 + 2 = 5 reaches
  // the bound of the address they share.
  RoomProcess server({"--wrong-secrets-per-peer", "3", "--wrong-secrets-per-address", "5"});
  UdpClients u(server);
  RoomClient& host = u.Connected("host");
  RoomOptions options;
  options.joinSecret = "4711";
  host.CreateRoom("private", options);
  u.Until([&] { return host.inRoom(); });

  RoomClient& first = u.Connected("guess1");
  Recorder r1(first);
  for (int guess = 0; guess < 3; ++guess) {
    first.JoinRoom("private", std::to_string(1000 + guess));
    // Each guess has to be answered before the next JoinRoom. After the third one the client may
    // already be disconnected, which also ends this wait.
    u.Until([&] { return first.state() != ClientState::Joining; });
  }
  u.Until([&] { return r1.disconnects == 1; });
  EXPECT_TRUE(server.LogsSoon("disconnected (TooManyAttempts): 3 wrong join secrets"));

  RoomClient& second = u.Connected("guess2");  // a fresh connection from the same address
  Recorder r2(second);
  for (int guess = 0; guess < 2; ++guess) {
    second.JoinRoom("private", std::to_string(2000 + guess));
    u.Until([&] { return second.state() != ClientState::Joining; });
  }
  second.JoinRoom("private", "4711");  // right, but the address has used up its guesses
  u.Until([&] { return r2.joinFailure == ErrorCode::TooManyAttempts; });
  EXPECT_FALSE(second.inRoom());
  // The bound of the address refuses the join but leaves the peer connected, unlike the bound per
  // peer, which cut off the first client.
  EXPECT_EQ(second.state(), ClientState::ConnectedToMaster);
}

TEST(RoomProcess, AFloodOfBufferedCallsDropsItsSenderAndNewcomersStillGetIn) {
  // With 50 entries per sender and 80 per room, the flooder's 60 calls break his own bound while
  // the room still has space: a's 20 and his 50 make 70.
  RoomProcess server({"--cache-entries-per-sender", "50", "--cache-entries-per-room", "80"});
  UdpClients u(server);
  RoomClient& a = u.Connected("a");
  RoomClient& b = u.Connected("b");
  RoomClient& flooder = u.Connected("flooder");
  u.Gather({&a, &b, &flooder});
  Recorder rf(flooder), rb(b);
  for (RoomClient* c : {&a, &b, &flooder}) c->RegisterSceneObject(3);
  for (int i = 0; i < 20; ++i) a.FindObject(3)->RPC("Note", RpcTarget::OthersBuffered, {Value(int32_t{i})});
  for (int i = 0; i < 60; ++i) flooder.FindObject(3)->RPC("Spam", RpcTarget::OthersBuffered, {Value(std::string(100, 'x'))});
  u.Until([&] { return rf.disconnects == 1; });
  EXPECT_TRUE(server.LogsSoon("(CacheFull): flooded the replay cache of room 'arena'"));

  // The flooder's calls went with him; b's share is within its own bound but meets the room's.
  for (int i = 0; i < 20; ++i) a.FindObject(3)->RPC("Note", RpcTarget::OthersBuffered, {Value(int32_t{i})});
  // a now has 40 entries and b sends 45, both under the 50 per sender. Together they are 85
  // against the room's 80, so five calls have to be refused.
  for (int i = 0; i < 45; ++i) b.FindObject(3)->RPC("Note", RpcTarget::OthersBuffered, {Value(int32_t{i})});
  u.Until([&] { return Refused(rb, Op::Rpc, ErrorCode::CacheFull); });
  EXPECT_TRUE(b.inRoom()) << "a full room refuses the call, not the player";

  RoomClient& late = u.Connected("late");
  int replayed = 0;
  // The handlers are registered before the join, so that the replayed calls find them when they
  // arrive.
  late.RegisterSceneObject(3).RegisterRpc("Note", [&](auto, auto&) { ++replayed; });
  late.RegisterSceneObject(3).RegisterRpc("Spam", [&](auto, auto&) { ADD_FAILURE() << "the flooder's calls went with him"; });
  late.JoinRoom("arena");
  // Exactly the room's bound of 80: the accepted notes of a and b, with nothing left of the
  // flooder's.
  u.Until([&] { return late.inRoom() && replayed == 80; });
}

TEST(RoomProcess, OneAddressTakesNoMoreThanItsShareOfPeers) {
  RoomProcess server({"--max-peers-per-address", "3"});
  UdpClients u(server);
  RoomClient& a = u.Connected("a");
  u.Connected("b");
  u.Connected("c");
  // Started with Start and not Connected, because Connected waits for a state this client must not
  // reach and would report that as a test failure.
  RoomClient& d = u.Start("d");
  Recorder rd(d);
  u.Until([&] { return rd.disconnects == 1; });
  EXPECT_EQ(rd.cause, DisconnectCause::ServerFull);
  EXPECT_TRUE(server.LogsSoon("address 127.0.0.1 has reached its limit of 3 peers"));
  // A peer that leaves gives its place back. The short settling lets the server notice the
  // departure before e tries to take the freed place.
  a.Disconnect();
  u.Until([&] { return a.state() == ClientState::Disconnected; });
  u.Settle(0.2);
  RoomClient& e = u.Start("e");
  u.Until([&] { return e.state() == ClientState::ConnectedToMaster; });
}

TEST(RoomProcess, FriendLookupNamesOnlyRoomsThatTheLobbyLists) {
  RoomProcess server;
  UdpClients u(server);
  // Both sign in with tickets so that their user ids are known: the lookup goes by user id, and a
  // guest's id is made up by the server.
  RoomClient& alice = u.Connected("alice", "alice");
  RoomClient& bob = u.Connected("bob", "bob");
  Recorder rb(bob);
  RoomOptions hidden;
  hidden.isVisible = false;
  hidden.joinSecret = "1234";
  alice.CreateRoom("secret base", hidden);
  u.Until([&] { return alice.inRoom(); });
  // While the room is hidden, alice is reported online but the name of her room stays empty.
  bob.FindFriends({"alice"});
  u.Until([&] { return rb.friendUpdates == 1; });
  ASSERT_EQ(rb.friends.size(), 1u);
  EXPECT_TRUE(rb.friends[0].isOnline);
  EXPECT_EQ(rb.friends[0].room, "");

  alice.SetRoomVisible(true);
  u.Settle();
  bob.FindFriends({"alice"});
  u.Until([&] { return rb.friendUpdates == 2; });
  EXPECT_EQ(rb.friends[0].room, "secret base") << "listed, with its secret flag, so its name may be told";
}

TEST(RoomProcess, UserIdsComeFromSignedTicketsAndGuestsGetFreshOnes) {
  RoomProcess server;
  UdpClients u(server);
  RoomClient& alice = u.Connected("alice", "alice");
  EXPECT_EQ(alice.userId(), "alice");
  RoomClient& impostor = u.Connected("alice");  // claims "claimed-alice" with no ticket
  // rfind with position 0 tests only the start of the string, so this asks whether the id begins
  // with "guest-".
  EXPECT_EQ(impostor.userId().rfind("guest-", 0), 0u) << impostor.userId();
  RoomClient& guest = u.Connected("guest");
  EXPECT_NE(guest.userId(), impostor.userId());

  struct Bad {
    const char* name;
    std::string ticket;
    const char* logged;
  };
  const int64_t later = room::UnixNow() + 600;
  std::string tampered = room::SignTicket(roomtest::kProcessTicketKey, "bob", later);
  tampered.replace(tampered.size() - 3, 3, "ice");  // bob's signature on the id "bice"
  // Each ticket goes wrong in one way, and the log text tells which check stopped it. The expired
  // one carries a valid signature and ended a second ago, so only its time can be the reason.
  for (const Bad& bad : {Bad{"other key", room::SignTicket("not-the-key", "alice", later), "signature does not match"},
                         Bad{"tampered", tampered, "signature does not match"},
                         Bad{"expired", room::SignTicket(roomtest::kProcessTicketKey, "alice", room::UnixNow() - 1), "expired"},
                         Bad{"garbage", "alice", "unreadable ticket"}}) {
    SCOPED_TRACE(bad.name);
    RoomClient& c = u.Start("forger", "", bad.ticket);
    Recorder r(c);
    u.Until([&] { return r.disconnects == 1; });
    EXPECT_NE(c.state(), ClientState::ConnectedToMaster);
    EXPECT_TRUE(server.LogsSoon(bad.logged));
  }

  // Two of the rejected tickets named alice. The lookup shows that her own session outlived those
  // attempts.
  RoomClient& bob = u.Connected("bob", "bob");
  Recorder rb(bob);
  bob.FindFriends({"alice"});
  u.Until([&] { return rb.friendUpdates == 1; });
  EXPECT_TRUE(rb.friends[0].isOnline);
}

TEST(RoomProcess, NewlinesInNamesCannotForgeLogLines) {
  RoomProcess server;
  UdpClients u(server);
  const std::string forged = "[warning] peer 99 'admin' disconnected (RateLimited): forged";
  // The reader thread of RoomProcess splits the log at each newline. If the server wrote this name
  // unchanged, the forged text would become an entry of its own in log().
  RoomClient& a = u.Connected("evil\n" + forged);
  a.CreateRoom("room\r\n" + forged, {});
  u.Until([&] { return a.inRoom(); });
  // Renaming inside the room takes the text through another path than the name given on
  // connecting.
  a.SetNickName("again\n" + forged);
  a.LeaveRoom();
  u.Until([&] { return a.state() == ClientState::ConnectedToMaster; });
  u.Settle();
  bool escaped = false;
  for (const std::string& line : server.log()) {
    EXPECT_NE(line.rfind("[warning] peer 99", 0), 0u) << line;
    // The doubled backslash in the source stands for a backslash followed by the letter n, so this
    // looks for the escaped form inside the quoted name.
    escaped |= line.find("'evil\\n[warning] peer 99") != std::string::npos;
  }
  EXPECT_TRUE(escaped);
  EXPECT_TRUE(server.LogsSoon("room 'room\\r\\n[warning] peer 99"));
}

// The master client's process dies (SIGKILL): the others get a new master within the master
// timeout, well before the peer timeout would have dropped the dead one.
TEST(RoomProcess, AKilledMasterIsReplacedWithinTheMasterTimeout) {
  RoomProcess server;  // defaults: master timeout 2.5 s, peer timeout 5 s
  UdpClients u(server);
  const uint16_t port = server.port();
  // The master runs in a process of its own so that it can be killed without any destructor or
  // goodbye. The child never leaves its loop and ends only by the signal.
  pid_t child = fork();
  if (child == 0) {
    RoomClient a([port](const std::string&) { return std::make_unique<EnetClientTransport>("127.0.0.1", port); });
    a.SetNickName("doomed");
    a.ConnectToRegion("eu", "1.0", "");
    bool asked = false;
    for (;;) {
      a.Service();
      // Keeps the result of CreateRoom, so the call is repeated on the next pass if it was not
      // accepted.
      if (a.state() == ClientState::ConnectedToMaster && !asked) asked = a.CreateRoom("arena", {});
      usleep(1000);
    }
  }
  ASSERT_GT(child, 0);
  RoomClient& b = u.Connected("b");
  RoomClient& c = u.Connected("c");
  // The child creates the room at its own pace, so a join may come too early and fail. A client
  // that falls back to ConnectedToMaster simply tries again on the next pass.
  u.Until([&] {
    for (RoomClient* p : {&b, &c}) {
      if (p->state() == ClientState::ConnectedToMaster) p->JoinRoom("arena");
    }
    return b.inRoom() && c.inRoom() && b.players().size() == 3 && c.players().size() == 3;
  });
  kill(child, SIGKILL);
  // Reaps the child and makes sure it is dead before the clock starts.
  waitpid(child, nullptr, 0);
  const auto killed = std::chrono::steady_clock::now();
  u.Until([&] { return b.isMasterClient() || c.isMasterClient(); }, 10);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  std::printf("master switch after the master's death: %.2f s\n", seconds);
  ::testing::Test::RecordProperty("master_switch_seconds", std::to_string(seconds));
  // The bound lies between the two timeouts: 2 s of slack above the 2.5 s master timeout, yet
  // below the 5 s after which the dead peer would be dropped anyway.
  EXPECT_LT(seconds, 4.5) << "before the 5 s peer timeout";
  EXPECT_EQ(b.players().size(), 3u) << "the dead master is not yet dropped; the switch comes first";
}

// A program that ends says goodbye: the others see it leave at once, not after the peer timeout.
TEST(RoomProcess, AClientThatQuitsLeavesAtOnce) {
  RoomProcess server;
  UdpClients u(server);
  RoomClient& a = u.Connected("a");
  RoomClient& b = u.Connected("b");
  u.Gather({&a, &b});
  // Destroys the client without another Service call, so the goodbye has to come from its
  // destruction. The reference b must not be used after this.
  u.Quit(b);
  const auto quit = std::chrono::steady_clock::now();
  ASSERT_TRUE(u.Until([&] { return a.players().size() == 1; }, 10));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count();
  EXPECT_LT(seconds, 2.0) << "seen leaving only when the 5 s peer timeout dropped it";
  // Tells a real goodbye from a timeout, which would also have brought the player count down to 1.
  EXPECT_FALSE(server.Logged("timed out"));
}

// A master on a slow link (silent for 3.5 s, under the peer timeout) loses the role but not
// its place: it comes back as an ordinary player.
TEST(RoomProcess, AMasterSilentForAWhileHandsOverButStays) {
  RoomProcess server;
  UdpClients u(server);
  RoomClient& a = u.Connected("a");
  RoomClient& b = u.Connected("b");
  u.Gather({&a, &b});
  // Step skips a frozen client, so a neither reads nor answers. It stays frozen until b sees
  // itself as master, not for a fixed time.
  u.Freeze(a);
  u.Until([&] { return b.isMasterClient(); }, 10);
  u.Thaw(a);
  // a has to catch up on what it missed. masterClient() is tested for null before its number is
  // read.
  u.Until([&] { return !a.isMasterClient() && a.masterClient() && a.masterClient()->actorNumber == b.localActorNumber(); });
  // Half a second more would show a late removal of a.
  u.Settle(0.5);
  EXPECT_TRUE(a.inRoom());
  EXPECT_EQ(b.players().size(), 2u);
}

}  // namespace
