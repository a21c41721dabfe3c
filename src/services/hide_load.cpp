/*
 * Each enable starts a real-time wait, unaffected by game time, that ends by deactivating the
 * object.
 */
#include "services/hide_load.h"

#include "platform/engine/game_object.h"

void HideLoad::OnEnable() { StartCoroutine(HideLater()); }

engine::Routine HideLoad::HideLater() {
  co_await engine::WaitForSecondsRealtime(kShowTime);
  gameObject().SetActive(false);
}
