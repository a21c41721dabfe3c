// The sign-in scene's objects for the headless UI: the controller with its panels, message
// line and buttons, and the forms with their inputs (panels 0 sign-in, 1 registration,
// 2 not active, 3 signed in, 4 registered, 5 password change, 6 reset request, 7 reset key),
// and the support window that slides in beside them.
#pragma once

#include "accounts/ban_system.h"
#include "accounts/change_password.h"
#include "accounts/login_pro.h"
#include "accounts/reset_password.h"
#include "accounts/sign_in.h"
#include "accounts/sign_up.h"
#include "accounts/user_support.h"
#include "platform/engine/game_object.h"

struct vx_SignInScreen {
  engine::Handle<engine::GameObject> root;
  engine::Handle<vx_LoginPro> login;
  engine::Handle<vx_SignIn> signIn;
  engine::Handle<vx_SignUp> signUp;
  engine::Handle<vx_ResetPassword> reset;
  engine::Handle<vx_ChangePassword> change;
  engine::Handle<vx_BanSystem> ban;
  engine::Handle<vx_UserSupport> support;
};

// Builds the screen in the active scene; its behaviours wake once the whole tree exists.
vx_SignInScreen BuildSignInScreen();
