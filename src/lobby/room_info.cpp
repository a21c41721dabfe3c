/*
 * Shows one listed room and handles its join button. GetInfo stores the listing and fills the
 * widgets from it; JoinRoom later decides from that stored copy, first by ping and then by whether
 * a password is needed, and hands the join itself to the lobby.
 */
#include "lobby/room_info.h"

#include <string>

#include "lobby/lobby.h"
#include "match/properties_keys.h"
#include "platform/engine/analytics.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui.h"
#include "platform/net/network_view.h"

namespace {

std::string StringProperty(const net::RoomInfo& info, const char* key) {
  return info.customProperties.Get(key).AsString();
}

int IntProperty(const net::RoomInfo& info, const char* key) { return info.customProperties.Get(key).AsInt(); }

void SetText(const engine::Handle<engine::Text>& text, std::string value) {
  if (text) text->text = std::move(value);
}

}  // namespace

int vx_RoomInfo::MaxPing() const { return IntProperty(cacheInfo, PropertiesKeys::MaxPing); }

void vx_RoomInfo::GetInfo(const net::RoomInfo& info) {
  // Comes first because MaxPing, isPrivate and isFull below read cacheInfo, not `info`; otherwise
  // they would describe the previous listing.
  cacheInfo = info;
  SetText(RoomNameText, info.name);
  SetText(MapNameText, StringProperty(info, PropertiesKeys::CustomSceneName));
  SetText(GameModeText, StringProperty(info, PropertiesKeys::RoomGameMode));
  SetText(PlayersText, std::to_string(info.playerCount) + "/" + std::to_string(info.maxPlayers));
  SetText(MaxKillText, std::to_string(IntProperty(info, PropertiesKeys::RoomMaxKills)) + " Kills");
  SetText(PingText, std::to_string(MaxPing()) + " ms");
  if (PrivateUI) PrivateUI->SetActive(isPrivate());
  // A listing with maxPlayers 0 never counts as full, so its join button stays.
  if (JoinButton) JoinButton->SetActive(!isFull());
  if (FullText) FullText->SetActive(isFull());
}

void vx_RoomInfo::JoinRoom() {
  if (!Lobby) return;
  // The limit itself is already refused: with a limit of 100, a ping of 99 passes and 100 shows
  // the message.
  if (net::Client().GetPing() >= MaxPing()) {
    Lobby->ShowMaxPingMessage();
    return;
  }
  if (!isPrivate()) {
    if (isFull()) return;
    Lobby->JoinListedRoom(cacheInfo.name, "");
    engine::Analytics::CustomEvent("Join_room");
    return;
  }
  // A room with a password is not joined here; the lobby asks for the password and joins
  // afterwards.
  Lobby->AskRoomPassword(*this);
}
