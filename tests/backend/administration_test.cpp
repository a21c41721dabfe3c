// Ranking, ban list and poll, staff bans and status changes, look-up, statistics, support tickets.
#include "backend_fixture.h"

namespace backend_test {
namespace {

using account_protocol::UserStatus;

// Each test starts with two accounts, the administrator "boss" (admin_) and the plain player "pat"
// (player_), so expected counts include both. The raw status numbers used below are 0 for a
// player, 1 for Admin, 2 for Moderator and 3 for a banned account.
class Administration : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function. Without this
    // check a skipped PostgreSQL case would go on to CreateAccount with no server or client behind
    // it.
    if (IsSkipped() || HasFatalFailure()) return;
    admin_ = CreateAccount("boss", "bosspass");
    // The promotion comes after the sign-in, so the session in admin_ was opened while boss was
    // still a plain player. The status test relies on that same session being accepted as staff.
    MakeStaff("boss");
    player_ = CreateAccount("pat");
  }
  // Adds boss's name and password to a copy of the fields. No session is added, so Send fills in
  // no counter for these requests.
  Fields Staff(Fields fields) {
    fields["staff"] = "boss";
    fields["staffpassword"] = "bosspass";
    return fields;
  }
  account_protocol::SignInReply admin_, player_;
};

TEST_P(Administration, RankingSortsByScore) {
  EXPECT_EQ(Reply(9, {{"top", "10"}}).find("009"), std::string::npos);
  storage().SetStatistics(Stored("pat").id, 5, 1, 700);
  // boss is the older account and gets the lower score, so pat can come first only through sorting
  // by score (700 before 20), not through the order of creation.
  storage().SetStatistics(Stored("boss").id, 1, 9, 20);
  auto ranking = account_protocol::ParseRanking(Reply(9, {{"top", "10"}}));
  ASSERT_EQ(ranking.size(), 2u);
  EXPECT_EQ(ranking[0].loginName, "pat");
  EXPECT_EQ(ranking[0].score, 700);
  EXPECT_EQ(ranking[1].status, 1);
  EXPECT_EQ(account_protocol::ParseRanking(Reply(9, {{"top", "1"}})).size(), 1u);
  // A top of zero is refused as a bad request; it does not yield an empty ranking.
  EXPECT_EQ(Reply(9, {{"top", "0"}}), account_protocol::ErrorReply(account_protocol::RefusalCode::BadRequest));
}

TEST_P(Administration, BanAndUnbanByStaff) {
  EXPECT_EQ(Reply(10, {}), "empty");
  EXPECT_EQ(Reply(11, {{"name", "pat"}}), "no");
  // The ban list must give back the address sent in myIP, which differs from the loopback address
  // the request really comes from.
  EXPECT_EQ(Reply(12, Staff({{"name", "pat"}, {"reason", "cheating"}, {"myIP", "10.0.0.9"}, {"mBy", "Admin"}})),
            "success");
  auto bans = account_protocol::ParseBanList(Reply(10, {}));
  ASSERT_EQ(bans.size(), 1u);
  EXPECT_EQ(bans[0].user, "pat");
  EXPECT_EQ(bans[0].ip, "10.0.0.9");
  EXPECT_EQ(Reply(11, {{"name", "pat"}}), "yes");
  // A ban shows in the list, in the yes/no check and in the stored status. The second half of the
  // test expects the unban to undo all three.
  EXPECT_EQ(Stored("pat").status, 3);

  EXPECT_EQ(Reply(13, Staff({{"name", "pat"}, {"mBy", "Admin"}})), "success");
  EXPECT_EQ(Reply(10, {}), "empty");
  EXPECT_EQ(Reply(11, {{"name", "pat"}}), "no");
  EXPECT_EQ(Stored("pat").status, 0);
  // A name without an account is answered with a bare "1", as in the look-up request further down.
  EXPECT_EQ(Reply(12, Staff({{"name", "ghost"}, {"reason", "r"}, {"myIP", ""}, {"mBy", "Admin"}})), "1");
}

