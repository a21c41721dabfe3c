/*
 * Prints the unsent mails of a database's outbox and, when asked, hands them to a Mailer. Both
 * argument checks come before the storage is opened, so a refused call leaves the database
 * untouched. An exception from listing or sending becomes a message on `err` and exit code 1.
 */
#include "backend/outbox_command.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>

namespace backend {
namespace {

// `seconds` counts from the Unix epoch: 0 gives "1970-01-01 00:00:00".
std::string UtcTime(int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

int RunOutboxCommand(const BackendConfig& config, const std::string& db, bool send, std::ostream& out,
                     std::ostream& err) {
  if (send && config.smtp.relay.empty()) {
    err << "vxfps-backend outbox: --send needs a relay: set SmtpRelay in the settings file or pass --smtp-relay URL"
        << std::endl;
    return 2;
  }
  // A PostgreSQL URL is no file path, so only other values are looked up on disk.
  if (!IsPostgresUrl(db) && !std::filesystem::exists(db)) {
    err << "vxfps-backend outbox: no database at '" << db << "' (name it with --db)" << std::endl;
    return 1;
  }
  try {
    auto storage = Storage::Open(db);
    int queued = 0;
    for (const OutboxMail& mail : storage->Outbox()) {
      // A nonzero sentAt marks a mail as sent: it is neither listed nor counted.
      if (mail.sentAt != 0) continue;
      ++queued;
      out << mail.id << "  " << UtcTime(mail.createdAt) << " UTC  " << mail.recipient << "  " << mail.subject << "\n";
    }
    out << queued << (queued == 1 ? " mail" : " mails") << " queued" << std::endl;
    if (!send || queued == 0) return 0;

    Log log(err, LogLevel::Warning);
    Mailer mailer(config.smtp, *storage, log, SystemNow, false);
    Mailer::Result result = mailer.SendQueued();
    out << result.sent << " sent through " << config.smtp.relay;
    if (result.failed) out << ", " << result.failed << " not sent (still queued)";
    out << std::endl;
    // One failed mail is enough for 1, even when others went out.
    return result.failed ? 1 : 0;
  } catch (const std::exception& error) {
    err << "vxfps-backend outbox: " << error.what() << std::endl;
    return 1;
  }
}

}  // namespace backend
