/*
 * Writes recordings to temporary files, reads them back whole, cut short or altered, and then
 * plays one through the replay transport. The helpers supply a header that starts at server time
 * 12.5 and a regular stream of messages from that time on, so the tests can work out counts and
 * times exactly. A file reads as complete only once its writer has finished or been destroyed;
 * before that it reads as cut off. The transport test moves the clock by hand, so no real time
 * passes.
 */
#include "recording/recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/net/messages.h"
#include "recording/replay_transport.h"

namespace {

// Only builds a name and creates nothing. The process id keeps parallel runs apart.
std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::path(testing::TempDir()) / (name + "-" + std::to_string(getpid()) + ".vxrec");
}

std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

recording::Header SomeHeader() {
  recording::Header header;
  header.gameVersion = "1.2.3";
  header.roomName = "Match 7";
  header.map = "Warehouses";
  header.startedAt = 1766620000;
  // The times of the records are on this same clock, so an elapsed time is a record's time minus
  // 12.5.
  header.serverTime = 12.5;
  header.settings.Set("name", net::Value("Match 7"));
  header.settings.Set("maxPlayers", net::Value(8));
  return header;
}

// The same arguments are encoded again when a test compares the bytes it read with the message it
// wrote.
std::vector<uint8_t> StreamMessage(int32_t sender, double time, int32_t viewId) {
  return net::Encode(net::msg::StreamData{sender, time, viewId, std::vector<net::Value>{net::Value(1.5), net::Value(viewId)}});
}

// Seconds of a match: a stream of two players at 20 per second and an RPC each second, with
// a chunk closed every second.
void WriteMatch(recording::Writer& writer, double from, int seconds) {
  // Each frame adds two stream messages and every twentieth adds a call, so 3 seconds give 60
  // frames, 120 stream messages and 3 calls.
  for (int frame = 0; frame < seconds * 20; ++frame) {
    const double t = from + frame / 20.0;
    writer.Add(t, 1, net::Channel::Unreliable, StreamMessage(1, t, 1001));
    writer.Add(t, 2, net::Channel::Unreliable, StreamMessage(2, t, 2001));
    if (frame % 20 == 0)
      writer.Add(t, 1, net::Channel::Reliable,
                 net::Encode(net::msg::RpcCall{1, t, 1, "AddNewKillFeed", std::vector<net::Value>{net::Value("a"), net::Value(frame)}}));
    writer.Tick(t);
  }
}

TEST(Recording, ReadsBackTheHeaderAndEveryMessageInOrder) {
  const auto path = TempFile("whole");
  {
    // The writer lives only in this block, so it is gone before the file is read.
    auto writer = recording::Writer::Create(path, SomeHeader());
    ASSERT_TRUE(writer) << writer.error();
    WriteMatch(**writer, 12.5, 3);
    (*writer)->Add(16, 2, net::Channel::Reliable, net::Encode(net::msg::MasterChanged{1}), 1);
    (*writer)->Finish(20);
    EXPECT_EQ((*writer)->error(), "");
  }
  auto read = recording::ReadFile(path);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->complete);
  EXPECT_EQ(read->notice, "");
  EXPECT_EQ(read->header.gameVersion, "1.2.3");
  EXPECT_EQ(read->header.roomName, "Match 7");
  EXPECT_EQ(read->header.map, "Warehouses");
  EXPECT_EQ(read->header.startedAt, 1766620000);
  EXPECT_DOUBLE_EQ(read->header.serverTime, 12.5);
  EXPECT_EQ(read->header.settings.Get("maxPlayers").AsInt(), 8);
  // 120 stream messages, 3 calls and the one message added at 16 make 124.
  ASSERT_EQ(read->records.size(), 3u * 20 * 2 + 3 + 1);
  EXPECT_EQ(read->records.back().target, 1);
  EXPECT_EQ(read->records.back().sender, 2);
  // Drops the message added at 16, so that the last record is again the last frame of the match.
  read->records.pop_back();
  // The end comes from Finish(20), not from the last message at 16.
  EXPECT_NEAR(read->endTime, 20, 1e-6);
  // The last frame is number 59, at 12.5 + 59 / 20 = 15.45, which is 2.95 s after the start.
  EXPECT_NEAR(read->Elapsed(read->records.back().time), 2.95, 1e-6);
  EXPECT_EQ(read->records[0].sender, 1);
  EXPECT_EQ(read->records[0].channel, net::Channel::Unreliable);
  EXPECT_EQ(read->records[0].message, StreamMessage(1, 12.5, 1001));
  EXPECT_EQ(read->records[1].sender, 2);
  // The first frame adds its call after the two stream messages, so it is the third record.
  EXPECT_EQ(read->records[2].channel, net::Channel::Reliable);
  for (size_t i = 1; i < read->records.size(); ++i) EXPECT_GE(read->records[i].time, read->records[i - 1].time);
}

