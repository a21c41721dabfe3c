#pragma once
// Operation codes, argument declarations and error codes of the room service protocol.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace net {

// Which side sends an operation.
enum class Direction : uint8_t { ToServer, ToClient };

// Transport channels: 0 reliable ordered (control, RPCs, properties), 1 unreliable sequenced (streams).
enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };

// Every operation of the protocol, declared once: its name, code and direction here, its
// arguments in VX_ARGS_<name> below. The message structs (messages.h), the encoder, the
// decoder's schema check (wire.cpp) and the table in docs/room-protocol.md (checked by a test)
// all come from these lists.
#define VX_ROOM_OPERATIONS(OP)                                                                              \
  OP(Hello, 1, ToServer) OP(JoinLobby, 2, ToServer) OP(LeaveLobby, 3, ToServer) OP(CreateRoom, 4, ToServer) \
  OP(JoinRoom, 5, ToServer) OP(JoinRandomRoom, 6, ToServer) OP(LeaveRoom, 7, ToServer)                      \
  OP(SetRoomProperties, 8, ToServer) OP(SetPlayerProperties, 9, ToServer) OP(SetRoomFlags, 10, ToServer)    \
  OP(SetNickname, 11, ToServer) OP(Instantiate, 12, ToServer) OP(Destroy, 13, ToServer) OP(Rpc, 14, ToServer) \
  OP(RaiseEvent, 15, ToServer) OP(Stream, 16, ToServer) OP(RequestOwnership, 17, ToServer)                  \
  OP(TransferOwnership, 18, ToServer) OP(Ping, 19, ToServer) OP(FindFriends, 20, ToServer) OP(Redirected, 21, ToServer) \
  OP(Welcome, 64, ToClient) OP(Error, 65, ToClient) OP(OperationFailed, 66, ToClient)                       \
  OP(JoinedLobby, 67, ToClient) OP(RoomList, 68, ToClient) OP(JoinedRoom, 69, ToClient)                     \
  OP(LeftRoom, 70, ToClient) OP(PlayerEntered, 71, ToClient) OP(PlayerLeft, 72, ToClient)                   \
  OP(MasterChanged, 73, ToClient) OP(RoomPropertiesChanged, 74, ToClient)                                   \
  OP(PlayerPropertiesChanged, 75, ToClient) OP(RoomFlagsChanged, 76, ToClient) OP(Instantiated, 77, ToClient) \
  OP(Destroyed, 78, ToClient) OP(RpcCall, 79, ToClient) OP(EventRaised, 80, ToClient)                       \
  OP(StreamData, 81, ToClient) OP(OwnerChanged, 82, ToClient) OP(Pong, 83, ToClient)                        \
  OP(FriendList, 84, ToClient) OP(PropertiesSet, 85, ToClient) OP(OwnershipRequest, 86, ToClient)  \
  OP(Redirect, 87, ToClient)

// The kinds of argument (ArgKind) and what each operation carries, in order. Rest, only last,
// takes any number of further values of any type.
// client -> server
#define VX_ARGS_Hello(A) \
  A(Int, protocol) A(String, appVersion) A(String, userId) A(String, nickname) A(String, region) A(String, ticket)
#define VX_ARGS_JoinLobby(A)
#define VX_ARGS_LeaveLobby(A)
#define VX_ARGS_CreateRoom(A) A(String, name) A(Table, options) A(Table, props)
#define VX_ARGS_JoinRoom(A) A(String, name) A(String, secret)
#define VX_ARGS_JoinRandomRoom(A) A(Table, expected) A(Int, maxPlayers)
#define VX_ARGS_LeaveRoom(A)
#define VX_ARGS_SetRoomProperties(A) A(Table, props) A(TableOrNull, expected)
#define VX_ARGS_SetPlayerProperties(A) A(Int, actor) A(Table, props) A(TableOrNull, expected)
#define VX_ARGS_SetRoomFlags(A) A(BoolOrNull, open) A(BoolOrNull, visible)
#define VX_ARGS_SetNickname(A) A(String, nickname)
#define VX_ARGS_Instantiate(A) \
  A(Int, viewId) A(String, templateName) A(Vector3, position) A(Quaternion, rotation) A(Any, data) A(Bool, roomObject)
