// vxfps-room: the realtime room service over UDP (ENet).
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "room/pg_directory.h"
#include "room/server.h"
#include "room/udp_front.h"
#include "recording/recording.h"

namespace {
// The signal handler does nothing but set this flag, as little else is allowed inside one; the
// service loop in main reads it between two Service calls and then shuts down in the ordinary way.
std::atomic<bool> stopRequested{false};
void RequestStop(int) { stopRequested = true; }

// A file name from a room name that players chose: letters, digits, '-' and '_' kept, the rest
// '_', so that no name reaches outside the folder.
std::string FileStem(const std::string& roomName) {
  // Each kept or replaced character yields exactly one, so "a/b c" becomes "a_b_c". Different room
  // names can end up with the same stem; the serial number that the recorder adds keeps their
  // files apart.
  std::string stem;
  for (char c : roomName.substr(0, 64)) stem += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  // Only an empty room name gets here with an empty stem.
  return stem.empty() ? "room" : stem;
}

// The first line of a key file, without trailing blanks; empty when unreadable.
std::string ReadKey(const std::string& file) {
  // A file that cannot be opened makes getline fail and leaves the key empty, so callers need to
  // test just for an empty key to catch a missing file and a blank first line alike.
  std::ifstream in(file);
  std::string key;
  std::getline(in, key);
  while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
  return key;
}
}  // namespace

