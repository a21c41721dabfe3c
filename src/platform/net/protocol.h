#pragma once
// Operation codes, argument schemas and error codes of the room service protocol.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace net {

// Which side sends an operation.
enum class Direction : uint8_t { ToServer, ToClient };

// Transport channels: 0 reliable ordered (control, RPCs, properties), 1 unreliable sequenced (streams).
enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };

enum class Op : uint8_t {
  // client -> server
  Hello = 1,            // protocol int, app version, user id, nickname, region, sign-in ticket ("" for a guest)
  JoinLobby = 2,
  LeaveLobby = 3,
  CreateRoom = 4,       // name, options table, custom properties table
  JoinRoom = 5,         // name, secret
  JoinRandomRoom = 6,   // expected properties table, max players int (0 = any)
  LeaveRoom = 7,
  SetRoomProperties = 8,    // properties, expected (table or null)
  SetPlayerProperties = 9,  // actor, properties, expected (table or null)
  SetRoomFlags = 10,        // open (bool or null), visible (bool or null)
  SetNickname = 11,         // nickname
  Instantiate = 12,         // view id, template, position, rotation, data, room object bool
  Destroy = 13,             // view id
  Rpc = 14,                 // view id, name, target int, target actor, args...
  RaiseEvent = 15,          // code byte, content, target actors (empty = others)
  Stream = 16,              // view id, values...
  RequestOwnership = 17,    // view id
  TransferOwnership = 18,   // view id, new owner actor
  Ping = 19,                // client time double
  FindFriends = 20,         // user ids
  // server -> client
  Welcome = 64,             // server time double, region, user id (the ticket's, or one given to a guest)
  Error = 65,               // error code int, message (sent before a disconnect)
  OperationFailed = 66,     // op byte, error code int, message
  JoinedLobby = 67,
  RoomList = 68,            // full bool, room entries (tables)...
  JoinedRoom = 69,          // own actor, room table, players (tables)...
  LeftRoom = 70,
  PlayerEntered = 71,       // player table
  PlayerLeft = 72,          // actor, inactive bool
  MasterChanged = 73,       // actor
  RoomPropertiesChanged = 74,    // sender actor, changed properties
  PlayerPropertiesChanged = 75,  // sender actor, target actor, changed properties
  RoomFlagsChanged = 76,         // open, visible, max players
  Instantiated = 77,        // owner actor, server time, view id, template, position, rotation, data, room object
  Destroyed = 78,           // view id
  RpcCall = 79,             // sender actor, server time, view id, name, args...
  EventRaised = 80,         // sender actor, code byte, content
  StreamData = 81,          // sender actor, server time, view id, values...
  OwnerChanged = 82,        // view id, owner actor, controller actor
  Pong = 83,                // client time, server time
  FriendList = 84,          // entries (tables: userId, online, room)...
  PropertiesSet = 85,       // op byte, applied bool: the answer to the sender of an update with expected values
  OwnershipRequest = 86,    // view id, requesting actor: asks the master client to arbitrate a scene or room object
};
const char* OpName(uint8_t op);

// RPC targets of the client API; their numbers travel in Op::Rpc.
enum class RpcTarget : int32_t {
  All = 0, Others = 1, MasterClient = 2, AllBuffered = 3, OthersBuffered = 4, Player = 5,
};

// Error codes in Op::Error and Op::OperationFailed.
enum class ErrorCode : int32_t {
  None = 0,
  RoomFull = 1,
  RoomClosed = 2,
  RoomNotFound = 3,
  RoomExists = 4,
  NoRandomMatch = 5,
  WrongSecret = 6,
  PropertiesMismatch = 7,
  NotInRoom = 8,
  AlreadyInRoom = 9,
  TooManyRooms = 10,
  NoSuchObject = 11,
  NotAllowed = 12,
  InvalidArguments = 13,
  MalformedMessage = 14,
  MessageTooLarge = 15,
  RateLimited = 16,
  VersionMismatch = 17,
  ServerFull = 18,
  Timeout = 19,
  UnknownRegion = 20,
  NotConnected = 21,
  CacheFull = 22,        // the room's replay cache, or this sender's share of it, is full
  TooManyAttempts = 23,  // too many wrong join secrets from this peer or address
  InvalidTicket = 24,    // the sign-in ticket is forged, expired or unreadable
};
const char* ErrorCodeName(ErrorCode code);

// View ids: a block of kViewIdsPerActor per actor number. Block 0 holds the fixed ids of
// scene objects (1 .. kFirstRoomObjectViewId-1) and the room objects that the master client
// instantiates (kFirstRoomObjectViewId .. kViewIdsPerActor-1).
inline constexpr int32_t kViewIdsPerActor = 1000;
inline constexpr int32_t kFirstRoomObjectViewId = 500;

}  // namespace net
