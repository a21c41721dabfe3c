#pragma once
// What the backend accepts as sign-in names, nicknames, e-mail addresses and purchase lines.
#include <string_view>

namespace backend {

// 3 to 32 characters of letters, digits, '_' and space (the registration form's rule).
bool ValidLoginName(std::string_view name);
// 1 to 32 characters of letters, digits, '_' and space.
bool ValidRegistrationNick(std::string_view nick);
// 1 to 32 characters without "|", "/" or control characters: nicknames travel inside "|"-records and
// "/"-joined friend lines.
bool ValidNickName(std::string_view nick);
// The registration form's address pattern.
bool ValidEmail(std::string_view email);
// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF) without control
// characters; `multiLine` text may also hold line breaks and tabs.
bool ValidUtf8(std::string_view text, bool multiLine);
// Only digits, ',' and '-'.
bool ValidPurchaseLine(std::string_view line);

}  // namespace backend
