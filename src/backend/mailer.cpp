/*
 * Builds plain-text mails, hands them to libcurl and works through the queued mail of the storage.
 * With the background thread, Run calls SendQueued, which sends each claimed mail with SendSmtp
 * and records the outcome in the storage. The thread shares only the two flags woken_ and
 * stopping_ with Wake and the destructor, and all three touch them under mutex_.
 */
#include "backend/mailer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "backend/secrets.h"

namespace backend {
namespace {

// Header values come from the backend's own texts and checked addresses; line breaks are
// dropped all the same, so that no value can add a header.
std::string HeaderValue(std::string_view text) {
  std::string value;
  for (char c : text)
    if (c != '\r' && c != '\n') value += c;
  return value;
}

std::string Message(const SmtpSettings& smtp, const OutboxMail& mail) {
  char date[64];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  // The part after the '@' ends the Message-ID: "noreply@localhost" gives "localhost". An address
  // without '@' is used whole.
  std::string domain = smtp.from.substr(smtp.from.find('@') == std::string::npos ? 0 : smtp.from.find('@') + 1);
  std::string text = "Date: " + std::string(date) + "\r\nFrom: vxfps <" + HeaderValue(smtp.from) + ">\r\nTo: <" +
                     HeaderValue(mail.recipient) + ">\r\nSubject: " + HeaderValue(mail.subject) + "\r\nMessage-ID: <" +
                     RandomToken(16) + "@" + HeaderValue(domain) +
                     ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                     "Content-Transfer-Encoding: 8bit\r\n\r\n";
  // SMTP lines end in CR LF. Dropping each CR and adding one before each LF turns both "a\nb" and
  // "a\r\nb" into "a\r\nb".
  for (char c : mail.body) {
    if (c == '\r') continue;
    if (c == '\n') text += '\r';
    text += c;
  }
  // The message must end with a line break; one is added only if the body did not bring it.
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
  return text;
}

struct Upload {
  std::string_view data;
  size_t at = 0;
};

// libcurl calls this repeatedly for the next piece. Once `at` reaches the end it returns 0, which
// tells libcurl that the upload is complete.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  size_t taken = std::min(size * count, upload->data.size() - upload->at);
  std::memcpy(buffer, upload->data.data() + upload->at, taken);
  upload->at += taken;
  return taken;
}

}  // namespace

vx::Result<void> SendSmtp(const SmtpSettings& smtp, const OutboxMail& mail) {
  static std::once_flag initialised;
  // The global set-up must run once before other libcurl calls, whichever thread sends first.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return vx::Fail("libcurl cannot start");
  std::string message = Message(smtp, mail);
  // Only a view of `message`, and libcurl keeps a plain pointer to `upload`, so both must live
  // until the transfer ends.
  Upload upload{message};
  std::string from = "<" + smtp.from + ">";
  curl_slist* recipients = curl_slist_append(nullptr, ("<" + mail.recipient + ">").c_str());
  char curlError[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, smtp.relay.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(smtp.timeoutSeconds));
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
  if (!smtp.user.empty()) {
    // The relay's password is never sent in the clear: STARTTLS (or smtps) is required with it.
    curl_easy_setopt(curl, CURLOPT_USERNAME, smtp.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp.password.c_str());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  } else {
    // Without a sign-in name, TLS is used if the relay offers it and the mail is sent without it
    // otherwise.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  }
  CURLcode result = curl_easy_perform(curl);
  // The buffer holds the more detailed text but may stay empty; the general text for the code then
  // stands in.
  const std::string error = result == CURLE_OK ? "" : *curlError ? curlError : curl_easy_strerror(result);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  if (result != CURLE_OK) return vx::Fail(error);
  return {};
}

Mailer::Mailer(SmtpSettings smtp, Storage& storage, Log& log, std::function<int64_t()> clock, bool background)
    : smtp_(std::move(smtp)), storage_(storage), log_(log), clock_(std::move(clock)) {
  // Started last, since the thread uses the other members at once.
  if (background) thread_ = std::thread([this] { Run(); });
}

Mailer::~Mailer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Waits for a round of sending in progress to finish before the members go away.
  if (thread_.joinable()) thread_.join();
}

void Mailer::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

Mailer::Result Mailer::SendQueued() {
  Result result;
  // A claim outlasts one transfer, so a second sender skips the mail while it is on its way.
  for (const OutboxMail& mail : storage_.ClaimQueuedMail(clock_(), smtp_.timeoutSeconds + 60)) {
    const vx::Result<void> sent = SendSmtp(smtp_, mail);
    if (sent) {
      storage_.MarkMailSent(mail.id, clock_());
      log_.Write(LogLevel::Info, "mail sent to " + mail.recipient + ": " + mail.subject);
      ++result.sent;
    } else {
      // Gives up the claim so that a later round can take the mail again.
      storage_.ReleaseMail(mail.id);
      log_.Write(LogLevel::Warning, "mail to " + mail.recipient + " not sent (kept in the outbox): " + sent.error());
      ++result.failed;
    }
  }
  return result;
}

void Mailer::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Cleared before sending, not after: a Wake() during the transfers sets it again, and the wait
    // below then ends at once instead of missing the new mail.
    woken_ = false;
    // Transfers can take long, so Wake() and the destructor must not have to wait for the mutex
    // meanwhile.
    lock.unlock();
    // An exception leaving the thread's function would end the whole process; here it costs one
    // round.
    try {
      SendQueued();
    } catch (const std::exception& error) {
      log_.Write(LogLevel::Error, std::string("mailer: ") + error.what());
    }
    lock.lock();
    wake_.wait_for(lock, std::chrono::seconds(smtp_.retrySeconds), [this] { return stopping_ || woken_; });
  }
}

}  // namespace backend
