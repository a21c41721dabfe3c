#pragma once
// The room directory in PostgreSQL (libpq). Everything that touches the database runs on one
// worker thread: the room server hands over its state and requests and never waits. The worker
// registers the process and sends its heartbeat with its load, writes the listings and presence
// that changed (one transaction per batch), answers friend lookups and name claims, refreshes
// a lobby front's snapshot, and sweeps processes whose heartbeat is older than the timeout.
// A database that is down is logged once and retried; on reconnect (or when this process was
// swept meanwhile) its whole state is written again.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "room/directory.h"
#include "room/server.h"

namespace room {

struct PgDirectoryOptions {
  std::string url;       // postgresql://...
  std::string serverId;  // empty: made from the host name, the process id and a random part
  std::string address;   // HOST:PORT the clients are sent to
  std::string region = "eu";
  bool lobbyFront = false;
  double heartbeat = 1.0;        // seconds between heartbeats
  double serverTimeout = 3.0;    // a process silent for longer is dead
  double publishInterval = 0.2;  // changed listings and presence are written at most this often
  double refreshInterval = 0.25; // a lobby front reads the listings this often
  double claimSeconds = 40;      // a claimed name waits this long for its room to appear
  double retryInterval = 1.0;    // between attempts to reach a database that is down
  LogSink log;                   // called from the worker thread, a whole line at a time
  // Told once, from the worker thread, when the directory first has this process.
  std::function<void(const std::string&)> registered;
};

// What the directory cost, for the log at exit.
struct DirectoryCost {
  uint64_t queries = 0;
  uint64_t bytesSent = 0;  // on the wire to the database (TCP), or the statements' parameters (Unix socket)
  double seconds = 0;      // since the start
  double roomSeconds = 0;  // rooms held, integrated over time
};

class PgDirectory final : public Directory {
 public:
  explicit PgDirectory(PgDirectoryOptions options);
  // Removes this process's rows (a clean stop takes its rooms out of the lobby at once).
  ~PgDirectory() override;
  PgDirectory(const PgDirectory&) = delete;
  PgDirectory& operator=(const PgDirectory&) = delete;

  void PublishListing(const std::string& partition, const std::string& name, std::optional<net::RoomInfo> room) override;
  void PublishPresence(const std::string& userId, std::optional<Presence> presence) override;
  void PublishLoad(int players, int rooms) override;
  std::shared_ptr<const DirectorySnapshot> Snapshot() override;
  void LookUpFriends(uint64_t request, std::vector<std::string> userIds) override;
  void ClaimRoom(uint64_t request, const std::string& partition, const std::string& name, const std::string& serverId) override;
  std::vector<DirectoryAnswer> TakeAnswers() override;
  const std::string& serverId() const override { return options_.serverId; }

  DirectoryCost cost() const;
  // Registered and reachable at the last attempt.
  bool connected() const { return connected_; }

 private:
  struct Connection;
  struct Claim {
    uint64_t request;
    std::string partition, name, serverId;
  };
  struct Lookup {
    uint64_t request;
    std::vector<std::string> userIds;
  };

  void Run();
  bool Connect();
  void Disconnected(const std::string& error);
  void Log(LogLevel level, const std::string& text);
  void Heartbeat();
  void WriteChanges();
  void ReadSnapshot();
  void Answer(std::vector<Claim>& claims, std::vector<Lookup>& lookups);
  void FailRequests(std::vector<Claim>& claims, std::vector<Lookup>& lookups, const std::string& error);

  PgDirectoryOptions options_;
  std::unique_ptr<Connection> connection_;
  std::atomic<bool> connected_{false};
  std::atomic<uint64_t> queries_{0}, bytes_{0};
  bool registered_ = false;   // the first registration has been told
  bool downLogged_ = false;   // the database being down has been told (once per outage)

  // Shared with the server's thread.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  using RoomKey = std::pair<std::string, std::string>;  // partition, name
  std::map<RoomKey, std::optional<net::RoomInfo>> newListings_;  // since the worker last took them
  std::map<std::string, std::optional<Presence>> newPresence_;   // by user id
  int players_ = 0, rooms_ = 0;
  std::vector<Claim> claims_;
  std::vector<Lookup> lookups_;
  std::vector<DirectoryAnswer> answers_;
  std::shared_ptr<const DirectorySnapshot> snapshot_;
  DirectoryCost cost_;

  // The worker's own: the whole state, and what of it the database has not got yet.
  std::map<RoomKey, net::RoomInfo> listings_;
  std::map<std::string, Presence> presence_;
  std::set<RoomKey> unwrittenListings_;
  std::set<std::string> unwrittenPresence_;
  std::string lastError_;    // the last statement error told
  uint64_t snapshotSerial_ = 0;
  std::thread worker_;
};

}  // namespace room
