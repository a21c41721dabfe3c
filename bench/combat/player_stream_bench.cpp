// The player's state stream: the size of one packet on the wire, the cost of writing and
// reading it, and what one player's stream costs per second at the send rate.
#include <benchmark/benchmark.h>

#include "combat/player_sync_record.h"
#include "platform/net/protocol.h"
#include "platform/net/transform_view.h"
#include "platform/net/wire.h"

namespace {

// Only scales the reported counter; nothing here sends at this pace. The counter name
// bytes_per_second_at_20Hz spells the rate out, so the two must change together.
constexpr double kSendRate = 20;

PlayerSyncRecord Sample() {
  PlayerSyncRecord r;
  r.HeadPos = {1.2f, 1.7f, -3.4f};
  r.HeadRot = engine::Quaternion::Euler(10, 95, 0);
  r.m_state = PlayerState::Running;
  r.m_grounded = true;
  r.CurNetGun = 4;
  r.FPState = PlayerFPState::Firing;
  r.velocity = {0.5f, 0, 6.8f};
  return r;
}

// Builds the arguments of one stream message: the id 1001 first, then the transform's values, then
// the player record's. The decode benchmark takes them apart in this same order, so neither write
// can move alone.
std::vector<net::Value> Packet() {
  net::Stream stream(true);
  net::TransformView::Write(stream, {10, 0, 20}, engine::Quaternion::Euler(0, 95, 0), {0.5f, 0, 6.8f});
  WritePlayerSync(stream, Sample());
  std::vector<net::Value> args{net::Value(int32_t{1001})};
  args.insert(args.end(), stream.values().begin(), stream.values().end());
  return args;
}

void BM_EncodePlayerStream(benchmark::State& state) {
  const PlayerSyncRecord record = Sample();
  size_t bytes = 0;
  for (auto _ : state) {
    // Stream, arguments and encoded bytes are built anew in each iteration, so their construction
    // is part of the measured cost; only the record is prepared outside.
    net::Stream stream(true);
    net::TransformView::Write(stream, {10, 0, 20}, engine::Quaternion::identity(), {0.5f, 0, 6.8f});
    WritePlayerSync(stream, record);
    std::vector<net::Value> args{net::Value(int32_t{1001})};
    args.insert(args.end(), stream.values().begin(), stream.values().end());
    const std::vector<uint8_t> encoded = net::EncodeMessage(net::Op::Stream, args);
    bytes = encoded.size();
    benchmark::DoNotOptimize(encoded.data());
  }
  state.counters["bytes_per_packet"] = static_cast<double>(bytes);
  // A packet of 100 bytes would give 2,000 bytes per second for one player.
  state.counters["bytes_per_second_at_20Hz"] = static_cast<double>(bytes) * kSendRate;
}
BENCHMARK(BM_EncodePlayerStream);

void BM_DecodePlayerStream(benchmark::State& state) {
  const std::vector<net::Value> args = Packet();
  const std::vector<uint8_t> encoded = net::EncodeMessage(net::Op::Stream, args);
  net::WireLimits limits;
  for (auto _ : state) {
    std::vector<net::Message> messages;
    if (!net::DecodePacket(encoded, limits, messages)) state.SkipWithError("decode failed");
    // Skips the leading id, which is no part of the stream; left in, the view's first read would
    // meet 1001 instead of a transform value.
    net::Stream stream(std::vector<net::Value>(messages[0].args.begin() + 1, messages[0].args.end()));
    net::TransformView view;
    view.Read(stream, net::MessageInfo{1, nullptr, 1.0, 1001});
    PlayerSyncRecord record;
    benchmark::DoNotOptimize(ReadPlayerSync(stream, record));
  }
  state.counters["bytes_per_packet"] = static_cast<double>(encoded.size());
}
BENCHMARK(BM_DecodePlayerStream);

}  // namespace
