// Recordings played back with `vxfps replay`: rooms recorded by the real vxfps-room program on
// loopback and by the room service inside `vxfps match` give the lines the match printed; a
// cut-off recording plays to its end with a notice; foreign files are refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/room_server_process.h"

namespace {

// Plays recordings back through the built vxfps program and compares the replay's output with what
// was printed while the match ran. The recordings come from a separate room server, from a match
// with its own room service or from a client, and some are cut short or patched before playback.
// Vxfps collects a run into a ProgramRun; SharedLines then reduces its text to what a match and
// its replay have in common, and KillRunsSorted evens out the order for matches over a server. A
// server's folder is emptied before the server starts and read only after Stop or Kill has ended
// it.
struct ProgramRun {
  int status = -1;
  std::string out, errors;
};

// Standard error goes through a temp file because popen's pipe carries standard output alone. The
// file is read after pclose has waited for the program, so it is complete, and then removed.
ProgramRun Vxfps(const std::string& arguments) {
  static int serial = 0;
  const std::string errors =
      testing::TempDir() + "/vxfps-replay-errors-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  const std::string command = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps " + arguments + " 2>" + errors;
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  char line[4096];
  while (pipe && std::fgets(line, sizeof line, pipe)) run.out += line;
  const int status = pipe ? pclose(pipe) : -1;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errors);
  run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(errors.c_str());
  return run;
}

// What a match and its replay both print: the room, joins, the kill feed, round ends and the
// final scoreboard with the team scores; without the clock readings (a replay counts from
// the room's creation) and the local player's result screen.
std::vector<std::string> SharedLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  // Matches the leading clock only: "[00:07.3] Ann joined" becomes "Ann joined".
  const std::regex clock(R"(^\[\d\d:\d\d\.\d\] )");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("final scoreboard at")) continue;
    lines.push_back(std::regex_replace(line, clock, ""));
    // The line that ends the loop has already been kept, so the team scores are compared and
    // whatever follows them is not.
    if (line.starts_with("teams:") || line.starts_with("result screen")) break;
  }
  return lines;
}

// Counts lines holding a space and an opening bracket, the mark by which these tests tell kill
// lines. It serves as a floor, so that two empty feeds cannot pass as equal.
size_t KillLines(const std::vector<std::string>& lines) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" [") != std::string::npos; }));
}

// Over UDP, kill-feed lines sent by different devices at nearly the same moment reach the local
// player and the server in either order: each run of kill lines is compared as a set.
std::vector<std::string> KillRunsSorted(std::vector<std::string> lines) {
  // Indented lines are excluded, so they stay where they are and also end a run.
  const auto isKill = [](const std::string& l) { return l.find(" [") != std::string::npos && !l.starts_with("  "); };
  // Each turn sorts one run in place and then steps over the line that ended it. Kill lines K2,
  // K1, a join line, then K3 become K1, K2, the join line, K3. When the current line is no kill
  // line the run is empty and the loop just moves on by one.
  for (auto from = lines.begin(); from != lines.end();) {
    auto to = std::find_if_not(from, lines.end(), isKill);
    std::sort(from, to);
    from = to == lines.end() ? to : to + 1;
  }
  return lines;
}

std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::path(testing::TempDir()) / ("vxfps-replay-" + std::to_string(getpid()) + "-" + name);
}

