// A client whose link the server has dropped, inside a game that holds its objects across the
// loss: every call on them after the link ended is harmless. Over real UDP.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "harness.h"

using namespace net;
using roomtest::Carrier;
using roomtest::Harness;

namespace {

TEST(DroppedLink, ObjectsHeldAcrossTheLossTakeRpcsAndStreamsWithoutEffect) {
  room::ServerConfig config;
  config.peerTimeout = 0.5;  // the server drops a silent client quickly
  Harness h(Carrier::Udp, config);
  RoomClient& b = h.Connected("b");
  // a is serviced here, not by the harness, so that it can fall silent.
  RoomClient a(h.Factory());
  auto run = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      h.Step();
      a.Service();
      a.SendStreams();
    }
    return done();
  };
  a.ConnectToRegion("asia", "1.0", "a");
  ASSERT_TRUE(run([&] { return a.state() == ClientState::ConnectedToMaster; }));
  a.CreateRoom("arena", {});
  ASSERT_TRUE(run([&] { return a.inRoom(); }));
  b.JoinRoom("arena");
  ASSERT_TRUE(run([&] { return b.inRoom() && a.players().size() == 2; }));
  // b streams, which keeps it heard while a is silent (its pings come only once a second).
  auto stream = [](Stream& s, const MessageInfo&) {
    if (s.isWriting()) s.SendNext(Value(int32_t(1)));
  };
  b.Instantiate("Player", {}, {})->AddObserver(stream);

  // Held the way a game holds them: the pointers Instantiate gave, kept for the session.
  std::vector<NetworkObject*> held;
  for (int i = 0; i < 3; ++i) {
    NetworkObject* object = a.Instantiate("Player", {}, {});
    ASSERT_NE(object, nullptr);
    object->AddObserver(stream);
    held.push_back(object);
  }
  const int32_t firstId = held[0]->viewId();
  ASSERT_TRUE(run([&] { return b.FindObject(held.back()->viewId()) != nullptr; }));

  // a falls silent past the peer timeout while b goes on; the server drops a.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(900); std::chrono::steady_clock::now() < end;) {
    h.Step();
  }
  // a's game loop goes on as before: service, then RPCs and streams on what it holds.
  for (int i = 0; i < 5000 && a.state() != ClientState::Disconnected; ++i) {
    h.Step();
    a.Service();
    for (NetworkObject* object : held) object->RPC("Hit", RpcTarget::Others, {Value(int32_t(1))});
    a.SendStreams();
  }
  ASSERT_EQ(a.state(), ClientState::Disconnected);
  for (NetworkObject* object : held) {
    object->RPC("Hit", RpcTarget::All, {Value(int32_t(2))});
    object->RequestOwnership();
    EXPECT_FALSE(object->isMine());
    EXPECT_EQ(a.FindObject(object->viewId()), nullptr) << "the room's objects left with the room";
  }
  a.SendStreams();
  EXPECT_TRUE(h.Until([&] { return b.players().size() == 1 && !b.FindObject(firstId); }));

  // The client comes back; the old objects are never mixed up with the new room's.
  a.ConnectToRegion("asia", "1.0", "a");
  ASSERT_TRUE(run([&] { return a.state() == ClientState::ConnectedToMaster; }));
  a.JoinRoom("arena");
  ASSERT_TRUE(run([&] { return a.inRoom() && b.players().size() == 2; }));
  NetworkObject* again = a.Instantiate("Player", {}, {});
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(run([&] { return b.FindObject(again->viewId()) != nullptr; }));
}

}  // namespace
