// Hostile or broken peers: each is refused and dropped with a logged reason, and the room
// next door keeps working.
#include <gtest/gtest.h>

#include "harness.h"

using namespace net;
using roomtest::Carrier;
using roomtest::Harness;
using roomtest::Recorder;

namespace {

// Prefixes the body with its length as four bytes, low byte first, counting the body alone: a body
// of 2 bytes becomes 02 00 00 00 and then those two. With a correct prefix, a case built here
// fails on what is inside the body, not on its framing.
std::vector<uint8_t> Framed(std::vector<uint8_t> body) {
  std::vector<uint8_t> out;
  uint32_t n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> Hello() {
  return EncodeMessage(Op::Hello, std::vector<Value>{Value(int32_t{kProtocolVersion}), Value("1.0"), Value("x"), Value("x"), Value("asia"), Value("")});
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> packet;
  const char* logged;  // part of the server's log line
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, PeerIsDroppedWithTheReasonAndOtherRoomsKeepServing) {
  Harness h(Carrier::InProcess);
  RoomClient& a = h.Connected("a");
  RoomClient& b = h.Connected("b");
  a.CreateRoom("safe", {});
  h.Until([&] { return a.inRoom(); });
  b.JoinRoom("safe");
  h.Until([&] { return b.players().size() == 2; });

  // A bare transport link takes ready-made bytes, so it can send packets that RoomClient's own
  // calls would not build.
  auto attacker = h.local().CreateClient();
  attacker->Connect();
  // Hello goes first on the same reliable channel, so the case's packet is not the peer's opening
  // message.
  attacker->Send(Channel::Reliable, Hello());
  attacker->Send(Channel::Reliable, GetParam().packet);
  bool dropped = false;
  h.Until([&] {
    std::vector<TransportEvent> events;
    attacker->Poll(events);
    // Until runs this repeatedly with a fresh event list each time; |= keeps a Disconnected seen
    // in an earlier pass.
    for (auto& e : events) dropped |= e.type == TransportEventType::Disconnected;
    return dropped;
  });
  bool found = false;
  for (const auto& line : h.log()) found |= line.find(GetParam().logged) != std::string::npos;
  EXPECT_TRUE(found) << GetParam().logged;

  int calls = 0;
  // Both clients need object 1 and its handler before the call: RpcTarget::All then runs the
  // handler once on each, which makes the awaited 2.
  for (RoomClient* c : {&a, &b}) c->RegisterSceneObject(1).RegisterRpc("Ping", [&](auto, auto&) { ++calls; });
  a.FindObject(1)->RPC("Ping", RpcTarget::All);
  h.Until([&] { return calls == 2; });
}

std::vector<uint8_t> Oversized() {
  return EncodeMessage(Op::SetNickname, std::vector<Value>{Value(std::string(70000, 'x'))});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(BadCase{"Garbage", {0xde, 0xad, 0xbe, 0xef, 0x01}, "over the limit"},
                      BadCase{"Truncated", Framed({kProtocolVersion, uint8_t(Op::SetNickname), uint8_t(ValueType::String), 200, 0, 0, 0, 'a'}), "truncated"},
                      BadCase{"Oversized", Oversized(), "MessageTooLarge"},
                      BadCase{"UnknownOperation", Framed({kProtocolVersion, 200}), "unknown operation code 200"},
                      BadCase{"WrongProtocolVersion", Framed({9, uint8_t(Op::Ping)}), "protocol version 9"},
                      BadCase{"WrongArgumentType", EncodeMessage(Op::JoinRoom, std::vector<Value>{Value(int32_t{5}), Value("")}), "argument 0 is a int"},
                      BadCase{"ServerOnlyOperation", EncodeMessage(Op::LeftRoom, std::vector<Value>{}), "not accepted in this direction"},
                      BadCase{"BadBool", Framed({kProtocolVersion, uint8_t(Op::Ping), uint8_t(ValueType::Bool), 7}), "bool byte 7"},
                      BadCase{"DeepTables", [] {
                                Value v(Table{});
                                // Each pass wraps the previous value in a new table, so 20 passes
                                // around the empty one give 21 levels.
                                for (int i = 0; i < 20; ++i) v = Value(Table{{"t", v}});
                                return EncodeMessage(Op::SetNickname, std::vector<Value>{v});
                              }(), "nested deeper"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadInputInRoom, RpcToAMissingObjectIsRefusedWithoutDroppingTheSender) {
  Harness h(Carrier::InProcess);
  RoomClient& a = h.Connected("a");
  Recorder ra(a);
  a.CreateRoom("r", {});
  h.Until([&] { return a.inRoom(); });
  // Built by hand around an id the room never issued, so the call has a well-formed target that
  // does not exist there.
  NetworkObject ghost(a, 4242, "Ghost", 1, 1);
  a.SendRpc(ghost, "SyncDamage", RpcTarget::Others, 0, {Value(1.0f)});
  h.Until([&] { return !ra.failures.empty(); });
  EXPECT_EQ(ra.failures[0].second, ErrorCode::NoSuchObject);
  EXPECT_TRUE(a.inRoom());
}

TEST(BadInputInRoom, AFloodingPeerIsDisconnectedForItsRate) {
  room::ServerConfig config;
  config.messagesPerSecond = 100;
  config.messageBurst = 200;
  Harness h(Carrier::InProcess, config);
  RoomClient& flooder = h.Connected("flood");
  RoomClient& calm = h.Connected("calm");
  Recorder rf(flooder);
  calm.CreateRoom("quiet", {});
  h.Until([&] { return calm.inRoom(); });
  // No Until runs between these calls, so they pile up at once: beyond a burst of 200, the other
  // 800 would need 8 seconds at 100 per second.
  for (int i = 0; i < 1000; ++i) flooder.SetNickName("n" + std::to_string(i));
  h.Until([&] { return rf.disconnects == 1; });
  EXPECT_EQ(rf.cause, DisconnectCause::RateLimited);
  calm.SetRoomProperties({{"k", Value(int32_t{1})}}, Table{});
  // Attached after the request, so this relies on the change being delivered while Until runs.
  Recorder rc(calm);
  h.Until([&] { return !rc.roomChanges.empty(); });
}

}  // namespace
