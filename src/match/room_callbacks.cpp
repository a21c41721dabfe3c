/*
 * Registers with the room client while enabled and passes each callback on as a static event with
 * the same arguments. Listeners subscribe to the events, so they depend on an enabled relay.
 */
#include "match/room_callbacks.h"

#include "match/network_helper.h"

void vx_RoomCallbacks::OnEnable() { net::Client().AddCallbackTarget(this); }
// The client was given this object's pointer, so disabling withdraws it.
void vx_RoomCallbacks::OnDisable() { net::Client().RemoveCallbackTarget(this); }

void vx_RoomCallbacks::OnPlayerPropertiesUpdate(const net::Player& player, const net::Table& changed) {
  PlayerPropertiesUpdate->Raise(player, changed);
}
void vx_RoomCallbacks::OnPlayerLeftRoom(const net::Player& player) { PlayerLeftRoom->Raise(player); }
void vx_RoomCallbacks::OnPlayerEnteredRoom(const net::Player& player) { PlayerEnteredRoom->Raise(player); }
void vx_RoomCallbacks::OnRoomPropertiesUpdate(const net::Table& changed) { RoomPropertiesUpdate->Raise(changed); }
void vx_RoomCallbacks::OnLeftRoom() { LeftRoom->Raise(); }
