// vxfps-backend: the game's web backend (account scripts over HTTP) on SQLite or PostgreSQL.
#include <CLI/CLI.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <pthread.h>

#include "backend/outbox_command.h"
#include "backend/tickets_command.h"
#include "backend/server.h"
#include "backend/settings.h"

namespace {

// Files of earlier versions may be readable by every local user; the database holds password
// hashes and the outbox's keys, so it is made the owner's alone.
void RestrictDatabaseFiles(const std::string& db, backend::Log& log) {
  // A PostgreSQL URL names no local files to restrict.
  if (backend::IsPostgresUrl(db)) return;
  // The empty suffix is the database itself; the others are the files SQLite keeps beside it,
  // which can hold the same data.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::string path = db + suffix;
    struct stat info {};
    // Skips files that do not exist and those without any group or other permissions. Mode 0644
    // masked with 077 leaves 044 and is changed; 0600 leaves 0.
    if (stat(path.c_str(), &info) != 0 || (info.st_mode & 077) == 0) continue;
    if (chmod(path.c_str(), 0600) == 0)
      log.Write(backend::LogLevel::Warning, "made '" + path + "' readable and writable by its owner only");
    else
      log.Write(backend::LogLevel::Warning, "'" + path + "' is readable by other users and cannot be changed");
  }
}

// Every connection is a file descriptor: lift the soft limit towards what the caps need.
void RaiseDescriptorLimit(const backend::HttpLimits& limits, backend::Log& log) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // The extra 256 leave room for descriptors other than client connections: 1000 connections ask
  // for 1256.
  rlim_t wanted = static_cast<rlim_t>(limits.maxConnections) + 256;
  if (limit.rlim_cur >= wanted) return;
  // Without privileges the soft limit can rise no further than the hard one. With 1256 wanted and
  // a hard limit of 1024, it becomes 1024.
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
  // Read back because the result of setrlimit is not looked at: the warning then reports the limit
  // really in force.
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < wanted)
    log.Write(backend::LogLevel::Warning, "only " + std::to_string(limit.rlim_cur) +
                                              " open files are allowed; MaxConnections needs about " +
                                              std::to_string(wanted));
}

}  // namespace

