// The ranking screen, the support window and the ticket desk, and the administration window
// against the real backend, and the staff rule as the window and the backend both apply it.
#include "accounts/backend_process.h"

#include "accounts/account_screens.h"
#include "accounts/database.h"
#include "accounts/protocol/protocol.h"
#include "accounts/sign_in_screen.h"
#include "platform/engine/scene.h"

namespace accounts_test {
namespace {

using Status = LoginUserInfo::Status;

// Drives the screens inside the test process against a real backend: a test fills in fields,
// presses buttons or calls the handlers, then steps the device until the screen's request flag
// clears. Results are compared twice where it matters, on the screen's texts and in storage_,
// which also plays the staff or player who isn't at this screen. One sign-in screen serves the
// whole test, so accounts are registered one after another, and the windows built later work for
// whoever signed in last.
class AccountScreens : public BackendClientTest {
 protected:
  void SetUp() override {
    BackendClientTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    vx_LoginProDataBase::Instance()->RequiredEmailVerification = false;
    screen_ = BuildSignInScreen();
    ASSERT_TRUE(StepUntil([&] { return screen_.ban->isChecked(); }));
  }
  // To be called once a request has been started, as an idle screen passes the wait at once. The
  // further 1.5 s let the screen finish what follows an answer before the next form is filled in.
  void Settle() {
    ASSERT_TRUE(StepUntil([&] { return !screen_.login->isRequesting; }));
    StepSeconds(1.5f);
  }
  // Registers an active account (nickname: name + "Nick"), with a status when given.
  void Register(const std::string& name, Status status = Status::NormalUser) {
    screen_.login->ChangePanel(1);
    StepSeconds(0.5f);
    screen_.signUp->UserNameInput->SetText(name);
    screen_.signUp->NickNameInput->SetText(name + "Nick");
    screen_.signUp->EmailInput->SetText(name + "@example.org");
    screen_.signUp->PasswordInput->SetText("secret1");
    screen_.signUp->RePasswordInput->SetText("secret1");
    screen_.signUp->SignUp();
    Settle();
    ASSERT_EQ(screen_.login->LogText->text, "Register success!") << name;
    // A new account is a normal user already, so only other statuses are written. This has to
    // follow the registration, because the id is looked up by name.
    if (status != Status::NormalUser) storage_->SetStatus(storage_->FindByName(name)->id, static_cast<int>(status));
  }
  void SignIn(const std::string& name) {
    screen_.signIn->UserNameInput->SetText(name);
    screen_.signIn->PasswordInput->SetText("secret1");
    screen_.signIn->SignIn();
    Settle();
    ASSERT_EQ(screen_.login->LogText->text, "Sign In success!") << name;
  }
  // Reads the status from storage, so a test can tell what the backend did from what the window
  // shows.
  int StatusOf(const std::string& name) { return storage_->FindByName(name)->status; }
  vx_SignInScreen screen_;
};

TEST_P(AccountScreens, RankingListsTheBackendOrderWithStaffTags) {
  {
    // The block keeps this first screen apart from the one built after the accounts exist.
    vx_RankingScreen empty = BuildRankingScreen();
    // LastOutcome stays empty until the first answer has been handled, so this wait also ends on
    // an answer without users.
    ASSERT_TRUE(StepUntil([&] { return !empty.ranking->LastOutcome.empty(); }));
    EXPECT_EQ(empty.ranking->LastOutcome, "Any user register yet.");
    EXPECT_TRUE(empty.ranking->currentList.empty());
  }
  Register("ann", Status::Admin);
  Register("bob", Status::Moderator);
  Register("cid", Status::Banned);
  Register("dee");
  // The numbers are kills, deaths and score. The scores 900, 500 and 100 go to bob, cid and ann,
  // who registered in another order, so the expected rows can't come from the order of
  // registration. dee gets no statistics and has to appear last with zeros.
  storage_->SetStatistics(storage_->FindByName("bob")->id, 7, 2, 900);
  storage_->SetStatistics(storage_->FindByName("cid")->id, 1, 1, 500);
  storage_->SetStatistics(storage_->FindByName("ann")->id, 3, 4, 100);
  vx_RankingScreen screen = BuildRankingScreen();  // a guest: nobody is signed in
  ASSERT_TRUE(StepUntil([&] { return screen.ranking->LastOutcome == "ok"; }));
  struct Row {
    std::string rank, name, score, kills, deaths;
  };
  const std::vector<Row> expected = {{"1", "bobNick [Moderator]", "900", "7", "2"},
                                     {"2", "cidNick", "500", "1", "1"},  // banned: no tag
                                     {"3", "annNick [Admin]", "100", "3", "4"},
                                     {"4", "deeNick", "0", "0", "0"}};
  // The loop indexes currentList by the expected count, so a shorter list must stop the test here.
  ASSERT_EQ(screen.ranking->currentList.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const vx_RankingUIPro& row = *screen.ranking->currentList[i];
    EXPECT_EQ(row.RankText->text, expected[i].rank);
    EXPECT_EQ(row.PlayerNameText->text, expected[i].name);
    EXPECT_EQ(row.ScoreText->text, expected[i].score);
    EXPECT_EQ(row.KillsText->text, expected[i].kills);
    EXPECT_EQ(row.DeathsText->text, expected[i].deaths);
  }
  // Rows 0 and 2 are bob and ann in the expected order. The checks look at red and blue alone: the
  // moderator's name has full blue and no red, the admin's the reverse.
  const engine::Color moderator = screen.ranking->currentList[0]->PlayerNameText->color;
  const engine::Color administrator = screen.ranking->currentList[2]->PlayerNameText->color;
  EXPECT_TRUE(moderator.b == 1.0f && moderator.r == 0.0f);
  EXPECT_TRUE(administrator.r == 1.0f && administrator.b == 0.0f);

  // A second press while the first refresh is in flight sends nothing more.
  screen.ranking->Top = 2;
  // This request goes out with Top at 2. Top becomes 3 before the second press, so the row count
  // at the end tells which request was answered: 2 rows mean that the second press was ignored.
  screen.ranking->Refresh();
  ASSERT_TRUE(screen.ranking->Requesting);
  screen.ranking->Top = 3;
  screen.ranking->Refresh();
  ASSERT_TRUE(StepUntil([&] { return !screen.ranking->Requesting; }));
  // Gives a wrongly sent second request time to be answered and to change the list before it is
  // counted.
  StepSeconds(0.5f);
  EXPECT_EQ(screen.ranking->currentList.size(), 2u);
}

TEST_P(AccountScreens, ATicketFromAGuestAndFromAnAccount) {
  vx_UserSupport& support = *screen_.support;
  support.TitleInput->SetText("Lost coins");
  support.ContentInput->SetText("My coins are gone after the match");
  ASSERT_TRUE(screen_.login->GuestButton->Click());
  // Called directly instead of through its button, so the refusal of a guest is checked in Send
  // itself; the storage check below shows that no ticket was made.
  support.Send();
  StepSeconds(0.5f);
  EXPECT_TRUE(support.LoginBlock->activeSelf()) << "the cover stays over the form for a guest";
  EXPECT_TRUE(storage_->Tickets(true).empty());

  // The guest choice is kept in the shared vx_DataBase, so it is taken back before an account
  // signs in.
  vx_DataBase::Instance()->SetGuest(false);
  Register("pat");
  SignIn("pat");
  // Signing in makes the support window ask for an open ticket by itself; its state is settled
  // only when that request has ended.
  ASSERT_TRUE(StepUntil([&] { return !support.sending; }));
  EXPECT_FALSE(support.LoginBlock->activeSelf());
  EXPECT_FALSE(support.ReplyWindow->activeSelf()) << "no open ticket yet";

  struct Lengths {
    std::string title, message;
    bool enabled;
  };
  // The cases sit on both limits: a title of 3 with a message of 13 is too short, so is a title of
  // 2 with 14, and 3 with 14 is enough. Each failing case misses by one character in one field, so
  // neither length can make up for the other.
  for (const Lengths& c : {Lengths{"abc", std::string(13, 'm'), false}, Lengths{"ab", std::string(14, 'm'), false},
                           Lengths{"abc", std::string(14, 'm'), true}}) {
    support.TitleInput->SetText(c.title);
    support.ContentInput->SetText(c.message);
    // Read without stepping the device, so the button has to follow the text as soon as it is set.
    EXPECT_EQ(support.SummitButton->interactable, c.enabled) << c.title << " / " << c.message.size();
  }
  support.TitleInput->SetText("Lost coins");
  support.ContentInput->SetText("My coins are gone after the match");
  ASSERT_TRUE(support.SummitButton->Click());
  ASSERT_TRUE(StepUntil([&] { return !support.sending; }));
  EXPECT_EQ(screen_.login->LogText->text, "Summited!");
  EXPECT_EQ(support.ReplyText->text, "AWAITING FOR REPLY...");
  // A ticket can't be closed before staff have answered it.
  EXPECT_FALSE(support.CloseButton->interactable);
  auto tickets = storage_->Tickets(false);
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_EQ(tickets[0].author, "patNick");
  EXPECT_EQ(tickets[0].title, "Lost coins");

  // Staff answer; the next check shows the reply and lets the player close the ticket.
  ASSERT_TRUE(storage_->ReplyTicket(tickets[0].id, "Refunded"));
  // Calls the handler again in place of a new sign-in, to make the window ask for the ticket's
  // state once more.
  support.OnLogin();
  ASSERT_TRUE(StepUntil([&] { return !support.sending; }));
  EXPECT_EQ(support.ReplyText->text, "Refunded");
  // Ties the reply on show to the stored ticket, so the close below is known to concern that one.
  EXPECT_EQ(support.PendingReplyID, tickets[0].id);
  ASSERT_TRUE(support.CloseButton->interactable);
  support.CloseTicket();
  ASSERT_TRUE(StepUntil([&] { return !support.sending; }));
  EXPECT_EQ(screen_.login->LogText->text, "Close ticket!");
  EXPECT_FALSE(support.ReplyWindow->activeSelf());
  EXPECT_TRUE(storage_->Tickets(false).empty());
}

// The staff rule is applied in two places, and each is tested alone: first the window, which must
// not send the request, then the backend, which must refuse it when it arrives anyway. A permitted
// change at the end shows that the refusals weren't caused by a broken request.
TEST_P(AccountScreens, AModeratorMakingSomeoneAdminIsRefused) {
  Register("pat");
  Register("mona", Status::Moderator);
  SignIn("mona");
  vx_AdminScreen admin = BuildAdminScreen();
  vx_BanManagerPro& bans = *admin.bans;
  ASSERT_TRUE(StepUntil([&] { return admin.statistics->done; }));
  // The two accounts registered above, the signed-in moderator included.
  EXPECT_EQ(admin.statistics->PlayersCountText->text, "2");
  bans.SearchInput->SetText("pat");
  bans.Search();
  ASSERT_TRUE(StepUntil([&] { return !bans.isRequesting; }));
  // The status changes below act on CurrentUser, so the test can't go on without a found account.
  ASSERT_TRUE(bans.CurrentUser);
  EXPECT_EQ(bans.LogText->text, "information obtained.");
  EXPECT_EQ(bans.StatusText->text, "<b>Status:</b> NormalUser");
  // Current status and Admin are closed to a moderator; Moderator and Banned are open.
  const bool open[] = {false, false, true, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bans.StatusButtons[i]->interactable, open[i]) << i;

  bans.ChangeStatus(static_cast<int>(Status::Admin));
  // Checked before any step of the device, while a request that had been started would still be
  // under way.
  EXPECT_FALSE(bans.isRequesting) << "the window sends nothing";
  EXPECT_EQ(bans.LogText->text, "A moderator can't grant or take the Admin status.");
  // A client that sends it all the same is refused by the backend.
  bans.StartCoroutine(bans.IEChangeUserStatus(bans.CurrentUser, static_cast<int>(Status::Admin)));
  ASSERT_TRUE(StepUntil([&] { return !bans.isRequesting; }));
  EXPECT_EQ(bans.LastReply, account_protocol::ErrorReply(account_protocol::RefusalCode::StaffOnly));
  EXPECT_EQ(StatusOf("pat"), 0);

  bans.ChangeStatus(static_cast<int>(Status::Moderator));
  ASSERT_TRUE(StepUntil([&] { return !bans.isRequesting; }));
  EXPECT_EQ(bans.StatusText->text, "<b>Status:</b> Moderator");
  EXPECT_EQ(StatusOf("pat"), 2);
}

// Ban is tried in three states: no account looked up, an account without a reason, and both
// present. Only the last may reach the backend, and the ban it leaves is what the unban part
// needs.
TEST_P(AccountScreens, BanAndUnbanFromTheWindowAndTheTicketDesk) {
  Register("pat");
  Register("boss", Status::Admin);
  SignIn("boss");
  vx_AdminScreen admin = BuildAdminScreen();
  vx_BanManagerPro& bans = *admin.bans;
  bans.Ban();
  EXPECT_EQ(bans.LogText->text, "Don't have any user to ban");
  bans.SearchInput->SetText("pat");
  bans.Search();
  ASSERT_TRUE(StepUntil([&] { return !bans.isRequesting; }));
  bans.Ban();
  EXPECT_EQ(bans.LogText->text, "Write an reason to ban this user.");
  EXPECT_FALSE(bans.isRequesting);
  bans.ReasonText->SetText("aimbot");
  bans.Ban();
  ASSERT_TRUE(StepUntil([&] { return !bans.isRequesting; }));
  EXPECT_EQ(bans.LogText->text, "User banned.");
  EXPECT_EQ(StatusOf("pat"), 3);

  // A second look-up shows a banned account: only the unban control.
  bans.Search();
  ASSERT_TRUE(StepUntil([&] { return !bans.isRequesting; }));
  // Entries 0 and 1 belong to banning and are hidden for a banned account; entry 2 is the unban
  // control.
  EXPECT_FALSE(bans.BanUI[0]->activeSelf());
  EXPECT_FALSE(bans.BanUI[1]->activeSelf());
  EXPECT_TRUE(bans.BanUI[2]->activeSelf());
  // The status buttons are hidden altogether, not just disabled, so a ban is lifted through UnBan.
  for (auto& button : bans.StatusButtons) EXPECT_FALSE(button->gameObject().activeSelf());
  bans.UnBan();
  ASSERT_TRUE(StepUntil([&] { return !bans.isRequesting; }));
  EXPECT_EQ(bans.LogText->text, "User UnBanned.");
  EXPECT_EQ(StatusOf("pat"), 0);

  // The desk: one row per ticket awaiting a reply; a reply removes the row.
  storage_->OpenTicket(storage_->FindByName("pat")->id, "patNick", "Lag", "The game lags in every match", 1);
  admin.desk->LoadTickets();
  ASSERT_TRUE(StepUntil([&] { return !admin.desk->requesting; }));
  ASSERT_EQ(admin.desk->rows.size(), 1u);
  // A press on the row makes its ticket the current one, which Reply then answers.
  ASSERT_TRUE(admin.desk->rows[0]->gameObject().GetComponent<engine::Button>()->Click());
  EXPECT_EQ(admin.desk->NameText->text, "patNick");
  // The field starts with a placeholder as its real text, so a reply has to replace it.
  EXPECT_EQ(admin.desk->ReplyInput->text(), "Reply...");
  admin.desk->ReplyInput->SetText("Fixed in the next version");
  admin.desk->Reply();
  ASSERT_TRUE(StepUntil([&] { return !admin.desk->requesting; }));
  EXPECT_FALSE(admin.desk->CurrentTicket);
  // The answered ticket has left the desk but not the storage: it stays there with its reply until
  // the player closes it.
  EXPECT_EQ(storage_->Tickets(false).at(0).reply, "Fixed in the next version");
}

INSTANTIATE_TEST_SUITE_P(Storage, AccountScreens, testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         StorageName);

// Needs no backend or screen, since ParseRecords is static and works on the reply's text alone.
TEST(RankingReply, RecordsAreReadInOrderAndBadLinesSkipped) {
  struct Case {
    std::string reply;
    std::vector<std::string> nicks;
  };
  // The nickname is the second field. In the second case "short|S|1" has three fields and is
  // dropped while A is kept; in the last, the good record for A is lost as well, because the
  // marker voids the whole reply and not just its own line.
  const Case cases[] = {
      {"a|A|1|2|3|0\n\nb|B|4|5|6|1\n", {"A", "B"}},  // a blank line between two records
      {"a|A|1|2|3|0\nshort|S|1\n", {"A"}},           // fewer than six fields
      {"a|A|1|2|3|0\n009", {}},                      // "009" anywhere: nobody
  };
  for (const Case& c : cases) {
    std::vector<std::string> nicks;
    for (const auto& user : vx_RankingPro::ParseRecords(c.reply)) nicks.push_back(user.NickName);
    EXPECT_EQ(nicks, c.nicks) << c.reply;
  }
}

}  // namespace
}  // namespace accounts_test