// What a crashed writer leaves: every chunk closed so far is on disk, and a file cut off at
// any byte after the header reads up to its last whole chunk, with a notice.
TEST(Recording, ACutOffFileReadsToItsLastWholeChunkWithANotice) {
  const auto path = TempFile("cut");
  // Not in a block of its own this time: the writer must still be open when the file is first
  // read.
  auto writer = recording::Writer::Create(path, SomeHeader());
  ASSERT_TRUE(writer) << writer.error();
  WriteMatch(**writer, 12.5, 5);
  // Still open, as at a crash: at most the last second is not on disk yet.
  const std::vector<uint8_t> written = Bytes(path);
  auto atCrash = recording::Read(written);
  ASSERT_TRUE(atCrash) << atCrash.error();
  EXPECT_FALSE(atCrash->complete);
  EXPECT_NE(atCrash->notice.find("no end mark"), std::string::npos) << atCrash->notice;
  ASSERT_FALSE(atCrash->records.empty());
  // The match runs to 4.95 s. With at most the last second still unwritten, messages up to about
  // 3.95 s must be there.
  EXPECT_GE(atCrash->Elapsed(atCrash->records.back().time), 3.9);
  (*writer)->Finish(20);

  const std::vector<uint8_t> whole = Bytes(path);
  auto full = recording::Read(whole);
  ASSERT_TRUE(full);
  size_t headerEnd = 0;  // the shortest readable prefix
  // The decrement happens after the test, so the lengths run from one byte short of the whole file
  // down to 12. The loop ends at the first prefix that cannot be read.
  for (size_t size = whole.size(); size-- > 12;) {
    auto cut = recording::Read(std::span(whole).first(size));
    if (!cut) {
      headerEnd = size + 1;
      break;
    }
    // Even a single missing byte at the end must keep the recording from counting as complete.
    EXPECT_FALSE(cut->complete);
    EXPECT_NE(cut->notice.find("the recording is cut off after"), std::string::npos) << cut->notice;
    ASSERT_LE(cut->records.size(), full->records.size());
    // What a cut file still gives must be the beginning of the full recording, with nothing
    // altered or left out.
    for (size_t i = 0; i < cut->records.size(); ++i) ASSERT_EQ(cut->records[i].message, full->records[i].message);
  }
  // It would still be 0 if the loop had run out without meeting an unreadable prefix.
  EXPECT_GT(headerEnd, 12u);
  EXPECT_EQ(recording::Read(std::span(whole).first(headerEnd - 1)).error(), "the recording's header is damaged");
}

TEST(Recording, ADamagedChunkEndsTheReadingThereWithANotice) {
  const auto path = TempFile("damaged");
  {
    auto writer = recording::Writer::Create(path, SomeHeader(), {.chunkSeconds = 1});
    ASSERT_TRUE(writer);
    // Finish is not called: destroying the writer at the end of the block has to complete the
    // file, as the check on full requires.
    WriteMatch(**writer, 12.5, 4);
  }
  std::vector<uint8_t> bytes = Bytes(path);
  auto full = recording::Read(bytes);
  ASSERT_TRUE(full && full->complete);
  // An XOR with a nonzero value is sure to change the byte. The middle of the file lies beyond the
  // header, so the header and the chunks before the damage still read.
  bytes[bytes.size() / 2] ^= 0x5a;
  auto damaged = recording::Read(bytes);
  ASSERT_TRUE(damaged) << damaged.error();
  EXPECT_FALSE(damaged->complete);
  EXPECT_NE(damaged->notice.find("is damaged"), std::string::npos) << damaged->notice;
  EXPECT_LT(damaged->records.size(), full->records.size());
}

