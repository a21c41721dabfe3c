// Hostile input on every request: digests, field sizes and characters, numbers, selectors,
// staff credentials and sessions. Each refusal is clear and leaves the stored data as it was.
#include "backend_fixture.h"

namespace backend_test {
namespace {

namespace ap = account_protocol;
using Code = ap::RefusalCode;

// The code a refusal answers and the reason the log gets for it.
struct Refused {
  // Left empty, it means that any refusal will do: ExpectRefused then skips comparing the body
  // with an exact error reply.
  std::optional<Code> code;
  // Left empty, the log is not searched. Otherwise it must appear there directly after a colon and
  // a space.
  std::string reason;
};

// Every test starts from requests that Valid builds and spoils one thing in them, so a refusal can
// be put down to that one change. ExpectRefused sends the result and compares the stored data
// before and after.
class BadInput : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or fatal failure in the base class returns only from the base SetUp, so it has to be
    // checked here before accounts are made on a storage that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    ann_ = CreateAccount("ann");
    bob_ = CreateAccount("bob");
    CreateAccount("pat");
    CreateAccount("boss", "bosspass");
    MakeStaff("boss");
    // Leaves a ticket under ann's nick name, so that the ticket part of Snapshot has something to
    // lose.
    Reply(20, {{"name", "annNick"}, {"title", "t"}, {"content", "c"}, {"session", ann_.session}});
  }

  // A well-formed request of each number (2 to 25), by the signed-in "ann" or the staff "boss".
  Fields Valid(int number, const std::string& session) const {
    const std::string id = std::to_string(ann_.id);
    const Fields staff = {{"staff", "boss"}, {"staffpassword", "bosspass"}};
    // insert keeps a field that is already there, so on a duplicate name the request's own value
    // wins over the shared session or staff fields.
    auto with = [](Fields fields, const Fields& more) {
      fields.insert(more.begin(), more.end());
      return fields;
    };
    const Fields own = {{"session", session}};
    switch (number) {
      case 2: return {{"name", "ann"}, {"password", "secret1"}};
      case 3: return {{"name", "newbie"}, {"nick", "newbieN"}, {"password", "secret1"}, {"kills", "0"},
                      {"deaths", "0"}, {"score", "0"}, {"coins", "0"}, {"email", "none"}, {"multiemail", "0"},
                      {"emailVerification", "1"}, {"uIP", "1.2.3.4"}};
      case 4: return with({{"kills", "1"}, {"deaths", "1"}, {"score", "1"}, {"name", "ann"}}, own);
      case 5: return with({{"playTime", "10"}, {"name", "ann"}}, own);
      case 6: return with({{"name", "ann"}, {"nick", "Fresh"}}, own);
      case 7: return with({{"name", "ann"}, {"flist", "a/b"}}, own);
      // Here the field called name carries the account number, not the sign-in name.
      // NonNumericNumbersAreRefused has a special case for it.
      case 8: return with({{"coins", "5"}, {"name", id}}, own);
      case 9: return {{"top", "5"}};
      case 10: return {};
      case 11: return {{"name", "ann"}};
      case 12: return with({{"name", "pat"}, {"reason", "r"}, {"myIP", "1.1.1.1"}, {"mBy", "Admin"}}, staff);
      case 13: return with({{"name", "pat"}, {"mBy", "Admin"}}, staff);
      case 14: return with({{"name", "pat"}, {"status", "2"}}, staff);
      case 15: return {{"name", "ann"}, {"email", "none"}, {"key", "k"}};
      case 16: return {{"name", "ann"}, {"password", "p"}, {"key", "HV-abcdefgh"}};
      case 17: return with({{"id", id}, {"password", "secret1"}, {"newpassword", "other1"}}, own);
      case 18: return with({{"name", "pat"}}, staff);
      case 19: return {};
      case 20: return with({{"name", "annNick"}, {"title", "t"}, {"content", "c"}}, own);
      case 21: return with({{"name", "annNick"}}, own);
      case 22: return with({{"name", "annNick"}, {"id", "1"}}, own);
      case 23: return with({{"name", "dev"}}, staff);
      case 24: return with({{"name", "dev"}, {"id", "1"}, {"reply", "r"}}, staff);
      // Stands for request 25, the last number the tests use. Any other number would get this
      // purchase form too.
      default: return with({{"id", id}, {"name", "ann"}, {"coins", "1"}, {"line", "0,5-"}}, own);
    }
  }

  // Everything a request could change, as one text.
  std::string Snapshot() {
    std::string text;
    // No account newbie is made in SetUp. It is the name in Valid(3), so a registration that is
    // refused but still stored shows up as an extra line.
    for (const char* name : {"ann", "bob", "pat", "boss", "newbie"}) {
      auto a = storage().FindByName(name);
      if (!a) continue;
      // The weights make exchanged values visible as well: 1 kill and 2 deaths give 1 + 14 = 15,
      // while 2 kills and 1 death give 2 + 7 = 9.
      text += a->loginName + "|" + a->nickName + "|" + a->passwordHash + "|" + a->friends + "|" + a->purchases + "|" +
              std::to_string(a->kills + a->deaths * 7 + a->score * 13 + a->coins * 17 + a->playTime * 19) + "|" +
              std::to_string(a->status) + "\n";
    }
    text += ap::FormatBanList(storage().Bans()) + "\n" + ap::FormatTickets(storage().UnansweredTickets()) + "\n";
    text += std::to_string(storage().Outbox().size());
    return text;
  }

