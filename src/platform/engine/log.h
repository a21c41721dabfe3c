// The engine log of one device: three levels, fixed English texts. Entries are kept (the most
// recent ones) so tests can read them, echoed to standard error from a chosen level, and
// passed to an optional sink (the command line prints them its own way).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2, Off = 3 };

const char* ToString(LogLevel level);

struct LogEntry {
  LogLevel level;
  std::string message;
};

class Log {
 public:
  explicit Log(std::string deviceName = "device") : deviceName_(std::move(deviceName)) {}

  void Write(LogLevel level, std::string message);

  const std::deque<LogEntry>& entries() const { return entries_; }
  void Clear() { entries_.clear(); }
  // True when an entry of at least `level` contains `text`.
  bool Contains(std::string_view text, LogLevel level = LogLevel::Info) const;
  std::size_t Count(LogLevel level) const;

  // Entries at or above this level are echoed to standard error (default: warnings).
  void SetEchoLevel(LogLevel level) { echoLevel_ = level; }
  void SetSink(std::function<void(const LogEntry&)> sink) { sink_ = std::move(sink); }
  void SetCapacity(std::size_t capacity) { capacity_ = capacity; }

 private:
  std::string deviceName_;
  std::deque<LogEntry> entries_;
  std::size_t capacity_ = 10000;
  LogLevel echoLevel_ = LogLevel::Warning;
  std::function<void(const LogEntry&)> sink_;
};

// The game's spelling of logging: writes to the log of the device being stepped (to standard
// error when no device is current).
struct Debug {
  static void Log(std::string message);
  static void LogWarning(std::string message);
  static void LogError(std::string message);
};

}  // namespace engine
