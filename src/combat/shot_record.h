// What the bullets fired on one device did, for tuning statistics: shots and hits per weapon
// id, and when each shooter first hit each victim since that victim last died (the start of
// the time to kill). Bullets count where they are fired (the local player's, and the bots' on
// the master client); a hit counts on the device that applies its damage.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

class vx_ShotRecord {
 public:
  struct WeaponCount {
    int shots = 0;
    int hits = 0;
  };

  // The current device's record.
  static vx_ShotRecord& Current();

  void Fired(int gunId) { ++weapons_[gunId].shots; }
  void Hit(int gunId, const std::string& shooter, const std::string& victim, float time);
  // The time of `shooter`'s first hit on `victim` since the victim's last death, if any.
  std::optional<float> FirstHit(const std::string& shooter, const std::string& victim) const;
  // Forgets the first hits on a victim that died.
  void Died(const std::string& victim);

  const std::map<int, WeaponCount>& weapons() const { return weapons_; }

 private:
  std::map<int, WeaponCount> weapons_;
  std::map<std::pair<std::string, std::string>, float> firstHits_;  // (shooter, victim) to time
};
