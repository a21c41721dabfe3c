#pragma once
// Match recordings: every message the room service relays within one room, with its server
// time and sender, after a header naming the room, its settings, the map and the game version
// (docs/recording-format.md). Engine-free, so that the room server writes them itself.
//
// The file is a run of chunks, each compressed on its own (zlib) and closed at least once a
// second of server time, so a crash of the writer loses at most the last second. The reader
// accepts a file cut off anywhere after its header, with a notice; it refuses another format
// version and anything that is not a recording with an error.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net/protocol.h"
#include "platform/net/value.h"
#include "platform/net/wire.h"
#include "platform/result.h"

namespace recording {

inline constexpr uint16_t kFormatVersion = 1;

struct Header {
  std::string gameVersion;  // the room creator's application version
  std::string roomName;
  std::string map;          // the room's map property, empty when it has none
  int64_t startedAt = 0;    // Unix seconds when the room was created
  double serverTime = 0;    // the service's clock when the room was created
  net::Table settings;      // the room as a joiner is told it (flags, size, properties)
};

// One relayed message as the service sent it into the room.
struct Record {
  double time = 0;     // the service's clock when it relayed the message (as messages carry it)
  int32_t sender = 0;  // actor number; 0 for the service itself
  net::Channel channel = net::Channel::Reliable;
  std::vector<uint8_t> message;  // one whole encoded server-to-client message
  int32_t target = 0;  // the one actor it was sent to; 0 for the room (everyone but the sender)
};

struct WriterOptions {
  double chunkSeconds = 1.0;            // a chunk is closed at least this often (server time)
  size_t chunkBytes = 256 * 1024;       // or once this much is pending
  int compressionLevel = 6;             // zlib's 1 (fast) .. 9 (small)
};

// Writes one recording. Add is cheap (an append); chunks are compressed and written as they close.
class Writer {
 public:
  // Creates (or truncates) the file and writes the header.
  static vx::Result<std::unique_ptr<Writer>> Create(const std::filesystem::path& path, const Header& header,
                                                    WriterOptions options = {});
  ~Writer();  // finishes the recording if Finish was not called
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // `target`: the one actor the message went to, 0 when it went to the room.
  void Add(double time, int32_t sender, net::Channel channel, std::span<const uint8_t> message, int32_t target = 0);
  // Closes the chunk if its time has come (the owner calls this now and then, e.g. each service pass).
  void Tick(double time);
  // Writes what is pending and the end mark, and closes the file.
  void Finish(double time);

  const std::filesystem::path& path() const { return path_; }
  const std::string& error() const { return error_; }  // the first write failure, empty while fine
  uint64_t bytesWritten() const { return bytesWritten_; }

 private:
  Writer(std::FILE* file, std::filesystem::path path, WriterOptions options);
  void Flush();
  void WriteChunk(std::span<const uint8_t> raw);

  std::FILE* file_;
  std::filesystem::path path_;
  WriterOptions options_;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> compressed_;
  double chunkStart_ = -1;
  double lastTime_ = 0;
  uint64_t bytesWritten_ = 0;
  std::string error_;
};

// A room service's recordRoom: the first room created is recorded to `path`, later ones not;
// a file that cannot be made is reported to `failed`.
std::function<std::unique_ptr<Writer>(const Header&)> FirstRoomTo(std::filesystem::path path,
                                                                   std::function<void(const std::string&)> failed);

struct Recording {
  Header header;
  std::vector<Record> records;  // in time order
  bool complete = false;        // the end mark was read
  double endTime = 0;           // the end mark's time, else the last record's (service clock)
  double Elapsed(double time) const { return time - header.serverTime; }  // seconds into the room
  std::string notice;           // why a readable recording is incomplete (empty when complete)
};

// Reads a whole recording; an error names what is wrong (not a recording, another format
// version, a damaged header). A file cut off after the header reads up to its last whole chunk.
vx::Result<Recording> Read(std::span<const uint8_t> bytes, const net::WireLimits& limits = {});
vx::Result<Recording> ReadFile(const std::filesystem::path& path);

// Seconds as MM:SS, and back (false on a malformed text).
std::string FormatTime(double seconds);
bool ParseTime(const std::string& text, double& seconds);

}  // namespace recording
