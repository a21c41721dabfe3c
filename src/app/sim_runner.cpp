/*
 * Runs the matches as child processes and gathers their output in one thread. RunSimMatches keeps
 * up to `jobs` children alive: Start launches one with a pipe for each output stream, poll waits
 * until some pipe has something, and Drain reads it. A child counts as finished once both its
 * pipes have ended; it is then reaped and its output stored under its index, whatever order the
 * matches finish in. The first round with a failure ends the loop, and stopAll ends the children
 * that remain.
 */
#include "app/sim_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

extern char** environ;

namespace {

// A child that was started and not yet reaped. `out` and `err` are the reading ends of its pipes
// and become -1 when closed; both at -1 means that it can be waited for. `index` is its place in
// the argument lists.
struct Running {
  std::size_t index = 0;
  pid_t pid = -1;
  int out = -1, err = -1;
  std::string stdoutText, stderrText;
};

vx::Result<Running> Start(std::size_t index, const std::vector<std::string>& args) {
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of the other matches started meanwhile. A writing
  // end inherited by a sibling would hold the pipe open after its own match had ended, and the end
  // of the stream would come late.
  if (pipe2(out, O_CLOEXEC) != 0) return vx::Fail(std::string("cannot make a pipe: ") + std::strerror(errno));
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return vx::Fail(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not carry the close-on-exec flag, so the child keeps its standard
  // output and error while the originals close.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> words = {"vxfps", "match"};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers lead into the strings of `words`, which must not change until the spawn is done.
  // The list ends with a null pointer, as exec requires.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Running run;
  run.index = index;
  // Starts the executable that is running now, wherever it lies. posix_spawn returns its error
  // number instead of setting errno, hence strerror(failed) below.
  const int failed = posix_spawn(&run.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its writing ends. While it held them, read would not report the end of
  // the stream and the match would never count as finished.
  close(out[1]);
  close(err[1]);
  if (failed != 0) {
    close(out[0]);
    close(err[0]);
    return vx::Fail(std::string("cannot start a match process: ") + std::strerror(failed));
  }
  run.out = out[0];
  run.err = err[0];
  return run;
}

// Reads what is there; false at the end of the stream.
bool Drain(int& fd, std::string& text) {
  // One read per call, as the pipe is blocking and a second could wait for a busy match; what is
  // left shows up in the next poll. An interrupted read counts as still open, and other errors end
  // the stream like a regular end.
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  close(fd);
  fd = -1;
  return false;
}

std::string Duration(double seconds) {
  // Rounds to whole seconds: 75.6 becomes 76 and prints "1:16". Minutes are not split into hours.
  const int s = static_cast<int>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

void ShowProgress(std::FILE* out, std::size_t done, std::size_t total, double elapsed) {
  if (!out) return;
  constexpr int kWidth = 30;
  // Whole number arithmetic: 7 of 20 matches fill 30 * 7 / 20 = 10 places. An empty run shows a
  // full bar.
  const int filled = total ? static_cast<int>(kWidth * done / total) : kWidth;
  const double rate = elapsed > 0 ? done / elapsed : 0;
  // The time left assumes that the rest goes at the average rate so far.
  const double left = rate > 0 ? (total - done) / rate : 0;
  // The return to the line's start makes each call overwrite the last. The precision cuts the row
  // of signs to `filled` and the empty string pads the rest, so the row must be kWidth characters
  // long.
  std::fprintf(out, "\r  [%.*s%*s] %zu/%zu matches  %.1f/s  %s left ", filled, "##############################",
               kWidth - filled, "", done, total, rate, done ? Duration(left).c_str() : "?:??");
  std::fflush(out);
}

}  // namespace

vx::Result<SimRunReport> RunSimMatches(const std::vector<std::vector<std::string>>& argLists, int jobs,
                                       SimProgress progress) {
  SimRunReport report;
  // Sized in advance, so that a match can store its output by index.
  report.outputs.resize(argLists.size());
  const auto started = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  std::deque<Running> running;
  std::size_t next = 0, done = 0;
  std::string failure;
  // Ends and reaps what is still running, so no child or descriptor is left behind. After a full
  // run the list is empty and this does nothing.
  const auto stopAll = [&] {
    for (Running& run : running) {
      kill(run.pid, SIGTERM);
      waitpid(run.pid, nullptr, 0);
      if (run.out >= 0) close(run.out);
      if (run.err >= 0) close(run.err);
    }
    running.clear();
  };
  ShowProgress(progress.out, 0, argLists.size(), 0);
  while (done < argLists.size()) {
    // Refills the free places; a `jobs` of zero or less still runs one match at a time.
    while (failure.empty() && next < argLists.size() && static_cast<int>(running.size()) < std::max(1, jobs)) {
      auto launched = Start(next, argLists[next]);
      if (!launched) {
        failure = launched.error();
        break;
      }
      running.push_back(std::move(*launched));
      ++next;
    }
    if (!failure.empty()) break;
    // Built anew each round, since streams close and matches start in between.
    std::vector<pollfd> fds;
    for (const Running& run : running) {
      if (run.out >= 0) fds.push_back({run.out, POLLIN, 0});
      if (run.err >= 0) fds.push_back({run.err, POLLIN, 0});
    }
    // Waits without a time limit. A signal may interrupt it; the events are then all zero and the
    // loop simply comes round again.
    if (!fds.empty() && poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
      return vx::Fail(std::string("poll: ") + std::strerror(errno));
    for (auto it = running.begin(); it != running.end();) {
      Running& run = *it;
      for (const pollfd& fd : fds) {
        // The end of a stream may arrive as POLLHUP without POLLIN. It has to be read too, since
        // Drain closes the descriptor on that read.
        if (!(fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (fd.fd == run.out && run.out >= 0) Drain(run.out, run.stdoutText);
        if (fd.fd == run.err && run.err >= 0) Drain(run.err, run.stderrText);
      }
      if (run.out >= 0 || run.err >= 0) {
        ++it;
        continue;
      }
      int status = 0;
      rusage usage{};
      // wait4 also gives the resource usage of this one child, which is where its peak memory
      // comes from.
      wait4(run.pid, &status, 0, &usage);
      report.peakKilobytes = std::max(report.peakKilobytes, usage.ru_maxrss);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // Keeps the message short: the first 2000 bytes of the error output, without the newlines
        // at its end.
        std::string said = run.stderrText.substr(0, 2000);
        while (!said.empty() && said.back() == '\n') said.pop_back();
        failure = "match " + std::to_string(run.index + 1) + " failed" +
                  (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                     : " (signal " + std::to_string(WTERMSIG(status)) + ")") +
                  (said.empty() ? "" : ": " + said);
      }
      report.outputs[run.index] = std::move(run.stdoutText);
      it = running.erase(it);
      ++done;
      ShowProgress(progress.out, done, argLists.size(), elapsed());
    }
    if (!failure.empty()) break;
  }
  stopAll();
  // Clears the progress line, so later output starts on an empty one.
  if (progress.out) std::fputs("\r\033[K", progress.out);
  if (!failure.empty()) return vx::Fail(failure);
  report.wallSeconds = elapsed();
  return report;
}
