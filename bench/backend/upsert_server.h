#pragma once
// The statistics save's baseline: the least a server can do for it on the backend's HTTP stack
// (Boost.Beast, one event loop per thread, keep-alive) and storage (one SQLite connection in WAL
// mode, synchronous=NORMAL): parse the form, run one UPSERT of the statistics, answer "success".
// No sessions, digests or checks.
#include <memory>
#include <string>

namespace backend_bench {

class UpsertServer {
 public:
  // Listens on 127.0.0.1 at a free port with `threads` event loops over the SQLite file `path`.
  UpsertServer(const std::string& path, int threads);
  ~UpsertServer();
  int port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace backend_bench
