#pragma once
// The backend's HTTP front: serves /<script>.php (GET for the start-up script, form POSTs for the
// rest) and /activate?key=... for activation links, over HTTP or TLS. Start() returns once the
// socket is bound; connections are served asynchronously (Boost.Beast on Asio), so an idle or slow
// socket holds no thread, and the request handlers run on a fixed set of threads until Stop().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "backend/backend.h"
#include "platform/result.h"

namespace backend {

struct TlsFiles {
  std::string certificate, key;  // both empty: plain HTTP
};

// What one client may cost the server. Every request must arrive whole within requestSeconds of
// its first byte; a connection between requests (or not yet used) is idle: it is closed after
// idleSeconds, and sooner when a new connection needs its place under one of the caps.
struct HttpLimits {
  size_t maxHeaderBytes = 16 * 1024;  // request line and header fields
  size_t maxBodyBytes = 64 * 1024;    // after removing a chunked encoding
  int requestSeconds = 10;
  int idleSeconds = 60;
  int maxConnectionsPerAddress = 64;
  int maxConnections = 4096;
  int threads = 0;  // event loops, one thread each: one accepts, the others serve; 0: processors - 1, at least 8
  int pruneSeconds = 3600;  // how often expired sessions are deleted (0: never)
};

class Server {
 public:
  Server(BackendConfig config, std::unique_ptr<Storage> storage, Log& log, TlsFiles tls = {}, HttpLimits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds to the address and port (0: a free port) and starts serving.
  vx::Result<void> Start(const std::string& bind, int port);
  // Stops serving and waits for the requests in progress.
  void Stop();
  int port() const { return port_; }
  // "http://ADDRESS:PORT" (or https).
  std::string url() const;
  Storage& storage() { return *storage_; }
  Backend& backend() { return backend_; }
  const HttpLimits& limits() const { return limits_; }

 private:
  class Front;
  std::unique_ptr<Storage> storage_;
  Log& log_;
  Backend backend_;
  TlsFiles tls_;
  HttpLimits limits_;
  std::unique_ptr<Front> front_;
  std::string bind_;
  int port_ = 0;
};

}  // namespace backend
