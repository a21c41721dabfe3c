// The sign-in screen against the real backend: start-up checks, registration with and without
// e-mail verification, activation, sign-in and its refusals, remember-me, reset by e-mailed key
// and the password change.
#include "accounts/backend_process.h"

#include "accounts/backend_request.h"
#include "accounts/database.h"
#include "accounts/sign_in_screen.h"
#include "match/game_data.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/services/credential_store.h"
#include "platform/web/web_client.h"

namespace accounts_test {
namespace {

// The helpers fill the widgets, call the screen's own handlers and step the device until the
// request has ended, so a test can read the message line and the current panel right after a call.
// A failed ASSERT inside a helper returns from that helper only; the test itself goes on.
class SignInFlow : public BackendClientTest {
 protected:
  // Builds the screen and waits until the start-up checks are over.
  vx_SignInScreen Open() {
    vx_SignInScreen screen = BuildSignInScreen();
    // An outdated game stops at its own panel, so either sign ends the wait. EXPECT is used
    // because ASSERT returns without a value and cannot stand in a function that returns the
    // screen.
    EXPECT_TRUE(StepUntil([&] { return screen.ban->isChecked() || IsShown(screen.login->OutdatedUI); }));
    return screen;
  }
  // The handle is tested before it is used, so an object that is absent or destroyed counts as not
  // shown.
  static bool IsShown(const engine::Handle<engine::GameObject>& object) { return object && object->activeInHierarchy(); }
  std::string Message(const vx_SignInScreen& screen) { return screen.login->LogText->text; }
  // Waits for the screen's request to end.
  void Settle(const vx_SignInScreen& screen) {
    // This relies on the handler having set isRequesting before it returned. A submit refused
    // without a request leaves the flag clear, and the wait is over at once.
    ASSERT_TRUE(StepUntil([&] { return !screen.login->isRequesting; }));
    StepSeconds(1.5f);  // panel animations and the welcome pause
  }
  void Register(const vx_SignInScreen& screen, const std::string& name, const std::string& password,
                const std::string& email) {
    screen.login->ChangePanel(1);
    StepSeconds(0.5f);
    screen.signUp->UserNameInput->SetText(name);
    // The nickname is derived from the name, so "ann" becomes "annNick", which the welcome text is
    // later compared with.
    screen.signUp->NickNameInput->SetText(name + "Nick");
    screen.signUp->EmailInput->SetText(email);
    screen.signUp->PasswordInput->SetText(password);
    screen.signUp->RePasswordInput->SetText(password);
    screen.signUp->SignUp();
    Settle(screen);
  }
  void SignIn(const vx_SignInScreen& screen, const std::string& name, const std::string& password, bool remember) {
    screen.signIn->UserNameInput->SetText(name);
    screen.signIn->PasswordInput->SetText(password);
    // Set on every sign-in, to false as well, because a reopened screen can come up with the
    // toggle already on, as the remember-me test shows.
    screen.signIn->RememberToggle->SetIsOn(remember);
    screen.signIn->SignIn();
    Settle(screen);
  }
  void ActivateFromMail(const std::string& email) {
    std::string mail = LastMailTo(email);
    // Without this check a mail that has no link would make substr throw, since find returns npos.
    ASSERT_NE(mail.find("http"), std::string::npos) << mail;
    std::string link = mail.substr(mail.find("http"));
    // The link ends at the line break. If the mail ends with the link, find gives npos and substr
    // keeps the rest.
    link = link.substr(0, link.find('\n'));
    auto request = web::Get(link);
    // The request is awaited by stepping the device, as the screen's own requests are, and not by
    // blocking.
    ASSERT_TRUE(StepUntil([&] { return request->isDone(); }));
    EXPECT_EQ(request->responseCode(), 200) << link;
  }
};

// RequiredEmailVerification is left as the fixture has it. The same name and password are sent
// before and after the mailed link is followed, so the change from refusal to success comes from
// the activation alone.
TEST_P(SignInFlow, RegisterActivateAndSignIn) {
  vx_SignInScreen screen = Open();
  EXPECT_TRUE(screen.login->isGuestAllowed()) << "nobody is banned";
  Register(screen, "ann", "secret1", "ann@example.org");
  EXPECT_EQ(Message(screen), "Register success!");
  EXPECT_EQ(screen.login->currentPanel(), 4);
  EXPECT_EQ(screen.signIn->UserNameInput->text(), "ann");

  SignIn(screen, "ann", "secret1", false);
  EXPECT_EQ(Message(screen), "Your account is not active yet, verify your email to active.");
  EXPECT_EQ(screen.login->currentPanel(), 2);

  ActivateFromMail("ann@example.org");
  SignIn(screen, "ann", "secret1", false);
  EXPECT_EQ(Message(screen), "Sign In success!");
  EXPECT_EQ(screen.login->currentPanel(), 3);
  EXPECT_EQ(screen.login->LoginSuccessText->text, "Welcome <b>annNick</b>");
  vx_DataBase* store = vx_DataBase::Instance();
  // An ASSERT, because LocalUser is dereferenced in the lines below.
  ASSERT_TRUE(store && store->isLogged() && store->LocalUser);
  EXPECT_EQ(store->LocalUser->LoginName, "ann");
  EXPECT_EQ(store->LocalUser->IP, "127.0.0.1");
  EXPECT_EQ(store->LocalUser->Coins, vx_GameData::Instance()->VirtualCoins.InitialCoins);
  EXPECT_FALSE(store->LocalUser->Session.empty());
  EXPECT_EQ(store->CacheAccessToken(), "secret1");
  EXPECT_FALSE(screen.login->isGuestAllowed());
}

TEST_P(SignInFlow, RefusalsShowTheirMessages) {
  // With verification off, Register may pass any text as the address, even an empty one, and
  // SignIn works without an activation step.
  vx_LoginProDataBase::Instance()->RequiredEmailVerification = false;
  vx_SignInScreen screen = Open();
  Register(screen, "bob", "secret1", "not an address");
  EXPECT_EQ(Message(screen), "Register success!") << "without verification the address is not needed";
  // The second password differs from the first. The later sign-in with "secret1" thus also shows
  // that the refused registration did not overwrite the account.
  Register(screen, "bob", "secret2", "");
  EXPECT_EQ(Message(screen), "User with this name already exist");
  SignIn(screen, "bob", "wrong!", false);
  EXPECT_EQ(Message(screen), "Password is incorrect!");
  SignIn(screen, "nobody", "secret1", false);
  EXPECT_EQ(Message(screen), "User with this name not exist");
  EXPECT_FALSE(vx_DataBase::Instance()->isLogged());
  SignIn(screen, "bob", "secret1", false);
  EXPECT_EQ(Message(screen), "Sign In success!");
  // The backend's own refusals show their own messages: here its back-off after failed sign-ins.
  for (int failed = 1; failed < 10; ++failed) SignIn(screen, "bob", "wrong!", false);
  // The loop has just made nine wrong attempts, failed = 1 to 9. The password here is the right
  // one, so the refusal comes from the earlier failures and not from this attempt.
  SignIn(screen, "bob", "secret1", false);
  EXPECT_EQ(Message(screen), "Too many attempts, please wait a few minutes and try again.");
}

// The first screen lives in an inner scope, so its references are gone before the scene changes.
// Prefs and credentials outlast it and are what the second screen fills its fields from.
TEST_P(SignInFlow, RememberMeKeepsTheNameInPrefsAndThePasswordSealed) {
  vx_LoginProDataBase::Instance()->RequiredEmailVerification = false;
  {
    vx_SignInScreen screen = Open();
    Register(screen, "cid", "secret1", "");
    SignIn(screen, "cid", "secret1", true);
  }
  EXPECT_EQ(engine::PlayerPrefs::GetString("login.remember.bool"), "cid");
  // The credential store uses the same key string as the prefs: one holds the password under it,
  // the other the name.
  EXPECT_EQ(services::CredentialStore::Current().Retrieve("login.remember.bool"), "secret1");
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("pass.remember.bool"));

