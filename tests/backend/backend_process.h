#pragma once
// The real vxfps-backend program on a loopback port, for tests of what only the process shows:
// its sockets, limits, files and memory. Also a raw TCP client that can speak from any loopback
// address (127.0.0.0/8) and send whatever bytes a test wants.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace backend_test {

inline constexpr const char* kProcessSecret = "process-secret";

class BackendProcess {
 public:
  // Starts the program with a fresh SQLite file in `folder` (unless `arguments` name a --db), the
  // least password cost (unless they name a --password-cost) and the given arguments; `httpSettings` (a JSON object's members) become the settings file's "Http".
  BackendProcess(const std::filesystem::path& folder, std::vector<std::string> arguments,
                 const std::string& httpSettings = "");
  ~BackendProcess();
  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // SIGTERM, then the exit code.
  int Stop();
  // Everything the program printed so far.
  std::string Output();
  // The process's peak resident memory in KiB (VmHWM).
  long PeakResidentKiB() const;

  // A settings file: the repository's with `members` added (e.g. "\"SessionSeconds\": 1").
  static std::filesystem::path WriteSettings(const std::filesystem::path& folder, const std::string& members);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

// A blocking TCP connection to 127.0.0.1:port from `from` (another loopback address).
class RawConnection {
 public:
  RawConnection(int port, const std::string& from = "127.0.0.1");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool connected() const { return fd_ >= 0; }
  // False once the peer has closed or reset the connection.
  bool Send(const std::string& bytes);
  // What arrives until the peer closes, `wanted` is found in it, or the time is up.
  std::string Receive(std::chrono::milliseconds patience, const std::string& wanted = "");
  // True when the peer has closed the connection (reads end-of-stream or a reset) within the time.
  bool ClosedByPeer(std::chrono::milliseconds patience);

 private:
  int fd_ = -1;
};

// An application/x-www-form-urlencoded body.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// The HTTP body of a register (request 3) or sign-in (request 2) form, with the digest.
std::string RegistrationForm(const std::string& name, const std::string& password, const std::string& secret);

}  // namespace backend_test