TEST(Recording, RefusesAnotherFormatVersionAndWhatIsNoRecording) {
  const auto path = TempFile("version");
  {
    auto writer = recording::Writer::Create(path, SomeHeader());
    ASSERT_TRUE(writer);
  }
  std::vector<uint8_t> bytes = Bytes(path);
  // The format version is read from byte 8, so this alone turns a good file into one of version 2.
  bytes[8] = 2;
  EXPECT_EQ(recording::Read(bytes).error(), "the recording has format version 2; this build reads version 1 only");

  const std::string notOne = "not a vxfps recording (the file does not start with its mark)";
  // Empty input, a two-byte start, plain filler and a text long enough to reach past byte 8 must
  // all get the same answer, so the mark is judged before the version.
  const std::vector<std::vector<uint8_t>> garbage = {{}, {'V', 'X'}, std::vector<uint8_t>(4096, 0xff),
                                                     {'{', '"', 'a', '"', ':', '1', '}', '\n', 0, 0, 0, 0, 0}};
  for (const auto& input : garbage) EXPECT_EQ(recording::Read(input).error(), notOne);
  EXPECT_NE(recording::ReadFile(TempFile("missing")).error().find("cannot open the recording"), std::string::npos);
}

TEST(Recording, TimesAreMinutesAndSeconds) {
  EXPECT_EQ(recording::FormatTime(0), "00:00");
  // 754.9 s is 12 minutes and 34.9 seconds; the fraction is dropped, not rounded.
  EXPECT_EQ(recording::FormatTime(754.9), "12:34");
  double seconds = 0;
  EXPECT_TRUE(recording::ParseTime("02:30", seconds));
  EXPECT_EQ(seconds, 150);
  // Refused are a missing part, seconds of 60 or more, a third part, letters, a sign and trailing
  // text.
  for (const char* bad : {"", "2", "02:60", "1:2:3", "a:b", "-1:00", "01:30x"}) EXPECT_FALSE(recording::ParseTime(bad, seconds)) << bad;
}

// The transport answers a client's hello and join as the service would and hands over the
// recorded messages as its clock reaches them.
TEST(ReplayTransport, AnswersTheJoinAndDeliversMessagesOnTime) {
  recording::Recording recording;
  recording.header = SomeHeader();
  recording.records.push_back({13.0, 1, net::Channel::Reliable, net::Encode(net::msg::MasterChanged{1})});
  // A call to one player alone is his, not the room's: the spectator does not get it.
  recording.records.push_back({13.5, 2, net::Channel::Reliable, net::Encode(net::msg::MasterChanged{2}), 1});
  recording.records.push_back({14.0, 1, net::Channel::Unreliable, StreamMessage(1, 14, 1001)});
  recording.endTime = 15;
  // The transport's clock has its own zero: 100 here stands for server time 12.5. The record at
  // 13.0 is therefore due at 100.5, the one at 14.0 at 101.5, and the end at 102.5.
  double now = 100;
  recording::ReplayTransport transport(recording, [&] { return now; });
  std::vector<net::TransportEvent> events;
  transport.Connect();
  transport.Send(net::Channel::Reliable, net::Encode(net::msg::Hello{net::kProtocolVersion, "1.2.3", "", "x", "eu", ""}));
  transport.Send(net::Channel::Reliable, net::Encode(net::msg::JoinRoom{"Match 7", ""}));
  transport.Poll(events);
  // One poll brings the connection and both answers, in the order they were asked for, and none of
  // the recorded messages yet.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, net::TransportEventType::Connected);
  std::vector<net::Message> decoded;
  ASSERT_TRUE(net::DecodePacket(events[1].bytes, {}, decoded));
  EXPECT_EQ(decoded[0].op, net::Op::Welcome);
  EXPECT_DOUBLE_EQ(net::msg::Welcome::Read(decoded[0]).serverTime, 12.5);
  decoded.clear();
  ASSERT_TRUE(net::DecodePacket(events[2].bytes, {}, decoded));
  EXPECT_EQ(net::msg::JoinedRoom::Read(decoded[0]).actor, recording::ReplayTransport::kSpectatorActor);

  events.clear();
  // This is server time 12.9, just before the first record.
  now = 100.4;
  transport.Poll(events);
  EXPECT_TRUE(events.empty());
  // At server time 14.1 all three records are due, but the one aimed at player 1 is held back,
  // which leaves two.
  now = 101.6;
  transport.Poll(events);
  ASSERT_EQ(events.size(), 2u);
  // The recorded bytes are handed over unchanged.
  EXPECT_EQ(events[0].bytes, recording.records[0].message);
  EXPECT_EQ(events[1].channel, net::Channel::Unreliable);
  EXPECT_FALSE(transport.Finished());
  // Server time 15.1 is past the end at 15, and Finished reports it without another poll.
  now = 102.6;
  EXPECT_TRUE(transport.Finished());
}

}  // namespace
