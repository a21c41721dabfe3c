// The wire codec's building and decoding paths agree with each other, reuse their storage
// without leaking one packet into the next, and refuse every truncation of a value.
#include <gtest/gtest.h>

#include <thread>

#include "platform/net/local_network.h"
#include "platform/net/wire.h"

using namespace net;

namespace {

// Sample values shared by the tests, null first. The table is nested and lists its keys out of
// order, so a round trip covers both.
std::vector<Value> EveryType() {
  return {Value(),
          Value(true),
          Value(uint8_t{7}),
          Value(int32_t{-5}),
          Value(1.5f),
          Value(2.25),
          Value(std::string("a name longer than the small-string buffer")),
          Value(Vec3{1, 2, 3}),
          Value(Quat{0, 0, 0.6f, 0.8f}),
          Value(std::vector<int32_t>{1, 2, 3}),
          Value(std::vector<std::string>{"x", "yz"}),
          Value(PlayerRef{4}),
          Value(Table{{"b", Value(1)}, {"a", Value(Table{{"n", Value("v")}})}})};
}

TEST(Wire, MessagesBuiltValueByValueMatchWholeMessagesAndDecodeBack) {
  const std::vector<Value> args = EveryType();
  PacketWriter whole;
  whole.Add(Op::Rpc, args);

  PacketWriter built;
  // Begin returns where the message starts, and End needs that to close it, as the length isn't
  // known until the values are in.
  size_t start = built.Begin(Op::Rpc);
  for (const Value& v : args) built.Put(v);
  built.End(start);
  EXPECT_EQ(built.bytes(), whole.bytes());

  // The typed calls must give the same bytes as wrapping each argument in a Value, so a receiver
  // can't tell the two apart.
  PacketWriter typed;
  start = typed.Begin(Op::StreamData);
  typed.PutInt(-9);
  typed.PutDouble(3.5);
  typed.PutString("s");
  typed.End(start);
  EXPECT_EQ(typed.bytes(), EncodeMessage(Op::StreamData, std::vector<Value>{Value(-9), Value(3.5), Value("s")}));

  std::vector<Message> out;
  ASSERT_TRUE(DecodePacket(whole.bytes(), WireLimits{}, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].args, args);
}

TEST(Wire, DecodingIntoReusedSlotsKeepsNothingOfTheLastPacketAndNothingOnError) {
  std::vector<Message> slots;
  std::vector<std::span<const uint8_t>> encoded;
  PacketWriter first;
  first.Add(Op::StreamData, EveryType());
  first.Add(Op::Ping, std::vector<Value>{Value(1.0)});
  // Counts the slots in use; the vector itself may be longer. The caller resets it for each
  // packet, otherwise new messages go after the old ones.
  size_t used = 0;
  ASSERT_TRUE(DecodePacket(first.bytes(), WireLimits{}, slots, used, &encoded));
  ASSERT_EQ(used, 2u);

  PacketWriter second;
  second.Add(Op::Pong, std::vector<Value>{Value(2.0), Value(3.0)});
  used = 0;
  ASSERT_TRUE(DecodePacket(second.bytes(), WireLimits{}, slots, used, &encoded));
  ASSERT_EQ(used, 1u);
  EXPECT_EQ(slots[0].op, Op::Pong);
  // Slot 0 held thirteen arguments from the first packet; just the two new ones may remain.
  EXPECT_EQ(slots[0].args, (std::vector<Value>{Value(2.0), Value(3.0)}));
  // The encoded arguments are the message's bytes after its header.
  PacketWriter again;
  size_t start = again.Begin(Op::Pong);
  // encoded[0] is a view of bytes and owns nothing, so the packet it was decoded from must still
  // be alive here.
  again.Append(encoded[0]);
  again.End(start);
  EXPECT_EQ(again.bytes(), second.bytes());

  // A bad packet after good messages leaves `used` where it was.
  std::vector<uint8_t> bad = second.bytes();
  // One stray byte after a complete Pong: the first message decodes, then the packet fails as a
  // whole.
  bad.push_back(0);
  used = 1;
  EXPECT_FALSE(DecodePacket(bad, WireLimits{}, slots, used));
  EXPECT_EQ(used, 1u);
}

TEST(Wire, EveryTruncationOfAValueIsRefused) {
  for (const Value& value : EveryType()) {
    if (value.isNull()) continue;
    std::vector<uint8_t> encoded;
    EncodeValue(value, encoded);
    // Starts at 1, because with no bytes at all the body would be a proper message without
    // arguments.
    for (size_t cut = 1; cut < encoded.size(); ++cut) {
      // A message whose length prefix is honest about its cut body.
      std::vector<uint8_t> body{kProtocolVersion, static_cast<uint8_t>(Op::Ping)};
      body.insert(body.end(), encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(cut));
      std::vector<uint8_t> packet;
      // Writes the body size as four bytes, lowest first: a cut of 4 makes a body of 6 and the
      // prefix 6, 0, 0, 0.
      for (int i = 0; i < 4; ++i) packet.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
      packet.insert(packet.end(), body.begin(), body.end());
      std::vector<Message> out;
      auto decoded = DecodePacket(packet, WireLimits{}, out);
      ASSERT_FALSE(decoded) << ValueTypeName(value.type()) << " cut at " << cut;
      // As the length prefix is right, the refusal must come from decoding the value itself, and
      // the reason has to say so.
      EXPECT_NE(decoded.error().reason.find("truncated"), std::string::npos) << decoded.error().reason;
    }
  }
}

TEST(LocalNetwork, RecycledBuffersComeBackEmptyAndPacketsArriveIntact) {
  LocalNetwork network;
  EXPECT_TRUE(network.SpareBuffer().empty());
  network.Recycle(std::vector<uint8_t>{1, 2, 3});
  std::vector<uint8_t> spare = network.SpareBuffer();
  EXPECT_TRUE(spare.empty());
  // Recycling empties the buffer but keeps its memory, so the next packet can be built without a
  // new allocation.
  EXPECT_GE(spare.capacity(), 3u);

  struct Sink : ServerHandler {
    std::vector<std::vector<uint8_t>> packets;
    void OnPeerConnected(PeerId) override {}
    // Copies the bytes, since the span only views a buffer that may be used again for a later
    // packet.
    void OnPeerData(PeerId, Channel, std::span<const uint8_t> p) override { packets.emplace_back(p.begin(), p.end()); }
    void OnPeerDisconnected(PeerId) override {}
    void Service() override {}
  } sink;
  network.AttachServer(&sink);
  auto client = network.CreateClient();
  client->Connect();
  for (uint8_t i = 0; i < 4; ++i) {
    std::vector<uint8_t> packet = client->SpareBuffer();
    // Packet i holds i + 1 bytes of value i, for example 2, 2, 2 for i = 2, so bytes left from an
    // earlier packet would show in length or content.
    packet.assign(i + 1u, i);
    client->Send(Channel::Reliable, std::move(packet));
    // Delivers before the next round, giving the buffer a chance to come back and be reused.
    network.Pump();
  }
  ASSERT_EQ(sink.packets.size(), 4u);
  for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(sink.packets[i], std::vector<uint8_t>(i + 1u, i));
}

}  // namespace

// What a client sends on a thread marked quiet is counted (the parallel stepping's check that no
// device sent where the schedule expected none); other threads' sends are not.
TEST(LocalNetwork, CountsWhatClientsSendOnQuietThreads) {
  LocalNetwork network;
  auto client = network.CreateClient();
  client->Connect();
  client->Send(Channel::Reliable, {1});
  EXPECT_EQ(network.unexpectedSends(), 0u);
  std::thread([&] {
    // Marks the thread it is created on, so it has to stand inside the thread's function. The join
    // right after keeps two threads from using the client at once.
    LocalNetwork::QuietScope quiet;
    client->Send(Channel::Unreliable, {2});
  }).join();
  EXPECT_EQ(network.unexpectedSends(), 1u);
  // The main thread was never marked, so the count stays at 1.
  client->Send(Channel::Reliable, {3});
  EXPECT_EQ(network.unexpectedSends(), 1u);
}
