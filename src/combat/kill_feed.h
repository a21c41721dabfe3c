// The scene's kill feed: a kill event (the event bus's KillEvent, or a direct call) becomes
// "AddNewKillFeed" to every device, and every device builds the line (names, how, colours) and
// keeps it on show for its time (driven: OnUpdate).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "combat/kill_feed_line.h"
#include "foundation/driven_behaviour.h"
#include "platform/engine/math.h"
#include "platform/net/rpc.h"

// A kill the local player made, as the event bus's OnKill announces it.
struct LocalKillInfo {
  std::string Killed;  // the victim's object name (his nickname)
  std::string Weapon;
  bool HeadShot = false;
};

class vx_KillFeed : public vx_DrivenBehaviour {
 public:
  // "AddNewKillFeed" on the kill feed's scene object; the seventh argument (the kill was a head
  // shot) came later, and a call without it reads as false.
  static constexpr net::Rpc<std::string, std::string, std::string, std::string, std::int32_t, std::int32_t,
                            net::Optional<bool>>
      kAddNewKillFeed{"AddNewKillFeed"};

  // The kill feed's networked object, a scene object present on every device.
  static constexpr std::int32_t kViewId = 3;

  static vx_KillFeed* Instance();

  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;

  // A kill (or a notice): sends "AddNewKillFeed" to every device. `headshot` is the line's mark
  // (shown at 1 only); `headShotKill` whether the kill was a head shot, carried as a seventh
  // argument that a line without one reads as false.
  void KillEvent(const std::string& killer, const std::string& killed, const std::string& how,
                 const std::string& team, int gunId, int headshot, bool headShotKill = false);
  // "AddNewKillFeed" on this device.
  void AddNewKillFeed(const std::string& killer, const std::string& killed, const std::string& how,
                      const std::string& team, int gunId, int headshot, bool headShotKill = false);

  // Highlight colour of the local player's own name.
  engine::Color SelfColor = engine::Color::yellow();
  // The lines on show, oldest first; each leaves after its TimeToShow.
  std::vector<KillFeed> Lines;
  // Every line this device has shown, oldest first.
  std::vector<KillFeed> History;
};
