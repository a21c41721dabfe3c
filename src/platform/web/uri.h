// URI checks for game code, on libcurl's URL parser.
#pragma once

#include <string_view>

namespace web {

// True when the text is a well-formed absolute URI (a scheme, and an authority where the scheme
// needs one), as the platform's URI parser judges it.
bool IsWellFormedAbsoluteUri(std::string_view text);

}  // namespace web
