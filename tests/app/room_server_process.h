// The real vxfps-room program for tests, on a port the system chose.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "support/child_process.h"

// The room server on a port the system chose; killed (SIGKILL) when the test ends.
class RoomServer {
 public:
  explicit RoomServer(const char* rate = "1000") {
    const std::string program = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps-room";
    const testsupport::Child child =
        testsupport::StartChild({program, "--port", "0", "--log-level", "warning", "--rate", rate, "--burst", rate});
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
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  std::string address_;
};