// Parses the options, then either runs one of the two subcommands and exits or starts the server
// and waits for a stop signal. Unreadable secrets or settings exit with 2; a failure of libsodium,
// the storage or the server's start exits with 1.
int main(int argc, char** argv) {
  // Whatever this program creates (the database, its journal files) is its owner's alone.
  umask(077);
  CLI::App app{"vxfps-backend: the web backend of vxfps (sign-in, registration, account data, ranking, bans, "
               "support, shop) serving /<script>.php on SQLite or PostgreSQL."};
  app.set_version_flag("--version", std::string("vxfps-backend ") + VXFPS_VERSION);
  // The default address is loopback, so other machines can connect only if --bind says so.
  std::string bind = "127.0.0.1", db = "vxfps-backend.db", secretFile, gameVersion, tlsCert, tlsKey;
  std::string logLevelText = "info", passwordCost = "interactive", publicUrl;
  std::string settingsPath = std::string(VXFPS_DATA_DIR) + "/backend/backend.json";
  std::string cataloguePath = std::string(VXFPS_DATA_DIR) + "/GameData.json";
  std::string levelTablePath = std::string(VXFPS_DATA_DIR) + "/LevelManager.json";
  int port = 8080;
  app.add_option("--bind", bind, "Address to listen on")->capture_default_str();
  app.add_option("--port", port, "TCP port to listen on (0: pick a free port and print it)")
      ->capture_default_str()->check(CLI::Range(0, 65535));
  app.add_option("--db", db, "Storage: a SQLite file path, or a postgresql:// connection URL")->capture_default_str();
  app.add_option("--secret-file", secretFile,
                 std::string("File whose first line is the shared request secret; without it the environment "
                             "variable ") + backend::kSecretVariable + " is read");
  std::string roomTicketKeyFile;
  app.add_option("--room-ticket-key-file", roomTicketKeyFile,
                 "File whose first line is the key of room sign-in tickets, the same as vxfps-room's (none: no tickets)");
  app.add_option("--game-version", gameVersion,
                 "Game version text of the start-up reply (default: the settings file's GameVersion if it has one, "
                 "else what the client reports: the catalogue's gameVersionName followed by " VXFPS_VERSION ")");
  app.add_option("--catalogue", cataloguePath, "The game catalogue the client ships: its gameVersionName gives the default game version, its weapon prices and "
                 "VirtualCoins.CoinScoreValue the shop's prices and the coins a match can pay")
      ->capture_default_str();
  app.add_option("--level-table", levelTablePath,
                 "The level table the client ships: the score of each level, for the coins a new level pays")
      ->capture_default_str();
  app.add_option("--settings", settingsPath, "Settings file (script names, lifetimes, sign-in and HTTP limits, StartingCoins of new accounts, "
                 "NewLevelCoins, UnverifiedCoinsPerDay)")
      ->capture_default_str();
  app.add_option("--tls-cert", tlsCert, "PEM certificate: serve HTTPS (needs --tls-key)");
  app.add_option("--tls-key", tlsKey, "PEM private key of --tls-cert");
  app.add_option("--public-url", publicUrl, "Base URL of activation links, with the trailing / (default: the listening address)");
  app.add_option("--password-cost", passwordCost,
                 "Argon2id cost of password hashes: interactive (2 passes, 64 MiB) or minimum (1 pass, 8 KiB, tests only)")
      ->capture_default_str()->check(CLI::IsMember({"interactive", "minimum"}));
  app.add_option("--log-level", logLevelText, "error, warning, info or debug")
      ->capture_default_str()->check(CLI::IsMember({"error", "warning", "info", "debug"}));
  bool sendOutbox = false;
  std::string smtpRelay;
  CLI::App* outbox = app.add_subcommand(
      "outbox", "List the mail queued in the outbox of --db (number, time, recipient and subject of each activation or "
                "reset mail; the links and keys they carry are not shown) and, with --send, send it "
                "through the relay (SmtpRelay of the settings file). Exit 0 when done, 1 when a mail was not sent, 2 "
                "on usage errors");
  outbox->add_flag("--send", sendOutbox, "Send every queued mail and mark it sent (its body is then dropped)");
  outbox->add_option("--smtp-relay", smtpRelay, "Relay URL (smtp://HOST:PORT or smtps://HOST:PORT) instead of the settings file's");
  // Lets options of the main command, such as --db and --settings, also be written after the
  // subcommand's name.
  outbox->fallthrough();
  bool allTickets = false;
  CLI::App* tickets = app.add_subcommand(
      "tickets", "List the support tickets of --db: number, time, author, state, title, message and reply. By default "
                 "the open ones (awaiting a reply or answered); exit 0 when listed, 1 when the storage failed");
  tickets->add_flag("--all", allTickets, "Also list closed tickets");
  tickets->fallthrough();
  // Returns from main by itself for --help, --version and wrong options, so the code below sees
  // only checked values.
  CLI11_PARSE(app, argc, argv);

  backend::LogLevel level = backend::LogLevel::Info;
  // The result can be ignored, as the option's check admits just the four names that ParseLogLevel
  // knows.
  backend::ParseLogLevel(logLevelText, level);
  // The log goes to standard error, which leaves standard output to the listings and the listening
  // address.
  backend::Log log(std::cerr, level);

  // Handled before the secret and the settings are read, so listing tickets needs neither.
  if (*tickets) return backend::RunTicketsCommand(db, allTickets, std::cout, std::cerr);
  if (*outbox) {
    backend::BackendConfig config;
    if (const vx::Result<void> loaded = backend::LoadSettings(settingsPath, config); !loaded) {
      std::cerr << "vxfps-backend: " << loaded.error() << std::endl;
      return 2;
    }
    // Applied after loading, so that the command line wins over the settings file.
    if (!smtpRelay.empty()) config.smtp.relay = smtpRelay;
    return backend::RunOutboxCommand(config, db, sendOutbox, std::cout, std::cerr);
  }
  // An empty path makes ReadSecret take the environment variable instead, as the option's help
  // says.
  const vx::Result<std::string> secret = backend::ReadSecret(secretFile);
  if (!secret) {
    std::cerr << "vxfps-backend: " << secret.error() << std::endl;
    return 2;
  }
  backend::BackendConfig config;
  backend::HttpLimits limits;
  // Carries the first failure through the steps below: each one runs only if those before it
  // succeeded, and a single check reports the error.
  vx::Result<void> loaded;
  // With --game-version given, the catalogue is not asked for a version, so a missing version
  // there cannot stop the start.
  if (gameVersion.empty()) {
    if (vx::Result<std::string> version = backend::LoadCatalogueGameVersion(cataloguePath))
      config.gameVersion = *version;
    else
      loaded = vx::Fail(version.error());
  }
  // Must follow the catalogue's version, because a GameVersion in the settings file replaces it.
  if (loaded) loaded = backend::LoadSettings(settingsPath, config);
  if (loaded) loaded = backend::LoadEconomyRules(cataloguePath, levelTablePath, config.economy);
  if (loaded) loaded = backend::LoadHttpLimits(settingsPath, limits);
  if (!loaded) {
    std::cerr << "vxfps-backend: " << loaded.error() << std::endl;
    return 2;
  }
  config.secret = *secret;
  // Without this option the key stays empty, and RoomTicket answers 404.
  if (!roomTicketKeyFile.empty()) {
    const vx::Result<std::string> key = backend::ReadSecret(roomTicketKeyFile);
    if (!key) {
      std::cerr << "vxfps-backend: cannot read the room ticket key from '" << roomTicketKeyFile << "'" << std::endl;
      return 2;
    }
    config.roomTicketKey = *key;
  }
  // Set last, so the option overrides whatever the settings file put there.
  if (!gameVersion.empty()) config.gameVersion = gameVersion;
  config.passwordCost = passwordCost == "minimum" ? backend::MinimumCost() : backend::InteractiveCost();
  config.publicUrl = publicUrl;
  // libsodium has to be initialised before its functions are used, so this comes before the server
  // exists.
  if (!backend::InitSecrets()) {
    std::cerr << "vxfps-backend: libsodium cannot start" << std::endl;
    return 1;
  }

  // Runs before the database is opened and deals with files that already exist; those created from
  // here on get their mode from the umask.
  RestrictDatabaseFiles(db, log);
  // Must come before the server starts taking connections, so that the raised limit already holds
  // for them.
  RaiseDescriptorLimit(limits, log);
  std::unique_ptr<backend::Storage> storage;
  // Open reports failure by throwing; this turns it into a message and exit code 1.
  try {
    storage = backend::Storage::Open(db);
  } catch (const std::exception& e) {
    std::cerr << "vxfps-backend: " << e.what() << std::endl;
    return 1;
  }

  // SIGINT and SIGTERM are taken by sigwait below, so every thread started from here on blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit the mask of the thread that creates them, so this has to precede the
  // server. A thread that left the signals unblocked could receive one, and its default action
  // would end the process without server.Stop().
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Copied now because the configuration is moved into the server on the next line, while the
  // start-up log still needs the version.
  const std::string servedVersion = config.gameVersion;
  backend::Server server(std::move(config), std::move(storage), log, {tlsCert, tlsKey}, limits);
  // Returns once the server is listening, or with the reason why it cannot; the main thread then
  // goes on to wait for a signal.
  if (auto started = server.Start(bind, port); !started) {
    std::cerr << "vxfps-backend: " << started.error() << std::endl;
    return 1;
  }
  // Taken from the server rather than from the options, so with --port 0 it shows the port really
  // chosen. The flush lets a program reading the output through a pipe see it at once.
  std::cout << "listening on " << server.url() << std::endl;
  log.Write(backend::LogLevel::Info, std::string("storage: ") +
                                         (server.storage().dialect() == backend::Dialect::Postgres ? "PostgreSQL" : "SQLite") +
                                         ", schema version " + std::to_string(server.storage().SchemaVersion()) +
                                         ", game version " + servedVersion + ", " +
                                         std::to_string(server.backend().hashSlots()) + " password hashes at once");
  int signal = 0;
  // The main thread sleeps here until one of the two blocked signals is pending, then takes it.
  // Stopping thus runs as ordinary code, free of the limits of a signal handler.
  sigwait(&stopSignals, &signal);
  log.Write(backend::LogLevel::Info, std::string("shutting down on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
  server.Stop();
  return 0;
}
