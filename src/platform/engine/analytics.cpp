/*
 * Appends events to the current device's sink, moving name and parameters in, and counts them by
 * scanning for an exact name.
 */
#include "platform/engine/analytics.h"

#include <algorithm>

namespace engine {

int AnalyticsLog::CountOf(const std::string& name) const {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const AnalyticsEvent& e) { return e.name == name; }));
}

void Analytics::CustomEvent(std::string name, std::map<std::string, std::string> parameters) {
  Sink().events.push_back({std::move(name), std::move(parameters)});
}

}  // namespace engine
