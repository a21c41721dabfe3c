// One entry of the lobby's room list: the listed room's name, map, players, mode, ping limit
// and kill limit, a join button while it has room, a full marker when it has none, and a
// private marker when joining needs the room's password (the listing's "has a secret").
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/net/room_types.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine
class vx_Lobby;

class vx_RoomInfo : public engine::Behaviour {
 public:
  engine::Handle<engine::Text> RoomNameText, MapNameText, PlayersText, GameModeText, PingText, MaxKillText;
  engine::Handle<engine::GameObject> JoinButton, FullText, PrivateUI;
  net::RoomInfo cacheInfo;
  engine::Handle<vx_Lobby> Lobby;

  // Shows `info` and remembers it for the join.
  void GetInfo(const net::RoomInfo& info);
  // The join button: refused for ping, then joined at once, or the password asked for.
  void JoinRoom();

  bool isFull() const { return cacheInfo.maxPlayers > 0 && cacheInfo.playerCount >= cacheInfo.maxPlayers; }
  bool isPrivate() const { return cacheInfo.hasSecret; }
  int MaxPing() const;
};
