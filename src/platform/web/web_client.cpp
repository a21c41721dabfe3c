/*
 * Get and Post queue a Transfer on the main thread and wake the worker. Run takes it from the
 * queue, drives it through libcurl and puts it in finished_ when it ends; BeginFrame then passes
 * the outcome to the WebRequest that the caller already holds. A Transfer has one owner at a time,
 * so the mutex guards just the two lists and the stop flag, while options_ and inFlight_ stay with
 * the main thread.
 */
#include "platform/web/web_client.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace web {
namespace {

// Replies beyond this size are cut off as an error instead of filling memory.
constexpr std::size_t kMaxReplyBytes = 16u << 20;

// curl_global_init is process-wide while clients are per device, so the flag keeps a second client
// from running it again.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string NetworkErrorText(CURLcode code, const char* detail) {
  switch (code) {
    case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "Cannot resolve destination host";
    case CURLE_OPERATION_TIMEDOUT: return "Request timeout";
    case CURLE_URL_MALFORMAT: return "Malformed URL";
    case CURLE_UNSUPPORTED_PROTOCOL: return "Unsupported protocol";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return "Unable to complete SSL connection";
    case CURLE_GOT_NOTHING: return "Empty reply from server";
    case CURLE_SEND_ERROR: return "Failed to send data";
    case CURLE_RECV_ERROR: return "Failed to receive data";
    case CURLE_WRITE_ERROR: return "Reply is too large";
    case CURLE_TOO_MANY_REDIRECTS: return "Redirect limit exceeded";
    default: return detail && *detail ? std::string(detail) : std::string(curl_easy_strerror(code));
  }
}

std::string TrimLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

}  // namespace

struct WebClient::Transfer {
  std::shared_ptr<WebRequest> request;  // read and written on the main thread only
  std::string method, url, body;
  WebClientOptions options;

  // Written by the worker.
  CURL* easy = nullptr;
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  std::string text;
  std::string statusLine;  // the last "HTTP/..." line of the reply headers
  RequestResult result = RequestResult::InProgress;
  long responseCode = 0;
  std::string error;

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    size_t bytes = size * count;
    // Returning fewer bytes than given makes libcurl end the transfer with CURLE_WRITE_ERROR,
    // which NetworkErrorText reports as too large a reply. A reply of exactly 16 MiB still passes.
    if (transfer.text.size() + bytes > kMaxReplyBytes) return 0;
    transfer.text.append(data, bytes);
    return bytes;
  }
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    size_t bytes = size * count;
    std::string_view line(data, bytes);
    // A redirect brings a new set of headers, so each status line replaces the one before and the
    // final reply's remains.
    if (line.starts_with("HTTP/")) transfer.statusLine = TrimLineEnd(std::string(line));
    return bytes;
  }

  // Runs on the worker before the handle joins the multi handle. libcurl keeps raw pointers to
  // this object, its error buffer and its body, so the Transfer must stay at one address until
  // Release; moving the unique_ptr between lists does not move it.
  void Prepare() {
    easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer.data());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 8L);
    // HTTP/1.1 keeps the status line's reason phrase, which the error text quotes.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, options.timeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (!options.certificateAuthority.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.certificateAuthority.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // libcurl does not copy POSTFIELDS, so body must stay unchanged until the transfer ends.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
  }

  // Turns curl's code and the HTTP status into one result. curl reports a 404 as CURLE_OK because
  // the exchange itself worked, so the status is tested separately and gives a ProtocolError with
  // the server's status line as its text. The status must be read before Release frees the handle.
  void Complete(CURLcode code) {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    if (code != CURLE_OK) {
      result = RequestResult::ConnectionError;
      error = NetworkErrorText(code, errorBuffer.data());
    } else if (responseCode >= 400) {
      result = RequestResult::ProtocolError;
      error = statusLine.empty() ? "HTTP/1.1 " + std::to_string(responseCode) : statusLine;
    } else {
      result = RequestResult::Success;
    }
    Release();
  }

  void Release() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
  }
};

WebClient::WebClient(engine::Device&) {
  InitCurlOnce();
  // The worker reads multi_ as it starts, so the handle must exist before the thread.
  multi_ = curl_multi_init();
  worker_ = std::thread([this] { Run(); });
}

WebClient::~WebClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The wakeup cuts short a poll that could last a second. The join must come before the cleanup,
  // because Run uses the multi handle until it returns.
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  worker_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

WebClient& WebClient::Current() { return engine::Device::Current().System<WebClient>(); }

void WebClient::SetOptions(WebClientOptions options) { options_ = std::move(options); }

std::shared_ptr<WebRequest> WebClient::Get(const std::string& url) { return Start("GET", url, {}); }

std::shared_ptr<WebRequest> WebClient::Post(const std::string& url, const WWWForm& form) {
  return Start("POST", url, form.Encode());
}

std::shared_ptr<WebRequest> WebClient::Start(std::string method, const std::string& url, std::string body) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::make_shared<WebRequest>(method, url);
  transfer->method = std::move(method);
  transfer->url = url;
  transfer->body = std::move(body);
  // A copy, so a later SetOptions affects only requests started after it and the worker does not
  // read options_.
  transfer->options = options_;
  auto request = transfer->request;
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(transfer));
  }
  ++inFlight_;
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  return request;
}

void WebClient::BeginFrame() {
  std::vector<std::unique_ptr<Transfer>> done;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the shared list in one step, so Finish runs without holding up the worker.
    done.swap(finished_);
  }
  for (auto& transfer : done) {
    transfer->request->Finish(transfer->result, transfer->responseCode, std::move(transfer->text),
                              std::move(transfer->error));
    --inFlight_;
  }
}

void WebClient::Run() {
  CURLM* multi = static_cast<CURLM*>(multi_);
  std::vector<std::unique_ptr<Transfer>> active;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      while (!queued_.empty()) {
        active.push_back(std::move(queued_.front()));
        queued_.pop_front();
        active.back()->Prepare();
        curl_multi_add_handle(multi, active.back()->easy);
      }
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      // The message is invalid once its handle is removed, so the result is read first.
      CURLcode code = message->data.result;
      curl_multi_remove_handle(multi, message->easy_handle);
      // The outcome is complete before the transfer enters finished_, where the main thread can
      // take it.
      transfer->Complete(code);
      for (auto it = active.begin(); it != active.end(); ++it) {
        if (it->get() != transfer) continue;
        std::lock_guard lock(mutex_);
        finished_.push_back(std::move(*it));
        active.erase(it);
        break;
      }
    }
    // Sleeps until a socket is ready, a curl time-out is due, curl_multi_wakeup is called or a
    // second has passed.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // The device is going away: end what is still running; the main thread frees it.
  std::lock_guard lock(mutex_);
  for (auto& transfer : active) {
    curl_multi_remove_handle(multi, transfer->easy);
    transfer->Release();
    finished_.push_back(std::move(transfer));
  }
}

std::shared_ptr<WebRequest> Get(const std::string& url) { return WebClient::Current().Get(url); }

std::shared_ptr<WebRequest> Post(const std::string& url, const WWWForm& form) {
  return WebClient::Current().Post(url, form);
}

}  // namespace web
