// Coins against the real vxfps-backend: a client that lies about its starting coins, its coin
// balance or a price is corrected or refused, and the honest client's match rewards and shop
// purchase go through, seen in the shop list and the class screen.
#include "accounts/backend_process.h"

#include <algorithm>

#include "accounts/backend_request.h"
#include "accounts/database.h"
#include "accounts/protocol/replies.h"
#include "economy/class_customize.h"
#include "economy/shop_manager.h"
#include "match/game_data.h"
#include "platform/engine/game_object.h"

namespace accounts_test {
namespace {

using account_protocol::ErrorReply;
using account_protocol::RefusalCode;

class CoinKeeper : public BackendClientTest {
 protected:
  void SetUp() override {
    BackendClientTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    settings_ = vx_LoginProDataBase::Instance();
    store_ = &engine::GameObject::Create("DataBase").AddComponent<vx_DataBase>();
  }
  std::string Send(int number, const BackendFields& values, const BackendAuth& auth = {}) {
    auto request = SendBackendRequest(*settings_, number, values, auth);
    EXPECT_TRUE(StepUntil([&] { return request->isDone(); }));
    return request->text();
  }
  // Registers with the starting coins the client claims and signs the store in.
  void SignInAs(const std::string& name, const std::string& claimedCoins) {
    ASSERT_EQ(Send(3, {{"name", name}, {"nick", name + "Nick"}, {"password", "secret1"}, {"kills", "0"},
                       {"deaths", "0"}, {"score", "0"}, {"coins", claimedCoins}, {"email", "none"},
                       {"multiemail", "0"}, {"emailVerification", "1"}, {"uIP", ""}}),
              "success");
    auto reply = account_protocol::ParseSignInReply(Send(2, {{"name", name}, {"password", "secret1"}}));
    ASSERT_TRUE(reply);
    store_->OnLogin(std::make_shared<LoginUserInfo>(LoginUserInfo::FromSignInReply(*reply)));
  }
  bool Idle() { return !store_->isBusy(); }
  backend::Account Stored(const std::string& name) { return storage_->FindByName(name).value_or(backend::Account{}); }

  vx_LoginProDataBase* settings_ = nullptr;
  vx_DataBase* store_ = nullptr;
};

TEST_P(CoinKeeper, ALyingClientIsCorrectedOrRefusedAndTheHonestFlowWorks) {
  SignInAs("liar", "1000000");
  EXPECT_EQ(store_->LocalUser->Coins, 1000) << "the registration's million became the backend's starting balance";

  // A coin balance the account never earned: refused with the reserved code, shown as a message.
  store_->SavenAllCoins(999999);
  ASSERT_TRUE(StepUntil([&] { return Idle(); }));
  ASSERT_FALSE(store_->SaveOutcomes.empty());
  EXPECT_EQ(store_->SaveOutcomes.back().detail, ErrorReply(RefusalCode::CoinsNotEarned));
  EXPECT_EQ(store_->SaveOutcomes.back().message,
            "The server keeps your coins: this balance was not earned in play and was not saved.");
  EXPECT_EQ(Stored("liar").coins, 1000);

  // A purchase below the catalogue's price: refused, nothing charged, nothing owned.
  const std::string id = std::to_string(store_->LocalUser->ID);
  EXPECT_EQ(Send(25, {{"id", id}, {"name", "liar"}, {"coins", "1"}, {"line", "0,1-"}}, store_->Auth()),
            ErrorReply(RefusalCode::WrongPrice));
  EXPECT_EQ(Stored("liar").coins, 1000);
  EXPECT_EQ(Stored("liar").purchases, "");

  // The honest flow: a match's score and the coins it paid (Part of the result screen's save),
  // then a purchase through the shop screen.
  store_->SaveData(2600, 10, 2);
  store_->SaveNewCoins(2);
  ASSERT_TRUE(StepUntil([&] { return Idle(); }));
  EXPECT_EQ(Stored("liar").coins, 1002);
  EXPECT_EQ(store_->LocalUser->Coins, 1002);
  store_->SaveNewCoins(2000);
  ASSERT_TRUE(StepUntil([&] { return Idle(); }));
  EXPECT_EQ(Stored("liar").coins, 1002) << "2600 points paid 2 coins and 4 levels' 800, and a day allows 500 more";
  EXPECT_EQ(store_->Unsaved().coins, 0) << "a refused gain is not sent again at the next sign-in";

  auto& shop = engine::GameObject::Create("Shop").AddComponent<vx_ShopManager>();
  ASSERT_TRUE(StepUntil([&] { return shop.Ready(); }));
  shop.OnBuy(*shop.EntryOf(13));  // 400 coins, level 2: 2600 points are level 4
  ASSERT_TRUE(shop.BuyWindow);
  shop.BuyCurrent();
  ASSERT_TRUE(StepUntil([&] { return !shop.bussy; }));
  EXPECT_EQ(shop.LastMessage, "Purchase successfully");
  EXPECT_TRUE(shop.PurchaseAnimationUI);
  EXPECT_EQ(store_->LocalUser->Coins, 602);
  EXPECT_TRUE(shop.EntryOf(13)->isOwned);
  EXPECT_EQ(Stored("liar").coins, 602);
  EXPECT_EQ(Stored("liar").purchases, "0,13-");
}

TEST_P(CoinKeeper, ARefusedPurchaseLeavesTheWeaponUnownedInTheShopAndTheClassScreen) {
  SignInAs("amy", "1000");
  store_->LocalUser->Coins = 5000;  // the client believes it has more than the backend keeps
  auto& shop = engine::GameObject::Create("Shop").AddComponent<vx_ShopManager>();
  ASSERT_TRUE(StepUntil([&] { return shop.Ready(); }));
  vx_GameData::Instance()->LockWeaponsByLevel = false;
  shop.InstanceItems();
  shop.OnBuy(*shop.EntryOf(1));  // 1500 coins
  shop.BuyCurrent();
  ASSERT_TRUE(StepUntil([&] { return !shop.bussy; }));
  EXPECT_EQ(shop.LastMessage, "Not enough coins.");
  EXPECT_FALSE(shop.PurchaseAnimationUI);
  EXPECT_EQ(store_->LocalUser->Coins, 5000) << "nothing changes on a refusal";
  EXPECT_FALSE(shop.EntryOf(1)->isOwned);

  auto& screen = engine::GameObject::Create("ClassScreen").AddComponent<vx_ClassCustomize>();
  StepSeconds(0.1f);
  screen.ShowList(0);
  auto entry = std::find_if(screen.PanelWeaponList.begin(), screen.PanelWeaponList.end(),
                            [](const vx_ClassInfoUI& e) { return e.ID == 1; });
  ASSERT_NE(entry, screen.PanelWeaponList.end());
  EXPECT_FALSE(entry->selectable);
  EXPECT_EQ(entry->LevelLockText, "PRICE: $1500");
}

INSTANTIATE_TEST_SUITE_P(Storage, CoinKeeper, testing::Values(StorageKind::Sqlite, StorageKind::Postgres), StorageName);

}  // namespace
}  // namespace accounts_test
