#pragma once
// The backend's HTTP front: serves /<script>.php (GET for the start-up script, form POSTs for the
// rest) and /activate?key=... for activation links, over HTTP or TLS. Start() returns once the
// socket is bound; requests run on the HTTP library's worker threads until Stop().
#include <memory>
#include <string>
#include <thread>

#include "backend/backend.h"

namespace httplib {
class Server;
}

namespace backend {

struct TlsFiles {
  std::string certificate, key;  // both empty: plain HTTP
};

class Server {
 public:
  Server(BackendConfig config, std::unique_ptr<Storage> storage, Log& log, TlsFiles tls = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds to the address and port (0: a free port) and starts serving.
  bool Start(const std::string& bind, int port, std::string& error);
  // Stops serving and waits for the requests in progress.
  void Stop();
  int port() const { return port_; }
  // "http://ADDRESS:PORT" (or https).
  std::string url() const;
  Storage& storage() { return *storage_; }
  Backend& backend() { return backend_; }

 private:
  void Route();
  std::unique_ptr<Storage> storage_;
  Log& log_;
  Backend backend_;
  TlsFiles tls_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::string bind_;
  int port_ = 0;
};

}  // namespace backend