// Goes from options to checks to the listening socket, then the directory, the server and the
// service loop. Exit code 2 means that a setting cannot be used, 1 that the socket could not be
// opened, and 0 an orderly stop after SIGINT or SIGTERM.
int main(int argc, char** argv) {
  CLI::App app{"vxfps-room: the realtime room service (lobby, rooms, properties, RPCs, state streams) over UDP."};
  app.set_version_flag("--version", std::string("vxfps-room ") + VXFPS_VERSION);
  room::ServerConfig config;
  // Loopback by default, so a plain start is reachable from this machine alone until --bind names
  // another address.
  std::string bind = "127.0.0.1";
  uint16_t port = 5055;
  std::string logLevel = "info";
  // Options write straight into the variables and config fields bound to them, and
  // capture_default_str shows the value held at this point in the help. A default is therefore
  // changed where the variable or ServerConfig sets it, not here.
  app.add_option("--bind", bind, "Address to listen on")->capture_default_str();
  app.add_option("--port", port, "UDP port to listen on (0: let the system choose)")->capture_default_str();
  app.add_option("--max-peers", config.maxPeers, "Connected clients at most")->capture_default_str()->check(CLI::Range(1, 4095));
  app.add_option("--max-rooms", config.maxRooms, "Rooms at most")->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--max-players", config.maxPlayersPerRoom, "Players per room at most")->capture_default_str()->check(CLI::Range(1, 255));
  app.add_option("--max-message-bytes", config.limits.maxMessageBytes, "Largest message a client may send")
      ->capture_default_str()->check(CLI::Range(256u, 16u * 1024 * 1024));
  app.add_option("--max-packet-bytes", config.limits.maxPacketBytes, "Largest packet a client may send")
      ->capture_default_str()->check(CLI::Range(256u, 64u * 1024 * 1024));
  app.add_option("--rate", config.messagesPerSecond, "Messages per second a client may send, sustained")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--burst", config.messageBurst, "Messages a client may send in one burst")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--peer-timeout", config.peerTimeout, "Seconds of silence after which a client counts as gone")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--master-timeout", config.masterTimeout,
                 "Seconds of silence after which a room's master client hands the role to a player still heard")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--max-peers-per-address", config.maxPeersPerAddress,
                 "Connected clients from one network address at most (raise it for load tests on loopback)")
      ->capture_default_str()->check(CLI::Range(1, 4095));
  app.add_option("--wrong-secrets-per-peer", config.wrongSecretsPerPeer, "Wrong join secrets after which a client is dropped")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--wrong-secrets-per-address", config.wrongSecretsPerAddress,
                 "Wrong join secrets from one address after which its secret-protected joins are refused for the window")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--wrong-secret-window", config.wrongSecretWindow, "Seconds over which wrong join secrets of an address count")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--cache-entries-per-sender", config.cacheEntriesPerSender,
                 "Buffered calls one player may have in a room's replay cache; past it the player is dropped")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--cache-bytes-per-sender", config.cacheBytesPerSender, "Bytes of buffered calls one player may have in a room")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--cache-entries-per-room", config.cacheEntriesPerRoom, "Buffered calls a room keeps; past it they are refused")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--cache-bytes-per-room", config.cacheBytesPerRoom, "Bytes of buffered calls a room keeps")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--shared-room-keys", config.sharedRoomKeys,
                 "Room properties any player may write with expected values (the master writes all others)")
      ->capture_default_str()->delimiter(',');
  // Parsed as plain ints so that the range check sees numbers, then copied back into config after
  // parsing. It starts from config's own codes, so leaving the option out keeps them.
  std::vector<int> masterOnlyEvents(config.masterOnlyEventCodes.begin(), config.masterOnlyEventCodes.end());
  app.add_option("--master-only-events", masterOnlyEvents,
                 "Custom event codes only the master client may raise (101 removes a player from the room)")
      ->capture_default_str()->delimiter(',')->check(CLI::Range(0, 255));
  size_t socketBuffer = room::kDefaultSocketBufferBytes;
  app.add_option("--socket-buffer", socketBuffer,
                 "Bytes of the UDP socket's receive and send buffers; datagrams beyond a full receive buffer are lost "
                 "(the system caps it at net.core.rmem_max / wmem_max)")
      ->capture_default_str()->check(CLI::Range(size_t{64} * 1024, size_t{1} << 30));
  std::string ticketKeyFile;
  app.add_option("--ticket-key-file", ticketKeyFile,
                 "File whose first line is the key of the backend's sign-in tickets (the backend's --room-ticket-key-file); "
                 "without it every client is a guest with an id the server gives");
  std::string recordDir;
  app.add_option("--record", recordDir,
                 "Folder to record every room into, one file per room (ROOM-STARTTIME-N.vxrec); play one back with "
                 "`vxfps replay FILE`");
  app.add_option("--regions", config.regions, "Accepted region codes (none given: any)")->capture_default_str()->delimiter(',');
  std::string directoryUrl, publicAddress, region = "eu", redirectKeyFile;
  // A serverTimeout of 0 means not given and is replaced by three heartbeats further down. The
  // option's own range starts at 0.1, so 0 cannot come from the command line.
  double heartbeat = 1.0, serverTimeout = 0;
  app.add_option("--directory", directoryUrl,
                 "PostgreSQL URL of the room directory shared by the processes of one service (default: the "
                 "VXFPS_DIRECTORY_URL environment variable; neither: this process is the whole service). With it, "
                 "joins and creations are admitted only with the lobby front's redirect ticket: clients connect "
                 "to the lobby front");
  app.add_option("--public-address", publicAddress, "HOST:PORT clients are sent to (default: the bound address and port)");
  app.add_option("--region", region, "Region this process serves, for placing new rooms")->capture_default_str();
  bool lobbyFront = false;
  app.add_flag("--lobby-front", lobbyFront,
               "Hold no rooms: serve the lobby, the room list and the friend lookup from the directory and redirect "
               "joins and creations to the room processes (needs --directory)");
  app.add_option("--redirect-key-file", redirectKeyFile,
                 "File whose first line is the key of redirect tickets, the same for the lobby front and the room "
                 "processes (default: the VXFPS_REDIRECT_KEY environment variable); required with --directory");
  app.add_option("--heartbeat", heartbeat, "Seconds between heartbeats to the directory")
      ->capture_default_str()->check(CLI::Range(0.05, 60.0));
  app.add_option("--server-timeout", serverTimeout,
                 "Seconds after its last heartbeat that a process counts as dead: its rooms leave the lobby (default: 3 heartbeats)")
      ->check(CLI::Range(0.1, 600.0));
  app.add_option("--log-level", logLevel, "error, warning, info or debug")
      ->capture_default_str()->check(CLI::IsMember({"error", "warning", "info", "debug"}));
  // Returns from main by itself on a bad option and also after --help or --version, so the code
  // below runs only with values that passed their checks.
  CLI11_PARSE(app, argc, argv);
  config.masterOnlyEventCodes.assign(masterOnlyEvents.begin(), masterOnlyEvents.end());
  // A ticket key file that was named but gives no key stops the start. Going on with an empty key
  // would mean running as if the option had been left out, with every client a guest.
  if (!ticketKeyFile.empty()) {
    std::ifstream in(ticketKeyFile);
    std::getline(in, config.ticketKey);
    while (!config.ticketKey.empty() && (config.ticketKey.back() == '\r' || config.ticketKey.back() == ' ')) config.ticketKey.pop_back();
    if (config.ticketKey.empty()) {
      std::cerr << "vxfps-room: cannot read a ticket key from '" << ticketKeyFile << "'" << std::endl;
      return 2;
    }
  }
  // The command line wins over the environment. When neither gives a URL, the directory stays
  // unused and this process is the whole service.
  if (directoryUrl.empty()) {
    if (const char* url = std::getenv("VXFPS_DIRECTORY_URL")) directoryUrl = url;
  }
  // A lobby front holds no rooms and serves what the directory tells it, so without one it would
  // have nothing to offer.
  if (lobbyFront && directoryUrl.empty()) {
    std::cerr << "vxfps-room: --lobby-front needs --directory (or VXFPS_DIRECTORY_URL)" << std::endl;
    return 2;
  }
  if (!directoryUrl.empty()) {
    // The environment variable is read only when no key file was named. A named file that yields
    // no key is therefore an error, even with the variable set, and the message below then tells
    // which file it was.
    if (!redirectKeyFile.empty()) {
      config.redirectKey = ReadKey(redirectKeyFile);
    } else if (const char* key = std::getenv("VXFPS_REDIRECT_KEY")) {
      config.redirectKey = key;
    }
    if (config.redirectKey.empty()) {
      std::cerr << "vxfps-room: a room directory needs the key of redirect tickets: --redirect-key-file FILE (or "
                   "VXFPS_REDIRECT_KEY), the same for the lobby front and every room process"
                << (redirectKeyFile.empty() ? "" : "; cannot read a key from '" + redirectKeyFile + "'") << std::endl;
      return 2;
    }
    // Without --public-address the bind address itself is published to clients, and a wildcard
    // address is nothing they could connect to.
    if (publicAddress.empty() && (bind == "0.0.0.0" || bind == "::")) {
      std::cerr << "vxfps-room: bound to every address, so clients cannot be told where to go: give --public-address HOST:PORT"
                << std::endl;
      return 2;
    }
    // The default heartbeat of 1 second gives a timeout of 3, so two beats in a row may be missed
    // before the process counts as dead.
    if (serverTimeout <= 0) serverTimeout = 3 * heartbeat;
    // With a heartbeat of 5 and a timeout of 4, a healthy process would count as dead for the last
    // second of each period, and its rooms would flicker in the lobby.
    if (serverTimeout <= heartbeat) {
      std::cerr << "vxfps-room: --server-timeout must be longer than --heartbeat, or live processes count as dead" << std::endl;
      return 2;
    }
  }
  // A message travels inside a packet, so the packet limit may not be the smaller one. A message
  // limit of 4 MiB with a packet limit of 1 MiB raises the latter to 4 MiB. This has to happen
  // before Listen, which is given the packet limit.
  if (config.limits.maxPacketBytes < config.limits.maxMessageBytes) config.limits.maxPacketBytes = config.limits.maxMessageBytes;

  if (!recordDir.empty()) {
    std::error_code failed;
    std::filesystem::create_directories(recordDir, failed);
    // Problems arrive in the error code instead of as exceptions. The second test covers a path
    // that exists but is no folder, where no error need be reported.
    if (failed || !std::filesystem::is_directory(recordDir)) {
      std::cerr << "vxfps-room: cannot use the recording folder '" << recordDir << "': "
                << (failed ? failed.message() : "not a folder") << std::endl;
      return 2;
    }
    // Found out now rather than at the first room: the folder takes files.
    const std::filesystem::path probe = std::filesystem::path(recordDir) / ".vxfps-room-probe";
    // The temporary stream creates the file and closes it again at once, which is the whole test.
    // Whether the removal afterwards succeeds is not looked at.
    if (!std::ofstream(probe)) {
      std::cerr << "vxfps-room: cannot write into the recording folder '" << recordDir << "'" << std::endl;
      return 2;
    }
    std::filesystem::remove(probe, failed);
    // The recorder keeps its own copy of the folder name and its own count of rooms, hence
    // mutable. The count goes into each name, so two rooms with one stem and one start time still
    // get separate files: a third room "Arena #1" is written to "Arena__1-", its start time, and
    // "-3.vxrec". When the file cannot be created, the error is printed and the caller receives
    // null instead of a writer.
    config.recordRoom = [recordDir, serial = 0](const recording::Header& header) mutable -> std::unique_ptr<recording::Writer> {
      const std::filesystem::path path = std::filesystem::path(recordDir) /
          (FileStem(header.roomName) + "-" + std::to_string(header.startedAt) + "-" + std::to_string(++serial) + ".vxrec");
      auto writer = recording::Writer::Create(path, header);
      if (!writer) {
        std::cerr << "[error] " << writer.error() << std::endl;
        return nullptr;
      }
      return std::move(*writer);
    };
  }
  // The option accepts four words, so what remains after the three comparisons is "info".
  room::LogLevel level = logLevel == "error"     ? room::LogLevel::Error
                         : logLevel == "warning" ? room::LogLevel::Warning
                         : logLevel == "debug"   ? room::LogLevel::Debug
                                                 : room::LogLevel::Info;
  // The socket is opened before the directory starts because with port 0 the real port is known
  // only then, and the directory publishes it. Being declared first, the front also outlives the
  // server that is handed a reference to it.
  room::UdpFront front;
  if (auto listening = front.Listen(bind, port, static_cast<size_t>(config.maxPeers), config.limits.maxPacketBytes,
                                    config.peerTimeout, socketBuffer);
      !listening) {
    std::cerr << "vxfps-room: " << listening.error() << std::endl;
    return 1;
  }
  auto buffers = front.socketBuffers();
  // Smaller buffers than asked for are no reason to stop: the process runs on with what the system
  // gave and says so.
  if (buffers.receive < socketBuffer || buffers.send < socketBuffer) {
    std::cerr << "[warning] the system granted socket buffers of " << buffers.receive << " bytes (receive) and " << buffers.send
              << " (send), not the " << socketBuffer
              << " asked for: raise net.core.rmem_max and net.core.wmem_max, or datagrams are lost under load" << std::endl;
  }
  // The directory's worker logs from its own thread: one line at a time, whole. The start lines
  // (listening, registered) show at every log level: scripts wait for them.
  std::mutex logMutex;
  auto announce = [&logMutex](const std::string& text) {
    std::lock_guard lock(logMutex);
    std::cout << "[info] " << text << std::endl;
  };
  // The comparison relies on LogLevel growing from error to debug: at level Warning, an Info line
  // is greater and is dropped, before the mutex is even taken. The sink holds a reference to
  // logMutex, so it may not be used after main's locals are gone.
  room::LogSink log = [&logMutex, level](room::LogLevel at, const std::string& text) {
    if (at > level) return;
    std::lock_guard lock(logMutex);
    std::cout << "[" << room::LogLevelName(at) << "] " << text << std::endl;
  };
  // The place of this declaration matters. Locals are destroyed in reverse order: first the
  // server, which has a plain pointer to the directory through config, then the directory, whose
  // destructor joins the worker thread, and only later the mutex under which that worker logs.
  std::unique_ptr<room::PgDirectory> directory;
  if (!directoryUrl.empty()) {
    room::PgDirectoryOptions options;
    options.url = directoryUrl;
    // Takes the port from the front and not from the option, which may be 0.
    options.address = publicAddress.empty() ? bind + ":" + std::to_string(front.port()) : publicAddress;
    options.region = region;
    options.lobbyFront = lobbyFront;
    options.heartbeat = heartbeat;
    options.serverTimeout = serverTimeout;
    // The default heartbeat of 1 second gives a refresh every 0.25 seconds; a heartbeat of 0.1
    // brings the refresh down to 0.1 as well.
    options.refreshInterval = std::min(0.25, heartbeat);
    options.log = log;
    options.registered = announce;
    directory = std::make_unique<room::PgDirectory>(options);
    // Ownership stays with the local pointer. Both fields have to be set before the server below
    // is built from config.
    config.directory = directory.get();
    config.lobbyFront = lobbyFront;
  }
  // The server gets the front to send through, and the front is then given the server to deliver
  // to, so the two must be joined before the first Service call.
  room::Server server(config, front, log, level);
  front.Attach(&server);
  // Until here a signal ends the process in the system's default way. The handlers are in place
  // before the listening line is printed, so a script that waits for that line can already ask for
  // an orderly stop.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  announce("vxfps-room listening on " + bind + ":" + std::to_string(front.port()));
  while (!stopRequested) front.Service(5);
  auto stats = server.stats();
  std::cout << "[info] shutting down: " << stats.peers << " peers, " << stats.rooms << " rooms, " << stats.messagesIn
            << " messages in, " << stats.messagesOut << " out, largest replay cache " << stats.largestCache << " calls"
            << std::endl;
  // The directory is still running at this point, so the figures leave out the deregistration that
  // its destructor sends.
  if (directory) {
    const room::DirectoryCost cost = directory->cost();
    std::ostringstream line;
    // Per second, and per room per second (the heartbeats are a fixed cost of the process: a
    // process that held few rooms shows a high figure per room).
    line << std::setprecision(3) << "room directory: " << cost.queries << " queries, " << cost.bytesSent << " bytes sent in "
         << static_cast<int>(cost.seconds) << " s";
    // Both divisors can be 0: the seconds if the worker has not completed a first pass, the room
    // seconds if the process held no rooms. For 600 queries in 300 seconds with 2 rooms
    // throughout, this gives 2 queries per second and, over 600 room seconds, 1 per room per
    // second.
    if (cost.seconds > 0) {
      line << " (" << cost.queries / cost.seconds << " queries, " << cost.bytesSent / cost.seconds << " bytes per second)";
    }
    if (cost.roomSeconds > 0) {
      line << "; per room per second: " << cost.queries / cost.roomSeconds << " queries, " << cost.bytesSent / cost.roomSeconds
           << " bytes";
    }
    announce(line.str());
  }
  return 0;
}
