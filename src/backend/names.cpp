/*
 * Checks text by its bytes and answers only yes or no; nothing is changed or trimmed. The
 * functions keep no state besides the compiled address pattern, so they can be called in any
 * order.
 */
#include "backend/names.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>

#include "accounts/protocol/protocol.h"

namespace backend {
namespace {

// True for empty text, so the callers check the length themselves. The cast matters because
// isalnum is undefined for negative values, which bytes from 0x80 up can be.
bool NameCharacters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ';
  });
}

}  // namespace

bool ValidLoginName(std::string_view name) { return name.size() >= 3 && name.size() <= 32 && NameCharacters(name); }

bool ValidRegistrationNick(std::string_view nick) { return !nick.empty() && nick.size() <= 32 && NameCharacters(nick); }

bool ValidNickName(std::string_view nick) {
  // The limit counts characters, not bytes, since letters outside ASCII are allowed here.
  return !nick.empty() && account_protocol::CharacterCount(nick) <= 32 && std::none_of(nick.begin(), nick.end(), [](char c) {
    return c == '|' || c == '/' || static_cast<unsigned char>(c) < 0x20;
  });
}

bool ValidEmail(std::string_view email) {
  static const std::regex pattern(
      R"(^[-!#$%&'*+/0-9=?A-Z^_a-z{|}~](\.?[-!#$%&'*+/0-9=?A-Z^_a-z{|}~])*@[a-zA-Z](-?[a-zA-Z0-9])*(\.[a-zA-Z](-?[a-zA-Z0-9])*)+$)");
  return std::regex_match(std::string(email), pattern);
}

bool ValidUtf8(std::string_view text, bool multiLine) {
  auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  for (size_t i = 0; i < text.size();) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      bool allowedControl = multiLine && (c == '\n' || c == '\r' || c == '\t');
      if ((c < 0x20 && !allowedControl) || c == 0x7F) return false;
      ++i;
      continue;
    }
    // The lead byte fixes the length and the range of the second byte; later bytes are 80..BF.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c == 0xE0) length = 3, low = 0xA0;         // no overlong forms
    else if (c == 0xED) length = 3, high = 0x9F;        // no surrogates
    else if (c >= 0xE1 && c <= 0xEF) length = 3;
    else if (c == 0xF0) length = 4, low = 0x90;         // no overlong forms
    else if (c == 0xF4) length = 4, high = 0x8F;        // nothing past U+10FFFF
    else if (c >= 0xF1 && c <= 0xF3) length = 4;
    // Length 0 means a byte that cannot lead, such as 0x80 or 0xC0. Checking the end first keeps
    // the reads below inside the text.
    if (length == 0 || i + length > text.size()) return false;
    // E0 80 80 fails here, as 80 is below A0; C3 A9 passes.
    if (byte(i + 1) < low || byte(i + 1) > high) return false;
    for (size_t k = 2; k < length; ++k)
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return false;
    i += length;
  }
  return true;
}

// Looks at characters, not structure: "1-2,3", "--" and empty text all pass.
bool ValidPurchaseLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '-'; });
}

}  // namespace backend
