// The bytes of representative room messages, pinned: a change of how a message is declared or
// built must not change what goes on the wire.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "platform/net/messages.h"
#include "platform/net/room_tables.h"
#include "platform/net/wire.h"

using namespace net;

namespace {

// Two lower-case digits for each byte, zero-padded, so the bytes 5 and 0 become 0500 and the text
// is twice as long as the data.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Room for two digits and the terminating zero that snprintf writes.
  char digits[3];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    out += digits;
  }
  return out;
}

// One message encoded now, next to the text it has to match. The name labels a failure and is also
// the key by which the typed test finds the text.
struct Pinned {
  const char* what;
  std::vector<uint8_t> bytes;
  const char* hex;
};

// Builds each message from a plain list of Values, without the operation structs. The typed test
// below must reach the same bytes from those structs, so a change to one case usually needs its
// twin there changed as well.
std::vector<Pinned> Cases() {
  // The second entry holds an empty Value, so the cases also cover a table key without a value.
  const Table props{{"Team", Value(2)}, {"gone", Value()}};
  const Table player{{"actor", Value(3)}, {"nickname", Value("ana")}, {"userId", Value("")}, {"props", Value(props)}};
  const Table room{{"name", Value("r1")},          {"maxPlayers", Value(8)},
                   {"open", Value(true)},          {"visible", Value(false)},
                   {"master", Value(3)},           {"cleanupCacheOnLeave", Value(true)},
                   {"lobbyProperties", Value(std::vector<std::string>{"map"})},
                   {"props", Value(props)}};
  // The C++ type of each argument decides what its Value holds: 12.5f is a float, 1.25 a double
  // and uint8_t{9} a single byte. Changing a suffix or a cast here changes the message under test.
  return {
      {"Hello", EncodeMessage(Op::Hello, std::vector<Value>{Value(2), Value("1.0"), Value("u"), Value("ana"), Value("eu"), Value("")}),
       "29000000020103020000000603000000312e300601000000750603000000616e61060200000065750600000000"},
      {"CreateRoom",
       EncodeMessage(Op::CreateRoom, std::vector<Value>{Value("r1"),
                                                        Value(Table{{"maxPlayers", Value(8)}, {"open", Value(true)},
                                                                    {"visible", Value(true)}, {"cleanupCacheOnLeave", Value(true)},
                                                                    {"publishUserId", Value(false)},
                                                                    {"lobbyProperties", Value(std::vector<std::string>{"map"})},
                                                                    {"secret", Value("")}}),
                                                        Value(props)}),
       "ad0000000204060200000072310c0700000013000000636c65616e757043616368654f6e4c6561766501010f0000006c6f62627950726f706572746965730a01000000030000006d61700a0000006d6178506c61796572730308000000040000006f70656e01010d0000007075626c69736855736572496401000600000073656372657406000000000700000076697369626c6501010c02000000040000005465616d030200000004000000676f6e6500"},
      {"SetPlayerProperties", EncodeMessage(Op::SetPlayerProperties, std::vector<Value>{Value(3), Value(props), Value()}), "23000000020903030000000c02000000040000005465616d030200000004000000676f6e650000"},
      {"SetRoomFlags", EncodeMessage(Op::SetRoomFlags, std::vector<Value>{Value(), Value(true)}), "05000000020a000101"},
      {"Instantiate", EncodeMessage(Op::Instantiate, std::vector<Value>{Value(3001), Value("Player"), Value(Vec3{1, 2, 3}),
                                                                         Value(Quat{0, 0.6f, 0, 0.8f}), Value(), Value(false)}),
       "33000000020c03b90b00000606000000506c61796572070000803f000000400000404008000000009a99193f00000000cdcc4c3f000100"},
      {"Rpc", EncodeMessage(Op::Rpc, std::vector<Value>{Value(3001), Value("SyncDamage"), Value(1), Value(0), Value(12.5f),
                                                         Value(PlayerRef{2})}),
       "2a000000020e03b90b0000060a00000053796e6344616d6167650301000000030000000004000048410b02000000"},
      {"RaiseEvent", EncodeMessage(Op::RaiseEvent, std::vector<Value>{Value(uint8_t{9}), Value("x"), Value(std::vector<int32_t>{2, 4})}),
       "17000000020f020906010000007809020000000200000004000000"},
      {"JoinedRoom", EncodeMessage(Op::JoinedRoom, std::vector<Value>{Value(3), Value(room), Value(player)}), "0a010000024503030000000c0800000013000000636c65616e757043616368654f6e4c6561766501010f0000006c6f62627950726f706572746965730a01000000030000006d6170060000006d617374657203030000000a0000006d6178506c61796572730308000000040000006e616d6506020000007231040000006f70656e01010500000070726f70730c02000000040000005465616d030200000004000000676f6e65000700000076697369626c6501000c04000000050000006163746f720303000000080000006e69636b6e616d650603000000616e610500000070726f70730c02000000040000005465616d030200000004000000676f6e6500060000007573657249640600000000"},
      {"RoomList",
       EncodeMessage(Op::RoomList, std::vector<Value>{Value(false), Value(Table{{"name", Value("r2")}, {"removed", Value(true)}})}),
       "25000000024401000c02000000040000006e616d65060200000072320700000072656d6f7665640101"},
      {"OperationFailed", EncodeMessage(Op::OperationFailed, std::vector<Value>{Value(uint8_t{5}), Value(6), Value("wrong")}), "13000000024202050306000000060500000077726f6e67"},
      {"StreamData", EncodeMessage(Op::StreamData, std::vector<Value>{Value(3), Value(1.25), Value(3001), Value(Vec3{4, 5, 6})}),
       "220000000251030300000005000000000000f43f03b90b000007000080400000a0400000c040"},
      {"FriendList",
       EncodeMessage(Op::FriendList, std::vector<Value>{Value(Table{{"userId", Value("bo")}, {"online", Value(true)}, {"room", Value("r1")}})}),
       "3300000002540c03000000060000006f6e6c696e65010104000000726f6f6d06020000007231060000007573657249640602000000626f"},
  };
}

