// Building and sending the backend's requests from the protocol table: the fields in the
// table's order, the selector, the "hash" digest of the table's digest input with the secret,
// and after them the "session" token and the staff credentials where the request takes them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "accounts/login_pro_database.h"
#include "platform/web/web_client.h"

// Who is asking: the account's session token and this request's number in the session (see
// SessionAuth); for staff requests also the staff name and password (sent only when given).
struct BackendAuth {
  std::string session;
  std::int64_t counter = 0;
  std::string staff;
  std::string staffPassword;
};

class LoginUserInfo;
// The credentials of a request of the signed-in account: its session and the session's next
// request counter (each call takes one).
BackendAuth SessionAuth(LoginUserInfo& account);

using BackendFields = std::map<std::string, std::string, std::less<>>;

// The form of request `number` (1 to 25) with the given field values (numbers as decimal text).
web::WWWForm BackendForm(const vx_LoginProDataBase& settings, int number, const BackendFields& values,
                         const BackendAuth& auth = {});

// Sends request `number` to its script: a GET for the start-up request, a form POST otherwise.
std::shared_ptr<web::WebRequest> SendBackendRequest(const vx_LoginProDataBase& settings, int number,
                                                    const BackendFields& values = {}, const BackendAuth& auth = {});

// The transfer failed or the server answered with an HTTP error status.
inline bool IsTransportFailure(const web::WebRequest& request) {
  return request.isNetworkError() || request.isHttpError();
}

// Whether the reply carries the request's success marker.
bool IsBackendSuccess(int number, std::string_view reply);
