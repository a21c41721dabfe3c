/*
 * Turns the operation list of protocol.h into structs that can write themselves as bytes, append
 * themselves to a list of values and be read back from a decoded message. Arg maps an argument
 * kind to a C++ type and to those three conversions; the macros paste them together field by
 * field, so declaration order is also the index into the message's args. Sending goes through
 * Encode or Write, while ToMessage skips the bytes. Every kind but Rest fills exactly one slot,
 * null included, which keeps the later indexes fixed.
 */
#pragma once
// One struct per room operation, generated from its declaration in protocol.h: named fields
// in wire order, its code (kOp) and direction (kDirection). A struct is built to send
// (Encode, WriteTo) and read from a message that passed CheckSchema (Read): its string,
// table and value fields refer to the caller's data or to the message, which must outlive it.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/protocol.h"
#include "platform/net/value.h"
#include "platform/net/wire.h"

namespace net {

// How each kind of argument is held, written, read and turned back into values.
template <ArgKind K>
struct Arg;

// Get indexes args without a bounds check, here and in the other kinds, so the argument count must
// be known to fit before Read is called.
template <>
struct Arg<ArgKind::Int> {
  using Type = int32_t;
  static void Put(PacketWriter& w, Type v) { w.PutInt(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i].AsInt(); }
  static void Append(std::vector<Value>& out, Type v) { out.emplace_back(v); }
};
// The C++ type picks the Value constructor in Append, so uint8_t must not be widened to the
// int32_t of Int on the way.
template <>
struct Arg<ArgKind::Byte> {
  using Type = uint8_t;
  static void Put(PacketWriter& w, Type v) { w.PutByte(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i].AsByte(); }
  static void Append(std::vector<Value>& out, Type v) { out.emplace_back(v); }
};
template <>
struct Arg<ArgKind::Bool> {
  using Type = bool;
  static void Put(PacketWriter& w, Type v) { w.PutBool(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i].AsBool(); }
  static void Append(std::vector<Value>& out, Type v) { out.emplace_back(v); }
};
template <>
struct Arg<ArgKind::Double> {
  using Type = double;
  static void Put(PacketWriter& w, Type v) { w.PutDouble(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i].AsDouble(); }
  static void Append(std::vector<Value>& out, Type v) { out.emplace_back(v); }
};
// A reference member also means that a struct with such a field cannot be assigned to; build a new
// one instead.
template <>
struct Arg<ArgKind::String> {
  using Type = const std::string&;
  static void Put(PacketWriter& w, Type v) { w.PutString(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i].AsString(); }
  static void Append(std::vector<Value>& out, Type v) { out.emplace_back(v); }
};
template <>
struct Arg<ArgKind::Vector3> {
  using Type = Vec3;
  static void Put(PacketWriter& w, Type v) { w.PutVector3(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i].AsVector3(); }
  static void Append(std::vector<Value>& out, Type v) { out.emplace_back(v); }
};
template <>
struct Arg<ArgKind::Quaternion> {
  using Type = Quat;
  static void Put(PacketWriter& w, Type v) { w.PutQuaternion(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i].AsQuaternion(); }
  static void Append(std::vector<Value>& out, Type v) { out.emplace_back(v); }
};
template <>
struct Arg<ArgKind::Table> {
  using Type = const Table&;
  static void Put(PacketWriter& w, Type v) { w.PutTable(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i].AsTable(); }
  static void Append(std::vector<Value>& out, Type v) { out.emplace_back(v); }
};
// Null when absent.
template <>
struct Arg<ArgKind::TableOrNull> {
  using Type = const Table*;
  // One value goes out either way, so the fields after an absent table keep their place.
  static void Put(PacketWriter& w, Type v) { v ? w.PutTable(*v) : w.PutNull(); }
  // Whatever is not a table reads as absent.
  static Type Get(const Message& m, size_t i) { return m.args[i].is(ValueType::Table) ? &m.args[i].AsTable() : nullptr; }
  static void Append(std::vector<Value>& out, Type v) { v ? out.emplace_back(*v) : out.emplace_back(); }
};
template <>
struct Arg<ArgKind::BoolOrNull> {
  using Type = std::optional<bool>;
  // Tests presence, not the flag: an optional holding false is written as the bool false, and only
  // an empty one as null.
  static void Put(PacketWriter& w, Type v) { v ? w.PutBool(*v) : w.PutNull(); }
  static Type Get(const Message& m, size_t i) {
    // The explicit Type is needed because a plain bool and nullopt have no common type for the
    // conditional.
    return m.args[i].is(ValueType::Bool) ? Type(m.args[i].AsBool()) : std::nullopt;
  }
  static void Append(std::vector<Value>& out, Type v) { v ? out.emplace_back(*v) : out.emplace_back(); }
};
template <>
struct Arg<ArgKind::Any> {
  using Type = const Value&;
  static void Put(PacketWriter& w, Type v) { w.Put(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i]; }
  static void Append(std::vector<Value>& out, Type v) { out.push_back(v); }
};
template <>
struct Arg<ArgKind::IntArray> {
  using Type = const std::vector<int32_t>&;
  static void Put(PacketWriter& w, Type v) { w.PutIntArray(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i].AsIntArray(); }
  static void Append(std::vector<Value>& out, Type v) { out.emplace_back(v); }
};
template <>
struct Arg<ArgKind::StringArray> {
  using Type = const std::vector<std::string>&;
  static void Put(PacketWriter& w, Type v) { w.PutStringArray(v); }
  static Type Get(const Message& m, size_t i) { return m.args[i].AsStringArray(); }
  static void Append(std::vector<Value>& out, Type v) { out.emplace_back(v); }
};
template <>
struct Arg<ArgKind::Rest> {
  using Type = std::span<const Value>;
  static void Put(PacketWriter& w, Type v) {
    // No count is written here; the reader takes whatever follows the named fields.
    for (const Value& value : v) w.Put(value);
  }
  // Runs to the end of args, so Rest has to be the last argument. With two fields before it, i is
  // 2: five args give a span of three, and exactly two give an empty one.
  static Type Get(const Message& m, size_t i) { return std::span<const Value>(m.args).subspan(i); }
  static void Append(std::vector<Value>& out, Type v) { out.insert(out.end(), v.begin(), v.end()); }
};

namespace msg {

// Each of these macros handles one declared argument. A pair (Int, count) becomes a member named
// count of type int32_t, then one Put, one Append and one Get call for it.
#define VX_MSG_FIELD(kind, name) Arg<ArgKind::kind>::Type name;
#define VX_MSG_PUT(kind, name) Arg<ArgKind::kind>::Put(w, name);
#define VX_MSG_APPEND(kind, name) Arg<ArgKind::kind>::Append(out, name);
// The i++ steps rely on a braced list being evaluated left to right; in a parenthesised call the
// order would be unspecified and fields could receive each other's arguments. Braces also permit
// the trailing comma.
#define VX_MSG_GET(kind, name) Arg<ArgKind::kind>::Get(m, i++),
// The code parameter is not used in the struct, as kOp takes its value from Op. An operation
// without arguments leaves w, out, m and i unused, hence the attributes.
#define VX_MSG_STRUCT(Name, code, dir)                                   \
  struct Name {                                                          \
    static constexpr Op kOp = Op::Name;                                  \
    static constexpr Direction kDirection = Direction::dir;              \
    VX_ARGS_##Name(VX_MSG_FIELD)                                         \
    /* The arguments, after the message header. */                       \
    void WriteTo([[maybe_unused]] PacketWriter& w) const { VX_ARGS_##Name(VX_MSG_PUT) } \
    void AppendTo([[maybe_unused]] std::vector<Value>& out) const { VX_ARGS_##Name(VX_MSG_APPEND) } \
    static Name Read([[maybe_unused]] const Message& m) {                \
      [[maybe_unused]] size_t i = 0;                                     \
      return Name{VX_ARGS_##Name(VX_MSG_GET)};                           \
    }                                                                    \
  };
// A new entry in this list gets its struct here, provided that a VX_ARGS_ macro with the same name
// exists too.
VX_ROOM_OPERATIONS(VX_MSG_STRUCT)
#undef VX_MSG_STRUCT
#undef VX_MSG_GET
#undef VX_MSG_APPEND
#undef VX_MSG_PUT
#undef VX_MSG_FIELD

}  // namespace msg

// Appends a whole message (header and length included).
template <class M>
void Write(PacketWriter& writer, const M& message) {
  // End needs the start position because the writer may already hold earlier messages.
  const size_t start = writer.Begin(M::kOp);
  message.WriteTo(writer);
  writer.End(start);
}

// Uses a writer of its own, so each call yields one message. To put several into one buffer, call
// Write repeatedly on a shared writer.
template <class M>
std::vector<uint8_t> Encode(const M& message) {
  PacketWriter writer;
  Write(writer, message);
  return writer.Take();
}

// The same as a decoded message (for messages that never leave the process).
template <class M>
Message ToMessage(const M& message) {
  // Values go in by field order, so Read finds them at the same indexes as in a message decoded
  // from bytes.
  Message m{M::kOp, {}};
  message.AppendTo(m.args);
  return m;
}

}  // namespace net