  void ExpectRefused(int number, const Fields& fields, const Refused& expected = {}, bool addDigest = true) {
    std::string before = Snapshot();
    // The search of the log starts at this length, so the same reason logged by an earlier request
    // cannot satisfy the check.
    size_t logged = LogText().size();
    auto result = Send(number, fields, addDigest);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next case.
    ASSERT_TRUE(result) << number;
    // Success is judged from the body by the protocol's own rule for this request, because
    // refusals also arrive with HTTP status 200.
    EXPECT_FALSE(ap::IsSuccess(*ap::FindRequest(number), result->body)) << number << ": " << result->body;
    EXPECT_FALSE(result->body.empty()) << number;
    if (expected.code) {
      EXPECT_EQ(result->body, ap::ErrorReply(*expected.code)) << number;
    }
    if (!expected.reason.empty()) {
      EXPECT_NE(LogText().find(": " + expected.reason, logged), std::string::npos) << number;
    }
    EXPECT_EQ(Snapshot(), before) << "request " << number << " changed data: " << result->body;
  }

  ap::SignInReply ann_, bob_;
};

TEST_P(BadInput, WrongOrMissingDigestsAreRefused) {
  for (const auto& request : ap::Requests()) {
    bool hasDigest = !request.digestOf.empty() || !request.digestConstant.empty();
    if (!hasDigest) continue;
    Fields fields = Valid(request.number, ann_.session);
    ExpectRefused(request.number, fields, {Code::BadRequest, "missing field: hash"}, false);
    // From here on addDigest is true again, so the expected reason also depends on Send leaving a
    // hash that is already in the form alone.
    fields["hash"] = std::string(32, '0');
    ExpectRefused(request.number, fields, {Code::BadRequest, "wrong digest"});
    // Computed by the real digest function but with a different secret, so this one is wrong in
    // value and not in form.
    fields["hash"] = ap::RequestDigest("ann", "another secret");
    ExpectRefused(request.number, fields, {Code::BadRequest, "wrong digest"});
  }
}

TEST_P(BadInput, OverlongValuesInEveryFieldAreRefused) {
  const std::string huge(10000, 'a');
  for (int number = 2; number <= 25; ++number) {
    Fields valid = Valid(number, ann_.session);
    // One field at a time is made too long, in a fresh copy of the valid form. Requests 10 and 19
    // have no fields, so nothing is sent for them.
    for (const auto& [name, value] : valid) {
      Fields fields = valid;
      fields[name] = huge;
      ExpectRefused(number, fields);
    }
  }
  // A body of 102400 bytes is turned away with an HTTP status, unlike the single long fields
  // above, which get an ordinary refusal. It is posted directly because it belongs to no request
  // number.
  EXPECT_EQ(client_->Post("/vx_Login.php", std::string(100 * 1024, 'a'), "application/x-www-form-urlencoded")->status,
            413);
}

TEST_P(BadInput, ControlCharactersAndBrokenUtf8AreRefused) {
  // The first text needs its explicit length of 3, or it would end at the NUL. The last one is the
  // lead byte of a two-byte UTF-8 character whose second byte is missing.
  for (const std::string& bad : {std::string("a\0b", 3), std::string("a\x01"), std::string("\xC3")})
    ExpectRefused(6, {{"name", "ann"}, {"nick", bad}, {"session", ann_.session}},
                  {Code::InvalidText, "field has characters not allowed: nick"});
}

TEST_P(BadInput, SqlMetacharactersAreOnlyText) {
  const std::string injection = "x'); DROP TABLE accounts; --\"\\%_";
  for (int number = 2; number <= 25; ++number) {
    if (number == 17) continue;  // would change ann's password to the text, which is allowed
    Fields valid = Valid(number, ann_.session);
    for (const auto& [name, value] : valid) {
      Fields fields = valid;
      fields[name] = injection;
      // The text may be accepted or refused, depending on the field. Only a server error counts as
      // a failure here.
      auto result = Send(number, fields);
      ASSERT_TRUE(result);
      EXPECT_NE(result->status, 500) << number << " " << name;
    }
  }
  // The tables are all still there, and the texts that were accepted are stored as sent.
  EXPECT_TRUE(SignIn("bob", "secret1"));
  // The loop's request 6, with the text as nick, is the one that stored it. The comparison shows
  // that no character was dropped or escaped on the way.
  auto ann = Stored("ann");
  EXPECT_EQ(ann.nickName, injection);
  auto ranking = account_protocol::ParseRanking(Reply(9, {{"top", "10"}}));
  EXPECT_TRUE(std::any_of(ranking.begin(), ranking.end(), [&](const auto& r) { return r.nickName == injection; }));
  EXPECT_FALSE(storage().FindByName(injection));  // not a valid sign-in name
}

