// The backend's rules against the real program: mail through an SMTP relay and the outbox
// command, bans at sign-in and on session requests, sign-in back-off by name and address that
// outlives a restart, registration and mail limits, request counters against replays, and
// lengths counted in characters.
#include "accounts/backend_process.h"

#include <httplib.h>

#include <chrono>
#include <thread>

#include "accounts/backend_request.h"
#include "accounts/protocol/replies.h"
#include "accounts/raw_http.h"
#include "accounts/smtp_sink.h"

namespace accounts_test {
namespace {

using account_protocol::ErrorReply;
using account_protocol::RefusalCode;

// These cases post requests straight to the program instead of going through the account store, so
// each one can choose its source address, session and counter. Send returns the reply itself,
// which is compared as text, and the device needs no stepping.
class BackendRules : public BackendClientTest {
 protected:
  void SetUp() override {
    BackendClientTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    settings_ = vx_LoginProDataBase::Instance();
  }
  // Request `number` as the game builds it, posted from `from`.
  std::string Send(int number, const BackendFields& values, const BackendAuth& auth = {},
                   const std::string& from = "127.0.0.1") {
    return PostFrom(from, backendPort(), Path(number), Body(number, values, auth));
  }
  // Builds the game's form without sending it, so a test can post exactly the same bytes again.
  std::string Body(int number, const BackendFields& values, const BackendAuth& auth = {}) {
    web::WWWForm form = BackendForm(*settings_, number, values, auth);
    FormFields fields;
    for (const auto& [name, value] : form.fields()) fields.emplace_back(name, value);
    return EncodeForm(fields);
  }
  static std::string Path(int number) {
    // The number must be one that FindRequest knows, since its result is used directly.
    return "/" + std::string(account_protocol::DefaultScriptName(account_protocol::FindRequest(number)->script)) + ".php";
  }
  std::string Register(const std::string& name, const std::string& email, const std::string& from = "127.0.0.1",
                       const std::string& nick = "") {
    // With the email "none" the account is active at once. With a real address it is registered as
    // unverified and needs the link from the activation mail.
    bool verify = email != "none";
    return Send(3, {{"name", name}, {"nick", nick.empty() ? name + "N" : nick}, {"password", "secret1"},
                    {"kills", "0"}, {"deaths", "0"}, {"score", "0"}, {"coins", "100"}, {"email", email},
                    {"multiemail", "1"}, {"emailVerification", verify ? "0" : "1"}, {"uIP", ""}},
                {}, from);
  }
  std::string SignIn(const std::string& name, const std::string& password, const std::string& from = "127.0.0.1") {
    return Send(2, {{"name", name}, {"password", password}}, {}, from);
  }
  // An active account, signed in: its session.
  std::string SignedIn(const std::string& name) {
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // failed sign-in gives an empty session.
    EXPECT_EQ(Register(name, "none"), "success");
    auto reply = account_protocol::ParseSignInReply(SignIn(name, "secret1"));
    EXPECT_TRUE(reply) << name;
    return reply ? reply->session : std::string();
  }
  backend::Account Stored(const std::string& name) { return storage_->FindByName(name).value_or(backend::Account{}); }
  static std::string Refused(RefusalCode code) { return ErrorReply(code); }
  // Waits up to 5 s for the condition (the program works on its own threads).
  static bool Eventually(const std::function<bool()>& condition) {
    // 500 rounds of 10 ms make the 5 s. The condition is asked once more after the loop, so a
    // change during the last sleep still counts.
    for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
  }

