#pragma once
// The tables that describe rooms and players on the wire (JoinedRoom, PlayerEntered,
// RoomList, CreateRoom's options, FriendList), written and read in one place for the server,
// the client and the client's offline room; and the one rule for property updates.
#include <string>
#include <vector>

#include "platform/net/room_types.h"
#include "platform/net/value.h"

namespace net {

// The room as a joiner learns it (JoinedRoom).
struct RoomState {
  std::string name;
  int32_t maxPlayers = 0;
  bool open = true;
  bool visible = true;
  int32_t master = 0;
  bool cleanupCacheOnLeave = true;
  std::vector<std::string> lobbyProperties;
  Table props;
};
Table RoomStateTable(const RoomState& room);
RoomState ReadRoomState(const Table& table);

// A room member (JoinedRoom, PlayerEntered): actor number, nickname, user id, properties.
Table PlayerTable(int32_t actor, const std::string& nickName, const std::string& userId, const Table& props);
// The flags that only the receiver knows (local, master) are left unset.
Player ReadPlayer(const Table& table);

// A lobby listing (RoomList), or the notice that a room is gone from the lobby.
Table ListingTable(const RoomInfo& room);
Table RemovedListingTable(const std::string& name);
bool IsRemovedListing(const Table& table);
RoomInfo ReadListing(const Table& table);

// CreateRoom's options (the custom properties travel beside them).
Table RoomOptionsTable(const RoomOptions& options);
RoomOptions ReadRoomOptions(const Table& table);

Table FriendTable(const FriendInfo& entry);
FriendInfo ReadFriend(const Table& table);

// A property update: with expected values it applies only when every expected key holds its
// value (Null: absent); false then, and nothing changes.
bool ApplyPropertyUpdate(Table& props, const Table& update, const Table* expected);
inline constexpr const char* kRoomPropertiesMismatch = "the room's properties differ from the expected values";
inline constexpr const char* kPlayerPropertiesMismatch = "the player's properties differ from the expected values";

}  // namespace net
