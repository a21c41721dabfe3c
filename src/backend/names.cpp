#include "backend/names.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>

#include "accounts/protocol/protocol.h"

namespace backend {
namespace {

bool NameCharacters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ';
  });
}

}  // namespace

bool ValidLoginName(std::string_view name) { return name.size() >= 3 && name.size() <= 32 && NameCharacters(name); }

bool ValidRegistrationNick(std::string_view nick) { return !nick.empty() && nick.size() <= 32 && NameCharacters(nick); }

bool ValidNickName(std::string_view nick) {
  return !nick.empty() && account_protocol::CharacterCount(nick) <= 32 && std::none_of(nick.begin(), nick.end(), [](char c) {
    return c == '|' || c == '/' || static_cast<unsigned char>(c) < 0x20;
  });
}

bool ValidEmail(std::string_view email) {
  static const std::regex pattern(
      R"(^[-!#$%&'*+/0-9=?A-Z^_a-z{|}~](\.?[-!#$%&'*+/0-9=?A-Z^_a-z{|}~])*@[a-zA-Z](-?[a-zA-Z0-9])*(\.[a-zA-Z](-?[a-zA-Z0-9])*)+$)");
  return std::regex_match(std::string(email), pattern);
}

bool ValidPurchaseLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '-'; });
}

}  // namespace backend