  vx_LoginProDataBase* settings_ = nullptr;
};

TEST_P(BackendRules, MailGoesThroughTheRelayAndASentMailsKeyIsNotKept) {
  SmtpSink sink;
  // SetUp has already started the program with the shipped settings, so these options take effect
  // only through the restart. The raw string is split to put the sink's address between its
  // quotes.
  extraArguments_ = {"--settings", WriteSettings(R"({"SmtpRelay": ")" + sink.url() + R"(", "MailFrom": "game@example.org"})")};
  RestartBackend();
  ASSERT_EQ(Register("mia", "mia@example.org"), "success");

  auto mails = sink.WaitFor(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].from, "game@example.org");
  EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"mia@example.org"});
  EXPECT_NE(mails[0].data.find("Subject: Activate your account\n"), std::string::npos) << mails[0].data;
  // After() leaves out the marker, so this starts at "://". That does no harm, as only the part
  // from "/activate" on is used.
  std::string link = After(mails[0].data, "http");
  ASSERT_NE(link.find("/activate?key="), std::string::npos) << mails[0].data;

  // The sink can have the mail before the program has marked it as sent, so the row is polled. The
  // test for an empty outbox must come first, because [0] needs an entry.
  ASSERT_TRUE(Eventually([&] { return !storage_->Outbox().empty() && storage_->Outbox()[0].sentAt != 0; }));
  EXPECT_EQ(storage_->Outbox()[0].body, "") << "the activation key left with the mail";
  httplib::Client web("127.0.0.1", backendPort());
  // Only the path and key come from the mail; the request goes to the port the restarted program
  // listens on now.
  auto activation = web.Get(link.substr(link.find("/activate")).c_str());
  ASSERT_TRUE(activation);
  EXPECT_EQ(activation->status, 200);
  EXPECT_TRUE(account_protocol::ParseSignInReply(SignIn("mia", "secret1")));
}

TEST_P(BackendRules, TheOutboxCommandListsAndSendsWhatIsQueued) {
  ASSERT_EQ(Register("noa", "noa@example.org"), "success");  // no relay: the mail stays queued
  std::string output;
  // This runs the program a second time, as a command on the same database, while the server keeps
  // running.
  EXPECT_EQ(RunProgram({"outbox"}, output), 0) << output;
  EXPECT_NE(output.find("noa@example.org  Activate your account"), std::string::npos) << output;
  EXPECT_NE(output.find("1 mail queued"), std::string::npos) << output;
  EXPECT_EQ(output.find("activate?key"), std::string::npos) << "the list shows no keys";

  // The exit code tells the cases apart: 2 when no relay is given, 1 when a mail could not be
  // sent, 0 when all went well.
  EXPECT_EQ(RunProgram({"outbox", "--send"}, output), 2) << output;
  EXPECT_NE(output.find("--send needs a relay"), std::string::npos) << output;
  EXPECT_EQ(RunProgram({"outbox", "--send", "--smtp-relay", "smtp://127.0.0.1:1"}, output), 1) << output;
  EXPECT_NE(output.find("1 not sent (still queued)"), std::string::npos) << output;

  SmtpSink sink;
  // The failed attempt above left the mail in the queue, so this one still finds it to send.
  EXPECT_EQ(RunProgram({"outbox", "--send", "--smtp-relay", sink.url()}, output), 0) << output;
  EXPECT_NE(output.find("1 sent through " + sink.url()), std::string::npos) << output;
  ASSERT_EQ(sink.Mails().size(), 1u);
  EXPECT_NE(sink.Mails()[0].data.find("activate?key="), std::string::npos);
  EXPECT_EQ(RunProgram({"outbox"}, output), 0);
  EXPECT_NE(output.find("0 mails queued"), std::string::npos) << output;
  // A sent mail keeps its row, which is why at(0) works, but its body is emptied and it no longer
  // counts as queued.
  EXPECT_EQ(storage_->Outbox().at(0).body, "");
}

TEST_P(BackendRules, ABannedAccountIsRefusedAtSignInAndOnEverySessionRequest) {
  // Both sessions are taken before the bans, since a banned account can no longer sign in to get
  // one.
  std::string ned = SignedIn("ned"), oli = SignedIn("oli");
  std::string nedId = std::to_string(Stored("ned").id);
  storage_->AddBan({"ned", "cheating", "", "Admin"}, 0);  // a ban record
  storage_->SetStatus(Stored("oli").id, 3);                // or the Banned status alone
  for (const std::string& name : {"ned", "oli"}) EXPECT_EQ(SignIn(name, "secret1"), Refused(RefusalCode::AccountBanned)) << name;
  EXPECT_EQ(SignIn("ned", "wrong"), "2") << "the ban is told only to the password's owner";

  int64_t counter = 0;
  // Every call takes the next counter, so none of these refusals can be a replay.
  auto auth = [&] { return BackendAuth{ned, ++counter, "", ""}; };
  EXPECT_EQ(Send(4, {{"kills", "50"}, {"deaths", "0"}, {"score", "900"}, {"name", "ned"}}, auth()),
            Refused(RefusalCode::AccountBanned));
  // Request 8 carries the account's id in the field called name, where requests 4 and 5 carry the
  // sign-in name.
  EXPECT_EQ(Send(8, {{"coins", "99999"}, {"name", nedId}}, auth()), Refused(RefusalCode::AccountBanned));
  EXPECT_EQ(Send(5, {{"playTime", "60"}, {"name", "ned"}}, auth()), Refused(RefusalCode::AccountBanned));
  EXPECT_EQ(Send(25, {{"id", nedId}, {"name", "ned"}, {"coins", "10"}, {"line", "0,5-"}}, auth()),
            Refused(RefusalCode::AccountBanned));
  EXPECT_EQ(Send(4, {{"kills", "50"}, {"deaths", "0"}, {"score", "900"}, {"name", "oli"}}, BackendAuth{oli, 1, "", ""}),
            Refused(RefusalCode::AccountBanned));
  backend::Account stored = Stored("ned");
  EXPECT_EQ(stored.kills, 0);
  // 1000 is the balance of a new account: none of the refused requests changed the row.
  EXPECT_EQ(stored.coins, 1000);
  EXPECT_EQ(stored.playTime, 0);
  // Sent without a session, so the poll does not depend on one that is now refused.
  EXPECT_EQ(Send(11, {{"name", "ned"}}), "yes") << "the ban poll still answers";
}

