// vxfps match against the real vxfps-room program on loopback: a whole match at the server's
// pace within its rate limit, and a room server killed mid-match.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "app/room_server_process.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string out, errors;
};

// Runs `vxfps match ARGUMENTS`; `onLine` sees each line of standard output as it comes.
template <class OnLine>
ProgramRun Match(const std::string& arguments, OnLine&& onLine) {
  const std::string errors = testing::TempDir() + "/vxfps-server-match-" + std::to_string(getpid());
  const std::string command = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps match " + arguments + " 2>" + errors;
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  char line[4096];
  while (pipe && std::fgets(line, sizeof line, pipe)) {
    run.out += line;
    onLine(std::string(line));
  }
  const int status = pipe ? pclose(pipe) : -1;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (FILE* in = std::fopen(errors.c_str(), "r")) {
    while (std::fgets(line, sizeof line, in)) run.errors += line;
    std::fclose(in);
  }
  std::remove(errors.c_str());
  return run;
}

// Without --realtime: the client keeps to the server's clock, and a full room (one device
// streaming its player and every bot) stays within the server's message rate.
TEST(MatchOnARoomServer, PlaysAWholeMatchWithoutRealtime) {
  RoomServer server;
  ASSERT_FALSE(server.address().empty());
  const ProgramRun run = Match("--server " + server.address() + " --time 10 --kills 2 --players 16 --humans 2 --json",
                        [](const std::string&) {});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors.find("RateLimited"), std::string::npos) << run.errors;
  EXPECT_NE(run.out.find("\"type\":\"round_end\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"type\":\"summary\""), std::string::npos) << run.out;
}

TEST(MatchOnARoomServer, AKilledRoomServerIsReportedAsALostConnection) {
  RoomServer server;
  ASSERT_FALSE(server.address().empty());
  const ProgramRun run = Match("--server " + server.address() + " --time 60 --humans 2 --json", [&](const std::string& line) {
    if (line.find("\"type\":\"join\"") != std::string::npos) server.Kill();
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("vxfps match: lost the connection to the room service at " + server.address()),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("couldn't be loaded"), std::string::npos) << run.errors;
  EXPECT_EQ(run.out.find("\"type\":\"summary\""), std::string::npos);
}

// The server's refusal is passed on in its own words, not as a missing scene.
TEST(MatchOnARoomServer, AServersRefusalIsReportedAsSuch) {
  RoomServer server("30");
  ASSERT_FALSE(server.address().empty());
  const ProgramRun run = Match("--server " + server.address() + " --time 60 --humans 1 --json", [](const std::string&) {});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("vxfps match: the room service at " + server.address() +
                            " closed the connection of Human1: RateLimited (more than 30 messages per second)"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("couldn't be loaded"), std::string::npos) << run.errors;
}

}  // namespace
