// The real vxfps-room program for tests, on a port the system chose.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"

// The room server on a port the system chose; killed (SIGKILL) when the test ends.
class RoomServer {
 public:
  // `extra`: further arguments, e.g. {"--record", DIR}.
  explicit RoomServer(const char* rate = "1000", std::vector<std::string> extra = {}) {
    const std::string program = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps-room";
    std::vector<std::string> arguments{program, "--port", "0", "--log-level", "warning", "--rate", rate, "--burst", rate};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const testsupport::Child child = testsupport::StartChild(arguments);
    if (child.pid < 0) return;
    pid_ = child.pid;
    output_ = fdopen(child.output, "r");
    char line[256] = {};
    std::cmatch match;
    if (output_ && std::fgets(line, sizeof line, output_) && std::regex_search(line, match, std::regex(R"(listening on ([0-9.]+:\d+))")))
      address_ = match[1];
  }
  ~RoomServer() {
    Kill();
    if (output_) std::fclose(output_);
  }
  void Kill() { testsupport::EndChild(pid_, SIGKILL); }
  // Asks it to shut down (SIGTERM) and waits until it has.
  void Stop() { testsupport::EndChild(pid_, SIGTERM); }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  std::string address_;
};
