// Feeds arbitrary bytes to the recording reader: it must refuse them or read them, never crash,
// and whatever it reads must hold only messages a client accepts.
#include <cstddef>
#include <cstdint>

#include "recording/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto recording = recording::Read({data, size});
  if (!recording) {
    if (recording.error().empty()) __builtin_trap();
    return 0;
  }
  if (!recording->complete && recording->notice.empty()) __builtin_trap();
  double last = recording->header.serverTime;
  std::vector<net::Message> decoded;
  for (const recording::Record& record : recording->records) {
    if (record.time < last) __builtin_trap();
    last = record.time;
    decoded.clear();
    if (!net::DecodePacket(record.message, net::WireLimits{}, decoded) || decoded.size() != 1 ||
        !net::CheckSchema(decoded[0], net::Direction::ToClient))
      __builtin_trap();
  }
  return 0;
}
