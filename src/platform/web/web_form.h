// An HTML-style form: named text fields in the order added, sent as
// application/x-www-form-urlencoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

class WWWForm {
 public:
  WWWForm& AddField(std::string name, std::string value);
  // Integers are sent as decimal text.
  WWWForm& AddField(std::string name, std::int64_t value);

  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  // The value of the first field of that name; empty when absent.
  std::string_view Value(std::string_view name) const;
  // name=value pairs joined with "&", both percent-encoded (RFC 3986 unreserved characters kept).
  std::string Encode() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Percent-encodes a text for a form or a query.
std::string UrlEncode(std::string_view text);

}  // namespace web
