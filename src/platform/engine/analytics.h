// The analytics sink of one device: custom events with their parameters, recorded in order (a
// headless build sends them nowhere; the runner may print them).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine/device.h"

namespace engine {

struct AnalyticsEvent {
  std::string name;
  std::map<std::string, std::string> parameters;
};

class AnalyticsLog : public DeviceSystem {
 public:
  explicit AnalyticsLog(Device&) {}
  std::vector<AnalyticsEvent> events;
  int CountOf(const std::string& name) const;
};

struct Analytics {
  static void CustomEvent(std::string name, std::map<std::string, std::string> parameters = {});
  static AnalyticsLog& Sink() { return Device::Current().System<AnalyticsLog>(); }
};

}  // namespace engine
