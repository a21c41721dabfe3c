#include "platform/net/wire.h"

#include <array>
#include <bit>
#include <cstring>

namespace net {
namespace {

const Value kNullValue;

// ---- encoding (little-endian) ----

void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  out.insert(out.end(), b, b + 4);
}
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  out.insert(out.end(), b, b + 8);
}
void PutF32(std::vector<uint8_t>& out, float v) { PutU32(out, std::bit_cast<uint32_t>(v)); }
void PutString(std::vector<uint8_t>& out, const std::string& s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// ---- decoding ----

class Reader {
 public:
  Reader(std::span<const uint8_t> bytes, const WireLimits& limits) : bytes_(bytes), limits_(limits) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool atEnd() const { return pos_ == bytes_.size(); }

  void Fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason) + " at byte " + std::to_string(pos_);
  }

  bool Need(size_t n) {
    if (ok() && bytes_.size() - pos_ >= n) [[likely]] return true;
    return Short(n);
  }
  [[gnu::noinline, gnu::cold]] bool Short(size_t n) {
    if (ok()) Fail("truncated: " + std::to_string(n) + " more bytes needed");
    return false;
  }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return bytes_[pos_++];
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
  }
  uint64_t U64() {
    if (!Need(8)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(bytes_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return v;
  }
  float F32() { return std::bit_cast<float>(U32()); }
  // Unchecked reads, for a value whose whole size has been checked.
  size_t Remaining() const { return ok() ? bytes_.size() - pos_ : 0; }
  uint32_t RawU32() {
    uint32_t v = uint32_t(bytes_[pos_]) | uint32_t(bytes_[pos_ + 1]) << 8 | uint32_t(bytes_[pos_ + 2]) << 16 |
                 uint32_t(bytes_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  float RawF32() { return std::bit_cast<float>(RawU32()); }
  uint32_t Count() {
    uint32_t n = U32();
    if (ok() && n > limits_.maxElements) Fail("element count " + std::to_string(n) + " over the limit");
    return ok() ? n : 0;
  }
  std::string String() {
    uint32_t n = U32();
    if (ok() && n > limits_.maxStringBytes) Fail("string of " + std::to_string(n) + " bytes over the limit");
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }

  Value ReadValue(uint32_t depth) {
    uint8_t tag = U8();
    if (!ok()) return {};
    // The fixed-size values, when all their bytes are there; otherwise the checked reads
    // below say what is missing.
    const size_t remaining = Remaining();
    switch (static_cast<ValueType>(tag)) {
      case ValueType::Int:
        if (remaining >= 4) return Value(static_cast<int32_t>(RawU32()));
        break;
      case ValueType::Float:
        if (remaining >= 4) return Value(RawF32());
        break;
      case ValueType::Vector3:
        if (remaining >= 12) {
          Vec3 v;
          v.x = RawF32();
          v.y = RawF32();
          v.z = RawF32();
          return Value(v);
        }
        break;
      case ValueType::Quaternion:
        if (remaining >= 16) {
          Quat q;
          q.x = RawF32();
          q.y = RawF32();
          q.z = RawF32();
          q.w = RawF32();
          return Value(q);
        }
        break;
      default: break;
    }
    switch (static_cast<ValueType>(tag)) {
      case ValueType::Null: return {};
      case ValueType::Bool: {
        uint8_t b = U8();
        if (b > 1) Fail("bool byte " + std::to_string(b));
        return Value(b == 1);
      }
      case ValueType::Byte: return Value(U8());
      case ValueType::Int: return Value(static_cast<int32_t>(U32()));
      case ValueType::Float: return Value(F32());
      case ValueType::Double: return Value(std::bit_cast<double>(U64()));
      case ValueType::String: return Value(String());
      case ValueType::Vector3: {
        Vec3 v{F32(), 0, 0};
        v.y = F32();
        v.z = F32();
        return Value(v);
      }
      case ValueType::Quaternion: {
        Quat q;
        q.x = F32();
        q.y = F32();
        q.z = F32();
        q.w = F32();
        return Value(q);
      }
      case ValueType::IntArray: {
        uint32_t n = Count();
        if (!Need(size_t(n) * 4)) return {};
        std::vector<int32_t> ints(n);
        for (auto& i : ints) i = static_cast<int32_t>(U32());
        return Value(std::move(ints));
      }
      case ValueType::StringArray: {
        uint32_t n = Count();
        if (!Need(size_t(n) * 4)) return {};
        std::vector<std::string> strings;
        strings.reserve(n);
        for (uint32_t i = 0; i < n && ok(); ++i) strings.push_back(String());
        return Value(std::move(strings));
      }
      case ValueType::Player: return Value(PlayerRef{static_cast<int32_t>(U32())});
      case ValueType::Table: {
        if (depth >= limits_.maxDepth) {
          Fail("tables nested deeper than " + std::to_string(limits_.maxDepth));
          return {};
        }
        uint32_t n = Count();
        Table table;
        for (uint32_t i = 0; i < n && ok(); ++i) {
          std::string key = String();
          Value value = ReadValue(depth + 1);
          if (!ok()) break;
          if (table.Has(key)) {
            Fail("duplicate table key '" + key + "'");
            break;
          }
          table.Set(key, std::move(value));
        }
        return Value(std::move(table));
      }
    }
    Fail("unknown value tag " + std::to_string(tag));
    return {};
  }

  std::span<const uint8_t> Take(size_t n) {
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  std::span<const uint8_t> bytes_;
  const WireLimits& limits_;
  size_t pos_ = 0;
  std::string error_;
};

// ---- schemas ----

using Mask = uint32_t;
constexpr Mask M(ValueType t) { return 1u << static_cast<unsigned>(t); }
constexpr Mask kNull = M(ValueType::Null), kBool = M(ValueType::Bool), kByte = M(ValueType::Byte),
               kInt = M(ValueType::Int), kDouble = M(ValueType::Double), kString = M(ValueType::String),
               kVec3 = M(ValueType::Vector3), kQuat = M(ValueType::Quaternion),
               kStrings = M(ValueType::StringArray), kInts = M(ValueType::IntArray),
               kTable = M(ValueType::Table), kAny = 0xffffffffu;

struct Schema {
  Op op;
  Direction direction;
  std::array<Mask, 8> args;
  uint8_t count;
  bool variadic;  // further values of any type may follow
};

constexpr Direction S = Direction::ToServer, C = Direction::ToClient;
constexpr Schema kSchemas[] = {
    {Op::Hello, S, {kInt, kString, kString, kString, kString, kString}, 6, false},
    {Op::JoinLobby, S, {}, 0, false},
    {Op::LeaveLobby, S, {}, 0, false},
    {Op::CreateRoom, S, {kString, kTable, kTable}, 3, false},
    {Op::JoinRoom, S, {kString, kString}, 2, false},
    {Op::JoinRandomRoom, S, {kTable, kInt}, 2, false},
    {Op::LeaveRoom, S, {}, 0, false},
    {Op::SetRoomProperties, S, {kTable, kTable | kNull}, 2, false},
    {Op::SetPlayerProperties, S, {kInt, kTable, kTable | kNull}, 3, false},
    {Op::SetRoomFlags, S, {kBool | kNull, kBool | kNull}, 2, false},
    {Op::SetNickname, S, {kString}, 1, false},
    {Op::Instantiate, S, {kInt, kString, kVec3, kQuat, kAny, kBool}, 6, false},
    {Op::Destroy, S, {kInt}, 1, false},
    {Op::Rpc, S, {kInt, kString, kInt, kInt}, 4, true},
    {Op::RaiseEvent, S, {kByte, kAny, kInts}, 3, false},
    {Op::Stream, S, {kInt}, 1, true},
    {Op::RequestOwnership, S, {kInt}, 1, false},
    {Op::TransferOwnership, S, {kInt, kInt}, 2, false},
    {Op::Ping, S, {kDouble}, 1, false},
    {Op::FindFriends, S, {kStrings}, 1, false},
    {Op::Welcome, C, {kDouble, kString, kString}, 3, false},
    {Op::Error, C, {kInt, kString}, 2, false},
    {Op::OperationFailed, C, {kByte, kInt, kString}, 3, false},
    {Op::JoinedLobby, C, {}, 0, false},
    {Op::RoomList, C, {kBool}, 1, true},
    {Op::JoinedRoom, C, {kInt, kTable}, 2, true},
    {Op::LeftRoom, C, {}, 0, false},
    {Op::PlayerEntered, C, {kTable}, 1, false},
    {Op::PlayerLeft, C, {kInt, kBool}, 2, false},
    {Op::MasterChanged, C, {kInt}, 1, false},
    {Op::RoomPropertiesChanged, C, {kInt, kTable}, 2, false},
    {Op::PlayerPropertiesChanged, C, {kInt, kInt, kTable}, 3, false},
    {Op::RoomFlagsChanged, C, {kBool, kBool, kInt}, 3, false},
    {Op::Instantiated, C, {kInt, kDouble, kInt, kString, kVec3, kQuat, kAny, kBool}, 8, false},
    {Op::Destroyed, C, {kInt}, 1, false},
    {Op::RpcCall, C, {kInt, kDouble, kInt, kString}, 4, true},
    {Op::EventRaised, C, {kInt, kByte, kAny}, 3, false},
    {Op::StreamData, C, {kInt, kDouble, kInt}, 3, true},
    {Op::OwnerChanged, C, {kInt, kInt, kInt}, 3, false},
    {Op::Pong, C, {kDouble, kDouble}, 2, false},
    {Op::FriendList, C, {}, 0, true},
    {Op::PropertiesSet, C, {kByte, kBool}, 2, false},
    {Op::OwnershipRequest, C, {kInt, kInt}, 2, false},
};

// Schema index by operation code (0: none, else index + 1), built once at compile time.
constexpr std::array<uint8_t, 256> kSchemaIndex = [] {
  std::array<uint8_t, 256> index{};
  for (size_t i = 0; i < std::size(kSchemas); ++i) index[static_cast<uint8_t>(kSchemas[i].op)] = static_cast<uint8_t>(i + 1);
  return index;
}();

const Schema* FindSchema(uint8_t op) {
  uint8_t i = kSchemaIndex[op];
  return i ? &kSchemas[i - 1] : nullptr;
}

}  // namespace

const char* OpName(uint8_t op) {
  switch (static_cast<Op>(op)) {
#define VX_OP(name) case Op::name: return #name;
    VX_OP(Hello) VX_OP(JoinLobby) VX_OP(LeaveLobby) VX_OP(CreateRoom) VX_OP(JoinRoom)
    VX_OP(JoinRandomRoom) VX_OP(LeaveRoom) VX_OP(SetRoomProperties) VX_OP(SetPlayerProperties)
    VX_OP(SetRoomFlags) VX_OP(SetNickname) VX_OP(Instantiate) VX_OP(Destroy) VX_OP(Rpc)
    VX_OP(RaiseEvent) VX_OP(Stream) VX_OP(RequestOwnership) VX_OP(TransferOwnership) VX_OP(Ping)
    VX_OP(FindFriends) VX_OP(Welcome) VX_OP(Error) VX_OP(OperationFailed) VX_OP(JoinedLobby)
    VX_OP(RoomList) VX_OP(JoinedRoom) VX_OP(LeftRoom) VX_OP(PlayerEntered) VX_OP(PlayerLeft)
    VX_OP(MasterChanged) VX_OP(RoomPropertiesChanged) VX_OP(PlayerPropertiesChanged)
    VX_OP(RoomFlagsChanged) VX_OP(Instantiated) VX_OP(Destroyed) VX_OP(RpcCall) VX_OP(EventRaised)
    VX_OP(StreamData) VX_OP(OwnerChanged) VX_OP(Pong) VX_OP(FriendList) VX_OP(PropertiesSet) VX_OP(OwnershipRequest)
#undef VX_OP
  }
  return "unknown";
}

const char* ErrorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::None: return "None";
    case ErrorCode::RoomFull: return "RoomFull";
    case ErrorCode::RoomClosed: return "RoomClosed";
    case ErrorCode::RoomNotFound: return "RoomNotFound";
    case ErrorCode::RoomExists: return "RoomExists";
    case ErrorCode::NoRandomMatch: return "NoRandomMatch";
    case ErrorCode::WrongSecret: return "WrongSecret";
    case ErrorCode::PropertiesMismatch: return "PropertiesMismatch";
    case ErrorCode::NotInRoom: return "NotInRoom";
    case ErrorCode::AlreadyInRoom: return "AlreadyInRoom";
    case ErrorCode::TooManyRooms: return "TooManyRooms";
    case ErrorCode::NoSuchObject: return "NoSuchObject";
    case ErrorCode::NotAllowed: return "NotAllowed";
    case ErrorCode::InvalidArguments: return "InvalidArguments";
    case ErrorCode::MalformedMessage: return "MalformedMessage";
    case ErrorCode::MessageTooLarge: return "MessageTooLarge";
    case ErrorCode::RateLimited: return "RateLimited";
    case ErrorCode::VersionMismatch: return "VersionMismatch";
    case ErrorCode::ServerFull: return "ServerFull";
    case ErrorCode::Timeout: return "Timeout";
    case ErrorCode::UnknownRegion: return "UnknownRegion";
    case ErrorCode::NotConnected: return "NotConnected";
    case ErrorCode::CacheFull: return "CacheFull";
    case ErrorCode::TooManyAttempts: return "TooManyAttempts";
    case ErrorCode::InvalidTicket: return "InvalidTicket";
  }
  return "Unknown";
}

const Value& Message::Arg(size_t i) const { return i < args.size() ? args[i] : kNullValue; }

void EncodeValue(const Value& value, std::vector<uint8_t>& out) {
  PutU8(out, static_cast<uint8_t>(value.type()));
  switch (value.type()) {
    case ValueType::Null: break;
    case ValueType::Bool: PutU8(out, value.AsBool() ? 1 : 0); break;
    case ValueType::Byte: PutU8(out, value.AsByte()); break;
    case ValueType::Int: PutU32(out, static_cast<uint32_t>(value.AsInt())); break;
    case ValueType::Float: PutF32(out, value.AsFloat()); break;
    case ValueType::Double: PutU64(out, std::bit_cast<uint64_t>(value.AsDouble())); break;
    case ValueType::String: PutString(out, value.AsString()); break;
    case ValueType::Vector3: {
      Vec3 v = value.AsVector3();
      PutF32(out, v.x), PutF32(out, v.y), PutF32(out, v.z);
      break;
    }
    case ValueType::Quaternion: {
      Quat q = value.AsQuaternion();
      PutF32(out, q.x), PutF32(out, q.y), PutF32(out, q.z), PutF32(out, q.w);
      break;
    }
    case ValueType::IntArray:
      PutU32(out, static_cast<uint32_t>(value.AsIntArray().size()));
      for (int32_t i : value.AsIntArray()) PutU32(out, static_cast<uint32_t>(i));
      break;
    case ValueType::StringArray:
      PutU32(out, static_cast<uint32_t>(value.AsStringArray().size()));
      for (const auto& s : value.AsStringArray()) PutString(out, s);
      break;
    case ValueType::Player: PutU32(out, static_cast<uint32_t>(value.AsPlayer().actorNumber)); break;
    case ValueType::Table:
      PutU32(out, static_cast<uint32_t>(value.AsTable().size()));
      for (const auto& [key, v] : value.AsTable()) {
        PutString(out, key);
        EncodeValue(v, out);
      }
      break;
  }
}

size_t PacketWriter::Begin(Op op) {
  size_t start = bytes_.size();
  PutU32(bytes_, 0);
  PutU8(bytes_, kProtocolVersion);
  PutU8(bytes_, static_cast<uint8_t>(op));
  return start;
}

void PacketWriter::PutInt(int32_t v) {
  PutU8(bytes_, static_cast<uint8_t>(ValueType::Int));
  PutU32(bytes_, static_cast<uint32_t>(v));
}

void PacketWriter::PutDouble(double v) {
  PutU8(bytes_, static_cast<uint8_t>(ValueType::Double));
  PutU64(bytes_, std::bit_cast<uint64_t>(v));
}

void PacketWriter::PutString(const std::string& v) {
  PutU8(bytes_, static_cast<uint8_t>(ValueType::String));
  net::PutString(bytes_, v);
}

void PacketWriter::End(size_t start) {
  uint32_t length = static_cast<uint32_t>(bytes_.size() - start - 4);
  for (int i = 0; i < 4; ++i) bytes_[start + i] = static_cast<uint8_t>(length >> (8 * i));
}

void PacketWriter::Add(Op op, std::span<const Value> args) {
  size_t start = Begin(op);
  for (const auto& v : args) EncodeValue(v, bytes_);
  End(start);
}

std::vector<uint8_t> PacketWriter::Take(std::vector<uint8_t> next) {
  next.clear();
  next.swap(bytes_);
  return next;
}

std::vector<uint8_t> EncodeMessage(Op op, std::span<const Value> args) {
  PacketWriter writer;
  writer.Add(op, args);
  return writer.Take();
}

std::optional<DecodeError> DecodePacket(std::span<const uint8_t> packet, const WireLimits& limits,
                                        std::vector<Message>& out) {
  size_t used = out.size();
  auto error = DecodePacket(packet, limits, out, used);
  out.resize(used);
  return error;
}

std::optional<DecodeError> DecodePacket(std::span<const uint8_t> packet, const WireLimits& limits,
                                        std::vector<Message>& slots, size_t& used,
                                        std::vector<std::span<const uint8_t>>* encodedArgs) {
  if (packet.size() > limits.maxPacketBytes) {
    return DecodeError{"packet of " + std::to_string(packet.size()) + " bytes over the limit of " +
                       std::to_string(limits.maxPacketBytes)};
  }
  if (packet.empty()) return DecodeError{"empty packet"};
  Reader frames(packet, limits);
  size_t next = used;
  while (!frames.atEnd()) {
    uint32_t length = frames.U32();
    if (!frames.ok()) return DecodeError{"message header: " + frames.error()};
    if (length + 4ull > limits.maxMessageBytes) {
      return DecodeError{"message of " + std::to_string(length + 4ull) + " bytes over the limit of " +
                         std::to_string(limits.maxMessageBytes)};
    }
    if (length < 2) return DecodeError{"message shorter than its header"};
    if (!frames.Need(length)) return DecodeError{"message body: " + frames.error()};
    std::span<const uint8_t> bodyBytes = frames.Take(length);
    Reader body(bodyBytes, limits);
    uint8_t version = body.U8();
    uint8_t op = body.U8();
    if (version != kProtocolVersion) {
      return DecodeError{"protocol version " + std::to_string(version) + ", expected " +
                         std::to_string(kProtocolVersion)};
    }
    if (!FindSchema(op)) return DecodeError{"unknown operation code " + std::to_string(op)};
    if (next == slots.size()) slots.emplace_back();
    Message& message = slots[next];
    message.op = static_cast<Op>(op);
    message.args.clear();
    while (!body.atEnd() && body.ok()) {
      if (message.args.size() >= limits.maxArguments) {
        return DecodeError{std::string(OpName(op)) + ": more than " + std::to_string(limits.maxArguments) +
                           " arguments"};
      }
      message.args.push_back(body.ReadValue(0));
    }
    if (!body.ok()) return DecodeError{std::string(OpName(op)) + ": " + body.error()};
    if (encodedArgs) {
      if (encodedArgs->size() <= next) encodedArgs->resize(next + 1);
      (*encodedArgs)[next] = bodyBytes.subspan(2);
    }
    ++next;
  }
  used = next;
  return std::nullopt;
}

std::optional<std::string> CheckSchema(const Message& message, Direction direction) {
  const Schema* schema = FindSchema(static_cast<uint8_t>(message.op));
  auto name = [&] { return std::string(OpName(static_cast<uint8_t>(message.op))); };
  if (!schema || schema->direction != direction) return name() + " is not accepted in this direction";
  if (message.args.size() < schema->count || (!schema->variadic && message.args.size() > schema->count)) {
    return name() + ": " + std::to_string(message.args.size()) + " arguments, expected " +
           std::to_string(schema->count) + (schema->variadic ? " or more" : "");
  }
  for (size_t i = 0; i < schema->count; ++i) {
    if ((schema->args[i] & M(message.args[i].type())) == 0) {
      return name() + ": argument " + std::to_string(i) + " is a " + ValueTypeName(message.args[i].type());
    }
  }
  return std::nullopt;
}

}  // namespace net
