#pragma once
// Sending the outbox's mail through an SMTP relay (libcurl). A mail is queued in the database
// first, then sent; a sent mail is marked so in one step that also drops its body (activation
// links and reset keys are not kept). Without a relay, mail stays queued until an operator
// sends it (`vxfps-backend outbox --send`).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "backend/log.h"
#include "backend/storage.h"
#include "platform/result.h"

namespace backend {

struct SmtpSettings {
  std::string relay;                    // smtp://HOST:PORT or smtps://HOST:PORT; empty: no relay
  std::string from = "noreply@localhost";  // the sender address
  std::string user;                     // the relay's sign-in name; empty: none
  std::string password;                 // from the environment, never from a data file; never logged
  int64_t timeoutSeconds = 30;
  int64_t retrySeconds = 60;            // a failed mail is tried again after this long
};

inline constexpr const char* kSmtpPasswordVariable = "VXFPS_SMTP_PASSWORD";

// Sends one mail through the relay; the error says why the relay or the transfer failed.
vx::Result<void> SendSmtp(const SmtpSettings& smtp, const OutboxMail& mail);

class Mailer {
 public:
  struct Result {
    int sent = 0;
    int failed = 0;
  };
  // `clock` gives seconds. With `background`, a thread sends queued mail at once after Wake()
  // and retries failed mail every retrySeconds until the mailer is destroyed.
  Mailer(SmtpSettings smtp, Storage& storage, Log& log, std::function<int64_t()> clock, bool background);
  ~Mailer();
  Mailer(const Mailer&) = delete;
  Mailer& operator=(const Mailer&) = delete;

  void Wake();
  // Sends every queued mail that no other sender holds, now.
  Result SendQueued();

 private:
  void Run();
  SmtpSettings smtp_;
  Storage& storage_;
  Log& log_;
  std::function<int64_t()> clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace backend
