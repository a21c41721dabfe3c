#pragma once
// What a room server tells the room directory and asks of it, when several processes share
// one lobby. The server core runs on the network loop and must never wait on the directory:
// it hands over the latest state (which the directory writes later, batched) and sends requests
// whose answers it collects in a later Service. The PostgreSQL implementation is
// room/pg_directory.h.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/room_types.h"

namespace room {

// One room as the directory holds it: what the lobby lists (never the join secret), and
// whether it is listed at all (a hidden room is still found by name).
struct DirectoryListing {
  std::string partition;  // region and game version: players see only their own partition
  net::RoomInfo room;
};

struct DirectoryServer {
  std::string id;
  std::string address;  // HOST:PORT the clients connect to
  std::string region;
  bool lobbyFront = false;
  int players = 0;
  int rooms = 0;
};

// What a lobby front serves from: the live processes and every room they hold, read at once.
struct DirectorySnapshot {
  uint64_t serial = 0;  // grows with every read
  std::vector<DirectoryServer> servers;
  struct Room {
    std::string serverId;
    DirectoryListing listing;
  };
  std::vector<Room> rooms;
  const DirectoryServer* FindServer(const std::string& id) const;
};

// The answer to a request, collected by the server with TakeAnswers.
struct DirectoryAnswer {
  uint64_t request = 0;
  bool ok = false;
  std::string error;                    // when !ok: the directory's trouble, for the player
  std::vector<net::FriendInfo> friends; // LookUpFriends
  bool claimed = false;                 // ClaimRoom: the name was free and is now the server's
};

class Directory {
 public:
  virtual ~Directory() = default;

  // ---- a room process's own state; each call replaces what was said before
  // A room's listing, or its end (nullopt).
  virtual void PublishListing(const std::string& partition, const std::string& name, std::optional<net::RoomInfo> room) = 0;
  // A connected user and the room he is in (empty: none), or his leaving (nullopt).
  struct Presence {
    std::string partition;
    std::string room;
  };
  virtual void PublishPresence(const std::string& userId, std::optional<Presence> presence) = 0;
  virtual void PublishLoad(int players, int rooms) = 0;

  // ---- reads
  // The latest snapshot (a lobby front refreshes it at a short interval); null before the first.
  virtual std::shared_ptr<const DirectorySnapshot> Snapshot() = 0;
  // Where each user is, over every live process.
  virtual void LookUpFriends(uint64_t request, std::vector<std::string> userIds) = 0;
  // Claims a new room's name for a process, unless a live room or a recent claim holds it.
  virtual void ClaimRoom(uint64_t request, const std::string& partition, const std::string& name,
                         const std::string& serverId) = 0;
  // Answers that arrived since the last call.
  virtual std::vector<DirectoryAnswer> TakeAnswers() = 0;
  // This process's id in the directory.
  virtual const std::string& serverId() const = 0;
};

}  // namespace room