TEST(Replay, RecordingsOfARoomServerReplayToTheLinesTheMatchesPrinted) {
  const std::filesystem::path folder = TempPath("server");
  // A folder left by an earlier run would add files and upset the count of one recording per room.
  std::filesystem::remove_all(folder);
  RoomServer server("1000", {"--record", folder.string()});
  ASSERT_FALSE(server.address().empty());
  // Three matches at once, each in a room of its own.
  const int seeds[] = {11, 12, 13};
  ProgramRun runs[3];
  std::vector<std::thread> matches;
  // The index is captured by value because the loop goes on while the threads run; each thread
  // fills its own slot in runs, which is read after the joins.
  for (int i = 0; i < 3; ++i)
    matches.emplace_back([&, i] {
      runs[i] = Vxfps("match --server " + server.address() + " --time 10 --humans 2 --seed " + std::to_string(seeds[i]));
    });
  for (auto& match : matches) match.join();
  // Stop waits for the server to exit, so the recordings are finished before the folder is read;
  // the empty error text expected from replay below depends on that.
  server.Stop();

  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(runs[i].status, 0) << runs[i].errors;
    std::smatch room;
    // The printed room name leads to its recording: Match 7-123 is looked for as a file starting
    // with Match_7-123-. The dash at the end keeps 7-12 from also matching 7-123.
    ASSERT_TRUE(std::regex_search(runs[i].out, room, std::regex(R"re(room "Match (\d+-\d+)")re"))) << runs[i].out;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().starts_with("Match_" + room[1].str() + "-")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u) << "seed " << seeds[i];
    const ProgramRun replay = Vxfps("replay " + files[0].string());
    EXPECT_EQ(replay.status, 0) << replay.errors;
    EXPECT_EQ(replay.errors, "");
    const std::vector<std::string> expected = SharedLines(runs[i].out);
    EXPECT_GT(KillLines(expected), 2u) << runs[i].out;
    EXPECT_EQ(KillRunsSorted(SharedLines(replay.out)), KillRunsSorted(expected))
        << "seed " << seeds[i] << "\nmatch:\n" << runs[i].out << "\nreplay:\n" << replay.out;
  }
}

// A room server killed mid-match (kill -9) leaves a recording of all but its last second.
TEST(Replay, ARecordingOutlivesAKilledRoomServerUpToItsLastSecond) {
  const std::filesystem::path folder = TempPath("killed");
  std::filesystem::remove_all(folder);
  RoomServer server("1000", {"--record", folder.string()});
  ASSERT_FALSE(server.address().empty());
  // Runs the pipe by hand instead of through Vxfps, since the kill lines have to be seen while the
  // match is still going.
  const std::string command = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps match --server " + server.address() +
                              " --time 60 --humans 2 --seed 21 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> kills;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    // Removes the clock and the line end, so the text can be compared with lines from SharedLines,
    // which have neither.
    const std::string text = std::regex_replace(std::string(line), std::regex(R"(^\[\d\d:\d\d\.\d\] |\n$)"), "");
    if (text.find(" [") == std::string::npos || text.find("[Join in") != std::string::npos) continue;
    kills.push_back(text);
    if (kills.size() == 2) {
      // Well over a chunk's second after the second kill, the server dies without a word.
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      server.Kill();
    }
  }
  pclose(pipe);
  ASSERT_GE(kills.size(), 2u);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  const ProgramRun replay = Vxfps("replay " + files[0].string());
  EXPECT_EQ(replay.status, 0) << replay.errors;
  EXPECT_NE(replay.errors.find("notice: the recording is cut off after"), std::string::npos) << replay.errors;
  EXPECT_NE(replay.errors.find("no end mark"), std::string::npos) << replay.errors;
  std::vector<std::string> replayed;
  for (const std::string& l : SharedLines(replay.out))
    if (l.find(" [") != std::string::npos && l.find("[Join in") == std::string::npos) replayed.push_back(l);
  ASSERT_GE(replayed.size(), 2u) << replay.out;
  // Only the first two are compared, as later kills may fall in the part that was never written.
  EXPECT_EQ(replayed[0], kills[0]);
  EXPECT_EQ(replayed[1], kills[1]);
}

