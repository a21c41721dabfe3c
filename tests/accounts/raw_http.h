// A form POST over a plain socket bound to a chosen loopback source address (127.0.0.2, say), so
// that a test can be a caller at another address than the program's other callers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace accounts_test {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The URL-encoded form body of the fields, in order.
std::string EncodeForm(const FormFields& fields);
// Posts the body to http://127.0.0.1:PORT/PATH from the source address; the reply body, or
// "<no reply>" when the exchange failed.
std::string PostFrom(const std::string& sourceAddress, int port, const std::string& path, const std::string& body);

}  // namespace accounts_test
