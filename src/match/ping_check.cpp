/*
 * Compares the ping with the room's limit on a repeating timer and uses a second, cancellable
 * timer to leave the room; a limit below 1 at Start turns the checks off.
 */
#include "match/ping_check.h"

#include "match/network_game.h"
#include "match/network_helper.h"
#include "match/properties_keys.h"
#include "match/ui_references.h"

void vx_PingCheck::Start() {
  if (net::Client().roomProperties().Get(PropertiesKeys::MaxPing).AsInt() < 1) return;
  InvokeRepeating("Check", [this] { Check(); }, CheckInterval, CheckInterval);
}

void vx_PingCheck::Check() {
  net::RoomClient& room = net::Client();
  const int maxPing = room.roomProperties().Get(PropertiesKeys::MaxPing).AsInt();
  vx_UIReferences* hud = vx_UIReferences::Instance();
  if (room.GetPing() >= maxPing) {
    if (hud) hud->SetPingWarning(true);
    // Further checks fall within the 11 seconds, at about 5 and 10; the test stops them from
    // scheduling the removal again.
    if (!IsInvoking("RemoveForPing")) Invoke("RemoveForPing", [this] { RemoveForPing(); }, RemovalDelay);
  } else {
    if (hud) hud->SetPingWarning(false);
    CancelInvoke("RemoveForPing");
  }
}

void vx_PingCheck::RemoveForPing() {
  // Flagged before leaving, so the reason is already there when the lobby asks.
  vx_NetworkGame::Instance().OnPingKick();
  net::Client().LeaveRoom();
}