// The room service inside the process records the local player's room the same way.
TEST(Replay, AnEmbeddedRecordingReplaysOnSeveralSeeds) {
  for (const int seed : {2, 3, 4}) {
    const auto file = TempPath("embedded-" + std::to_string(seed) + ".vxrec");
    const ProgramRun match = Vxfps("match --time 30 --seed " + std::to_string(seed) + " --record " + file.string());
    ASSERT_EQ(match.status, 0) << match.errors;
    const ProgramRun replay = Vxfps("replay " + file.string());
    ASSERT_EQ(replay.status, 0) << replay.errors;
    const std::vector<std::string> expected = SharedLines(match.out);
    EXPECT_GT(KillLines(expected), 2u);
    // Compared in exact order, without KillRunsSorted, unlike the matches over a separate server.
    EXPECT_EQ(SharedLines(replay.out), expected) << "seed " << seed << "\nmatch:\n" << match.out << "\nreplay:\n" << replay.out;
  }
}

// vxfps client records the room its user autopilot makes in the lobby.
TEST(Replay, AClientsRecordingReplaysItsRoom) {
  const auto file = TempPath("client.vxrec");
  const ProgramRun client = Vxfps("client --time 20 --seed 3 --room Replayed --record " + file.string());
  ASSERT_EQ(client.status, 0) << client.errors;
  ASSERT_NE(client.out.find("room: created Replayed 1"), std::string::npos) << client.out;
  const ProgramRun replay = Vxfps("replay " + file.string());
  ASSERT_EQ(replay.status, 0) << replay.errors;
  EXPECT_EQ(replay.errors, "");
  EXPECT_TRUE(replay.out.starts_with("room \"Replayed 1\": map Warehouses, mode TDM, round time 20 s")) << replay.out;
  EXPECT_NE(replay.out.find("] Guest "), std::string::npos) << "the lobby names a guest \"Guest NNNN\"";
  EXPECT_NE(replay.out.find(" joined\n"), std::string::npos);
  EXPECT_NE(replay.out.find("] round 1 over: "), std::string::npos);
  EXPECT_NE(replay.out.find("final scoreboard at"), std::string::npos);
}

TEST(Replay, ACutOffRecordingReplaysToItsEndWithANotice) {
  const auto file = TempPath("cut.vxrec");
  const ProgramRun match = Vxfps("match --time 30 --seed 5 --record " + file.string());
  ASSERT_EQ(match.status, 0) << match.errors;
  // Multiplying before dividing keeps the 60 per cent exact to a byte: 1005 bytes give 603, where
  // 6 / 10 first would give 0.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) * 6 / 10);
  const ProgramRun replay = Vxfps("replay " + file.string());
  EXPECT_EQ(replay.status, 0) << replay.errors;
  EXPECT_NE(replay.errors.find("vxfps replay: notice: the recording is cut off after "), std::string::npos) << replay.errors;
  EXPECT_NE(replay.errors.find("its last chunk is incomplete"), std::string::npos) << replay.errors;
  // Its kill feed is the match's up to where the file ends.
  const std::vector<std::string> all = SharedLines(match.out), cut = SharedLines(replay.out);
  std::vector<std::string> kills, cutKills;
  for (const auto& l : all) if (l.find(" [") != std::string::npos) kills.push_back(l);
  for (const auto& l : cut) if (l.find(" [") != std::string::npos) cutKills.push_back(l);
  ASSERT_GT(cutKills.size(), 0u);
  // Shows that the cut really removed kills, and keeps std::equal below within kills, since it
  // reads as many elements from there as cutKills has.
  ASSERT_LT(cutKills.size(), kills.size());
  EXPECT_TRUE(std::equal(cutKills.begin(), cutKills.end(), kills.begin()));
  EXPECT_NE(replay.out.find("final scoreboard at"), std::string::npos);
}