TEST_P(Administration, AnAccountMayBanItselfButNoOther) {
  auto other = CreateAccount("quin");
  Fields ban = {{"name", "pat"}, {"reason", "self"}, {"myIP", "1.1.1.1"}, {"mBy", "Admin"}};
  ban["session"] = other.session;
  EXPECT_EQ(Reply(12, ban), account_protocol::ErrorReply(account_protocol::RefusalCode::StaffOnly));
  // Send works on its own copy of the fields, so ban has not kept the counter or hash filled in
  // for the first try. The second try gets values of its own for pat's session.
  ban["session"] = player_.session;
  EXPECT_EQ(Reply(12, ban), "success");
  EXPECT_EQ(Reply(11, {{"name", "pat"}}), "yes");
}

TEST_P(Administration, StatusChangeLookUpAndStatistics) {
  EXPECT_EQ(Reply(14, Staff({{"name", "pat"}, {"status", "2"}})), "update");
  EXPECT_EQ(Stored("pat").status, 2);
  EXPECT_EQ(Reply(14, Staff({{"name", "pat"}, {"status", "7"}})), account_protocol::ErrorReply(account_protocol::RefusalCode::BadRequest));
  // A staff account's session serves instead of its password.
  EXPECT_EQ(Reply(14, {{"name", "pat"}, {"status", "0"}, {"session", admin_.session}}), "update");

  // The new accounts have no play time yet, so this one addition must appear unchanged both in
  // pat's look-up and in the total over all accounts.
  storage().AddPlayTime(Stored("pat").id, 3725);
  auto account = account_protocol::ParseLookedUpAccount(Reply(18, Staff({{"name", "pat"}})));
  ASSERT_TRUE(account);
  EXPECT_EQ(account->nickName, "patNick");
  EXPECT_EQ(account->ip, "127.0.0.1");
  EXPECT_EQ(account->playTime, 3725);
  EXPECT_EQ(Reply(18, Staff({{"name", "ghost"}})), "1");

  auto statistics = account_protocol::ParseGameStatistics(Reply(19, {}));
  ASSERT_TRUE(statistics);
  // The two accounts are boss and pat. Nobody counts as banned, because pat went from 0 to 2 and
  // back to 0 and the refused status 7 changed nothing.
  EXPECT_EQ(statistics->registered, 2);
  EXPECT_EQ(statistics->activeLately, 2);
  EXPECT_EQ(statistics->banned, 0);
  EXPECT_EQ(statistics->totalPlayTime, 3725);
}

TEST_P(Administration, SupportTicketFromOpeningToClosing) {
  // Ticket requests carry the nickname in "name", not the login name, together with the session of
  // the same account.
  Fields own = {{"name", "patNick"}, {"session", player_.session}};
  EXPECT_EQ(Reply(21, own), "none");
  Fields open = own;
  open["title"] = "Lost coins";
  open["content"] = "My coins are gone\nafter the match";
  EXPECT_EQ(Reply(20, open), "success");
  auto ticket = account_protocol::ParseOpenTicket(Reply(21, own));
  ASSERT_TRUE(ticket);
  // The line break in the content must come back as a single space.
  EXPECT_EQ(ticket->message, "My coins are gone after the match");
  EXPECT_EQ(ticket->reply, "");

  // No account called "dev" exists here; the request is accepted on boss's staff credentials.
  auto desk = account_protocol::ParseTickets(Reply(23, Staff({{"name", "dev"}})));
  ASSERT_EQ(desk.size(), 1u);
  EXPECT_EQ(desk[0].author, "patNick");
  EXPECT_EQ(Reply(24, Staff({{"name", "dev"}, {"id", std::to_string(desk[0].id)}, {"reply", "Refunded"}})), "success");
  // An answered ticket leaves the staff's list, yet its author still sees it with the reply until
  // closing it.
  EXPECT_TRUE(account_protocol::ParseTickets(Reply(23, Staff({{"name", "dev"}}))).empty());
  EXPECT_EQ(account_protocol::ParseOpenTicket(Reply(21, own))->reply, "Refunded");

  // Another account can neither read nor close the ticket.
  auto other = CreateAccount("quin");
  EXPECT_EQ(Reply(21, {{"name", "patNick"}, {"session", other.session}}), account_protocol::ErrorReply(account_protocol::RefusalCode::SessionRequired));
  // Here quin's name and session match, so the request gets as far as the ticket itself, which is
  // then reported as not found because it belongs to patNick.
  EXPECT_EQ(Reply(22, {{"name", "quinNick"}, {"id", std::to_string(ticket->id)}, {"session", other.session}}),
            account_protocol::ErrorReply(account_protocol::RefusalCode::TicketNotFound));
  Fields close = own;
  close["id"] = std::to_string(ticket->id);
  EXPECT_EQ(Reply(22, close), "success");
  EXPECT_EQ(Reply(21, own), "none");
}

