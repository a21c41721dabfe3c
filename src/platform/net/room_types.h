#pragma once
// Plain records of the room client API: players, listed rooms, room options, friends,
// connection states and causes, and the "message info" that comes with RPCs and streams.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/protocol.h"
#include "platform/net/value.h"

namespace net {

enum class ClientState {
  Disconnected, Connecting, ConnectedToMaster, JoiningLobby, JoinedLobby, Joining, Joined, Leaving, Disconnecting,
};
const char* ClientStateName(ClientState state);

enum class DisconnectCause {
  None,
  DisconnectByClientLogic,  // the client asked for it
  CannotConnect,            // the server could not be reached
  ServerTimeout,            // the link went silent
  DisconnectByServer,       // the server closed the link without a reason
  InvalidVersion,
  ServerFull,
  InvalidRegion,
  MalformedMessage,  // the server refused something this client sent
  RateLimited,
};
const char* DisconnectCauseName(DisconnectCause cause);

struct Player {
  int32_t actorNumber = 0;
  std::string nickName;
  std::string userId;  // empty unless the room publishes user ids
  Table customProperties;
  bool isMasterClient = false;
  bool isInactive = false;
  bool isLocal = false;
};

struct RoomInfo {
  std::string name;
  int32_t playerCount = 0;
  int32_t maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  bool hasSecret = false;    // joining needs the room's join secret
  Table customProperties;    // only the properties the room publishes to the lobby
};

struct RoomOptions {
  int32_t maxPlayers = 0;  // 0: the server's limit
  bool isOpen = true;
  bool isVisible = true;
  // Remove a player's buffered RPCs and instantiated objects when the player leaves.
  bool cleanupCacheOnLeave = true;
  bool publishUserId = false;
  std::vector<std::string> customRoomPropertiesForLobby;
  Table customRoomProperties;
  std::string joinSecret;  // checked by the server on join; never listed
};

struct FriendInfo {
  std::string userId;
  bool isOnline = false;
  std::string room;  // empty when not in a room
  bool isInRoom() const { return !room.empty(); }
};

// What an RPC or a stream packet says about itself.
struct MessageInfo {
  int32_t senderActor = 0;  // stamped by the server
  const Player* sender = nullptr;  // null when the sender has left
  double timestamp = 0;     // server time when the server relayed it
  int32_t viewId = 0;
};

}  // namespace net