TEST_P(BackendRules, OthersWrongPasswordsDoNotLockTheOwnerOutAndTheBackOffOutlivesARestart) {
  // Three failures are free, and the 600 s delay is far longer than the test takes, so it cannot
  // run out midway.
  extraArguments_ = {"--settings", WriteSettings(R"({"SignInFreeFailures": 3, "SignInFirstDelaySeconds": 600})")};
  RestartBackend();
  ASSERT_EQ(Register("ola", "none"), "success");
  std::vector<std::string> replies;
  for (int i = 0; i < 12; ++i) replies.push_back(SignIn("ola", "guess" + std::to_string(i), "127.0.0.2"));
  EXPECT_EQ(std::vector<std::string>(replies.begin(), replies.begin() + 3), std::vector<std::string>(3, "2"));
  EXPECT_EQ(std::vector<std::string>(replies.begin() + 3, replies.end()),
            std::vector<std::string>(9, Refused(RefusalCode::TooManyAttempts)))
      << "after three failures the name waits at that address";
  EXPECT_EQ(SignIn("ola", "secret1", "127.0.0.2"), Refused(RefusalCode::TooManyAttempts)) << "even with the password";
  EXPECT_TRUE(account_protocol::ParseSignInReply(SignIn("ola", "secret1", "127.0.0.1"))) << "the owner elsewhere is not";

  // The new program gets the same settings through extraArguments_, but it can know of the earlier
  // failures only from the database.
  RestartBackend();
  EXPECT_EQ(SignIn("ola", "secret1", "127.0.0.2"), Refused(RefusalCode::TooManyAttempts)) << "the counters are stored";
  EXPECT_TRUE(account_protocol::ParseSignInReply(SignIn("ola", "secret1", "127.0.0.1")));
}

TEST_P(BackendRules, RegistrationsPerAddressAndMailsPerRecipientAreBounded) {
  // The shipped settings: 10 registrations an hour from one address, 5 mails an hour to one mailbox.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Register("victim" + std::to_string(i), "Victim@example.org", "127.0.0.3"), "success");
  // The sixth mail to this mailbox within the hour. The new address rules out the limit per
  // address, and the small v shows that the mailbox is matched without regard to case.
  EXPECT_EQ(Register("victim5", "victim@example.org", "127.0.0.4"), Refused(RefusalCode::TooManyAttempts))
      << "from any address";
  // The refused registration queued no mail.
  EXPECT_EQ(storage_->Outbox().size(), 5u);
  // Five more make 10 from 127.0.0.3. With the email "none" they send no mail, so only the limit
  // per address applies, and the eleventh meets it.
  for (int i = 5; i < 10; ++i) EXPECT_EQ(Register("flood" + std::to_string(i), "none", "127.0.0.3"), "success");
  EXPECT_EQ(Register("flood10", "none", "127.0.0.3"), Refused(RefusalCode::TooManyAttempts));
  EXPECT_FALSE(storage_->FindByName("flood10"));
  EXPECT_EQ(Register("elsewhere", "none", "127.0.0.4"), "success");
}

