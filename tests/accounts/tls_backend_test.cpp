// The real vxfps-backend serving HTTPS with a throw-away certificate: the client's web layer trusts
// it as its CA file and the sign-in screen works over TLS; plain HTTP to the TLS port fails cleanly.
#include <unistd.h>

#include "accounts/backend_process.h"
#include "accounts/sign_in_screen.h"
#include "backend/secrets.h"
#include "platform/web/test_certificate.h"
#include "platform/web/web_client.h"

namespace accounts_test {
namespace {

class TlsBackend : public BackendClientTest {
 protected:
  // The certificate files and extraArguments_ must be ready before the base SetUp, since the
  // backend is started with them.
  void SetUp() override {
    certificateFolder_ = std::filesystem::temp_directory_path() / ("vxfps-tls-" + backend::RandomToken(6));
    std::filesystem::create_directories(certificateFolder_);
    certificate_ = web_test::WriteSelfSignedCertificate(certificateFolder_);
    extraArguments_ = {"--tls-cert", certificate_.certificate.string(), "--tls-key", certificate_.key.string()};
    BackendClientTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked for here.
    if (IsSkipped() || HasFatalFailure()) return;
    // The certificate is self-signed, so no other authority could vouch for it.
    web::WebClient::Current().SetOptions({.certificateAuthority = certificate_.certificate.string()});
  }
  void TearDown() override {
    BackendClientTest::TearDown();
    // Removed last, when the base class has finished with the backend that was given these files.
    std::filesystem::remove_all(certificateFolder_);
  }
  // After a timeout the unfinished request is still returned, with the failure recorded.
  std::shared_ptr<web::WebRequest> GetDone(const std::string& url) {
    auto request = web::Get(url);
    EXPECT_TRUE(StepUntil([&] { return request->isDone(); }));
    return request;
  }

  std::filesystem::path certificateFolder_;
  web_test::CertificateFiles certificate_;
};

TEST_P(TlsBackend, TheSignInScreenWorksOverHttps) {
  // Makes sure that the steps below really run over TLS.
  ASSERT_EQ(backendUrl_.rfind("https://127.0.0.1:", 0), 0u) << backendUrl_;
  vx_LoginProDataBase::Instance()->RequiredEmailVerification = false;
  vx_SignInScreen screen = BuildSignInScreen();
  ASSERT_TRUE(StepUntil([&] { return screen.ban->isChecked(); })) << "start-up request over https";
  ASSERT_FALSE(screen.login->NoInternet->activeInHierarchy());

  // The e-mail field stays empty, which is accepted because verification is off.
  screen.signUp->UserNameInput->SetText("tess");
  screen.signUp->NickNameInput->SetText("Tess");
  screen.signUp->PasswordInput->SetText("secret1");
  screen.signUp->RePasswordInput->SetText("secret1");
  screen.signUp->SignUp();
  ASSERT_TRUE(StepUntil([&] { return !screen.login->isRequesting; }));
  EXPECT_EQ(screen.login->LogText->text, "Register success!");

  screen.signIn->UserNameInput->SetText("tess");
  screen.signIn->PasswordInput->SetText("secret1");
  screen.signIn->SignIn();
  ASSERT_TRUE(StepUntil([&] { return !screen.login->isRequesting; }));
  EXPECT_EQ(screen.login->LogText->text, "Sign In success!");
  EXPECT_TRUE(vx_DataBase::Instance()->isLogged());
}

TEST_P(TlsBackend, PlainHttpToTheTlsPortFailsCleanly) {
  std::string plainUrl = "http://" + backendUrl_.substr(std::string("https://").size()) + "/vx_Init.php";
  auto plain = GetDone(plainUrl);
  // The failure must show as a network error and not as an HTTP answer with a status.
  EXPECT_TRUE(plain->isNetworkError()) << plain->responseCode() << " " << plain->text();
  EXPECT_FALSE(plain->error().empty());
  // The server goes on serving TLS clients.
  auto secure = GetDone(backendUrl_ + "/vx_Init.php");
  EXPECT_EQ(secure->result(), web::RequestResult::Success) << secure->error();
  // The answer begins with the caller's address and a bar: nine characters and one make the ten
  // compared.
  EXPECT_EQ(secure->text().substr(0, 10), "127.0.0.1|");
}

INSTANTIATE_TEST_SUITE_P(Storage, TlsBackend, testing::Values(StorageKind::Sqlite), StorageName);

}  // namespace
}  // namespace accounts_test