TEST_P(BadInput, NonNumericNumbersAreRefused) {
  const std::set<std::string> numbers = {"kills", "deaths", "score", "coins", "playTime", "multiemail",
                                         "emailVerification", "top", "status", "id"};
  for (int number = 2; number <= 25; ++number) {
    Fields valid = Valid(number, ann_.session);
    for (const auto& [name, value] : valid) {
      // The set goes by field name, which is not enough for request 8, where name holds a number.
      bool numeric = numbers.count(name) || (number == 8 && name == "name");
      if (!numeric) continue;
      // In turn: trailing letters, nothing at all, a fraction, hexadecimal, and a value above
      // 2147483647, the largest 32-bit integer.
      for (const char* bad : {"12abc", "", "1.5", "0x10", "99999999999"}) {
        Fields fields = valid;
        fields[name] = bad;
        ExpectRefused(number, fields, {Code::BadRequest, "not a number: " + name});
      }
    }
  }
}

TEST_P(BadInput, AnUnknownSessionOnAnyRequestIsAnsweredNotAServerError) {
  for (int number = 2; number <= 25; ++number) {
    Fields fields = Valid(number, "no-such-session");
    // Also adds the field to requests that Valid builds without a session, such as 2 and 9.
    fields["session"] = "no-such-session";
    auto result = Send(number, fields);
    ASSERT_TRUE(result) << number;
    EXPECT_EQ(result->status, 200) << "request " << number << ": " << result->body;
  }
}

TEST_P(BadInput, UnknownOrMissingSelectorsAreRefused) {
  const std::vector<std::tuple<int, std::string, std::string>> cases = {
      {4, "typ", "2"}, {4, "typ", "x"}, {10, "typ", "5"}, {12, "type", "9"},
      {18, "type", "1"}, {20, "type", "6"}, {15, "step", "3"}};
  for (const auto& [number, field, value] : cases) {
    Fields fields = Valid(number, ann_.session);
    // Set by hand, the selector names a variant that the script does not have. The expected reason
    // repeats the field's name, as in "unknown typ".
    fields[field] = value;
    ExpectRefused(number, fields, {Code::BadRequest, "unknown " + field});
  }
  std::string before = Snapshot();
  // Without a selector the form belongs to no request number, so ExpectRefused cannot send it and
  // the snapshots are compared by hand.
  EXPECT_EQ(client_->Post("/vx_DataBase.php", httplib::Params{{"name", "ann"}})->body, ap::ErrorReply(Code::BadRequest));
  EXPECT_EQ(Snapshot(), before);
}

TEST_P(BadInput, StaffRequestsNeedAStaffAccountAndItsPassword) {
  int wrongPasswords = 0;
  // Each of the six requests guesses the password of boss once: 12, 13 and 14 use up the three
  // allowed failures, and 18, 23 and 24 meet the lock.
  for (int number : {12, 13, 14, 18, 23, 24}) {
    Fields fields = Valid(number, ann_.session);
    // The name and password are right but the account is an ordinary one, so the refusal must come
    // from its status.
    fields["staff"] = "ann";
    fields["staffpassword"] = "secret1";
    ExpectRefused(number, fields, {Code::StaffOnly, "not a staff account"});
    fields["staff"] = "boss";
    fields["staffpassword"] = "guess";
    // Wrong staff passwords count as failed sign-ins of the staff name (3 allowed in these tests).
    ExpectRefused(number, fields,
                  ++wrongPasswords <= 3 ? Refused{Code::StaffOnly, "wrong staff name or password"}
                                        : Refused{Code::TooManyAttempts, "too many failed sign-ins"});
    fields.erase("staff");
    fields.erase("staffpassword");
    ExpectRefused(number, fields, {Code::StaffOnly, "staff name and password required"});
  }
}

TEST_P(BadInput, AnotherAccountsDataNeedsThatAccountsSession) {
  for (int number : {4, 5, 6, 7, 8, 17, 20, 21, 22, 25}) {
    // The form still names ann, while the session is a valid one that belongs to bob.
    ExpectRefused(number, Valid(number, bob_.session), {Code::SessionRequired, "session of another account"});
    Fields fields = Valid(number, "");
    // Removes the empty value that Valid put in, so that the field is missing altogether.
    fields.erase("session");
    ExpectRefused(number, fields, {Code::SessionRequired, "no session"});
    ExpectRefused(number, Valid(number, std::string(64, 'f')), {Code::SessionRequired, "session expired or unknown"});
  }
  // Moves only the test's clock. The session of ann, unused by the loop above, must now get the
  // same answer as an unknown token.
  now_ += 8 * 24 * 3600;  // sessions end after their lifetime
  ExpectRefused(5, Valid(5, ann_.session), {Code::SessionRequired, "session expired or unknown"});
}

INSTANTIATE_TEST_SUITE_P(Storage, BadInput, testing::Values(StorageKind::Sqlite, StorageKind::Postgres), StorageName);

}  // namespace
}  // namespace backend_test