TEST_P(BackendRules, AReplayedSaveOrPurchaseIsRefused) {
  std::string pia = SignedIn("pia");
  std::string id = std::to_string(Stored("pia").id);
  std::string saveTen = Body(4, {{"kills", "10"}, {"deaths", "1"}, {"score", "100"}, {"name", "pia"}}, {pia, 1, "", ""});
  std::string saveTwenty = Body(4, {{"kills", "20"}, {"deaths", "2"}, {"score", "200"}, {"name", "pia"}}, {pia, 2, "", ""});
  EXPECT_EQ(PostFrom("127.0.0.1", backendPort(), Path(4), saveTen), "success");
  EXPECT_EQ(PostFrom("127.0.0.1", backendPort(), Path(4), saveTwenty), "success");
  // The statistics are totals and not gains, so accepting the older body again would set the kills
  // back from 20 to 10.
  EXPECT_EQ(PostFrom("127.0.0.1", backendPort(), Path(4), saveTen), Refused(RefusalCode::RequestReplayed));
  EXPECT_EQ(Stored("pia").kills, 20);

  std::string purchase = Body(25, {{"id", id}, {"name", "pia"}, {"coins", "400"}, {"line", "0,13-"}}, {pia, 3, "", ""});
  EXPECT_EQ(PostFrom("127.0.0.1", backendPort(), Path(25), purchase), "done");
  for (int replay = 0; replay < 2; ++replay)
    EXPECT_EQ(PostFrom("127.0.0.1", backendPort(), Path(25), purchase), Refused(RefusalCode::RequestReplayed));
  // 1000 - 400 = 600; each replay let through would have taken another 400.
  EXPECT_EQ(Stored("pia").coins, 600) << "charged once";

  // Requests in flight at once may arrive out of order: each counter is taken once.
  auto playTime = [&](int64_t counter) { return Send(5, {{"playTime", "1"}, {"name", "pia"}}, {pia, counter, "", ""}); };
  EXPECT_EQ(playTime(6), "successpt");
  // 4 is lower than the 6 already used but has not been used itself, so it is accepted once.
  EXPECT_EQ(playTime(4), "successpt");
  EXPECT_EQ(playTime(4), Refused(RefusalCode::RequestReplayed));
  EXPECT_EQ(playTime(6), Refused(RefusalCode::RequestReplayed));
  EXPECT_EQ(playTime(6 + 64), "successpt");
  // 5 was never used, but it lies 65 behind the highest counter, 70, and is refused all the same.
  EXPECT_EQ(playTime(5), Refused(RefusalCode::RequestReplayed)) << "too old to tell";
  // Counters start at 1, so 0 is a malformed request and not a replay.
  EXPECT_EQ(playTime(0), Refused(RefusalCode::BadRequest));
  // Put together by hand because the counter field has to be left out; the hash and session are
  // still there.
  EXPECT_EQ(PostFrom("127.0.0.1", backendPort(), Path(5),
                     EncodeForm({{"playTime", "1"}, {"name", "pia"}, {"typ", "3"},
                                 {"hash", account_protocol::RequestDigest("pia", kSecret)}, {"session", pia}})),
            Refused(RefusalCode::BadRequest))
      << "no counter";
  // Play time is added up, 1 s for each accepted request: counters 6, 4 and 70.
  EXPECT_EQ(Stored("pia").playTime, 3);
}

TEST_P(BackendRules, NicknameLengthsCountCharacters) {
  std::string rae = SignedIn("rae");
  std::string e = "\xc3\xa9";  // é: one character, two bytes
  std::string nick32, nick33;
  for (int i = 0; i < 32; ++i) nick32 += e;
  nick33 = nick32 + e;
  // 32 characters are 64 bytes here, so a limit of 32 counted in bytes would refuse this nickname.
  // One more character goes over the limit.
  EXPECT_EQ(Send(6, {{"name", "rae"}, {"nick", nick32}}, {rae, 1, "", ""}), "successcn");
  EXPECT_EQ(Stored("rae").nickName, nick32);
  // A fresh counter, so the refusal is about the text.
  EXPECT_EQ(Send(6, {{"name", "rae"}, {"nick", nick33}}, {rae, 2, "", ""}), Refused(RefusalCode::InvalidText));
}

INSTANTIATE_TEST_SUITE_P(Storage, BackendRules, testing::Values(StorageKind::Sqlite, StorageKind::Postgres), StorageName);

}  // namespace
}  // namespace accounts_test
