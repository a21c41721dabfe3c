// The signed-in account's data: statistics, play time, nickname, friends, coins and the shop.
#include "backend_fixture.h"

namespace backend_test {
namespace {

// Every test starts with a new account "ann" and the session from its creation, which the requests
// send along.
class AccountData : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so it is checked
    // here before an account is created.
    if (IsSkipped() || HasFatalFailure()) return;
    ann_ = CreateAccount("ann");
  }
  account_protocol::SignInReply ann_;
};

TEST_P(AccountData, SavesAreStoredAndComeBackAtSignIn) {
  EXPECT_EQ(Reply(4, {{"kills", "12"}, {"deaths", "3"}, {"score", "900"}, {"name", "ann"}, {"session", ann_.session}}),
            "success");
  EXPECT_EQ(Reply(5, {{"playTime", "125"}, {"name", "ann"}, {"session", ann_.session}}), "successpt");
  // Play time is added up, not replaced: two saves of 125 come back as 250 below.
  EXPECT_EQ(Reply(5, {{"playTime", "125"}, {"name", "ann"}, {"session", ann_.session}}), "successpt");
  EXPECT_EQ(Reply(6, {{"name", "ann"}, {"nick", "Annie"}, {"session", ann_.session}}), "successcn");
  EXPECT_EQ(Reply(7, {{"name", "ann"}, {"flist", "bob//carl"}, {"session", ann_.session}}), "save");
  // For this request the "name" field carries the account's number, unlike the requests above.
  EXPECT_EQ(Reply(8, {{"coins", "340"}, {"name", std::to_string(ann_.id)}, {"session", ann_.session}}), "save");

  // Signing in again shows what was stored, not merely what the replies said.
  auto again = SignIn("ann", "secret1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kills, 12);
  EXPECT_EQ(again->deaths, 3);
  EXPECT_EQ(again->score, 900);
  EXPECT_EQ(again->playTime, 250);
  EXPECT_EQ(again->nickName, "Annie");
  EXPECT_EQ(again->friendLine, "bob//carl");
  EXPECT_EQ(again->coins, 340);
}

TEST_P(AccountData, ShopPurchaseTakesThePriceAndStoresTheLine) {
  std::string id = std::to_string(ann_.id);
  // Weapon 13 costs 400 in the catalogue, weapon 8 3500; the account starts at 1000.
  EXPECT_EQ(Reply(25, {{"id", id}, {"name", "ann"}, {"coins", "400"}, {"line", "0,13-"}, {"session", ann_.session}}),
            "done");
  // After the first purchase 1000 - 400 = 600 coins are left, too few for 3500. The refusal must
  // leave both the 600 coins and the earlier line as they were.
  EXPECT_EQ(Reply(25, {{"id", id}, {"name", "ann"}, {"coins", "3500"}, {"line", "0,13-0,8-"}, {"session", ann_.session}}),
            account_protocol::ErrorReply(account_protocol::RefusalCode::NotEnoughCoins));
  auto again = SignIn("ann", "secret1");
  EXPECT_EQ(again->coins, 600);
  EXPECT_EQ(again->purchaseLine, "0,13-");
}

TEST_P(AccountData, ValuesOutOfTheirRangeAreRefused) {
  // The rows leave out the session, which the loop adds, so that a refusal is due to the value and
  // not to a missing session.
  const std::vector<std::pair<int, Fields>> refused = {
      {4, {{"kills", "-1"}, {"deaths", "0"}, {"score", "0"}, {"name", "ann"}}},
      {5, {{"playTime", "-60"}, {"name", "ann"}}},
      {6, {{"name", "ann"}, {"nick", "a|b"}}},
      {6, {{"name", "ann"}, {"nick", ""}}},
      {7, {{"name", "ann"}, {"flist", "bob|carl"}}},
      {8, {{"coins", "-5"}, {"name", std::to_string(ann_.id)}}},
      {25, {{"id", std::to_string(ann_.id)}, {"name", "ann"}, {"coins", "-10"}, {"line", "0,5-"}}},
      {25, {{"id", std::to_string(ann_.id)}, {"name", "ann"}, {"coins", "1"}, {"line", "0,5-'; DROP TABLE x"}}},
  };
  // Each row is copied, since the list is constant and the session has to be written into the
  // fields.
  for (auto [number, fields] : refused) {
    fields["session"] = ann_.session;
    std::string reply = Reply(number, fields);
    // Success is judged per request, because the words differ: "success", "successpt",
    // "successcn", "save" or "done".
    EXPECT_FALSE(account_protocol::IsSuccess(*account_protocol::FindRequest(number), reply)) << number << ": " << reply;
  }
  // One check after all rows is enough: the account must still have its starting values, so none
  // of the refused requests stored anything.
  auto stored = Stored("ann");
  EXPECT_EQ(stored.kills, 0);
  EXPECT_EQ(stored.playTime, 0);
  EXPECT_EQ(stored.nickName, "annNick");
  EXPECT_EQ(stored.friends, "");
  EXPECT_EQ(stored.coins, 1000);
}

// Each test runs once per storage kind, so both have to give the same replies and stored values.
INSTANTIATE_TEST_SUITE_P(Storage, AccountData, testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         StorageName);

}  // namespace
}  // namespace backend_test
