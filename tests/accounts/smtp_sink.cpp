/*
 * Runs a mail server on a thread of its own that speaks just enough SMTP to take mails and keep
 * them for a test. The constructor binds and listens before it starts the thread, so the port is
 * known as soon as the object exists. Serve accepts one connection at a time and Talk holds its
 * whole dialogue, so a second client waits its turn. Finished mails go into mails_ under mutex_,
 * and the test's thread gets copies.
 */
#include "accounts/smtp_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

#include <chrono>
#include <stdexcept>

namespace accounts_test {
namespace {

// Bytes after the first line end stay in buffer for the next call, so one recv of
// "RSET\r\nNOOP\r\n" yields two lines. False means ten seconds of silence, a closed connection or
// an error.
bool ReadLine(int connection, std::string& buffer, std::string& line) {
  while (true) {
    size_t end = buffer.find("\r\n");
    if (end != std::string::npos) {
      line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      return true;
    }
    pollfd ready{connection, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) return false;
    char chunk[4096];
    ssize_t got = recv(connection, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(got));
  }
}

// MSG_NOSIGNAL keeps a client that has hung up from ending the test process with SIGPIPE.
void Say(int connection, const std::string& text) { send(connection, text.data(), text.size(), MSG_NOSIGNAL); }

std::string Address(const std::string& argument) {
  size_t open = argument.find('<'), close = argument.find('>');
  if (open == std::string::npos || close == std::string::npos || close < open) return argument;
  return argument.substr(open + 1, close - open - 1);
}

// Only the line is raised to capitals, so command must be given in capitals.
bool Starts(const std::string& line, const char* command) {
  for (size_t i = 0; command[i]; ++i)
    if (i >= line.size() || std::toupper(static_cast<unsigned char>(line[i])) != command[i]) return false;
  return true;
}

}  // namespace

SmtpSink::SmtpSink() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still zero here, so bind picks a free one and getsockname writes it back into
  // address.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("the SMTP sink cannot listen");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

SmtpSink::~SmtpSink() {
  stopping_ = true;
  // The thread must end before the listener is closed, because Serve still polls it.
  thread_.join();
  close(listener_);
}

void SmtpSink::Serve() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    // The short timeout lets the loop look at stopping_ again while no client comes.
    if (poll(&ready, 1, 50) <= 0) continue;
    int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    Talk(connection);
    close(connection);
  }
}

void SmtpSink::Talk(int connection) {
  std::string buffer, line;
  Mail mail;
  Say(connection, "220 sink ESMTP\r\n");
  while (!stopping_ && ReadLine(connection, buffer, line)) {
    if (Starts(line, "EHLO")) {
      Say(connection, "250-sink\r\n250 8BITMIME\r\n");
    } else if (Starts(line, "HELO") || Starts(line, "RSET") || Starts(line, "NOOP")) {
      Say(connection, "250 OK\r\n");
    } else if (Starts(line, "MAIL FROM:")) {
      // A fresh Mail drops the recipients and text of the previous one on this connection.
      mail = Mail{Address(line.substr(10)), {}, {}};
      Say(connection, "250 OK\r\n");
    } else if (Starts(line, "RCPT TO:")) {
      mail.recipients.push_back(Address(line.substr(8)));
      Say(connection, "250 OK\r\n");
    } else if (Starts(line, "DATA")) {
      Say(connection, "354 go on\r\n");
      // A lone dot ends the text; a line sent as "..x" is kept as ".x".
      while (ReadLine(connection, buffer, line) && line != ".")
        mail.data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\n";
      {
        std::lock_guard lock(mutex_);
        mails_.push_back(mail);
      }
      arrived_.notify_all();
      // Sent after the mail is stored, so a client that has this reply can count on Mails()
      // holding it.
      Say(connection, "250 queued\r\n");
    } else if (Starts(line, "QUIT")) {
      Say(connection, "221 bye\r\n");
      return;
    } else {
      Say(connection, "502 not here\r\n");
    }
  }
}

std::vector<SmtpSink::Mail> SmtpSink::WaitFor(size_t count) {
  std::unique_lock lock(mutex_);
  // After a timeout the list may be shorter than count, so callers must check its size.
  arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return mails_.size() >= count; });
  return mails_;
}

std::vector<SmtpSink::Mail> SmtpSink::Mails() {
  std::lock_guard lock(mutex_);
  return mails_;
}

}  // namespace accounts_test
