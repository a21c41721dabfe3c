/*
 * Runs the backend as a child process and provides a bare socket client to test it from outside.
 * The constructor completes the command line, starts the child, lets a thread collect its output
 * and polls that text for the port it announces. The output buffer is shared between that thread
 * and the test under a mutex. Stop ends the child before joining the thread, which finishes once
 * the output pipe closes. RawConnection and the form helpers depend only on a port, so they work
 * independently of BackendProcess.
 */
#include "backend_process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "accounts/protocol/protocol.h"
#include "support/child_process.h"

namespace backend_test {
namespace {

const std::string kProgram = std::string(VXFPS_BINARY_DIR) + "/bin/vxfps-backend";

}  // namespace

std::filesystem::path BackendProcess::WriteSettings(const std::filesystem::path& folder, const std::string& members) {
  std::ifstream in(std::string(VXFPS_DATA_DIR) + "/backend/backend.json");
  nlohmann::json settings = nlohmann::json::parse(in);
  nlohmann::json extra = nlohmann::json::parse("{" + members + "}");
  // Replaces whole top-level members and does not merge them: passing an "Http" object drops every
  // shipped "Http" setting it does not repeat. Text that is not valid JSON makes the parse above
  // throw.
  for (auto& [key, value] : extra.items()) settings[key] = value;
  auto path = folder / "backend.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // program is started on it.
  std::ofstream(path) << settings.dump(2);
  return path;
}

BackendProcess::BackendProcess(const std::filesystem::path& folder, std::vector<std::string> arguments,
                               const std::string& httpSettings) {
  std::filesystem::create_directories(folder);
  bool hasDb = false, hasSettings = false, hasCost = false;
  for (const auto& argument : arguments) {
    // Only the separate form "--db path" is recognised; "--db=path" would not match and the
    // default would be added too.
    hasDb |= argument == "--db";
    hasSettings |= argument == "--settings";
    hasCost |= argument == "--password-cost";
  }
  if (!hasDb) arguments.insert(arguments.end(), {"--db", (folder / "backend.db").string()});
  // The httpSettings argument takes effect only here, so it is ignored when the caller passes a
  // --settings of their own.
  if (!hasSettings)
    arguments.insert(arguments.end(),
                     {"--settings", WriteSettings(folder, httpSettings.empty() ? "" : "\"Http\": {" + httpSettings + "}").string()});
  if (!hasCost) arguments.insert(arguments.begin(), {"--password-cost", "minimum"});
  // Inserting at the front reverses the order: the final line is the program, --port 0, the
  // password cost, the caller's arguments, then the default --db and --settings.
  arguments.insert(arguments.begin(), {"--port", "0"});

  arguments.insert(arguments.begin(), kProgram);
  const testsupport::Child child =
      testsupport::StartChild(std::move(arguments), true, {{"VXFPS_BACKEND_SECRET", kProcessSecret}});
  // The port stays 0, so started() reports false.
  if (child.pid < 0) return;
  pid_ = child.pid;
  int readEnd = child.output;
  // Reading continuously keeps the child from blocking on a full pipe. The thread owns the read
  // end and closes it at end of stream.
  reader_ = std::thread([this, readEnd] {
    char buffer[4096];
    for (ssize_t got; (got = read(readEnd, buffer, sizeof buffer)) > 0;) {
      std::lock_guard lock(mutex_);
      output_.append(buffer, static_cast<size_t>(got));
    }
    close(readEnd);
  });
  // Waits up to 10 s for the "listening on" line.
  static const std::regex listening(R"(listening on https?://[^:]+:(\d+))");
  // 1000 rounds of 10 ms make up the 10 s; the loop ends early when the child exits. The first
  // group of the pattern holds the port, so a line ending in ":40123" sets port_ to 40123.
  for (int i = 0; i < 1000 && port_ == 0; ++i) {
    std::smatch match;
    std::string text = Output();
    if (std::regex_search(text, match, listening)) port_ = std::stoi(match[1]);
    else if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

BackendProcess::~BackendProcess() { Stop(); }

// Returns -1 when there is no child to stop or when a signal killed it instead of a normal exit.
int BackendProcess::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Clearing the pid makes a second call return at once, so the destructor may follow an explicit
  // Stop.
  pid_ = -1;
  if (reader_.joinable()) reader_.join();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BackendProcess::Output() {
  std::lock_guard lock(mutex_);
  return output_;
}

// Call it before Stop, which clears the pid. From a line such as "VmHWM:   20480 kB" the six
// characters of the label are cut off, and stol skips the blanks and stops at the unit, giving
// 20480. Without such a line the result is -1.
long BackendProcess::PeakResidentKiB() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

RawConnection::RawConnection(int port, const std::string& from) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  // Binding before connecting fixes the source address the backend sees; the local port stays 0,
  // so the system picks one. If either call fails, fd_ returns to -1 and connected() is false.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::Send(const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error; otherwise SIGPIPE could end the test program.
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string RawConnection::Receive(std::chrono::milliseconds patience, const std::string& wanted) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + patience;
  // The whole text is searched each time, so a wanted string split over two reads is still found.
  // What arrived after it in the same read is returned too.
  while (wanted.empty() || text.find(wanted) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    // The time left is recomputed each round, so patience limits the whole wait. It is held at
    // zero or above because poll takes a negative timeout as no limit.
    if (poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) break;
    char buffer[4096];
    ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

bool RawConnection::ClosedByPeer(std::chrono::milliseconds patience) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) return false;
    char buffer[4096];
    if (recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;  // a reply before the close is read past
  }
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto encode = [](const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isalnum and would give a
    // wrong index into the digits. A space, 0x20, splits into 2 and 0 and becomes %20.
    for (unsigned char c : text) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
      else out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
    return out;
  };
  std::string body;
  // Keeps the order of the pairs and any repeated names, which a map would lose.
  for (const auto& [name, value] : fields) body += (body.empty() ? "" : "&") + encode(name) + "=" + encode(value);
  return body;
}

// The values go in unencoded, so name and password must contain no characters special to a form,
// such as "&" or "+". The digest covers the two joined together: "pat" and "secret1" are digested
// as "patsecret1".
std::string RegistrationForm(const std::string& name, const std::string& password, const std::string& secret) {
  return "name=" + name + "&nick=" + name + "N&password=" + password +
         "&kills=0&deaths=0&score=0&coins=0&email=none&multiemail=0&emailVerification=1&uIP=x&hash=" +
         account_protocol::RequestDigest(name + password, secret);
}

}  // namespace backend_test
