/*
 * Builds the whole sign-in screen in code: first the controller with its panels and shared
 * widgets, then each form with its inputs, and the support window last. Each form gets a handle to
 * the controller, and button presses reach the forms or the controller through subscribed lambdas.
 * The panels must exist before the forms, because the forms are attached to them by index. The
 * returned struct gives the caller handles to the root and the main behaviours.
 */
#include "accounts/sign_in_screen.h"

#include "platform/engine/scene.h"
#include "platform/engine/ui_build.h"

using engine::build::Action;
using engine::build::Child;
using engine::build::Input;
using engine::build::Label;

vx_SignInScreen BuildSignInScreen() {
  // Waking is held back while this scope lives, so it has to be opened before the first object and
  // last until the return. The behaviours then wake with their handles already filled in.
  engine::BuildScope build(engine::ActiveScene());
  vx_SignInScreen screen;
  engine::GameObject& root = engine::GameObject::Create("SignIn");
  root.AddComponent<engine::Canvas>();
  screen.root = &root;
  vx_LoginPro& login = root.AddComponent<vx_LoginPro>();
  screen.login = &login;

  // The position in this list is the panel number used everywhere else: Panels[3] is
  // SignedInPanel, and ChangePanel(1) means SignUpPanel. A name inserted in the middle would shift
  // the later numbers, so the indexes below and in the forms would have to change with it.
  const char* panelNames[] = {"SignInPanel", "SignUpPanel", "NotActivePanel", "SignedInPanel",
                              "RegisteredPanel", "ChangePasswordPanel", "ResetRequestPanel", "ResetKeyPanel"};
  for (const char* name : panelNames) {
    engine::GameObject& panel = Child(root, name, false);
    panel.AddComponent<engine::Panel>();
    login.Panels.push_back(&panel);
  }
  login.LoadingUI = &Child(root, "Loading", false);
  login.TermsAndConditions = &Child(root, "TermsAndConditions", false);
  login.AdminPanelButon = &Child(root, "AdminPanelButton");
  login.AdminPanelButon->AddComponent<engine::Button>();
  login.ClanButton = &Child(root, "ClanButton");
  login.ClanButton->AddComponent<engine::Button>();
  login.OutdatedUI = &Child(root, "Outdated", false);
  login.NoInternet = &Child(root, "NoInternet", false);
  login.LogText = Label(root, "Log");
  login.FadeAlpha = &Child(root, "Fade").AddComponent<engine::CanvasGroup>();
  // The fade starts fully transparent and lets presses through, so it does not cover the buttons.
  login.FadeAlpha->alpha = 0.0f;
  login.FadeAlpha->blocksRaycasts = false;
  login.GuestButton = &Child(root, "GuestButton").AddComponent<engine::Button>();
  // login is a reference to the component, so the lambda refers to the component itself and stays
  // usable after this function returns, for as long as the component exists.
  login.GuestButton->onClick.Subscribe(&login, [&login] { login.PlayAsGuest(); });

  engine::GameObject& signedIn = *login.Panels[3];
  login.LoginSuccessText = Label(signedIn, "Welcome");

  vx_SignIn& signIn = login.Panels[0]->AddComponent<vx_SignIn>();
  signIn.UserNameInput = Input(*login.Panels[0], "UserName");
  signIn.PasswordInput = Input(*login.Panels[0], "Password", true);
  signIn.RememberToggle = &Child(*login.Panels[0], "Remember").AddComponent<engine::Toggle>();
  // The statistics labels belong to panel 3 although the behaviour that fills them sits on panel
  // 0.
  signIn.KillStatic = Label(signedIn, "Kills");
  signIn.Deathstatic = Label(signedIn, "Deaths");
  signIn.ScoreStatic = Label(signedIn, "Score");
  signIn.PlayTimeStatic = Label(signedIn, "PlayTime");
  signIn.CoinsText = Label(signedIn, "Coins");
  // The clan label needs an object of its own, because vx_SignIn::OnLogin hides the label's
  // parent. Placed directly under signedIn, it would take the whole signed-in panel with it.
  engine::GameObject& clan = Child(signedIn, "Clan");
  signIn.ClanNameText = Label(clan, "ClanName");
  signIn.Login = &login;
  screen.signIn = &signIn;

  vx_SignUp& signUp = login.Panels[1]->AddComponent<vx_SignUp>();
  signUp.UserNameInput = Input(*login.Panels[1], "UserName");
  signUp.NickNameInput = Input(*login.Panels[1], "NickName");
  // EmailRow is there for the same reason: vx_SignUp::Start hides the input's parent when no
  // e-mail verification is required, which would otherwise be the registration panel.
  signUp.EmailInput = Input(Child(*login.Panels[1], "EmailRow"), "Email");
  signUp.PasswordInput = Input(*login.Panels[1], "Password", true);
  signUp.RePasswordInput = Input(*login.Panels[1], "RePassword", true);
  signUp.Login = &login;
  screen.signUp = &signUp;

  // The forms' buttons, as a touch player presses them.
  Action(*login.Panels[0], "SignInButton", "Sign in", &signIn, [&signIn] { signIn.SignIn(); });
  Action(*login.Panels[0], "CreateAccountButton", "Create account", &login, [&login] { login.ChangePanel(1); });
  Action(*login.Panels[1], "RegisterButton", "Register", &signUp, [&signUp] { signUp.SignUp(); });
  Action(*login.Panels[1], "BackButton", "Back", &login, [&login] { login.ChangePanel(0); });
  Action(*login.Panels[4], "SignInButton", "Sign in", &login, [&login] { login.ChangePanel(0); });
  Action(signedIn, "ContinueButton", "Continue", &login, [&login] { login.Continue(); });

  // The reset form sits on the root because its inputs are spread over panels 6 and 7, and one
  // object has to carry the name from the first step to the second.
  vx_ResetPassword& reset = root.AddComponent<vx_ResetPassword>();
  reset.UsernameInput = Input(*login.Panels[6], "UserName");
  reset.EmailInput = Input(*login.Panels[6], "Email");
  reset.KeyInput = Input(*login.Panels[7], "Key");
  reset.NewPassInput = Input(*login.Panels[7], "NewPassword", true);
  reset.ReNewPassInput = Input(*login.Panels[7], "ReNewPassword", true);
  reset.Login = &login;
  screen.reset = &reset;

  vx_ChangePassword& change = login.Panels[5]->AddComponent<vx_ChangePassword>();
  change.CurrentPassInput = Input(*login.Panels[5], "CurrentPassword", true);
  change.NewPassInput = Input(*login.Panels[5], "NewPassword", true);
  change.ReNewPassInput = Input(*login.Panels[5], "ReNewPassword", true);
  change.Login = &login;
  screen.change = &change;

  engine::GameObject& banGate = Child(root, "BanGate");
  vx_BanSystem& ban = banGate.AddComponent<vx_BanSystem>();
  ban.CheckingBanUI = &Child(banGate, "CheckingBan", false);
  ban.BannedUI = &Child(banGate, "Banned", false);
  ban.BannedText = Label(*ban.BannedUI, "Reason");
  ban.Login = &login;
  screen.ban = &ban;

  engine::GameObject& window = Child(root, "SupportWindow");
  vx_UserSupport& support = window.AddComponent<vx_UserSupport>();
  support.LoginBlock = &Child(window, "LoginBlock");
  support.TitleInput = Input(window, "Title");
  support.ContentInput = Input(window, "Content");
  // Both inputs report to the same check, so a change to either one has the pair looked at again.
  support.TitleInput->onValueChanged.Subscribe(&support, [&support](const std::string&) { support.CheckTexts(); });
  support.ContentInput->onValueChanged.Subscribe(&support, [&support](const std::string&) { support.CheckTexts(); });
  engine::GameObject& submit = Child(window, "SubmitButton");
  submit.AddComponent<engine::Text>().text = "Submit";
  support.SummitButton = &submit.AddComponent<engine::Button>();
  support.SummitButton->onClick.Subscribe(&support, [&support] { support.Send(); });
  support.ReplyWindow = &Child(window, "ReplyWindow", false);
  // The message and reply labels are children of the reply window, so they are shown and hidden
  // together with it.
  support.MessageText = Label(*support.ReplyWindow, "Message");
  support.ReplyText = Label(*support.ReplyWindow, "Reply");
  engine::GameObject& close = Child(*support.ReplyWindow, "CloseButton");
  close.AddComponent<engine::Text>().text = "Close ticket";
  support.CloseButton = &close.AddComponent<engine::Button>();
  support.CloseButton->onClick.Subscribe(&support, [&support] { support.CloseTicket(); });
  support.Loading = &Child(window, "Loading", false);
  support.LoginPro = &login;
  // This button hangs on the root, outside the support window, so it does not depend on the window
  // being shown.
  Action(root, "SupportButton", "Support", &support, [&support] { support.Show(); });
  screen.support = &support;
  return screen;
}
