/*
 * Collects form fields in order and joins them into a percent-encoded request body; a field "name"
 * with the value "a b" becomes name=a%20b. Repeated names are all sent, though Value finds just
 * the first.
 */
#include "platform/web/web_form.h"

#include <curl/curl.h>

#include <memory>

namespace web {

WWWForm& WWWForm::AddField(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
  return *this;
}

WWWForm& WWWForm::AddField(std::string name, std::int64_t value) {
  return AddField(std::move(name), std::to_string(value));
}

std::string_view WWWForm::Value(std::string_view name) const {
  for (const auto& [field, value] : fields_)
    if (field == name) return value;
  return {};
}

std::string WWWForm::Encode() const {
  std::string body;
  for (const auto& [name, value] : fields_) {
    if (!body.empty()) body += '&';
    body += UrlEncode(name);
    body += '=';
    body += UrlEncode(value);
  }
  return body;
}

std::string UrlEncode(std::string_view text) {
  // libcurl takes a length of 0 as a request to call strlen, and a string_view need not end in a
  // zero byte.
  if (text.empty()) return {};
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace web
