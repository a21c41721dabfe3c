// Writes the recording fuzzer's seeds into the folder given: a few small recordings (complete,
// still open, of several chunks) of the messages a room relays.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/net/messages.h"
#include "recording/recording.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  recording::Header header;
  header.gameVersion = "1.0";
  header.roomName = "Match 1";
  header.map = "Warehouses";
  header.settings.Set("maxPlayers", net::Value(8));
  for (int seed = 0; seed < 3; ++seed) {
    auto writer = recording::Writer::Create(folder / ("seed-" + std::to_string(seed)), header, {.chunkSeconds = 0.5});
    if (!writer) {
      std::fprintf(stderr, "%s\n", writer.error().c_str());
      return 1;
    }
    recording::Writer& w = **writer;
    w.Add(0, 1, net::Channel::Reliable, net::Encode(net::msg::PlayerEntered{net::Table{}}));
    for (int i = 0; i < 10 * (seed + 1); ++i) {
      const double t = i * 0.1;
      w.Add(t, 1, net::Channel::Unreliable,
            net::Encode(net::msg::StreamData{1, t, 1001, std::vector<net::Value>{net::Value(t), net::Value(i)}}));
      if (i % 5 == 0)
        w.Add(t, 0, net::Channel::Reliable, net::Encode(net::msg::RpcCall{1, t, 1, "AddNewKillFeed", std::vector<net::Value>{}}));
      w.Tick(t);
    }
    // As a crashed server leaves it: without the end mark.
    if (seed == 1) std::filesystem::copy_file(w.path(), folder / "seed-open", std::filesystem::copy_options::overwrite_existing);
    w.Finish(5);
  }
  return 0;
}