TEST(Replay, RefusesAnotherFormatVersionAndGarbage) {
  const auto file = TempPath("version.vxrec");
  ASSERT_EQ(Vxfps("match --time 10 --seed 6 --record " + file.string()).status, 0);
  {
    // Opening for both reading and writing keeps the file's content, where writing alone would
    // empty it. The block closes the stream, so the changed byte is written before replay opens
    // the file.
    std::fstream patch(file, std::ios::in | std::ios::out | std::ios::binary);
    // Replaces the ninth byte, from which replay reads the format version that its message then
    // names as 9.
    patch.seekp(8);
    patch.put(static_cast<char>(9));
  }
  ProgramRun replay = Vxfps("replay " + file.string());
  EXPECT_EQ(replay.status, 1);
  EXPECT_EQ(replay.errors, "vxfps replay: " + file.string() +
                               ": the recording has format version 9; this build reads version 1 only\n");
  EXPECT_EQ(replay.out, "");

  const auto garbage = TempPath("garbage.vxrec");
  std::ofstream(garbage) << "this is a text file, not a recording\n";
  replay = Vxfps("replay " + garbage.string());
  EXPECT_EQ(replay.status, 1);
  EXPECT_EQ(replay.errors,
            "vxfps replay: " + garbage.string() + ": not a vxfps recording (the file does not start with its mark)\n");

  // The file still holds version 9, yet the status is 2 and not 1: a bad option is reported ahead
  // of the recording's format.
  replay = Vxfps("replay " + file.string() + " --at 1:75");
  EXPECT_EQ(replay.status, 2);
  EXPECT_NE(replay.errors.find("--at must be MM:SS"), std::string::npos) << replay.errors;

  for (const char* speed : {"0", "-2", "fast"}) {
    replay = Vxfps("replay " + file.string() + " --speed " + speed);
    EXPECT_EQ(replay.status, 2) << speed;
    EXPECT_EQ(replay.errors, "vxfps replay: --speed must be a number above 0, e.g. 2 (got \"" + std::string(speed) +
                                 "\")\nRun with --help for more information.\n");
  }
}

// --at: the scoreboard and every player (humans and bots) at that moment.
TEST(Replay, AtATimeItPrintsTheScoreboardAndEveryPlayer) {
  const auto file = TempPath("at.vxrec");
  ASSERT_EQ(Vxfps("match --time 30 --seed 7 --humans 2 --record " + file.string()).status, 0);
  const ProgramRun replay = Vxfps("replay " + file.string() + " --at 00:15");
  ASSERT_EQ(replay.status, 0) << replay.errors;
  const auto at = replay.out.find("players at 00:15\n");
  ASSERT_NE(at, std::string::npos) << replay.out;
  std::istringstream table(replay.out.substr(at));
  std::string line;
  std::getline(table, line);
  std::getline(table, line);  // the heading
  int players = 0;
  const std::regex row(R"(^  (Human\d|BOT \w+) +(Delta|Recon) +-?\d+\.\d\d +-?\d+\.\d\d +-?\d+\.\d\d +\d+  (\S.*)$)");
  // Every line from here to the end of the output must be a player's row, so anything printed
  // after the table fails the test.
  while (std::getline(table, line)) {
    EXPECT_TRUE(std::regex_match(line, row)) << line;
    ++players;
  }
  EXPECT_EQ(players, 8);
  EXPECT_NE(replay.out.find("final scoreboard at 00:15"), std::string::npos);
  EXPECT_EQ(replay.out.find("result screen"), std::string::npos);

  // A time past the end is no error: the last moment is printed with status 0 and a notice.
  const ProgramRun late = Vxfps("replay " + file.string() + " --at 59:00");
  ASSERT_EQ(late.status, 0) << late.errors;
  const std::regex lastMoment(R"(players at (\d\d:\d\d)\n)");
  std::smatch moment;
  ASSERT_TRUE(std::regex_search(late.out, moment, lastMoment)) << late.out;
  // The end time is taken from the output itself, so the test assumes no exact length.
  EXPECT_EQ(late.errors, "vxfps replay: notice: the recording ends at " + moment[1].str() +
                             ", before --at 59:00; this is its last moment\n");
}

}  // namespace
