#pragma once
// The backend's log: one line per event on a stream, filtered by level, safe across threads.
// Callers never pass passwords, secrets, tokens or keys.
#include <mutex>
#include <ostream>
#include <string>

namespace backend {

enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };
// "error", "warning", "info" or "debug"; false for another text.
bool ParseLogLevel(const std::string& text, LogLevel& level);

class Log {
 public:
  Log(std::ostream& out, LogLevel level) : out_(out), level_(level) {}
  void Write(LogLevel level, const std::string& line);
  bool Enabled(LogLevel level) const { return level <= level_; }
  // Runs `read` while no line is being written, for a reader of the same stream (a test).
  template <class Read>
  auto WhileQuiet(Read&& read) {
    std::lock_guard lock(mutex_);
    return read();
  }

 private:
  std::ostream& out_;
  LogLevel level_;
  std::mutex mutex_;
};

}  // namespace backend
