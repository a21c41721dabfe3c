/*
 * Shows the marker and starts a timer that hides it and deactivates its object.
 */
#include "combat/death_icon.h"

#include "platform/engine/game_object.h"

void vx_DeathIcon::Show(const std::string& icon, float showTime, float size) {
  Icon = icon;
  Size = size;
  Visible = true;
  // Showing it again restarts the full time.
  CancelInvoke("Hide");
  Invoke(
      "Hide",
      [this] {
        Visible = false;
        gameObject().SetActive(false);
      },
      showTime);
}