#define VX_ARGS_Destroy(A) A(Int, viewId)
#define VX_ARGS_Rpc(A) A(Int, viewId) A(String, name) A(Int, target) A(Int, targetActor) A(Rest, args)
#define VX_ARGS_RaiseEvent(A) A(Byte, code) A(Any, content) A(IntArray, targets)
#define VX_ARGS_Stream(A) A(Int, viewId) A(Rest, values)
#define VX_ARGS_RequestOwnership(A) A(Int, viewId)
#define VX_ARGS_TransferOwnership(A) A(Int, viewId) A(Int, owner)
#define VX_ARGS_Ping(A) A(Double, clientTime)
#define VX_ARGS_FindFriends(A) A(StringArray, userIds)
// The lobby front's ticket, shown to a room process before repeating the join or creation there.
#define VX_ARGS_Redirected(A) A(String, ticket)
// server -> client
#define VX_ARGS_Welcome(A) A(Double, serverTime) A(String, region) A(String, userId)
#define VX_ARGS_Error(A) A(Int, code) A(String, reason)
#define VX_ARGS_OperationFailed(A) A(Byte, op) A(Int, code) A(String, text)
#define VX_ARGS_JoinedLobby(A)
#define VX_ARGS_RoomList(A) A(Bool, full) A(Rest, entries)
#define VX_ARGS_JoinedRoom(A) A(Int, actor) A(Table, room) A(Rest, players)
#define VX_ARGS_LeftRoom(A)
#define VX_ARGS_PlayerEntered(A) A(Table, player)
#define VX_ARGS_PlayerLeft(A) A(Int, actor) A(Bool, inactive)
#define VX_ARGS_MasterChanged(A) A(Int, actor)
#define VX_ARGS_RoomPropertiesChanged(A) A(Int, sender) A(Table, props)
#define VX_ARGS_PlayerPropertiesChanged(A) A(Int, sender) A(Int, actor) A(Table, props)
#define VX_ARGS_RoomFlagsChanged(A) A(Bool, open) A(Bool, visible) A(Int, maxPlayers)
#define VX_ARGS_Instantiated(A)                                                                          \
  A(Int, owner) A(Double, serverTime) A(Int, viewId) A(String, templateName) A(Vector3, position) \
  A(Quaternion, rotation) A(Any, data) A(Bool, roomObject)
#define VX_ARGS_Destroyed(A) A(Int, viewId)
#define VX_ARGS_RpcCall(A) A(Int, sender) A(Double, serverTime) A(Int, viewId) A(String, name) A(Rest, args)
#define VX_ARGS_EventRaised(A) A(Int, sender) A(Byte, code) A(Any, content)
#define VX_ARGS_StreamData(A) A(Int, sender) A(Double, serverTime) A(Int, viewId) A(Rest, values)
#define VX_ARGS_OwnerChanged(A) A(Int, viewId) A(Int, owner) A(Int, controller)
#define VX_ARGS_Pong(A) A(Double, clientTime) A(Double, serverTime)
#define VX_ARGS_FriendList(A) A(Rest, entries)
#define VX_ARGS_PropertiesSet(A) A(Byte, op) A(Bool, applied)
#define VX_ARGS_OwnershipRequest(A) A(Int, viewId) A(Int, requester)
// The lobby front's answer to a join or creation: the room process at `address` (HOST:PORT)
// holds or is to hold `room`, and admits this player to it with `ticket`.
#define VX_ARGS_Redirect(A) A(String, address) A(String, room) A(String, ticket)

enum class Op : uint8_t {
#define VX_OP_CODE(name, code, direction) name = code,
  VX_ROOM_OPERATIONS(VX_OP_CODE)
#undef VX_OP_CODE
};

// What an argument may be on the wire.
enum class ArgKind : uint8_t {
  Int, Byte, Bool, Double, String, Vector3, Quaternion, Table, TableOrNull, BoolOrNull, Any, IntArray, StringArray,
  Rest,  // any further values
};
const char* ArgKindName(ArgKind kind);  // as docs/room-protocol.md writes it

struct ArgDeclaration {
  ArgKind kind;
  const char* name;
};

// One operation's declaration, for the schema check and for tools.
struct OperationDeclaration {
  Op op;
  const char* name;
  Direction direction;
  const ArgDeclaration* args;
  uint8_t count;  // arguments, Rest included
};
// Every operation, in code order; FindOperation gives null for an unknown code.
std::span<const OperationDeclaration> Operations();
const OperationDeclaration* FindOperation(uint8_t op);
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
