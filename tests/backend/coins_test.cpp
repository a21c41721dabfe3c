// The backend keeps the coins: new accounts start at its own balance, purchases cost the
// catalogue's price, and coin saves add only what the saved score has paid (match rewards and
// new levels) and the day's allowance for what no rule can check.
#include "backend_fixture.h"

namespace backend_test {
namespace {

using account_protocol::ErrorReply;
using account_protocol::RefusalCode;

class Coins : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ann_ = CreateAccount("ann");
  }
  std::string Buy(const std::string& price, const std::string& line) { return Buy(ann_, price, line); }
  std::string Buy(const account_protocol::SignInReply& buyer, const std::string& price, const std::string& line) {
    return Reply(25, {{"id", std::to_string(buyer.id)}, {"name", buyer.loginName}, {"coins", price}, {"line", line},
                      {"session", buyer.session}});
  }
  std::string SaveCoins(int64_t balance) {
    return Reply(8, {{"coins", std::to_string(balance)}, {"name", std::to_string(ann_.id)}, {"session", ann_.session}});
  }
  std::string SaveScore(int64_t score) {
    return Reply(4, {{"kills", "0"}, {"deaths", "0"}, {"score", std::to_string(score)}, {"name", "ann"},
                     {"session", ann_.session}});
  }
  account_protocol::SignInReply ann_;
};

TEST_P(Coins, PurchasesCostTheCataloguesPriceAndNeverMoreThanTheBalance) {
  // Catalogue prices: weapon 1 1500, weapon 13 400, weapon 0 free; the account starts at 1000.
  struct Case {
    const char* what;
    int64_t balance;
    std::string price, line;
    std::string reply;
    int64_t balanceAfter;
    std::string lineAfter;
  };
  const std::string notEnough = ErrorReply(RefusalCode::NotEnoughCoins), notForSale = ErrorReply(RefusalCode::NotForSale),
                    wrongPrice = ErrorReply(RefusalCode::WrongPrice);
  const Case cases[] = {
      {"coins equal to the price", 1500, "1500", "0,1-", "done", 0, "0,1-"},
      {"one coin short", 1499, "1500", "0,1-", notEnough, 1499, ""},
      {"a price below the catalogue's", 5000, "1", "0,1-", wrongPrice, 5000, ""},
      {"a price above the catalogue's", 5000, "1600", "0,1-", wrongPrice, 5000, ""},
      {"a weapon outside the catalogue", 5000, "10", "0,99-", notForSale, 5000, ""},
      {"another kind of item", 5000, "10", "1,1-", notForSale, 5000, ""},
      {"two items at once", 5000, "1900", "0,1-0,13-", notForSale, 5000, ""},
      {"nothing new", 5000, "0", "", notForSale, 5000, ""},
      {"a line that can't be read", 5000, "1500", "0,1-7-", ErrorReply(RefusalCode::InvalidText), 5000, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto buyer = CreateAccount("buyer" + std::to_string(++n));
    storage().SetCoins(buyer.id, c.balance);
    EXPECT_EQ(Buy(buyer, c.price, c.line), c.reply) << c.what;
    backend::Account stored = Stored(buyer.loginName);
    EXPECT_EQ(stored.coins, c.balanceAfter) << c.what;
    EXPECT_EQ(stored.purchases, c.lineAfter) << c.what;
  }
}

TEST_P(Coins, APurchaseAddsToTheStoredRecordAndAnOwnedItemIsNotSoldAgain) {
  storage().SetCoins(ann_.id, 3000);
  EXPECT_EQ(Buy("400", "0,13-"), "done");
  // A client whose record is behind (it lacks weapon 13) still keeps weapon 13.
  EXPECT_EQ(Buy("1500", "0,1-"), "done");
  EXPECT_EQ(Stored("ann").purchases, "0,13-0,1-");
  EXPECT_EQ(Buy("400", "0,13-0,1-0,13-"), ErrorReply(RefusalCode::NotForSale));
  EXPECT_EQ(Stored("ann").coins, 1100);
}

TEST_P(Coins, ACoinSaveAddsOnlyWhatTheSavedScoreHasPaidAndTheDaysAllowance) {
  // The shipped rules: a coin per 1000 points of score, 200 coins per level reached, 500 coins a
  // day beyond them (the lobby's rewarded videos).
  const std::string notEarned = ErrorReply(RefusalCode::CoinsNotEarned);
  EXPECT_EQ(SaveCoins(1501), notEarned) << "no score saved yet: the day's 500 only";
  EXPECT_EQ(SaveCoins(1050), "save");
  EXPECT_EQ(SaveCoins(1100), "save");
  EXPECT_EQ(SaveCoins(1501), notEarned) << "100 of the day's 500 were used";
  EXPECT_EQ(SaveScore(2500), "success");  // 2 coins, and level 4: 800 coins
  EXPECT_EQ(SaveCoins(1100 + 802 + 401), notEarned);
  EXPECT_EQ(SaveCoins(1100 + 802 + 400), "save");
  EXPECT_EQ(SaveCoins(2303), notEarned) << "all paid out";
  EXPECT_EQ(SaveCoins(700), "save") << "a lower balance is the player's own";
  EXPECT_EQ(SaveCoins(701), notEarned);
  now_ += 24 * 3600;
  EXPECT_EQ(SaveCoins(1200), "save") << "a new day's allowance";
  EXPECT_EQ(SaveCoins(1201), notEarned);
  EXPECT_EQ(SaveScore(3500), "success");  // one more coin and level 5: 200 more
  EXPECT_EQ(SaveCoins(1401), "save");
  EXPECT_EQ(Stored("ann").coins, 1401);
}

TEST_P(Coins, RegistrationStartsAtTheBackendsBalance) {
  EXPECT_EQ(Reply(3, {{"name", "rich"}, {"nick", "Rich"}, {"password", "secret1"}, {"kills", "0"}, {"deaths", "0"},
                      {"score", "90000"}, {"coins", "1000000"}, {"email", "none"}, {"multiemail", "1"},
                      {"emailVerification", "1"}, {"uIP", ""}}),
            "success");
  backend::Account rich = Stored("rich");
  EXPECT_EQ(rich.coins, 1000);
  auto session = SignIn("rich", "secret1");
  ASSERT_TRUE(session);
  EXPECT_EQ(Reply(8, {{"coins", "1501"}, {"name", std::to_string(rich.id)}, {"session", session->session}}),
            ErrorReply(RefusalCode::CoinsNotEarned))
      << "the score an account registers with pays no coins nor levels";
}

INSTANTIATE_TEST_SUITE_P(Storage, Coins, testing::Values(StorageKind::Sqlite, StorageKind::Postgres), StorageName);

}  // namespace
}  // namespace backend_test
