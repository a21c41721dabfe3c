// A tiny SMTP server on a loopback port that accepts every mail and keeps it, for tests of a
// program that sends mail through a relay.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace accounts_test {

class SmtpSink {
 public:
  struct Mail {
    std::string from;                     // the MAIL FROM address
    std::vector<std::string> recipients;  // the RCPT TO addresses
    std::string data;                     // headers and body as sent, dot-stuffing undone
  };
  SmtpSink();  // listens on 127.0.0.1 at a port of the system's choice
  ~SmtpSink();
  int port() const { return port_; }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  // Waits up to 10 s until at least `count` mails have arrived; the mails so far.
  std::vector<Mail> WaitFor(size_t count);
  std::vector<Mail> Mails();

 private:
  void Serve();
  void Talk(int connection);
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Mail> mails_;
  std::thread thread_;
};

}  // namespace accounts_test
