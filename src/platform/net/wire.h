#pragma once
// The room service's wire format: a packet is a run of length-prefixed messages, each a
// protocol version, an operation code and a list of typed values (docs/room-protocol.md).
// Decoding checks every length, tag, nesting depth and argument type; a failure carries the
// reason so that the receiver can log it and drop the sender.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/protocol.h"
#include "platform/net/value.h"
#include "platform/result.h"

namespace net {

inline constexpr uint8_t kProtocolVersion = 2;

struct WireLimits {
  uint32_t maxMessageBytes = 64 * 1024;  // one message, header included
  uint32_t maxPacketBytes = 256 * 1024;  // one datagram or in-process packet
  uint32_t maxStringBytes = 16 * 1024;
  uint32_t maxElements = 4096;  // entries of one array or table
  uint32_t maxDepth = 8;        // nesting of tables
  uint32_t maxArguments = 64;   // values of one message
};

// A decoded message: its operation and its values. Read it through the operation's struct
// (messages.h: msg::<Op>::Read) once CheckSchema has accepted it.
struct Message {
  Op op = Op::Ping;
  std::vector<Value> args;
};

void EncodeValue(const Value& value, std::vector<uint8_t>& out);

// Appends messages to one packet. A message is either added whole (Add) or built value by
// value between Begin and End, which spares the caller an argument vector.
class PacketWriter {
 public:
  void Add(Op op, std::span<const Value> args);
  void Add(const Message& message) { Add(message.op, message.args); }
  // Starts a message; returns its start for End.
  size_t Begin(Op op);
  void Put(const Value& value) { EncodeValue(value, bytes_); }
  // Typed values, each written as Put(Value(v)) would write it.
  void PutNull();
  void PutBool(bool v);
  void PutByte(uint8_t v);
  void PutInt(int32_t v);
  void PutDouble(double v);
  void PutString(const std::string& v);
  void PutVector3(Vec3 v);
  void PutQuaternion(Quat v);
  void PutIntArray(const std::vector<int32_t>& v);
  void PutStringArray(const std::vector<std::string>& v);
  void PutTable(const Table& v);
  void End(size_t start);
  // Appends messages encoded elsewhere (whole messages, length prefixes included).
  void Append(std::span<const uint8_t> encoded) { bytes_.insert(bytes_.end(), encoded.begin(), encoded.end()); }
  // Forgets the content and keeps the buffer.
  void Clear() { bytes_.clear(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Hands the packet over; the writer goes on in `next` (a recycled buffer, or empty).
  std::vector<uint8_t> Take(std::vector<uint8_t> next = {});

 private:
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> EncodeMessage(Op op, std::span<const Value> args);

struct DecodeError {
  std::string reason;
};

// Decodes a whole packet into messages. On error nothing of the packet should be acted on.
vx::Result<void, DecodeError> DecodePacket(std::span<const uint8_t> packet, const WireLimits& limits,
                                           std::vector<Message>& out);
// The same into reused slots: the messages land in slots[used..] (slots grow as needed, and
// the argument vectors of slots decoded before keep their capacity); `used` is advanced past
// them, and left as it was on error. With encodedArgs, (*encodedArgs)[i] is set to the encoded
// arguments of slots[i] within the packet (for relaying them unchanged while it lives).
vx::Result<void, DecodeError> DecodePacket(std::span<const uint8_t> packet, const WireLimits& limits,
                                           std::vector<Message>& slots, size_t& used,
                                           std::vector<std::span<const uint8_t>>* encodedArgs = nullptr);

// A table on its own in the wire format (stored outside a packet, e.g. a listing's lobby
// properties in the room directory), and back, under the same checks as a packet.
std::vector<uint8_t> EncodeTable(const Table& table);
vx::Result<Table, DecodeError> DecodeTable(std::span<const uint8_t> bytes, const WireLimits& limits);

// Checks a decoded message against the declared arguments of its operation (protocol.h) for
// the given direction; fails with the reason when it does not fit.
vx::Result<void> CheckSchema(const Message& message, Direction direction);

}  // namespace net
