/*
 * Turns level names into levels and writes the lines that pass the filter, one at a time under the
 * mutex.
 */
#include "backend/log.h"

namespace backend {

bool ParseLogLevel(const std::string& text, LogLevel& level) {
  if (text == "error") level = LogLevel::Error;
  else if (text == "warning") level = LogLevel::Warning;
  else if (text == "info") level = LogLevel::Info;
  else if (text == "debug") level = LogLevel::Debug;
  else return false;
  return true;
}

void Log::Write(LogLevel level, const std::string& line) {
  if (!Enabled(level)) return;
  // Indexed by the level's value, so the order must follow LogLevel: Warning is 1.
  static constexpr const char* kNames[] = {"error", "warning", "info", "debug"};
  std::lock_guard lock(mutex_);
  out_ << "[" << kNames[static_cast<int>(level)] << "] " << line << std::endl;
}

}  // namespace backend
