// Start-up, registration, activation, sign-in, password reset and password change.
#include <regex>

#include "backend_fixture.h"

namespace backend_test {
namespace {

using account_protocol::ParseSignInReply;
using account_protocol::RefusalCode;

std::string Refused(RefusalCode code) { return account_protocol::ErrorReply(code); }

class AccountFlow : public BackendTest {
 protected:
  // The emailVerification field is inverted: "0" asks for verification and "1" goes without it.
  // The nickname is the name with an "N" added. The 50 coins are sent so that a test can show they
  // are not granted.
  std::string Register(const std::string& name, const std::string& email, bool verify, bool multiEmail = false) {
    return Reply(3, {{"name", name}, {"nick", name + "N"}, {"password", "secret1"}, {"kills", "0"}, {"deaths", "0"},
                     {"score", "0"}, {"coins", "50"}, {"email", email}, {"multiemail", multiEmail ? "1" : "0"},
                     {"emailVerification", verify ? "0" : "1"}, {"uIP", "127.0.0.1"}});
  }
  // The last e-mail of the outbox to the address.
  std::string LastMailTo(const std::string& address) {
    // Later mails overwrite earlier ones, so the newest remains; the result is empty when the
    // address got none.
    std::string body;
    for (const auto& mail : storage().Outbox())
      if (mail.recipient == address) body = mail.body;
    return body;
  }
  // Gives the key from the newest mail only, or an empty string when there is none. A test that
  // needs an older key must fetch it before asking for another reset.
  std::string MailedResetKey(const std::string& address) {
    std::smatch match;
    std::string body = LastMailTo(address);
    return std::regex_search(body, match, std::regex("HV-[A-Za-z0-9]{8}")) ? match.str() : "";
  }
  std::string RequestReset(const std::string& name, const std::string& email) {
    // The key sent here has the same form as a mailed one, "HV-" and eight characters, so its
    // later refusal is not due to its shape.
    return Reply(15, {{"name", name}, {"email", email}, {"key", "HV-chosenBy"}});
  }
  std::string Reset(const std::string& name, const std::string& password, const std::string& key) {
    return Reply(16, {{"name", name}, {"password", password}, {"key", key}});
  }
};

TEST_P(AccountFlow, StartUpReplyCarriesAddressAndVersion) {
  auto result = Get("/vx_Init.php");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "127.0.0.1|1.2.3");
  // The start-up page answers GET only and the sign-in page refuses GET, both with 405; an unknown
  // page gives 404.
  EXPECT_EQ(client_->Post("/vx_Init.php")->status, 405);
  EXPECT_EQ(Get("/vx_Login.php")->status, 405);
  EXPECT_EQ(Get("/vx_Unknown.php")->status, 404);
}

TEST_P(AccountFlow, RegistrationWithoutVerificationSignsInAtOnce) {
  ASSERT_EQ(Register("ann", "ann@example.com", false), "success");
  auto reply = SignIn("ann", "secret1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->loginName, "ann");
  EXPECT_EQ(reply->nickName, "annN");
  EXPECT_EQ(reply->coins, 1000);  // the settings' StartingCoins, not the 50 the registration asked for
  EXPECT_EQ(reply->savedIP, "127.0.0.1");
  EXPECT_EQ(reply->session.size(), 64u);
  EXPECT_NE(SignIn("ann", "secret1")->session, reply->session);  // a fresh token per sign-in
  EXPECT_TRUE(storage().Outbox().empty());
  // The stored value begins its parameters with the Argon2id mark, which shows that a hash is kept
  // and not the password.
  EXPECT_NE(Stored("ann").passwordHash.find("$argon2id$"), std::string::npos);
}

TEST_P(AccountFlow, VerifiedRegistrationNeedsTheActivationLink) {
  ASSERT_EQ(Register("bob", "bob@example.com", true), "success");
  // The password is right, yet the answer is "7" until the link has been opened.
  EXPECT_EQ(Reply(2, {{"name", "bob"}, {"password", "secret1"}}), "7");
  std::smatch link;
  std::string body = LastMailTo("bob@example.com");
  // The pattern takes the path and key without the host, which is the form Get expects.
  ASSERT_TRUE(std::regex_search(body, link, std::regex("/activate\\?key=[0-9a-f]+")));
  EXPECT_EQ(Get(link.str())->status, 200);
  EXPECT_TRUE(SignIn("bob", "secret1"));
  EXPECT_EQ(Get(link.str())->status, 404);  // used once
  EXPECT_EQ(Get("/activate?key=0000")->status, 404);
}

TEST_P(AccountFlow, RegistrationRefusalsAnswerTheirErrorCodes) {
  // This account is what the next refusals collide with: first by its name, then by its address.
  ASSERT_EQ(Register("carl", "carl@example.com", false), "success");
  EXPECT_EQ(Register("carl", "other@example.com", false), "3");
  // Each refused attempt must leave the name "dora" free, since the same name is registered
  // successfully further down.
  EXPECT_EQ(Register("dora", "not an address", true), "4");
  EXPECT_EQ(Register("dora", "none", true), "4");  // verification needs an address
  EXPECT_EQ(Register("dora", "carl@example.com", false), "5");
  // The same address passes once the request allows several accounts per address.
  EXPECT_EQ(Register("dora", "carl@example.com", false, true), "success");
  EXPECT_EQ(Register("erin", "none", false), "success");
  EXPECT_EQ(Register("fay", "none", false), "success");  // "none" is no address to share
}

TEST_P(AccountFlow, SignInErrorsAndTheBackOff) {
  CreateAccount("gus");
  EXPECT_EQ(Reply(2, {{"name", "nobody"}, {"password", "x"}}), "1");
  auto wrong = [&] { return Reply(2, {{"name", "gus"}, {"password", "wrong"}}); };
  // The first three failures are all answered as a wrong password; the third starts the wait.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wrong(), "2");
  // During the wait even the right password is refused.
  EXPECT_EQ(Reply(2, {{"name", "gus"}, {"password", "secret1"}}), Refused(RefusalCode::TooManyAttempts));
  CreateAccount("hal");  // other names are not held up
  // Each further failure doubles the wait: 2 s after the third, 4 s after the fourth.
  now_ += 1;
  // An attempt refused during the wait neither counts as a failure nor restarts the wait. This one
  // comes after 1 s, and the next, at 2 s, is checked as usual and becomes the fourth failure.
  EXPECT_EQ(wrong(), Refused(RefusalCode::TooManyAttempts));
  now_ += 1;
  EXPECT_EQ(wrong(), "2");
  // Three of the four seconds have passed, so the attempt is still refused; one second more lets
  // the right password in.
  now_ += 3;
  EXPECT_EQ(wrong(), Refused(RefusalCode::TooManyAttempts));
  now_ += 1;
  // A successful reply goes on with the account's data, so only its first seven characters are
  // compared.
  EXPECT_EQ(Reply(2, {{"name", "gus"}, {"password", "secret1"}}).substr(0, 7), "success");
  EXPECT_EQ(wrong(), "2") << "a sign-in clears the count";
  EXPECT_EQ(wrong(), "2");
}

TEST_P(AccountFlow, AttemptCountsPastTheirWindowArePruned) {
  EXPECT_EQ(Reply(2, {{"name", "nobody"}, {"password", "x"}}), "1");
  EXPECT_EQ(storage().Attempts("signin-address", "127.0.0.1", 0).count, 1);
  // The clock is moved by hand, in seconds. Without pruning the count below would be 2.
  now_ += 2 * 3600;  // past the longest window (an hour)
  EXPECT_EQ(Reply(2, {{"name", "nobody"}, {"password", "x"}}), "1");
  EXPECT_EQ(storage().Attempts("signin-address", "127.0.0.1", 0).count, 1) << "only the new one is kept";
}

TEST_P(AccountFlow, ResetUsesOnlyTheMailedKeyAndOnlyOnce) {
  ASSERT_EQ(Register("ivy", "ivy@example.com", false), "success");
  // This session is kept to show at the end that the reset made it useless.
  auto before = SignIn("ivy", "secret1");
  EXPECT_EQ(RequestReset("ivy", "wrong@example.com"), "9");
  ASSERT_EQ(RequestReset("ivy", "ivy@example.com"), "success");
  std::string key = MailedResetKey("ivy@example.com");
  // "HV-" and eight characters make 11. An empty string, meaning no mail, would stop the test
  // here.
  ASSERT_EQ(key.size(), 11u);
  EXPECT_NE(Reset("ivy", "newpass1", "HV-chosenBy"), "success");  // the caller's own key is no key
  EXPECT_EQ(Reset("ivy", "newpass1", key), "success");
  EXPECT_TRUE(SignIn("ivy", "newpass1"));
  // The old password must stop working as well, not only the new one start.
  EXPECT_FALSE(SignIn("ivy", "secret1"));
  EXPECT_EQ(Reset("ivy", "again123", key), Refused(RefusalCode::ResetKeyInvalid));  // replayed
  // The reset ended the sessions issued before it.
  EXPECT_EQ(Reply(5, {{"playTime", "5"}, {"name", "ivy"}, {"session", before->session}}),
            Refused(RefusalCode::SessionRequired));
}

TEST_P(AccountFlow, ResetKeysExpireAndAreReplacedAndWearOut) {
  ASSERT_EQ(Register("joe", "joe@example.com", false), "success");
  ASSERT_EQ(RequestReset("joe", "joe@example.com"), "success");
  std::string first = MailedResetKey("joe@example.com");
  ASSERT_EQ(RequestReset("joe", "joe@example.com"), "success");
  std::string second = MailedResetKey("joe@example.com");
  // The second request replaced the first key, although that one was neither used nor expired.
  EXPECT_EQ(Reset("joe", "newpass1", first), Refused(RefusalCode::ResetKeyInvalid));
  // 31 minutes are enough for a key to expire. The second key was not tried before, so its refusal
  // comes from its age.
  now_ += 31 * 60;
  EXPECT_EQ(Reset("joe", "newpass1", second), Refused(RefusalCode::ResetKeyInvalid));  // expired

  ASSERT_EQ(RequestReset("joe", "joe@example.com"), "success");
  std::string third = MailedResetKey("joe@example.com");
  // Five wrong keys use up the request. The right key is tried only afterwards, so its refusal is
  // due to the guesses.
  for (int i = 0; i < 5; ++i) Reset("joe", "newpass1", "HV-guess000" + std::to_string(i));
  EXPECT_EQ(Reset("joe", "newpass1", third), Refused(RefusalCode::ResetKeyInvalid));  // worn out by guesses
  // No reset went through, so the first password still holds.
  EXPECT_TRUE(SignIn("joe", "secret1"));
}

TEST_P(AccountFlow, PasswordChangeNeedsTheSessionAndTheCurrentPassword) {
  auto ann = CreateAccount("kim");
  // A second session of the same account, to tell apart the one that makes the change from the
  // others.
  auto otherDevice = SignIn("kim", "secret1");
  std::string id = std::to_string(ann.id);
  EXPECT_EQ(Reply(17, {{"id", id}, {"password", "secret1"}, {"newpassword", "next1"}}),
            Refused(RefusalCode::SessionRequired));
  // A valid session is not enough: the wrong current password is answered with "2", as at sign-in.
  EXPECT_EQ(Reply(17, {{"id", id}, {"password", "bad"}, {"newpassword", "next1"}, {"session", ann.session}}), "2");
  EXPECT_EQ(Reply(17, {{"id", id}, {"password", "secret1"}, {"newpassword", "next1"}, {"session", ann.session}}),
            "success");
  EXPECT_TRUE(SignIn("kim", "next1"));
  // The session that changed the password goes on working, while the other one is ended.
  EXPECT_EQ(Reply(5, {{"playTime", "1"}, {"name", "kim"}, {"session", ann.session}}), "successpt");
  EXPECT_EQ(Reply(5, {{"playTime", "1"}, {"name", "kim"}, {"session", otherDevice->session}}),
            Refused(RefusalCode::SessionRequired));
}

TEST_P(AccountFlow, ResetMailsAreBoundedPerNameAndPerAddress) {
  ASSERT_EQ(Register("lou", "lou@example.com", false), "success");
  // Three requests for one name are granted; the fourth is refused.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RequestReset("lou", "lou@example.com"), "success");
  size_t mails = storage().Outbox().size();
  EXPECT_EQ(RequestReset("lou", "lou@example.com"), Refused(RefusalCode::TooManyAttempts));
  // Asking for other names counts against the address as well, found or not.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(RequestReset("guess" + std::to_string(i), "lou@example.com"), "9");
  // "another" has not been asked for before, so this refusal cannot come from the limit per name.
  EXPECT_EQ(RequestReset("another", "lou@example.com"), Refused(RefusalCode::TooManyAttempts));
  // Neither the refused requests nor those for unknown names sent a mail.
  EXPECT_EQ(storage().Outbox().size(), mails);
  // An hour later both limits let the name and address through again.
  now_ += 60 * 60;
  EXPECT_EQ(RequestReset("lou", "lou@example.com"), "success");
}

// Both storage kinds go through the same flows, so waits, expiry and session endings must not
// depend on which one is used.
INSTANTIATE_TEST_SUITE_P(Storage, AccountFlow, testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         StorageName);

}  // namespace
}  // namespace backend_test
