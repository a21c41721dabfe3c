// Writes the wire fuzzer's seed packets into a folder: one well-formed packet per operation,
// with arguments of every value type, and one packet that carries several messages.
//   fuzz_room_wire_seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/net/wire.h"

namespace {

using net::Op;
using net::Table;
using net::Value;

// One message before encoding: the operation and its arguments in the order in which they go on
// the wire.
struct Seed {
  Op op;
  std::vector<Value> args;
};

// The argument lists mix plain values, tables inside tables, arrays, vectors and null, so that the
// fuzzer starts from inputs that already reach the decoder's branches for them. A new operation
// needs a row here to get a seed of its own. The position of a row sets the number in its file
// name, so add rows at the end to keep the existing names.
std::vector<Seed> Seeds() {
  // Four value types in one table: a 32-bit integer, a string, a boolean and a double. The numbers
  // are wrapped explicitly because the C++ type decides which wire type is written.
  Table props{{"gm", Value(int32_t{2})}, {"name", Value("Delta")}, {"ff", Value(true)}, {"t", Value(2.5)}};
  Table nested{{"inner", Value(props)}, {"ids", Value(std::vector<int32_t>{1, 2, 3})}};
  Table player{{"actor", Value(int32_t{1})}, {"nick", Value("ann")}, {"props", Value(props)}};
  Value position(net::Vec3{1.0f, 2.0f, 3.0f});
  Value rotation(net::Quat{0.0f, 0.0f, 0.0f, 1.0f});
  return {
      {Op::Hello, {int32_t{1}, "1.00.1.0", "user-1", "ann", "eu"}},
      {Op::JoinLobby, {}},
      {Op::LeaveLobby, {}},
      {Op::CreateRoom, {"room", Table{{"maxPlayers", Value(int32_t{8})}, {"secret", Value("1234")}}, props}},
      {Op::JoinRoom, {"room", "1234"}},
      {Op::JoinRandomRoom, {props, int32_t{0}}},
      {Op::LeaveRoom, {}},
      {Op::SetRoomProperties, {props, nullptr}},
      {Op::SetRoomProperties, {Table{{"score", Value(int32_t{5})}}, Table{{"score", Value(int32_t{4})}}}},
      {Op::SetPlayerProperties, {int32_t{1}, props, nullptr}},
      {Op::SetRoomFlags, {true, nullptr}},
      {Op::SetNickname, {"bob"}},
      {Op::Instantiate, {int32_t{1001}, "Player", position, rotation, nested, false}},
      {Op::Destroy, {int32_t{1001}}},
      {Op::Rpc, {int32_t{1001}, "SyncDamage", int32_t{1}, int32_t{0}, 12.5f, net::PlayerRef{2}, uint8_t{3}}},
      {Op::RaiseEvent, {uint8_t{101}, nested, std::vector<int32_t>{2, 3}}},
      {Op::Stream, {int32_t{1001}, position, rotation, 0.5f, std::vector<std::string>{"a", "b"}}},
      {Op::RequestOwnership, {int32_t{1001}}},
      {Op::TransferOwnership, {int32_t{1001}, int32_t{2}}},
      {Op::Ping, {1.25}},
      {Op::FindFriends, {std::vector<std::string>{"user-1", "user-2"}}},
      {Op::Welcome, {100.0, "eu"}},
      {Op::Error, {int32_t{16}, "more than 1000 messages per second"}},
      {Op::OperationFailed, {uint8_t{5}, int32_t{6}, "wrong secret"}},
      {Op::JoinedLobby, {}},
      {Op::RoomList, {true, props, props}},
      {Op::JoinedRoom, {int32_t{1}, props, player}},
      {Op::LeftRoom, {}},
      {Op::PlayerEntered, {player}},
      {Op::PlayerLeft, {int32_t{2}, false}},
      {Op::MasterChanged, {int32_t{2}}},
      {Op::RoomPropertiesChanged, {int32_t{1}, props}},
      {Op::PlayerPropertiesChanged, {int32_t{1}, int32_t{2}, props}},
      {Op::RoomFlagsChanged, {true, false, int32_t{8}}},
      {Op::Instantiated, {int32_t{1}, 10.0, int32_t{1001}, "Player", position, rotation, nullptr, false}},
      {Op::Destroyed, {int32_t{1001}}},
      {Op::RpcCall, {int32_t{1}, 10.0, int32_t{1001}, "RPCMatchState", int32_t{2}}},
      {Op::EventRaised, {int32_t{1}, uint8_t{101}, nested}},
      {Op::StreamData, {int32_t{1}, 10.0, int32_t{1001}, position, rotation}},
      {Op::OwnerChanged, {int32_t{1001}, int32_t{2}, int32_t{2}}},
      {Op::Pong, {1.25, 10.0}},
      {Op::FriendList, {Table{{"userId", Value("user-2")}, {"online", Value(true)}, {"room", Value("room")}}}},
      {Op::PropertiesSet, {uint8_t{8}, true}},
  };
}

// Replaces a file that is already there. The stream buffers its output, so the result tells of a
// failed open or of an error met by the time of the check.
bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

// Exit codes: 0 when everything was written, 1 at the first file that fails, 2 for a wrong call.
// Files written before a failure stay in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_room_wire_seeds DIR (writes the wire fuzzer's seed packets into DIR)\n";
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::error_code error;
  // A failure is not looked at here, since it shows up at the first Write, whose message names the
  // path. A folder that already exists is no error.
  std::filesystem::create_directories(dir, error);
  // Gathers every seed while the loop writes them singly, which gives the fuzzer one packet in
  // which messages follow each other.
  net::PacketWriter all;
  int index = 0;
  for (const Seed& seed : Seeds()) {
    all.Add(seed.op, seed.args);
    char name[64];
    // The number keeps names apart where an operation occurs twice: the two SetRoomProperties rows
    // are the eighth and ninth, so they get 07 and 08.
    std::snprintf(name, sizeof name, "seed-%02d-%s", index++, net::OpName(static_cast<uint8_t>(seed.op)));
    if (!Write(dir / name, net::EncodeMessage(seed.op, seed.args))) {
      std::cerr << "fuzz_room_wire_seeds: cannot write " << (dir / name).string() << "\n";
      return 1;
    }
  }
  if (!Write(dir / "seed-all", all.bytes())) {
    std::cerr << "fuzz_room_wire_seeds: cannot write " << (dir / "seed-all").string() << "\n";
    return 1;
  }
  return 0;
}
