#include "platform/web/uri.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace web {

bool IsWellFormedAbsoluteUri(std::string_view text) {
  if (text.empty()) return false;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return false;
  // Without CURLU_GUESS_SCHEME or CURLU_DEFAULT_SCHEME a text with no scheme is refused; spaces
  // and other characters that need escaping are refused too.
  std::string copy(text);
  return curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

}  // namespace web