TEST(MessageBytes, RepresentativeMessagesEncodeAsPinned) {
  // EXPECT lets the loop go on, so one run names every message whose bytes have changed.
  for (const Pinned& c : Cases()) EXPECT_EQ(Hex(c.bytes), c.hex) << c.what;
}

// The operation structs and the shared room and player tables give the same bytes.
TEST(MessageBytes, TypedMessagesAndTableCodecsEncodeAsPinned) {
  std::map<std::string, std::string> pinned;
  // Only the pinned text is taken over, not the bytes encoded from Values, so the structs are held
  // to the fixed text. A mistyped name in a lookup below yields an empty string and fails the
  // comparison.
  for (const Pinned& c : Cases()) pinned[c.what] = c.hex;
  const Table props{{"Team", Value(2)}, {"gone", Value()}};
  // Only two fields are set. The CreateRoom case spells out the rest, such as open and visible as
  // true and publishUserId as false, so this also pins the defaults of RoomOptions.
  RoomOptions options;
  options.maxPlayers = 8;
  options.customRoomPropertiesForLobby = {"map"};
  // Fields are given by position: open is true, visible false, the master is actor 3 and
  // cleanupCacheOnLeave is true, as in the room table of Cases().
  const RoomState room{"r1", 8, true, false, 3, true, {"map"}, props};
  const std::vector<Value> players{Value(PlayerTable(3, "ana", "", props))};
  const std::vector<Value> rpcArgs{Value(12.5f), Value(PlayerRef{2})};
  const std::vector<Value> removed{Value(RemovedListingTable("r2"))};
  const std::vector<Value> friends{Value(FriendTable({"bo", true, "r1"}))};
  const std::vector<Value> pose{Value(Vec3{4, 5, 6})};
  EXPECT_EQ(Hex(Encode(msg::Hello{2, "1.0", "u", "ana", "eu", ""})), pinned["Hello"]);
  // The options pass through RoomOptionsTable first, so the helper's keys are checked together
  // with the struct.
  EXPECT_EQ(Hex(Encode(msg::CreateRoom{"r1", RoomOptionsTable(options), props})), pinned["CreateRoom"]);
  // The null pointer leaves out the last operand, which the pinned case gives as an empty Value.
  EXPECT_EQ(Hex(Encode(msg::SetPlayerProperties{3, props, nullptr})), pinned["SetPlayerProperties"]);
  // A flag that is not set travels as an empty Value and not as false, so the receiver can tell
  // leaving it alone from closing the room.
  EXPECT_EQ(Hex(Encode(msg::SetRoomFlags{std::nullopt, true})), pinned["SetRoomFlags"]);
  EXPECT_EQ(Hex(Encode(msg::Instantiate{3001, "Player", {1, 2, 3}, {0, 0.6f, 0, 0.8f}, Value(), false})), pinned["Instantiate"]);
  // The arguments follow the four fixed operands directly, as in the flat list of Cases(), and are
  // not wrapped in a list of their own. The players, listings, pose and friends below are passed
  // the same way.
  EXPECT_EQ(Hex(Encode(msg::Rpc{3001, "SyncDamage", 1, 0, rpcArgs})), pinned["Rpc"]);
  EXPECT_EQ(Hex(Encode(msg::RaiseEvent{9, Value("x"), {2, 4}})), pinned["RaiseEvent"]);
  EXPECT_EQ(Hex(Encode(msg::JoinedRoom{3, RoomStateTable(room), players})), pinned["JoinedRoom"]);
  EXPECT_EQ(Hex(Encode(msg::RoomList{false, removed})), pinned["RoomList"]);
  EXPECT_EQ(Hex(Encode(msg::OperationFailed{5, 6, "wrong"})), pinned["OperationFailed"]);
  EXPECT_EQ(Hex(Encode(msg::StreamData{3, 1.25, 3001, pose})), pinned["StreamData"]);
  EXPECT_EQ(Hex(Encode(msg::FriendList{friends})), pinned["FriendList"]);
}

