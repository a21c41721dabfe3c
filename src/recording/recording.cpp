/*
 * Writes a recording as an uncompressed prologue followed by compressed chunks, and reads it back.
 * Records gather in pending_ until Flush turns them into one chunk; Create writes the header
 * record first and Finish adds the end mark. Times are stored as microseconds since the record
 * before, so a record's time can be found only by reading in order from the header. Read walks the
 * same layout, checks each chunk and record before using it, and keeps what came before the first
 * bad one.
 */
#include "recording/recording.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "platform/net/messages.h"

namespace recording {
namespace {

constexpr char kMagic[8] = {'V', 'X', 'F', 'P', 'S', 'R', 'E', 'C'};
constexpr size_t kPrologueBytes = 12;   // magic, format version, reserved
constexpr size_t kChunkHeadBytes = 12;  // compressed size, raw size, CRC-32 of the compressed bytes
// Read refuses larger sizes before allocating, so a damaged size field cannot ask for gigabytes.
constexpr uint32_t kMaxChunkBytes = 16u << 20;
enum Kind : uint8_t { kHeader = 1, kMessage = 2, kEnd = 3 };

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}
// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}
void PutString(std::vector<uint8_t>& out, const std::string& s) {
  PutVarint(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}
// Zigzag, so that a negative number stays short.
uint64_t Zigzag(int32_t v) { return (static_cast<uint64_t>(static_cast<uint32_t>(v)) << 1) ^ static_cast<uint64_t>(static_cast<int64_t>(v) >> 63); }
int32_t Unzigzag(uint32_t z) { return static_cast<int32_t>((z >> 1) ^ (~(z & 1) + 1)); }
constexpr uint8_t kTargeted = 2;  // flag beside the channel: a target actor follows

uint64_t Micros(double seconds) { return seconds <= 0 ? 0 : static_cast<uint64_t>(std::llround(seconds * 1e6)); }

// Reads the records of one chunk's raw bytes; every read is bounds-checked.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool done() const { return at_ >= bytes_.size(); }
  bool Byte(uint8_t& v) {
    if (at_ >= bytes_.size()) return false;
    v = bytes_[at_++];
    return true;
  }
  // Undoes PutVarint: AC 02 gives 0x2C + (2 << 7) = 300. A 64-bit value takes at most ten bytes,
  // so a tenth byte with its top bit still set is refused.
  bool Varint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t b;
      if (!Byte(b)) return false;
      v |= uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool Bytes(size_t n, std::span<const uint8_t>& out) {
    // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + n could for a huge
    // n.
    if (n > bytes_.size() - at_) return false;
    out = bytes_.subspan(at_, n);
    at_ += n;
    return true;
  }
  bool String(std::string& s) {
    uint64_t n;
    std::span<const uint8_t> b;
    if (!Varint(n) || n > bytes_.size() || !Bytes(static_cast<size_t>(n), b)) return false;
    s.assign(b.begin(), b.end());
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// One encoded server-to-client message, checked whole: the replay hands it to a client as is.
bool ValidMessage(std::span<const uint8_t> bytes, const net::WireLimits& limits, std::vector<net::Message>& scratch) {
  // On success scratch holds the one decoded message, which Read uses for the header's settings;
  // the next call clears it.
  scratch.clear();
  if (!net::DecodePacket(bytes, limits, scratch) || scratch.size() != 1) return false;
  return static_cast<bool>(net::CheckSchema(scratch.front(), net::Direction::ToClient));
}

}  // namespace

// ---------------------------------------------------------------- writing

Writer::Writer(std::FILE* file, std::filesystem::path path, WriterOptions options)
    : file_(file), path_(std::move(path)), options_(options) {}

vx::Result<std::unique_ptr<Writer>> Writer::Create(const std::filesystem::path& path, const Header& header,
                                                   WriterOptions options) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return vx::Fail("cannot create the recording " + path.string() + ": " + std::strerror(errno));
  // From here the writer owns the file, so the early returns below close it through the
  // destructor.
  std::unique_ptr<Writer> writer(new Writer(file, path, options));
  std::vector<uint8_t> prologue(kMagic, kMagic + sizeof kMagic);
  PutU16(prologue, kFormatVersion);
  PutU16(prologue, 0);
  if (std::fwrite(prologue.data(), 1, prologue.size(), file) != prologue.size())
    return vx::Fail("cannot write the recording " + path.string() + ": " + std::strerror(errno));
  writer->bytesWritten_ = prologue.size();
  std::vector<uint8_t>& out = writer->pending_;
  out.push_back(kHeader);
  PutString(out, header.gameVersion);
  PutString(out, header.roomName);
  PutString(out, header.map);
  PutVarint(out, static_cast<uint64_t>(header.startedAt));
  PutVarint(out, Micros(header.serverTime));
  // The reader starts from this rounded value too, so the first record's delta has the same base
  // on both sides.
  writer->lastTime_ = Micros(header.serverTime) / 1e6;
  const std::vector<uint8_t> settings = net::Encode(net::msg::RoomPropertiesChanged{0, header.settings});
  PutVarint(out, settings.size());
  out.insert(out.end(), settings.begin(), settings.end());
  // The header gets its own chunk at once, so the file can be read even if no message ever
  // follows.
  writer->Flush();
  if (!writer->error_.empty()) return vx::Fail(writer->error_);
  return writer;
}

Writer::~Writer() {
  if (file_) Finish(lastTime_);
}

void Writer::Add(double time, int32_t sender, net::Channel channel, std::span<const uint8_t> message, int32_t target) {
  if (!file_) return;
  // Deltas are unsigned, so a time that runs backwards is raised to the last one: 9.8 after 10.0
  // is stored as 10.0. As lastTime_ starts at 0 or more, a real chunkStart_ is not negative, which
  // leaves -1 free to mean that no chunk is open.
  if (time < lastTime_) time = lastTime_;
  if (chunkStart_ < 0) chunkStart_ = time;
  pending_.push_back(kMessage);
  PutVarint(pending_, Micros(time - lastTime_));
  lastTime_ = time;
  PutVarint(pending_, Zigzag(sender));
  // The channel is in bit 0 and the target flag in bit 1, so channel 1 with a target gives 3.
  pending_.push_back(static_cast<uint8_t>(static_cast<uint8_t>(channel) | (target != 0 ? kTargeted : 0)));
  if (target != 0) PutVarint(pending_, Zigzag(target));
  PutVarint(pending_, message.size());
  pending_.insert(pending_.end(), message.begin(), message.end());
  if (pending_.size() >= options_.chunkBytes) Flush();
}

void Writer::Tick(double time) {
  // Add closes a chunk by size alone, so without these calls the last records of a quiet room
  // would wait in pending_ until the size limit or Finish.
  if (file_ && chunkStart_ >= 0 && time - chunkStart_ >= options_.chunkSeconds) Flush();
}

// The end mark holds the time since the last record, at least 0. Clearing file_ makes later Add,
// Tick and Finish calls do nothing and tells the destructor that the file is closed.
void Writer::Finish(double time) {
  if (!file_) return;
  pending_.push_back(kEnd);
  PutVarint(pending_, Micros(std::max(time, lastTime_) - lastTime_));
  Flush();
  if (std::fclose(file_) != 0 && error_.empty()) error_ = "cannot close the recording " + path_.string();
  file_ = nullptr;
}

void Writer::Flush() {
  chunkStart_ = -1;
  if (pending_.empty() || !file_) return;
  WriteChunk(pending_);
  pending_.clear();
}

void Writer::WriteChunk(std::span<const uint8_t> raw) {
  // compressBound gives the worst case for the buffer; compress2 then replaces size with the bytes
  // really used, which the chunk head and the write rely on.
  uLongf size = compressBound(raw.size());
  compressed_.resize(kChunkHeadBytes + size);
  if (compress2(compressed_.data() + kChunkHeadBytes, &size, raw.data(), raw.size(), options_.compressionLevel) != Z_OK) {
    if (error_.empty()) error_ = "cannot compress a chunk of the recording " + path_.string();
    return;
  }
  PutU32(compressed_.data(), static_cast<uint32_t>(size));
  PutU32(compressed_.data() + 4, static_cast<uint32_t>(raw.size()));
  PutU32(compressed_.data() + 8, static_cast<uint32_t>(crc32(0, compressed_.data() + kChunkHeadBytes, size)));
  const size_t total = kChunkHeadBytes + size;
  // Handed to the system at once: what is written survives a crash of this process.
  if (std::fwrite(compressed_.data(), 1, total, file_) != total || std::fflush(file_) != 0) {
    if (error_.empty()) error_ = "cannot write the recording " + path_.string() + ": " + std::strerror(errno);
    return;
  }
  bytesWritten_ += total;
}

std::function<std::unique_ptr<Writer>(const Header&)> FirstRoomTo(std::filesystem::path path,
                                                                   std::function<void(const std::string&)> failed) {
  return [path = std::move(path), failed = std::move(failed), used = false](const Header& header) mutable
             -> std::unique_ptr<Writer> {
    if (used) return nullptr;
    // Set before Create, so a file that cannot be made is not tried again for the next room.
    used = true;
    auto writer = Writer::Create(path, header);
    if (!writer) {
      if (failed) failed(writer.error());
      return nullptr;
    }
    return std::move(*writer);
  };
}

// ---------------------------------------------------------------- reading

vx::Result<Recording> Read(std::span<const uint8_t> bytes, const net::WireLimits& limits) {
  if (bytes.size() < kPrologueBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return vx::Fail("not a vxfps recording (the file does not start with its mark)");
  const uint16_t version = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
  if (version != kFormatVersion)
    return vx::Fail("the recording has format version " + std::to_string(version) + "; this build reads version " +
                    std::to_string(kFormatVersion) + " only");

  Recording recording;
  std::vector<net::Message> scratch;
  std::vector<uint8_t> raw;
  size_t at = kPrologueBytes;
  double time = 0;
  bool haveHeader = false;
  // Ends the reading with a notice instead of an error: what was read stays in recording, and
  // complete stays false.
  const auto cutOff = [&](const std::string& why) {
    recording.notice =
        "the recording is cut off after " + FormatTime(time - recording.header.serverTime) + " (" + why + "); it ends there";
  };
  for (size_t chunk = 0; !recording.complete; ++chunk) {
    if (at == bytes.size()) {
      cutOff("it has no end mark: the server stopped while recording");
      break;
    }
    if (bytes.size() - at < kChunkHeadBytes) {
      cutOff("its last chunk is incomplete");
      break;
    }
    const uint32_t compressedSize = GetU32(&bytes[at]), rawSize = GetU32(&bytes[at + 4]), crc = GetU32(&bytes[at + 8]);
    if (compressedSize > kMaxChunkBytes || rawSize > kMaxChunkBytes) {
      cutOff("chunk " + std::to_string(chunk + 1) + " is damaged");
      break;
    }
    if (bytes.size() - at - kChunkHeadBytes < compressedSize) {
      cutOff("its last chunk is incomplete");
      break;
    }
    const uint8_t* data = &bytes[at + kChunkHeadBytes];
    at += kChunkHeadBytes + compressedSize;
    raw.resize(rawSize);
    uLongf size = rawSize;
    // The CRC covers the compressed bytes, so damage is found before zlib unpacks them; the
    // unpacked size must also match the chunk head.
    if (crc32(0, data, compressedSize) != crc ||
        uncompress(raw.data(), &size, data, compressedSize) != Z_OK || size != rawSize) {
      cutOff("chunk " + std::to_string(chunk + 1) + " is damaged");
      break;
    }
    Cursor cursor(raw);
    bool damaged = false;
    while (!cursor.done() && !recording.complete) {
      uint8_t kind = 0;
      cursor.Byte(kind);
      // The first record must be the header. Damage in it fails the whole read, because the later
      // times are counted from it.
      if (!haveHeader) {
        Header& h = recording.header;
        uint64_t started = 0, startMicros = 0, settingsSize = 0;
        std::span<const uint8_t> settings;
        // The tests run left to right and each read goes on from the last, so their order is the
        // layout that Create writes. The limit of 1e15 microseconds is a billion seconds.
        if (kind != kHeader || !cursor.String(h.gameVersion) || !cursor.String(h.roomName) || !cursor.String(h.map) ||
            !cursor.Varint(started) || !cursor.Varint(startMicros) || startMicros > uint64_t(1e15) ||
            !cursor.Varint(settingsSize) || settingsSize > rawSize ||
            !cursor.Bytes(static_cast<size_t>(settingsSize), settings) || !ValidMessage(settings, limits, scratch) ||
            scratch.front().op != net::Op::RoomPropertiesChanged)
          return vx::Fail("the recording's header is damaged");
        h.startedAt = static_cast<int64_t>(started);
        h.serverTime = static_cast<double>(startMicros) / 1e6;
        time = h.serverTime;
        h.settings = net::msg::RoomPropertiesChanged::Read(scratch.front()).props;
        haveHeader = true;
        continue;
      }
      uint64_t delta = 0;
      if (!cursor.Varint(delta) || delta > uint64_t(1e15)) {
        damaged = true;
        break;
      }
      // Kept apart from time until the record has passed its checks, so a notice gives the time of
      // the last good record.
      const double next = time + static_cast<double>(delta) / 1e6;
      if (kind == kEnd) {
        time = next;
        recording.complete = true;
        break;
      }
      uint64_t zigzag = 0, targetZigzag = 0, length = 0;
      uint8_t flags = 0;
      std::span<const uint8_t> message;
      // Flags above 3 have bits that Add does not set, and a target flag with a target of 0
      // contradicts itself, so both count as damage.
      if (kind != kMessage || !cursor.Varint(zigzag) || zigzag > 0xffffffffu || !cursor.Byte(flags) || flags > 3 ||
          ((flags & kTargeted) && (!cursor.Varint(targetZigzag) || targetZigzag == 0 || targetZigzag > 0xffffffffu)) ||
          !cursor.Varint(length) || length > rawSize || !cursor.Bytes(static_cast<size_t>(length), message) ||
          !ValidMessage(message, limits, scratch)) {
        damaged = true;
        break;
      }
      time = next;
      // Without the target flag targetZigzag is still 0, which decodes to 0 and so means the room.
      recording.records.push_back({time, Unzigzag(static_cast<uint32_t>(zigzag)), static_cast<net::Channel>(flags & 1),
                                   std::vector<uint8_t>(message.begin(), message.end()),
                                   Unzigzag(static_cast<uint32_t>(targetZigzag))});
    }
    if (!haveHeader) return vx::Fail("the recording's header is damaged");
    // Records of this chunk that came before the damage are already stored and are kept.
    if (damaged) {
      cutOff("chunk " + std::to_string(chunk + 1) + " is damaged");
      break;
    }
  }
  // Reached without a header when the file ends or breaks in its first chunk; an error then
  // replaces the notice, as there is nothing to replay.
  if (!haveHeader) return vx::Fail("the recording's header is damaged");
  recording.endTime = time;
  return recording;
}

vx::Result<Recording> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return vx::Fail("cannot open the recording " + path.string() + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto recording = Read(bytes);
  if (!recording) return vx::Fail(path.string() + ": " + recording.error());
  return recording;
}

// Drops fractions and lets minutes pass 59: 3725.9 gives 62:05. Zero and negative values give
// 00:00.
std::string FormatTime(double seconds) {
  const long total = seconds <= 0 ? 0 : static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
  return text;
}

bool ParseTime(const std::string& text, double& seconds) {
  unsigned minutes = 0, secs = 0;
  char tail = 0;
  // The extra %c catches trailing text: "2:05" fills two fields and gives 125, while "2:05x" fills
  // three and is refused. On failure seconds keeps its old value.
  if (std::sscanf(text.c_str(), "%u:%u%c", &minutes, &secs, &tail) != 2 || secs >= 60 || minutes > 100000) return false;
  seconds = minutes * 60.0 + secs;
  return true;
}

}  // namespace recording
