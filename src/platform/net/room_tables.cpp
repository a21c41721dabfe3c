/*
 * Turns room, player, listing, option and friend records into keyed tables and back, through free
 * functions that keep no state. A writer and its reader are tied only by their key strings, so a
 * key renamed on one side still compiles and the value is lost. Listings have a second, shorter
 * form for removals, which a receiver must tell apart before reading. The last function changes a
 * property table in place, behind an optional check.
 */
#include "platform/net/room_tables.h"

namespace net {

Table RoomStateTable(const RoomState& room) {
  return Table{{"name", Value(room.name)},
               {"maxPlayers", Value(room.maxPlayers)},
               {"open", Value(room.open)},
               {"visible", Value(room.visible)},
               {"master", Value(room.master)},
               {"cleanupCacheOnLeave", Value(room.cleanupCacheOnLeave)},
               {"lobbyProperties", Value(room.lobbyProperties)},
               {"props", Value(room.props)}};
}

RoomState ReadRoomState(const Table& t) {
  RoomState room;
  room.name = t.Get("name").AsString();
  room.maxPlayers = t.Get("maxPlayers").AsInt();
  // The true passed here repeats RoomState's own default, as it does for visible and
  // cleanupCacheOnLeave; change them together.
  room.open = t.Get("open").AsBool(true);
  room.visible = t.Get("visible").AsBool(true);
  room.master = t.Get("master").AsInt();
  room.cleanupCacheOnLeave = t.Get("cleanupCacheOnLeave").AsBool(true);
  room.lobbyProperties = t.Get("lobbyProperties").AsStringArray();
  room.props = t.Get("props").AsTable();
  return room;
}

Table PlayerTable(int32_t actor, const std::string& nickName, const std::string& userId, const Table& props) {
  return Table{{"actor", Value(actor)}, {"nickname", Value(nickName)}, {"userId", Value(userId)}, {"props", Value(props)}};
}

// isMasterClient, isInactive and isLocal stay false, since the table has no keys for them.
Player ReadPlayer(const Table& t) {
  Player player;
  player.actorNumber = t.Get("actor").AsInt();
  player.nickName = t.Get("nickname").AsString();
  player.userId = t.Get("userId").AsString();
  player.customProperties = t.Get("props").AsTable();
  return player;
}

Table ListingTable(const RoomInfo& room) {
  return Table{{"name", Value(room.name)},
               {"players", Value(room.playerCount)},
               {"maxPlayers", Value(room.maxPlayers)},
               {"open", Value(room.isOpen)},
               {"visible", Value(room.isVisible)},
               {"hasSecret", Value(room.hasSecret)},
               {"props", Value(room.customProperties)}};
}

Table RemovedListingTable(const std::string& name) { return Table{{"name", Value(name)}, {"removed", Value(true)}}; }

bool IsRemovedListing(const Table& t) { return t.Get("removed").AsBool(); }

// Fills RoomInfo by position, so the order must follow its field declarations; swapping the two
// counts would still compile. Call IsRemovedListing first, because a removal notice carries only a
// name and would read as an ordinary room.
RoomInfo ReadListing(const Table& t) {
  return {t.Get("name").AsString(),         t.Get("players").AsInt(),        t.Get("maxPlayers").AsInt(),
          t.Get("open").AsBool(true),       t.Get("visible").AsBool(true),   t.Get("hasSecret").AsBool(),
          t.Get("props").AsTable()};
}

Table RoomOptionsTable(const RoomOptions& options) {
  return Table{{"maxPlayers", Value(options.maxPlayers)},
               {"open", Value(options.isOpen)},
               {"visible", Value(options.isVisible)},
               {"cleanupCacheOnLeave", Value(options.cleanupCacheOnLeave)},
               {"publishUserId", Value(options.publishUserId)},
               {"lobbyProperties", Value(options.customRoomPropertiesForLobby)},
               {"secret", Value(options.joinSecret)}};
}

// customRoomProperties stays empty, as the table has no key for it.
RoomOptions ReadRoomOptions(const Table& t) {
  RoomOptions options;
  options.maxPlayers = t.Get("maxPlayers").AsInt(0);
  options.isOpen = t.Get("open").AsBool(true);
  options.isVisible = t.Get("visible").AsBool(true);
  options.cleanupCacheOnLeave = t.Get("cleanupCacheOnLeave").AsBool(true);
  options.publishUserId = t.Get("publishUserId").AsBool(false);
  options.customRoomPropertiesForLobby = t.Get("lobbyProperties").AsStringArray();
  options.joinSecret = t.Get("secret").AsString();
  return options;
}

Table FriendTable(const FriendInfo& entry) {
  return Table{{"userId", Value(entry.userId)}, {"online", Value(entry.isOnline)}, {"room", Value(entry.room)}};
}

FriendInfo ReadFriend(const Table& t) { return {t.Get("userId").AsString(), t.Get("online").AsBool(), t.Get("room").AsString()}; }

bool ApplyPropertyUpdate(Table& props, const Table& update, const Table* expected) {
  // The check comes before the merge, so a refused update leaves props untouched; a null expected
  // skips it. If a key holds 1 and two updates both expect 1 and write 2, the second finds 2 and
  // gets false.
  if (expected && !props.Matches(*expected)) return false;
  props.Merge(update);
  return true;
}

}  // namespace net