  // An empty scene is enough here, because BuildSignInScreen makes the widgets itself.
  engine::Scenes().RegisterScene("Login", [](engine::Scene&) {});
  engine::Scenes().LoadScene("Login");
  vx_SignInScreen again = Open();
  EXPECT_EQ(again.signIn->UserNameInput->text(), "cid");
  EXPECT_EQ(again.signIn->PasswordInput->text(), "secret1");
  EXPECT_TRUE(again.signIn->RememberToggle->isOn());

  // Signing in with the toggle off must also forget what the earlier sign-in stored, in both
  // places.
  SignIn(again, "cid", "secret1", false);
  EXPECT_EQ(engine::PlayerPrefs::GetString("login.remember.bool"), "");
  EXPECT_EQ(services::CredentialStore::Current().Retrieve("login.remember.bool"), std::nullopt);
}

TEST_P(SignInFlow, AnOutdatedGameStopsAtTheOutdatedPanel) {
  // One trailing space is enough to make the version differ. It has to be added before Open,
  // because the version is checked at start-up.
  vx_GameData::Instance()->gameVersionName += " ";
  vx_SignInScreen screen = Open();
  EXPECT_TRUE(IsShown(screen.login->OutdatedUI));
  EXPECT_FALSE(screen.login->isGuestAllowed());
  EXPECT_TRUE(device_->log().Contains("Outdated version: ", engine::LogLevel::Warning));
}

TEST_P(SignInFlow, PasswordLengthsCountCharacters) {
  vx_LoginProDataBase::Instance()->RequiredEmailVerification = false;
  vx_SignInScreen screen = Open();
  // A count of bytes would let this password through, as 6 is not below 5, so the refusal shows
  // that characters are counted.
  Register(screen, "uma", "\xc3\xa4\xc3\xb6\xc3\xbc", "");  // "äöü": 3 characters in 6 bytes
  EXPECT_EQ(Message(screen), "your password must be at least <b>5</b> characters");
  // This one takes ten bytes and sits exactly on the limit of five, which must be accepted.
  Register(screen, "uma", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa9", "");  // five characters
  EXPECT_EQ(Message(screen), "Register success!");
  SignIn(screen, "uma", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa9", false);
  EXPECT_EQ(Message(screen), "Sign In success!");
}

TEST_P(SignInFlow, ABannedAccountIsRefusedAndShownItsBan) {
  // The account is made by a direct request, before any screen exists. Its answer is asserted
  // because a refusal of an account that was never registered would prove nothing about bans.
  auto registration = SendBackendRequest(*vx_LoginProDataBase::Instance(), 3,
                                         {{"name", "vic"}, {"nick", "Vic"}, {"password", "secret1"}, {"kills", "0"},
                                          {"deaths", "0"}, {"score", "0"}, {"coins", "100"}, {"email", "none"},
                                          {"multiemail", "0"}, {"emailVerification", "1"}, {"uIP", ""}});
  ASSERT_TRUE(StepUntil([&] { return registration->isDone(); }));
  ASSERT_EQ(registration->text(), "success");
  // The ban's address is not the loopback address the test connects from, so only the name can
  // match. The start-up check must pass and the sign-in must fail.
  storage_->AddBan({"vic", "cheating", "10.9.9.9", "Mod"}, 0);
  vx_SignInScreen screen = Open();
  EXPECT_FALSE(IsShown(screen.ban->BannedUI)) << "the device is not banned";
  screen.signIn->UserNameInput->SetText("vic");
  screen.signIn->PasswordInput->SetText("secret1");
  screen.signIn->SignIn();
  // Waits for the ban panel itself, as that is the outcome under test, and not for isRequesting.
  ASSERT_TRUE(StepUntil([&] { return IsShown(screen.ban->BannedUI); }));
  EXPECT_EQ(screen.ban->BannedText->text, "You has been permanently <b>banned</b> from the game due cheating by Mod.");
  EXPECT_FALSE(vx_DataBase::Instance()->isLogged()) << "the backend gave no account";
}

TEST_P(SignInFlow, ABannedDeviceOrAccountIsStopped) {
  storage_->AddBan({"zed", "cheating", "10.0.0.9", "Admin"}, 0);
  // Only this ban carries the address the device connects from. The reason "spam" in the panel's
  // text tells it apart from the first one, and nobody has tried to sign in yet.
  storage_->AddBan({"other", "spam", "127.0.0.1", "Mod"}, 0);
  vx_SignInScreen screen = Open();
  EXPECT_TRUE(IsShown(screen.ban->BannedUI));
  EXPECT_EQ(screen.ban->BannedText->text, "You has been permanently <b>banned</b> from the game due spam by Mod.");
  EXPECT_FALSE(screen.login->isGuestAllowed());
}

TEST_P(SignInFlow, ResetByTheMailedKeyOnceAndThenChangeThePassword) {
  vx_SignInScreen screen = Open();
  Register(screen, "dee", "secret1", "dee@example.org");
  ActivateFromMail("dee@example.org");

  screen.reset->UsernameInput->SetText("dee");
  screen.reset->EmailInput->SetText("dee@example.org");
  screen.reset->SendEmail();
  Settle(screen);
  EXPECT_EQ(Message(screen), "An email with your reset key has ben send to your email-address");
  EXPECT_EQ(screen.login->currentPanel(), 7);
  std::string key = After(LastMailTo("dee@example.org"), "is: ");
  // The made-up key "HV-wrongkey" below is also 11 characters long, so it is refused for its value
  // and not for its length.
  ASSERT_EQ(key.size(), 11u) << key;

  auto reset = [&](const std::string& typedKey, const std::string& password) {
    screen.reset->KeyInput->SetText(typedKey);
    screen.reset->NewPassInput->SetText(password);
    screen.reset->ReNewPassInput->SetText(password);
    screen.reset->ChangePassword();
    Settle(screen);
  };
  // The wrong key is tried first, to show that a failed attempt does not use up the real one.
  reset("HV-wrongkey", "fresh11");
  EXPECT_EQ(Message(screen), "This reset key is wrong, has expired or was used already; please request a new one.");
  reset(key, "fresh11");
  EXPECT_EQ(Message(screen), "your password has been reset successfully,you can sign in now.");
  EXPECT_EQ(screen.login->currentPanel(), 0);
  // The reused key comes with another password. The sign-in with "fresh11" further down shows that
  // this second reset changed nothing.
  reset(key, "again22");
  EXPECT_EQ(Message(screen), "This reset key is wrong, has expired or was used already; please request a new one.") << "used once";

  SignIn(screen, "dee", "secret1", false);
  EXPECT_EQ(Message(screen), "Password is incorrect!");
  SignIn(screen, "dee", "fresh11", false);
  EXPECT_EQ(Message(screen), "Sign In success!");

  screen.change->CurrentPassInput->SetText("fresh11");
  screen.change->NewPassInput->SetText("fresh11");
  screen.change->ReNewPassInput->SetText("fresh11");
  screen.change->ResetPassword();
  // Read without Settle: the refusal is already on the message line when ResetPassword returns.
  EXPECT_EQ(Message(screen), "New password can't be the same as the current.");
  // Only the two new-password fields are filled again; the current password typed above stays in
  // its field.
  screen.change->NewPassInput->SetText("newer33");
  screen.change->ReNewPassInput->SetText("newer33");
  screen.change->ResetPassword();
  Settle(screen);
  EXPECT_EQ(Message(screen), "your password has been changed successfully.");
  SignIn(screen, "dee", "newer33", false);
  EXPECT_EQ(Message(screen), "Sign In success!");
}

TEST_P(SignInFlow, AnUnreachableBackendShowsTheNoConnectionPanel) {
  // Nothing is expected to listen on this port, so the start-up request cannot connect. The path
  // must be changed before the screen is built.
  vx_LoginProDataBase::Instance()->PhpHostPath = "http://127.0.0.1:1/";
  // Open is not used, because it waits for the checks to pass or for the outdated panel, and
  // neither comes here.
  vx_SignInScreen screen = BuildSignInScreen();
  ASSERT_TRUE(StepUntil([&] { return IsShown(screen.login->NoInternet); }));
  EXPECT_TRUE(device_->log().Contains("Cannot connect to destination host", engine::LogLevel::Error));
  vx_LoginProDataBase::Instance()->PhpHostPath = backendUrl_ + "/";
  // The same screen recovers once the path is right again; it is not rebuilt.
  screen.login->RequestAgain();
  EXPECT_TRUE(StepUntil([&] { return screen.ban->isChecked(); }));
  EXPECT_FALSE(IsShown(screen.login->NoInternet));
}

TEST_P(SignInFlow, ARemovedWidgetIsAbsentNotDangling) {
  // The message line and a panel destroyed by the scene: the screen's references test as
  // absent, and a refused sign-in still runs to its end.
  vx_SignInScreen screen = Open();
  engine::Destroy(screen.login->LogText->gameObject());
  engine::Destroy(*screen.login->NoInternet);
  // The references are tested only after a step, which gives the destruction time to take effect.
  StepSeconds(0.1f);
  EXPECT_FALSE(screen.login->LogText);
  EXPECT_FALSE(screen.login->NoInternet);
  // The refusal now has no message line to write to. If that cut the handling short, isRequesting
  // would stay set and the wait in Settle would fail.
  SignIn(screen, "nobody-here", "wrong-password", false);
  EXPECT_FALSE(screen.login->isRequesting);
}

// Every test above runs once for each storage kind, so both must lead to the same messages.
INSTANTIATE_TEST_SUITE_P(Storage, SignInFlow, testing::Values(StorageKind::Sqlite, StorageKind::Postgres), StorageName);

}  // namespace
}  // namespace accounts_test
