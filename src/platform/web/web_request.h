// One web request as game code sees it: made by the device's WebClient, finished on the main
// thread at the start of a frame, read there. A routine waits for it with
// `co_await web::Completion(request)`.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/routine.h"

namespace web {

enum class RequestResult { InProgress, Success, ConnectionError, ProtocolError };

class WebRequest {
 public:
  WebRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }

  bool isDone() const { return result_ != RequestResult::InProgress; }
  RequestResult result() const { return result_; }
  // The transfer failed: no connection, no name resolution, a TLS failure, a time-out.
  bool isNetworkError() const { return result_ == RequestResult::ConnectionError; }
  // The server answered with a status of 400 or more.
  bool isHttpError() const { return result_ == RequestResult::ProtocolError; }
  // "Cannot connect to destination host", "HTTP/1.1 404 Not Found", ...; empty on success.
  const std::string& error() const { return error_; }
  long responseCode() const { return responseCode_; }
  // The reply body as text (also for HTTP errors).
  const std::string& text() const { return text_; }

  // Called by the client on the main thread when the transfer has ended.
  void Finish(RequestResult result, long responseCode, std::string text, std::string error);

 private:
  std::string method_, url_;
  RequestResult result_ = RequestResult::InProgress;
  long responseCode_ = 0;
  std::string text_, error_;
};

// Waits (checked once per frame) until the request has finished.
engine::WaitUntil Completion(std::shared_ptr<const WebRequest> request);

}  // namespace web
