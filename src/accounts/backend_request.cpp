/*
 * Turns a request number and a map of named values into an HTTP request, guided by that number's
 * row in the protocol table. SendBackendRequest picks the script and has BackendForm fill the
 * form, and IsBackendSuccess later judges the reply by the same row.
 */
#include "accounts/backend_request.h"

#include "accounts/login_user_info.h"
#include "accounts/protocol/protocol.h"
#include "platform/engine/log.h"

BackendAuth SessionAuth(LoginUserInfo& account) {
  BackendAuth auth;
  auth.session = account.Session;
  // Incremented before use: a counter at 0 sends 1, then 2. A number is used up even if its
  // request fails.
  auth.counter = ++account.SessionCounter;
  return auth;
}

web::WWWForm BackendForm(const vx_LoginProDataBase& settings, int number, const BackendFields& values,
                         const BackendAuth& auth) {
  web::WWWForm form;
  const account_protocol::Request* request = account_protocol::FindRequest(number);
  if (!request) return form;
  // The table's selector value wins over a caller's value of the same name, and a value the caller
  // left out becomes an empty string, not an error.
  auto value = [&](std::string_view name) -> std::string {
    if (name == request->selectorField) return std::string(request->selectorValue);
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
  for (std::string_view field : request->fields) {
    if (field == "hash") {
      std::string input(request->digestConstant);
      // The constant comes first, then the values in digestOf order; another order gives another
      // digest.
      for (std::string_view part : request->digestOf) input += value(part);
      form.AddField("hash", account_protocol::RequestDigest(input, settings.SecretKey));
    } else {
      form.AddField(std::string(field), value(field));
    }
  }
  // Without a session the counter is left out as well.
  if (!auth.session.empty() && (request->needsSession || request->staffOnly)) {
    form.AddField(std::string(account_protocol::kSessionField), auth.session);
    form.AddField(std::string(account_protocol::kCounterField), std::to_string(auth.counter));
  }
  if (request->staffOnly && !auth.staff.empty()) {
    form.AddField(std::string(account_protocol::kStaffField), auth.staff);
    form.AddField(std::string(account_protocol::kStaffPasswordField), auth.staffPassword);
  }
  return form;
}

std::shared_ptr<web::WebRequest> SendBackendRequest(const vx_LoginProDataBase& settings, int number,
                                                    const BackendFields& values, const BackendAuth& auth) {
  const account_protocol::Request* request = account_protocol::FindRequest(number);
  // A number missing from the table is treated like the start-up request: a GET without fields.
  auto script = request ? request->script : account_protocol::URLType::Init;
  std::string url = settings.GetUrl(script);
  if (script == account_protocol::URLType::Init) return web::Get(url);
  return web::Post(url, BackendForm(settings, number, values, auth));
}

bool IsBackendSuccess(int number, std::string_view reply) {
  const account_protocol::Request* request = account_protocol::FindRequest(number);
  return request && account_protocol::IsSuccess(*request, reply);
}
