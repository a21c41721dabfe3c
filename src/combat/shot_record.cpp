/*
 * Keeps per-weapon counters and a table of first hit times, both held in one record per device.
 */
#include "combat/shot_record.h"

#include "platform/engine/device.h"

namespace {
engine::DeviceLocal<vx_ShotRecord> current;
}  // namespace

vx_ShotRecord& vx_ShotRecord::Current() { return current.get(); }

void vx_ShotRecord::Hit(int gunId, const std::string& shooter, const std::string& victim, float time) {
  ++weapons_[gunId].hits;
  // try_emplace keeps an existing time: hits at 3.0 and 3.4 leave 3.0. Without both names only the
  // weapon's hit count grows.
  if (!shooter.empty() && !victim.empty()) firstHits_.try_emplace({shooter, victim}, time);
}

std::optional<float> vx_ShotRecord::FirstHit(const std::string& shooter, const std::string& victim) const {
  auto found = firstHits_.find({shooter, victim});
  if (found == firstHits_.end()) return std::nullopt;
  return found->second;
}

void vx_ShotRecord::Died(const std::string& victim) {
  std::erase_if(firstHits_, [&](const auto& entry) { return entry.first.second == victim; });
}
