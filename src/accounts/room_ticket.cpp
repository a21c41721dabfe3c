/*
 * Posts the session to the backend's room_ticket.php and turns the finished reply into the room
 * client's sign-in ticket.
 */
#include "accounts/room_ticket.h"

#include "platform/engine/log.h"
#include "platform/net/network_view.h"
#include "platform/web/web_client.h"

std::shared_ptr<web::WebRequest> RequestRoomTicket(const vx_LoginProDataBase& settings, const std::string& session) {
  web::WWWForm form;
  form.AddField("session", session);
  return web::Post(settings.PhpHostPath + "room_ticket.php", form);
}

void UseRoomTicket(const web::WebRequest& request) {
  const bool ok = !request.isNetworkError() && !request.isHttpError() && !request.text().empty() &&
                  request.text().find('.') != std::string::npos;
  if (!ok) {
    engine::Debug::Log("No room ticket from the backend; rooms are joined as a guest");
    // The ticket is overwritten on failure too, so one set by an earlier sign-in does not stay in
    // the client.
    net::Client().SetSignInTicket("");
    return;
  }
  net::Client().SetSignInTicket(request.text());
}
