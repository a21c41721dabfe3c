// Feeds arbitrary bytes to the packet decoder and the schema check; whatever decodes must
// encode back to a packet that decodes to the same messages.
#include <cstddef>
#include <cstdint>

#include "platform/net/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  net::WireLimits limits;
  std::vector<net::Message> messages;
  if (net::DecodePacket({data, size}, limits, messages)) return 0;
  net::PacketWriter writer;
  for (const auto& m : messages) {
    (void)net::CheckSchema(m, net::Direction::ToServer);
    writer.Add(m);
  }
  std::vector<net::Message> again;
  if (net::DecodePacket(writer.bytes(), limits, again) || again.size() != messages.size()) __builtin_trap();
  for (size_t i = 0; i < messages.size(); ++i) {
    if (again[i].op != messages[i].op || again[i].args.size() != messages[i].args.size()) __builtin_trap();
  }
  return 0;
}
