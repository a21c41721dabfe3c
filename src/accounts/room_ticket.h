// The room service's sign-in ticket: asked of the backend with the session of a sign-in, and
// handed to the device's room client, which presents it on its next connect so that the room
// service knows the player by the account's nickname.
#pragma once

#include <memory>
#include <string>

#include "accounts/login_pro_database.h"
#include "platform/web/web_request.h"

std::shared_ptr<web::WebRequest> RequestRoomTicket(const vx_LoginProDataBase& settings, const std::string& session);
// Gives the ticket of a finished request to the room client; without one the player joins
// rooms as a guest (logged).
void UseRoomTicket(const web::WebRequest& request);
