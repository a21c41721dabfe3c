// The sign-in scene's objects for the headless UI: the controller with its panels, message
// line and buttons, and the forms with their inputs (panels 0 sign-in, 1 registration,
// 2 not active, 3 signed in, 4 registered, 5 password change, 6 reset request, 7 reset key).
#pragma once

#include "accounts/ban_system.h"
#include "accounts/change_password.h"
#include "accounts/login_pro.h"
#include "accounts/reset_password.h"
#include "accounts/sign_in.h"
#include "accounts/sign_up.h"
#include "platform/engine/game_object.h"

struct vx_SignInScreen {
  engine::GameObject* root = nullptr;
  vx_LoginPro* login = nullptr;
  vx_SignIn* signIn = nullptr;
  vx_SignUp* signUp = nullptr;
  vx_ResetPassword* reset = nullptr;
  vx_ChangePassword* change = nullptr;
  vx_BanSystem* ban = nullptr;
};

// Builds the screen in the active scene; its behaviours wake once the whole tree exists.
vx_SignInScreen BuildSignInScreen();
