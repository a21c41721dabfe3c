/*
 * Stores a transfer's outcome in its request and builds the wait for it; a null request counts as
 * finished, so nothing waits on it forever.
 */
#include "platform/web/web_request.h"

namespace web {

void WebRequest::Finish(RequestResult result, long responseCode, std::string text, std::string error) {
  result_ = result;
  responseCode_ = responseCode;
  text_ = std::move(text);
  error_ = std::move(error);
}

engine::WaitUntil Completion(std::shared_ptr<const WebRequest> request) {
  return engine::WaitUntil([request = std::move(request)] { return !request || request->isDone(); });
}

}  // namespace web
