// Feeds arbitrary bytes to the packet decoder and the schema check in both directions;
// whatever decodes must encode back to a packet that decodes to the same messages, and
// encoding that again must give the same bytes.
#include <cstddef>
#include <cstdint>

#include "platform/net/wire.h"

namespace {

std::vector<uint8_t> Encode(const std::vector<net::Message>& messages) {
  net::PacketWriter writer;
  for (const auto& m : messages) writer.Add(m);
  return writer.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  net::WireLimits limits;
  std::vector<net::Message> messages;
  if (!net::DecodePacket({data, size}, limits, messages)) return 0;
  for (const auto& m : messages) {
    (void)net::CheckSchema(m, net::Direction::ToServer);
    (void)net::CheckSchema(m, net::Direction::ToClient);
  }
  std::vector<uint8_t> encoded = Encode(messages);
  std::vector<net::Message> again;
  if (!net::DecodePacket(encoded, limits, again) || again.size() != messages.size()) __builtin_trap();
  for (size_t i = 0; i < messages.size(); ++i) {
    if (again[i].op != messages[i].op || again[i].args.size() != messages[i].args.size()) __builtin_trap();
  }
  if (Encode(again) != encoded) __builtin_trap();

  // The reused-slot form must decode the same packet to the same messages after other ones.
  std::vector<net::Message> slots(2);
  size_t used = 1;
  std::vector<std::span<const uint8_t>> encodedArgs;
  if (!net::DecodePacket({data, size}, limits, slots, used, &encodedArgs) || used != messages.size() + 1)
    __builtin_trap();
  slots.erase(slots.begin());
  slots.resize(messages.size());
  if (Encode(slots) != encoded) __builtin_trap();

  // The encoded arguments it hands out for relaying must be exactly those of each message.
  for (size_t i = 0; i < messages.size(); ++i) {
    net::PacketWriter relay;
    size_t start = relay.Begin(messages[i].op);
    relay.Append(encodedArgs[i + 1]);
    relay.End(start);
    std::vector<net::Message> relayed;
    if (!net::DecodePacket(relay.bytes(), limits, relayed) || relayed.size() != 1) __builtin_trap();
    if (Encode(relayed) != net::EncodeMessage(messages[i].op, messages[i].args)) __builtin_trap();
  }
  return 0;
}