// A decoded message reads back into its struct, and the tables into their records.
TEST(MessageBytes, DecodedMessagesReadBackThroughTheirStructs) {
  std::vector<Message> decoded;
  const Table props{{"Team", Value(2)}};
  // open and cleanupCacheOnLeave are false here, unlike in the test above, so a reader that missed
  // them and took true would be noticed.
  const RoomState room{"r1", 8, false, true, 3, false, {"map"}, props};
  const std::vector<Value> players{Value(PlayerTable(3, "ana", "id", props))};
  PacketWriter packet;
  // Both messages go into one packet, which shows that the decoder finds where the first ends and
  // keeps the order of writing.
  Write(packet, msg::JoinedRoom{3, RoomStateTable(room), players});
  Write(packet, msg::SetRoomFlags{false, std::nullopt});
  ASSERT_TRUE(DecodePacket(packet.bytes(), WireLimits{}, decoded));
  // Fatal because the lines below index both messages.
  ASSERT_EQ(decoded.size(), 2u);
  // The schema is checked before Read, and for the direction the message travels in: a joined room
  // goes to the client, room flags go to the server. Decoding the packet did not depend on that
  // direction.
  ASSERT_TRUE(CheckSchema(decoded[0], Direction::ToClient));
  const auto joined = msg::JoinedRoom::Read(decoded[0]);
  EXPECT_EQ(joined.actor, 3);
  const RoomState back = ReadRoomState(joined.room);
  EXPECT_EQ(back.name, "r1");
  EXPECT_EQ(back.maxPlayers, 8);
  EXPECT_FALSE(back.open);
  EXPECT_FALSE(back.cleanupCacheOnLeave);
  EXPECT_EQ(back.lobbyProperties, std::vector<std::string>{"map"});
  // Compares the whole nested table, so a lost key or a value that came back with another type
  // fails as well.
  EXPECT_EQ(back.props, props);
  ASSERT_EQ(joined.players.size(), 1u);
  // The players come back as plain Values, so each is opened as a table before ReadPlayer turns it
  // into a record.
  const Player player = ReadPlayer(joined.players[0].AsTable());
  EXPECT_EQ(player.actorNumber, 3);
  EXPECT_EQ(player.userId, "id");
  ASSERT_TRUE(CheckSchema(decoded[1], Direction::ToServer));
  const auto flags = msg::SetRoomFlags::Read(decoded[1]);
  // A flag sent as false must come back as a set optional holding false, while the one left out
  // comes back empty. Testing the optional alone would not tell the value false from true.
  EXPECT_EQ(flags.open, std::optional<bool>(false));
  EXPECT_EQ(flags.visible, std::nullopt);
}

}  // namespace
