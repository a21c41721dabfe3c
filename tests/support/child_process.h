// Starts a program as a child process with its standard output (and, when asked, its standard
// error) on a pipe, for the tests that run the real programs. The caller owns the pipe's read
// end and the child (kill and wait for it).
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct Child {
  pid_t pid = -1;   // -1 when it could not be started
  int output = -1;  // read end of its standard output
};

// arguments[0] is the program's path; `environment` is set in the child only.
inline Child StartChild(std::vector<std::string> arguments, bool errorsToo = false,
                        const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  int ends[2];
  if (arguments.empty() || pipe(ends) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], STDOUT_FILENO);
    if (errorsToo) dup2(ends[1], STDERR_FILENO);
    close(ends[0]);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return {};
  }
  return {pid, ends[0]};
}

// Sends `signal` to a running child, waits until it has ended and marks it gone (pid -1).
inline void EndChild(pid_t& pid, int signal) {
  if (pid <= 0) return;
  kill(pid, signal);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace testsupport
