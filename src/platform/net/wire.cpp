/*
 * Turns messages into length-prefixed little-endian packets and back, and checks decoded messages
 * against a schema for their operation. PacketWriter appends tagged values between Begin and End,
 * and several messages can share one packet. Decoding cuts out one message at a time and reads its
 * body through a separate Reader, whose first error sticks and turns later checked reads into
 * zeros. The operation tables are built at compile time from one macro list, so names, codes and
 * schemas stay in step. DecodePacket enforces structure and limits but not argument types;
 * CheckSchema does that as a separate step.
 */
#include "platform/net/wire.h"

#include <array>
#include <bit>
#include <cstring>

namespace net {
namespace {

// ---- encoding (little-endian) ----

void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// Shifting fixes the byte order whatever the host's is: 513 goes out as 01 02 00 00.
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
  // The prefix counts bytes, not characters, and no terminator follows, so a string may contain
  // zero bytes.
  PutU32(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// ---- decoding ----

class Reader {
 public:
  // Keeps a view of the bytes and a reference to the limits; both must outlive the reader.
  Reader(std::span<const uint8_t> bytes, const WireLimits& limits) : bytes_(bytes), limits_(limits) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool atEnd() const { return pos_ == bytes_.size(); }

  void Fail(std::string reason) {
    // The first error wins, since later ones are mostly its consequences. The appended position
    // also keeps error_ non-empty, which is what ok() tests.
    if (error_.empty()) error_ = std::move(reason) + " at byte " + std::to_string(pos_);
  }

  // Fails once any earlier error is set, even for n = 0, so a caller that got a zero count from a
  // failed read still stops here.
  bool Need(size_t n) {
    if (ok() && bytes_.size() - pos_ >= n) [[likely]] return true;
    return Short(n);
  }
  // Kept out of line so that the string building does not weigh on the inlined check in Need. An
  // error already set is left as it is.
  [[gnu::noinline, gnu::cold]] bool Short(size_t n) {
    if (ok()) Fail("truncated: " + std::to_string(n) + " more bytes needed");
    return false;
  }
  // Returns 0 on failure, which is also a legal byte, so callers have to look at ok() before
  // trusting the result. The wider checked reads behave the same way.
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
    // The byte is widened before the shift; as a plain int, a shift by 32 or more would be
    // undefined.
    for (int i = 0; i < 8; ++i) v |= uint64_t(bytes_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return v;
  }
  float F32() { return std::bit_cast<float>(U32()); }
  // Unchecked reads, for a value whose whole size has been checked.
  size_t Remaining() const { return ok() ? bytes_.size() - pos_ : 0; }
  // Does no bounds check: the caller must have made sure that four bytes remain.
  uint32_t RawU32() {
    uint32_t v = uint32_t(bytes_[pos_]) | uint32_t(bytes_[pos_ + 1]) << 8 | uint32_t(bytes_[pos_ + 2]) << 16 |
                 uint32_t(bytes_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  float RawF32() { return std::bit_cast<float>(RawU32()); }
  uint32_t Count() {
    uint32_t n = U32();
    // The limit is applied before a caller sizes anything by the count, and a failed count comes
    // back as 0.
    if (ok() && n > limits_.maxElements) Fail("element count " + std::to_string(n) + " over the limit");
    return ok() ? n : 0;
  }
  std::string String() {
    uint32_t n = U32();
    // Either a failed length read or a length over the limit leaves the error set, so Need below
    // returns false and nothing is allocated.
    if (ok() && n > limits_.maxStringBytes) Fail("string of " + std::to_string(n) + " bytes over the limit");
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }

  // Reads one tag and its payload, recursing for tables, with depth counting the tables already
  // entered. After a failure the returned value is meaningless and ok() tells. Fixed-size values
  // take the first switch when their bytes are all there; the second switch handles the rest and
  // reports truncation.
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
        // Only 0 and 1 are accepted, which leaves each bool a single valid encoding.
        if (b > 1) Fail("bool byte " + std::to_string(b));
        return Value(b == 1);
      }
      case ValueType::Byte: return Value(U8());
      case ValueType::Int: return Value(static_cast<int32_t>(U32()));
      case ValueType::Float: return Value(F32());
      case ValueType::Double: return Value(std::bit_cast<double>(U64()));
      case ValueType::String: return Value(String());
      case ValueType::Vector3: {
        // Reached when fewer than 12 bytes remain, so one of these reads fails. With 8 left, x and
        // y succeed and z reports 4 more bytes needed.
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
        // Checked before the vector is allocated, so a short message cannot claim a large array.
        // The product is taken in size_t: in 32 bits, a count of 0x40000000 times 4 would wrap to
        // 0.
        if (!Need(size_t(n) * 4)) return {};
        std::vector<int32_t> ints(n);
        for (auto& i : ints) i = static_cast<int32_t>(U32());
        return Value(std::move(ints));
      }
      case ValueType::StringArray: {
        uint32_t n = Count();
        // Each string takes at least its 4-byte length, so this is a lower bound that keeps
        // reserve in proportion to the bytes present. The strings' contents are checked one by one
        // in String.
        if (!Need(size_t(n) * 4)) return {};
        std::vector<std::string> strings;
        strings.reserve(n);
        for (uint32_t i = 0; i < n && ok(); ++i) strings.push_back(String());
        return Value(std::move(strings));
      }
      case ValueType::Player: return Value(PlayerRef{static_cast<int32_t>(U32())});
      case ValueType::Table: {
        // Bounds the recursion. With maxDepth 2, a table and a table inside it are read (depths 0
        // and 1), and a third level fails.
        if (depth >= limits_.maxDepth) {
          Fail("tables nested deeper than " + std::to_string(limits_.maxDepth));
          return {};
        }
        uint32_t n = Count();
        Table table;
        // Nothing is reserved from the count; a count larger than the data ends at the first entry
        // that cannot be read.
        for (uint32_t i = 0; i < n && ok(); ++i) {
          std::string key = String();
          Value value = ReadValue(depth + 1);
          // Leaves before the store, so a key or value from a failed read does not enter the
          // table.
          if (!ok()) break;
          // Set would silently overwrite the earlier entry, so repeats are refused. Key order is
          // not checked, because the map sorts the keys itself.
          if (table.Has(key)) {
            Fail("duplicate table key '" + key + "'");
            break;
          }
          table.Set(key, std::move(value));
        }
        return Value(std::move(table));
      }
    }
    // Every known tag has returned by now, so only a byte outside the enum arrives here.
    Fail("unknown value tag " + std::to_string(tag));
    return {};
  }

  // Reads a message argument onto the end of `out`; the fixed-size values are built in place.
  void AppendValue(std::vector<Value>& out) {
    // One check covers a tag plus the largest fixed payload, the quaternion's 16 bytes. Closer to
    // the end, even a complete Int goes through ReadValue, which checks its exact size.
    if (Remaining() >= 1 + 16) {
      // Only peeks at the tag: the cases step over it themselves, and the default leaves it in
      // place for ReadValue to read.
      switch (static_cast<ValueType>(bytes_[pos_])) {
        case ValueType::Int:
          ++pos_;
          out.emplace_back(static_cast<int32_t>(RawU32()));
          return;
        case ValueType::Float:
          ++pos_;
          out.emplace_back(RawF32());
          return;
        case ValueType::Vector3: {
          ++pos_;
          Vec3 v;
          v.x = RawF32();
          v.y = RawF32();
          v.z = RawF32();
          out.emplace_back(v);
          return;
        }
        case ValueType::Quaternion: {
          ++pos_;
          Quat q;
          q.x = RawF32();
          q.y = RawF32();
          q.z = RawF32();
          q.w = RawF32();
          out.emplace_back(q);
          return;
        }
        default: break;
      }
    }
    // Appends even when the read fails, so the caller must test ok() before using the list.
    out.push_back(ReadValue(0));
  }

  // Returns a view into the packet, not a copy. The caller must have passed Need(n) first, as
  // there is no check here.
  std::span<const uint8_t> Take(size_t n) {
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  std::span<const uint8_t> bytes_;
  const WireLimits& limits_;
  // Stays at or below bytes_.size(), which keeps the subtractions in Need and Remaining from
  // wrapping.
  size_t pos_ = 0;
  std::string error_;
};

// ---- schemas, from the declarations ----

using Mask = uint32_t;
// One bit per wire type, so a set of accepted types is a single word: Int (3) gives 8, and Table
// (12) or Null (0) gives 4096 + 1 = 4097. Type numbers must stay below 32.
constexpr Mask M(ValueType t) { return 1u << static_cast<unsigned>(t); }

constexpr Mask MaskOf(ArgKind kind) {
  switch (kind) {
    case ArgKind::Int: return M(ValueType::Int);
    case ArgKind::Byte: return M(ValueType::Byte);
    case ArgKind::Bool: return M(ValueType::Bool);
    case ArgKind::Double: return M(ValueType::Double);
    case ArgKind::String: return M(ValueType::String);
    case ArgKind::Vector3: return M(ValueType::Vector3);
    case ArgKind::Quaternion: return M(ValueType::Quaternion);
    case ArgKind::Table: return M(ValueType::Table);
    case ArgKind::TableOrNull: return M(ValueType::Table) | M(ValueType::Null);
    case ArgKind::BoolOrNull: return M(ValueType::Bool) | M(ValueType::Null);
    case ArgKind::IntArray: return M(ValueType::IntArray);
    case ArgKind::StringArray: return M(ValueType::StringArray);
    case ArgKind::Any:
    // The mask for Rest goes unused by the schemas below, which turn that kind into the variadic
    // flag instead.
    case ArgKind::Rest: return 0xffffffffu;
  }
  return 0;
}

// Each operation gets its own argument array, closed by an extra Rest entry with a null name. The
// extra entry keeps the array from being empty for an operation without arguments, and the
// declared count subtracts it again.
#define VX_DECLARE_ARG(kind, name) ArgDeclaration{ArgKind::kind, #name},
#define VX_DECLARE_ARGS(name, code, direction) \
  constexpr ArgDeclaration kArgs##name[] = {VX_ARGS_##name(VX_DECLARE_ARG) ArgDeclaration{ArgKind::Rest, nullptr}};
VX_ROOM_OPERATIONS(VX_DECLARE_ARGS)
#undef VX_DECLARE_ARGS
#define VX_DECLARE(name, code, direction) \
  OperationDeclaration{Op::name, #name, Direction::direction, kArgs##name, static_cast<uint8_t>(std::size(kArgs##name) - 1)},
constexpr OperationDeclaration kOperations[] = {VX_ROOM_OPERATIONS(VX_DECLARE)};
#undef VX_DECLARE
#undef VX_DECLARE_ARG

// What CheckSchema compares: the type masks of the fixed arguments, and whether Rest follows.
struct Schema {
  Direction direction = Direction::ToServer;
  // Room for eight fixed arguments. A ninth would index past the end while kSchemas is evaluated
  // at compile time, so the build would fail until this grows.
  std::array<Mask, 8> args{};
  uint8_t count = 0;
  bool variadic = false;
};

// Runs parallel to kOperations: entry i describes operation i, which lets one index table serve
// both.
constexpr std::array<Schema, std::size(kOperations)> kSchemas = [] {
  std::array<Schema, std::size(kOperations)> schemas{};
  for (size_t i = 0; i < std::size(kOperations); ++i) {
    const OperationDeclaration& declared = kOperations[i];
    schemas[i].direction = declared.direction;
    for (size_t a = 0; a < declared.count; ++a) {
      // Rest takes no slot in args. It has to be declared last, since CheckSchema matches the
      // fixed masks to the leading arguments by position.
      if (declared.args[a].kind == ArgKind::Rest) {
        schemas[i].variadic = true;
      } else {
        schemas[i].args[schemas[i].count++] = MaskOf(declared.args[a].kind);
      }
    }
  }
  return schemas;
}();

// Operation index by code (0: none, else index + 1), built once at compile time.
constexpr std::array<uint8_t, 256> kOperationIndex = [] {
  std::array<uint8_t, 256> index{};
  // The index is stored in a byte, so the list can hold at most 255 operations. If two shared a
  // code, the later one would take the slot.
  for (size_t i = 0; i < std::size(kOperations); ++i) index[static_cast<uint8_t>(kOperations[i].op)] = static_cast<uint8_t>(i + 1);
  return index;
}();

// Returns null for a code that no operation declares; DecodePacket uses this to refuse unknown
// operations.
const Schema* FindSchema(uint8_t op) {
  uint8_t i = kOperationIndex[op];
  return i ? &kSchemas[i - 1] : nullptr;
}

}  // namespace

std::span<const OperationDeclaration> Operations() { return kOperations; }

const OperationDeclaration* FindOperation(uint8_t op) {
  uint8_t i = kOperationIndex[op];
  return i ? &kOperations[i - 1] : nullptr;
}

// Accepts any byte, so error messages can name an operation before its code is known to be valid.
const char* OpName(uint8_t op) {
  const OperationDeclaration* declared = FindOperation(op);
  return declared ? declared->name : "unknown";
}

const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::Int: return "int";
    case ArgKind::Byte: return "byte";
    case ArgKind::Bool: return "bool";
    case ArgKind::Double: return "double";
    case ArgKind::String: return "string";
    case ArgKind::Vector3: return "3-vector";
    case ArgKind::Quaternion: return "quaternion";
    case ArgKind::Table: return "table";
    case ArgKind::TableOrNull: return "table or null";
    case ArgKind::BoolOrNull: return "bool or null";
    case ArgKind::Any: return "any";
    case ArgKind::IntArray: return "int array";
    case ArgKind::StringArray: return "string array";
    case ArgKind::Rest: return "values...";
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
  // Reached when the code holds a number outside the enum, for example one cast from an integer.
  return "Unknown";
}

namespace {
void PutTag(std::vector<uint8_t>& out, ValueType type) { PutU8(out, static_cast<uint8_t>(type)); }
void PutVector3Payload(std::vector<uint8_t>& out, Vec3 v) { PutF32(out, v.x), PutF32(out, v.y), PutF32(out, v.z); }
void PutQuaternionPayload(std::vector<uint8_t>& out, Quat q) {
  PutF32(out, q.x), PutF32(out, q.y), PutF32(out, q.z), PutF32(out, q.w);
}
void PutIntArrayPayload(std::vector<uint8_t>& out, const std::vector<int32_t>& ints) {
  PutU32(out, static_cast<uint32_t>(ints.size()));
  for (int32_t i : ints) PutU32(out, static_cast<uint32_t>(i));
}
void PutStringArrayPayload(std::vector<uint8_t>& out, const std::vector<std::string>& strings) {
  PutU32(out, static_cast<uint32_t>(strings.size()));
  for (const auto& s : strings) PutString(out, s);
}
void PutTablePayload(std::vector<uint8_t>& out, const Table& table) {
  PutU32(out, static_cast<uint32_t>(table.size()));
  // Iteration follows the map's key order, so the same entries give the same bytes whatever order
  // they were set in.
  for (const auto& [key, v] : table) {
    PutString(out, key);
    // EncodeValue calls back into this function for a nested table. The recursion ends because
    // values are immutable and a table cannot contain itself.
    EncodeValue(v, out);
  }
}
}  // namespace

// Writes the tag and then a payload that ReadValue mirrors; the two must change together. Each
// case has matched the type already, so the typed reads do not fall back.
void EncodeValue(const Value& value, std::vector<uint8_t>& out) {
  PutTag(out, value.type());
  switch (value.type()) {
    case ValueType::Null: break;
    case ValueType::Bool: PutU8(out, value.AsBool() ? 1 : 0); break;
    case ValueType::Byte: PutU8(out, value.AsByte()); break;
    case ValueType::Int: PutU32(out, static_cast<uint32_t>(value.AsInt())); break;
    case ValueType::Float: PutF32(out, value.AsFloat()); break;
    case ValueType::Double: PutU64(out, std::bit_cast<uint64_t>(value.AsDouble())); break;
    case ValueType::String: PutString(out, value.AsString()); break;
    case ValueType::Vector3: PutVector3Payload(out, value.AsVector3()); break;
    case ValueType::Quaternion: PutQuaternionPayload(out, value.AsQuaternion()); break;
    case ValueType::IntArray: PutIntArrayPayload(out, value.AsIntArray()); break;
    case ValueType::StringArray: PutStringArrayPayload(out, value.AsStringArray()); break;
    case ValueType::Player: PutU32(out, static_cast<uint32_t>(value.AsPlayer().actorNumber)); break;
    case ValueType::Table: PutTablePayload(out, value.AsTable()); break;
  }
}

// Writes a zero length to be filled in by End, then the version and operation bytes. The result is
// an offset, not a pointer, because later appends may reallocate the buffer. Pass it to End once
// the arguments are written.
size_t PacketWriter::Begin(Op op) {
  size_t start = bytes_.size();
  PutU32(bytes_, 0);
  PutU8(bytes_, kProtocolVersion);
  PutU8(bytes_, static_cast<uint8_t>(op));
  return start;
}

void PacketWriter::PutNull() { PutTag(bytes_, ValueType::Null); }

void PacketWriter::PutBool(bool v) {
  PutTag(bytes_, ValueType::Bool);
  PutU8(bytes_, v ? 1 : 0);
}

void PacketWriter::PutByte(uint8_t v) {
  PutTag(bytes_, ValueType::Byte);
  PutU8(bytes_, v);
}

void PacketWriter::PutVector3(Vec3 v) {
  PutTag(bytes_, ValueType::Vector3);
  PutVector3Payload(bytes_, v);
}

void PacketWriter::PutQuaternion(Quat v) {
  PutTag(bytes_, ValueType::Quaternion);
  PutQuaternionPayload(bytes_, v);
}

void PacketWriter::PutIntArray(const std::vector<int32_t>& v) {
  PutTag(bytes_, ValueType::IntArray);
  PutIntArrayPayload(bytes_, v);
}

void PacketWriter::PutStringArray(const std::vector<std::string>& v) {
  PutTag(bytes_, ValueType::StringArray);
  PutStringArrayPayload(bytes_, v);
}

void PacketWriter::PutTable(const Table& v) {
  PutTag(bytes_, ValueType::Table);
  PutTablePayload(bytes_, v);
}

// Produces the same bytes as EncodeValue for an Int, without building a Value first; the other
// typed writers do likewise for their types.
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
  // The qualifier is needed because the member of the same name hides the free function.
  net::PutString(bytes_, v);
}

void PacketWriter::End(size_t start) {
  // The length leaves out its own four bytes. A message with one Int at offset 0 takes 4 + 2 + 5 =
  // 11 bytes and stores 7; the next message then starts at 11.
  uint32_t length = static_cast<uint32_t>(bytes_.size() - start - 4);
  for (int i = 0; i < 4; ++i) bytes_[start + i] = static_cast<uint8_t>(length >> (8 * i));
}

void PacketWriter::Add(Op op, std::span<const Value> args) {
  size_t start = Begin(op);
  for (const auto& v : args) EncodeValue(v, bytes_);
  End(start);
}

// Hands over the written bytes and goes on writing into next, which is cleared but keeps its
// capacity, so a recycled buffer can save an allocation.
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

vx::Result<void, DecodeError> DecodePacket(std::span<const uint8_t> packet, const WireLimits& limits,
                                           std::vector<Message>& out) {
  // Decoding starts at the current end, so messages already in out are kept. On failure used is
  // unchanged, and the resize drops whatever the bad packet had added.
  size_t used = out.size();
  auto error = DecodePacket(packet, limits, out, used);
  out.resize(used);
  return error;
}

// Decodes into reusable slots: the first used entries belong to the caller, and later ones are
// overwritten so that their argument vectors keep their capacity. used must not exceed
// slots.size(). It moves forward only when the whole packet decodes, so one bad message rejects
// all of them, though slots beyond used may have changed by then.
vx::Result<void, DecodeError> DecodePacket(std::span<const uint8_t> packet, const WireLimits& limits,
                                           std::vector<Message>& slots, size_t& used,
                                           std::vector<std::span<const uint8_t>>* encodedArgs) {
  if (packet.size() > limits.maxPacketBytes) {
    return vx::Fail(DecodeError{"packet of " + std::to_string(packet.size()) + " bytes over the limit of " +
                       std::to_string(limits.maxPacketBytes)});
  }
  if (packet.empty()) return vx::Fail(DecodeError{"empty packet"});
  Reader frames(packet, limits);
  size_t next = used;
  while (!frames.atEnd()) {
    uint32_t length = frames.U32();
    if (!frames.ok()) return vx::Fail(DecodeError{"message header: " + frames.error()});
    // Added in 64 bits: a length of 0xffffffff would wrap to 3 in 32 bits and pass the limit.
    if (length + 4ull > limits.maxMessageBytes) {
      return vx::Fail(DecodeError{"message of " + std::to_string(length + 4ull) + " bytes over the limit of " +
                         std::to_string(limits.maxMessageBytes)});
    }
    // The version and operation bytes are always required, so the two reads from body below cannot
    // run short.
    if (length < 2) return vx::Fail(DecodeError{"message shorter than its header"});
    if (!frames.Need(length)) return vx::Fail(DecodeError{"message body: " + frames.error()});
    std::span<const uint8_t> bodyBytes = frames.Take(length);
    // The body gets its own reader, so a damaged argument cannot read on into the next message.
    Reader body(bodyBytes, limits);
    uint8_t version = body.U8();
    uint8_t op = body.U8();
    if (version != kProtocolVersion) {
      return vx::Fail(DecodeError{"protocol version " + std::to_string(version) + ", expected " +
                         std::to_string(kProtocolVersion)});
    }
    if (!FindSchema(op)) return vx::Fail(DecodeError{"unknown operation code " + std::to_string(op)});
    // Grows the list only when no earlier slot is left to reuse.
    if (next == slots.size()) slots.emplace_back();
    Message& message = slots[next];
    message.op = static_cast<Op>(op);
    message.args.clear();
    // Ends for any input, because each pass consumes at least a tag byte or sets the error.
    while (!body.atEnd() && body.ok()) {
      // Tested before the read: with a limit of 8, eight arguments pass and the start of a ninth
      // fails.
      if (message.args.size() >= limits.maxArguments) {
        return vx::Fail(DecodeError{std::string(OpName(op)) + ": more than " + std::to_string(limits.maxArguments) +
                           " arguments"});
      }
      body.AppendValue(message.args);
    }
    // The position in this error counts from the start of the body, after the length field, while
    // errors from frames count from the start of the packet.
    if (!body.ok()) return vx::Fail(DecodeError{std::string(OpName(op)) + ": " + body.error()});
    if (encodedArgs) {
      // Indexed like slots. The views start after the version and operation bytes and point into
      // packet, so they are valid only while its bytes are.
      if (encodedArgs->size() <= next) encodedArgs->resize(next + 1);
      (*encodedArgs)[next] = bodyBytes.subspan(2);
    }
    ++next;
  }
  used = next;
  return {};
}

std::vector<uint8_t> EncodeTable(const Table& table) {
  // As the one argument of a RoomList update: the packet decoder then checks it as any other.
  const Value args[] = {Value(false), Value(table)};
  // The result is a whole packet, protocol version included, so DecodeTable refuses bytes that
  // were written under a different kProtocolVersion.
  return EncodeMessage(Op::RoomList, args);
}

// Reverses EncodeTable and accepts only its shape: a single RoomList message with two arguments,
// the second a table. The packet, message and nesting limits apply here too, so a table that
// encoded without trouble can still be refused if it exceeds them.
vx::Result<Table, DecodeError> DecodeTable(std::span<const uint8_t> bytes, const WireLimits& limits) {
  std::vector<Message> messages;
  if (auto decoded = DecodePacket(bytes, limits, messages); !decoded) return vx::Fail(decoded.error());
  if (messages.size() != 1 || messages[0].op != Op::RoomList || messages[0].args.size() != 2 ||
      !messages[0].args[1].is(ValueType::Table)) {
    return vx::Fail(DecodeError{"not a stored table"});
  }
  // Returned as a copy, because messages goes away on return; nested tables are shared with it,
  // not duplicated.
  return messages[0].args[1].AsTable();
}

// Tests direction, then argument count, then types, and reports the first mismatch. DecodePacket
// does not call it, so a receiver must do so before relying on argument positions or types.
vx::Result<void> CheckSchema(const Message& message, Direction direction) {
  const Schema* schema = FindSchema(static_cast<uint8_t>(message.op));
  // A lambda, so the name string is built only when a check fails.
  auto name = [&] { return std::string(OpName(static_cast<uint8_t>(message.op))); };
  if (!schema || schema->direction != direction) return vx::Fail(name() + " is not accepted in this direction");
  // With two fixed arguments, exactly two pass, or two and more when variadic. This must come
  // before the loop below, which indexes args up to count.
  if (message.args.size() < schema->count || (!schema->variadic && message.args.size() > schema->count)) {
    return vx::Fail(name() + ": " + std::to_string(message.args.size()) + " arguments, expected " +
                    std::to_string(schema->count) + (schema->variadic ? " or more" : ""));
  }
  for (size_t i = 0; i < schema->count; ++i) {
    // An Int has bit 8, which is not in the 4097 mask of a table-or-null argument, so the result
    // is 0 and the message is refused. Arguments after the fixed ones are not checked for type.
    if ((schema->args[i] & M(message.args[i].type())) == 0) {
      return vx::Fail(name() + ": argument " + std::to_string(i) + " is a " + ValueTypeName(message.args[i].type()));
    }
  }
  return {};
}

}  // namespace net