// The staff rule: a moderator administers players and moderators but neither grants nor takes
// the Admin status; an administrator may do both. Every act is logged with its staff account.
TEST_P(Administration, AModeratorCannotGrantOrTakeTheAdminStatus) {
  CreateAccount("mona", "monapass");
  MakeStaff("mona", UserStatus::Moderator);
  auto mod = [](Fields fields) {
    fields["staff"] = "mona";
    fields["staffpassword"] = "monapass";
    return fields;
  };
  const std::string refused = account_protocol::ErrorReply(account_protocol::RefusalCode::StaffOnly);
  struct Case {
    int number;
    Fields fields;
    std::string expected;
  };
  // The cases run in this order on one database and build on each other: pat stays at 0 after the
  // first, becomes 2 in the fourth and 1 in the fifth. The log lines expected below, "from 0 to 1"
  // and "from 2 to 1", depend on that order.
  const Case cases[] = {
      {14, mod({{"name", "pat"}, {"status", "1"}}), refused},  // make a player Admin
      {14, mod({{"name", "boss"}, {"status", "0"}}), refused},  // demote an Admin
      {12, mod({{"name", "boss"}, {"reason", "r"}, {"myIP", ""}, {"mBy", "Admin"}}), refused},  // ban an Admin
      {14, mod({{"name", "pat"}, {"status", "2"}}), "update"},  // make a player Moderator
      {14, Staff({{"name", "pat"}, {"status", "1"}}), "update"},  // an Admin makes an Admin
  };
  for (const Case& c : cases) EXPECT_EQ(Reply(c.number, c.fields), c.expected) << c.fields.at("name");
  EXPECT_EQ(Stored("boss").status, 1);
  EXPECT_EQ(Stored("pat").status, 1);
  const std::string log = LogText();
  EXPECT_NE(log.find("administration: staff 'mona' may not change the status of 'pat' from 0 to 1"), std::string::npos) << log;
  EXPECT_NE(log.find("administration: staff 'boss' set the status of 'pat' from 2 to 1"), std::string::npos) << log;
  // The fixture logs at Debug level, so this search covers the most detailed messages too.
  for (const char* secret : {"monapass", "bosspass", player_.session.c_str(), admin_.session.c_str()})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_P(Administration, BansAreLoggedWithWhoDidThem) {
  // The line break in the reason must reach the log as a space, which keeps each act on one log
  // line.
  EXPECT_EQ(Reply(12, Staff({{"name", "pat"}, {"reason", "aim\nbot"}, {"myIP", ""}, {"mBy", "Admin"}})), "success");
  EXPECT_EQ(Reply(13, Staff({{"name", "pat"}, {"mBy", "Admin"}})), "success");
  // This session was opened before the ban and the unban above, and it must still be good for
  // banning its own account.
  Fields self = {{"name", "pat"}, {"reason", "quit"}, {"myIP", ""}, {"mBy", "Admin"}, {"session", player_.session}};
  EXPECT_EQ(Reply(12, self), "success");
  const std::string log = LogText();
  EXPECT_NE(log.find("administration: staff 'boss' banned 'pat', reason: aim bot"), std::string::npos) << log;
  EXPECT_NE(log.find("administration: staff 'boss' unbanned 'pat'"), std::string::npos) << log;
  EXPECT_NE(log.find("administration: the account itself banned 'pat', reason: quit"), std::string::npos) << log;
}

// Runs each test once per storage kind; the PostgreSQL runs are skipped when no server is
// configured.
INSTANTIATE_TEST_SUITE_P(Storage, Administration, testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         StorageName);

}  // namespace
}  // namespace backend_test
