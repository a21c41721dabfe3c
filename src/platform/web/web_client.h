// The device's web client: GET and form POST over HTTP or HTTPS (as the URL says). Transfers run
// on one worker thread (libcurl's multi interface, any number at once); finished ones are
// handed back at the start of the device's next frame, so their completion is seen on the main
// thread, as game code expects.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/device.h"
#include "platform/web/web_form.h"
#include "platform/web/web_request.h"

namespace web {

struct WebClientOptions {
  long connectTimeoutSeconds = 10;
  long timeoutSeconds = 60;           // the whole transfer
  std::string certificateAuthority;   // a PEM file of trusted CAs; empty: the system's
};

class WebClient : public engine::DeviceSystem {
 public:
  explicit WebClient(engine::Device& device);
  ~WebClient() override;
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  // The client of the current device.
  static WebClient& Current();

  void SetOptions(WebClientOptions options);
  const WebClientOptions& options() const { return options_; }

  std::shared_ptr<WebRequest> Get(const std::string& url);
  std::shared_ptr<WebRequest> Post(const std::string& url, const WWWForm& form);

  // Requests started and not yet delivered.
  std::size_t inFlight() const { return inFlight_; }

  void BeginFrame() override;

 private:
  struct Transfer;
  std::shared_ptr<WebRequest> Start(std::string method, const std::string& url, std::string body);
  void Run();

  WebClientOptions options_;
  std::size_t inFlight_ = 0;

  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  std::deque<std::unique_ptr<Transfer>> queued_;
  std::vector<std::unique_ptr<Transfer>> finished_;
  bool stopping_ = false;
  void* multi_ = nullptr;  // CURLM*, woken from the main thread
  std::thread worker_;
};

// The current device's client.
std::shared_ptr<WebRequest> Get(const std::string& url);
std::shared_ptr<WebRequest> Post(const std::string& url, const WWWForm& form);

}  // namespace web
