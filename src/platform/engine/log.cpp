/*
 * Stores one device's log messages and routes the Debug calls to the current device's log, or to
 * standard error when there is none. Write echoes first, then stores the entry, hands it to the
 * sink and trims the oldest ones last, so the sink gets each entry even at capacity 0.
 */
#include "platform/engine/log.h"

#include <cstdio>

#include "platform/engine/device.h"

namespace engine {

const char* ToString(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Off: return "off";
  }
  return "?";
}

void Log::Write(LogLevel level, std::string message) {
  // Off needs its own test: with the echo level at Off, a message written at Off would pass the
  // comparison (3 >= 3).
  if (level >= echoLevel_ && level != LogLevel::Off)
    std::fprintf(stderr, "[%s] %s: %s\n", deviceName_.c_str(), ToString(level), message.c_str());
  entries_.push_back({level, std::move(message)});
  if (sink_) sink_(entries_.back());
  while (entries_.size() > capacity_) entries_.pop_front();
}

bool Log::Contains(std::string_view text, LogLevel level) const {
  for (const auto& e : entries_)
    if (e.level >= level && e.message.find(text) != std::string::npos) return true;
  return false;
}

// Counts this exact level, unlike Contains, which also accepts higher ones.
std::size_t Log::Count(LogLevel level) const {
  std::size_t n = 0;
  for (const auto& e : entries_)
    if (e.level == level) ++n;
  return n;
}

static void WriteCurrent(LogLevel level, std::string message) {
  if (Device* device = Device::CurrentOrNull()) {
    device->log().Write(level, std::move(message));
  } else {
    std::fprintf(stderr, "%s: %s\n", ToString(level), message.c_str());
  }
}

void Debug::Log(std::string message) { WriteCurrent(LogLevel::Info, std::move(message)); }
void Debug::LogWarning(std::string message) { WriteCurrent(LogLevel::Warning, std::move(message)); }
void Debug::LogError(std::string message) { WriteCurrent(LogLevel::Error, std::move(message)); }

}  // namespace engine
