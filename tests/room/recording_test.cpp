// The service's recording of a room: every message it relays into the room, with its time,
// sender and (for what went to one player alone) its target, from the room's creation to its
// close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "room/harness.h"
#include "recording/recording.h"

namespace {

using net::Op;
using roomtest::Carrier;
using roomtest::Harness;

// Cuts a record down to the three values the checks compare, leaving out time and payload. A
// target of 0 means that the message had no single addressee.
struct Seen {
  Op op;
  int32_t sender, target;
};

std::vector<Seen> Ops(const recording::Recording& r) {
  std::vector<Seen> seen;
  // The opcode is read from byte 5 of the stored message, so each record must hold at least six
  // bytes.
  for (const recording::Record& record : r.records) seen.push_back({static_cast<Op>(record.message[5]), record.sender, record.target});
  return seen;
}

// Compares all three fields exactly, so leaving out the target finds only messages without a
// single addressee. That is why RpcCall from player 2 is looked for twice below: with target 0 for
// the buffered call to all, and with target 1 for the call to the master.
bool Has(const std::vector<Seen>& seen, Op op, int32_t sender, int32_t target = 0) {
  return std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.op == op && s.sender == sender && s.target == target; });
}

TEST(RoomRecording, HoldsEveryRelayedMessageWithItsSenderFromCreationToClose) {
  const std::filesystem::path file =
      std::filesystem::path(testing::TempDir()) / ("room-recording-" + std::to_string(getpid()) + ".vxrec");
  room::ServerConfig config;
  int asked = 0;
  config.recordRoom = [&](const recording::Header& header) -> std::unique_ptr<recording::Writer> {
    ++asked;
    EXPECT_EQ(header.roomName, "arena");
    EXPECT_EQ(header.map, "Warehouses");
    EXPECT_EQ(header.gameVersion, "1.0");
    auto writer = recording::Writer::Create(file, header);
    return writer ? std::move(*writer) : nullptr;
  };
  {
    // The harness lives in this inner scope so that it is destroyed before the file is read back.
    Harness h(Carrier::InProcess, config);
    net::RoomClient& a = h.Connected("A");
    net::RoomClient& b = h.Connected("B");
    net::RoomOptions options;
    options.customRoomProperties = {{"LevelName", net::Value("Warehouses")}};
    a.CreateRoom("arena", options);
    ASSERT_TRUE(h.Until([&] { return a.inRoom(); }));
    b.JoinRoom("arena");
    ASSERT_TRUE(h.Until([&] { return b.inRoom() && a.players().size() == 2; }));
    a.SetRoomProperties({{"Team1Score", net::Value(3)}});
    net::NetworkObject* object = b.Instantiate("Player", {1, 2, 3}, {0, 0, 0, 1});
    ASSERT_NE(object, nullptr);
    object->AddObserver([](net::Stream& stream, const net::MessageInfo&) {
      if (stream.isWriting()) stream.SendNext(net::Value(1.5f));
    });
    h.Settle();
    b.SendRpc(*object, "Hello", net::RpcTarget::AllBuffered, 0, {net::Value(1)});
    b.SendRpc(*object, "ToMaster", net::RpcTarget::MasterClient, 0, {});
    b.RaiseEvent(7, net::Value(5), {1});
    // Each round may yield a StreamData message from b. The check below asks for 10 out of 20, so
    // it does not depend on every round producing one.
    for (int i = 0; i < 20; ++i) {
      b.SendStreams();
      h.Settle(3);
    }
    // b leaves first, while a still holds the room open, so that the departure and the cleanup of
    // b's object are relayed. When a leaves as well, the room is empty and its recording ends.
    b.LeaveRoom();
    h.Settle();
    a.LeaveRoom();
    h.Settle();
  }
  EXPECT_EQ(asked, 1);
  auto read = recording::ReadFile(file);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->complete) << read->notice;  // closed with the room
  const std::vector<Seen> seen = Ops(*read);
  EXPECT_TRUE(Has(seen, Op::PlayerEntered, 1));  // the creator, though no one else was there to tell
  EXPECT_TRUE(Has(seen, Op::PlayerEntered, 2));
  EXPECT_TRUE(Has(seen, Op::RoomPropertiesChanged, 1));
  EXPECT_TRUE(Has(seen, Op::Instantiated, 2));
  EXPECT_TRUE(Has(seen, Op::RpcCall, 2));
  EXPECT_TRUE(Has(seen, Op::RpcCall, 2, 1));       // to the master alone
  EXPECT_TRUE(Has(seen, Op::EventRaised, 2, 1));   // to chosen players
  EXPECT_TRUE(Has(seen, Op::PlayerLeft, 0));       // the service tells it
  EXPECT_TRUE(Has(seen, Op::Destroyed, 0));        // the leaver's object cleaned up
  const auto streams = std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.op == Op::StreamData && s.sender == 2; });
  EXPECT_GE(streams, 10);
  // Equal times are allowed, since several messages can share one tick.
  for (size_t i = 1; i < read->records.size(); ++i) ASSERT_GE(read->records[i].time, read->records[i - 1].time);
}

}  // namespace
