/*
 * Sends and receives the event that removes a player from the room. The master client addresses it
 * to one player, whose own device then checks the sender, stores a mark in its preferences and
 * leaves. Events arrive only while the component is enabled, because OnEnable and OnDisable add
 * and remove the callback target.
 */
#include "match/network_game.h"

#include "match/network_helper.h"
#include "match/properties_keys.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"

vx_NetworkGame& vx_NetworkGame::Instance() {
  if (vx_NetworkGame* existing = engine::FindObjectOfType<vx_NetworkGame>(true)) return *existing;
  engine::GameObject& object = engine::Scenes().persistentScene().CreateGameObject("NetworkGame");
  return object.AddComponent<vx_NetworkGame>();
}

void vx_NetworkGame::OnEnable() { net::Client().AddCallbackTarget(this); }
void vx_NetworkGame::OnDisable() { net::Client().RemoveCallbackTarget(this); }

void vx_NetworkGame::KickPlayer(const net::Player& player) {
  net::RoomClient& room = net::Client();
  if (!room.isMasterClient()) {
    engine::Debug::LogWarning("Only the master client removes players from the room");
    return;
  }
  // The content is null because being addressed is the whole message; the receiver reads only the
  // code and the sender.
  room.RaiseEvent(PropertiesKeys::KickPlayerEvent, net::Value(), {player.actorNumber});
}

void vx_NetworkGame::OnEvent(uint8_t code, const net::Value&, int32_t senderActor) {
  net::RoomClient& room = net::Client();
  if (code != PropertiesKeys::KickPlayerEvent || !room.inRoom()) return;
  // Anyone can raise an event; only the master client's removal counts.
  const net::Player* master = room.masterClient();
  if (!master || master->actorNumber != senderActor) {
    engine::Debug::LogWarning("Ignored a removal request that did not come from the master client");
    return;
  }
  // Written before LeaveRoom, so code that reacts to the leaving already finds the mark.
  engine::PlayerPrefs::SetInt(PropertiesKeys::KickKey, 1);
  room.LeaveRoom();
}
