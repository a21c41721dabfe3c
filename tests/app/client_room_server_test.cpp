// `vxfps client` against the real vxfps-room program: a room server killed in mid-match ends
// the client with status 1 and the lost connection named, instead of a client left waiting
// in the lobby.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "app/room_server_process.h"

namespace {

TEST(ClientOnARoomServer, AKilledRoomServerEndsTheClientWithTheLostConnectionNamed) {
  RoomServer server;
  ASSERT_FALSE(server.address().empty());
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("vxfps-client-server-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(home);
  const std::string command = "XDG_DATA_HOME=" + home.string() + " " + VXFPS_BINARY_DIR +
                              "/bin/vxfps client --json --time 60 --want map=Warehouses --server " + server.address() + " 2>" +
                              (home / "errors").string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string out;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    out += line;
    if (std::string(line).find("\"scene\":\"Warehouses\"") != std::string::npos) server.Kill();
  }
  const int status = pclose(pipe);
  std::string errors;
  if (FILE* in = std::fopen((home / "errors").c_str(), "r")) {
    while (std::fgets(line, sizeof line, in)) errors += line;
    std::fclose(in);
  }
  std::filesystem::remove_all(home);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << out << errors;
  EXPECT_NE(errors.find("lost the connection to the room service"), std::string::npos) << errors;
  EXPECT_NE(out.find("\"event\":\"error\""), std::string::npos) << out;
  EXPECT_EQ(out.find("\"event\":\"done\""), std::string::npos) << out;
}

}  // namespace
