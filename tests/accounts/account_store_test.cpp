// The account store against the real backend: statistics, play time, coins (overlapping gains
// included), nickname and password changes in the profile window, and the ban poll.
#include "accounts/backend_process.h"

#include "accounts/backend_request.h"
#include "accounts/database.h"
#include "accounts/protocol/replies.h"
#include "accounts/user_profile.h"
#include "match/level_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/web/web_client.h"
#include "services/loading_manager.h"
#include "services/utility_helper.h"

namespace accounts_test {
namespace {

// Each case starts with "eve" registered and signed in through the store. The checks compare two
// copies of the account: store_->LocalUser, which the game works with, and Stored(), which reads
// the row from the backend's own database.
class AccountStore : public BackendClientTest {
 protected:
  void SetUp() override {
    BackendClientTest::SetUp();
    // A skip or a failed ASSERT in the base SetUp only returns from that function, so this one has
    // to stop itself before it touches a device or backend that was not set up.
    if (IsSkipped() || HasFailure()) return;
    settings_ = vx_LoginProDataBase::Instance();
    settings_->CheckBanEach = 1;  // polls every second of game time
    store_ = &engine::GameObject::Create("DataBase").AddComponent<vx_DataBase>();
    SignInAs("eve", "secret1");
  }
  // Registers an active account and hands its sign-in to the store, as the sign-in screen does.
  void SignInAs(const std::string& name, const std::string& password) {
    // Request 3 registers and request 2 signs in. The 100 coins sent here do not decide the
    // balance: the coin test below starts from 1000.
    auto registration = SendBackendRequest(*settings_, 3,
                                           {{"name", name}, {"nick", name + "Nick"}, {"password", password}, {"kills", "0"},
                                            {"deaths", "0"}, {"score", "0"}, {"coins", "100"}, {"email", "none"},
                                            {"multiemail", "0"}, {"emailVerification", "1"}, {"uIP", ""}});
    ASSERT_TRUE(StepUntil([&] { return registration->isDone(); }));
    ASSERT_EQ(registration->text(), "success");
    auto signIn = SendBackendRequest(*settings_, 2, {{"name", name}, {"password", password}});
    ASSERT_TRUE(StepUntil([&] { return signIn->isDone(); }));
    auto reply = account_protocol::ParseSignInReply(signIn->text());
    ASSERT_TRUE(reply) << signIn->text();
    store_->OnLogin(std::make_shared<LoginUserInfo>(LoginUserInfo::FromSignInReply(*reply)));
    // The password is cached next to the account; the profile test waits for this value to become
    // the new password.
    store_->SetCacheAccessToken(password);
  }
  backend::Account Stored(const std::string& name) { return storage_->FindByName(name).value_or(backend::Account{}); }
  bool Idle() { return !store_->isBusy(); }

  vx_LoginProDataBase* settings_ = nullptr;
  vx_DataBase* store_ = nullptr;
};

TEST_P(AccountStore, StatisticsSavedTwiceInOneFrameLoseNothing) {
  int updates = 0, savedScore = 0;
  vx_DataBase::OnUpdateData->Subscribe(this, [&](const LoginUserInfo&) { ++updates; });
  vx_DataBase::OnScoreSaved->Subscribe(this, [&](int score) { savedScore = score; });
  store_->SaveData(100, 3, 1);
  store_->SaveData(50, 2, 4);  // skipped while the first is in flight; its gains stay local
  EXPECT_TRUE(store_->IsRunningTask());
  ASSERT_TRUE(StepUntil([&] { return Idle(); }));
  // Only the first save has reached the database, while the local score already holds both gains:
  // 100 + 50 = 150.
  EXPECT_EQ(Stored("eve").score, 100);
  EXPECT_EQ(store_->LocalUser->Score, 150);
  // This call brings no gains of its own, yet the row catches up with the local totals: score 150,
  // kills 3 + 2 and deaths 1 + 4.
  store_->SaveData();  // the next save carries them
  ASSERT_TRUE(StepUntil([&] { return Idle(); }));
  EXPECT_EQ(Stored("eve").score, 150);
  EXPECT_EQ(Stored("eve").kills, 5);
  EXPECT_EQ(Stored("eve").deaths, 5);
  EXPECT_EQ(savedScore, 150);
  // One update for each save that was sent. The skipped call raises none, so three calls give 2.
  EXPECT_EQ(updates, 2);
  // The events are static and the lambdas refer to locals of this function, so they must be
  // unsubscribed before updates and savedScore go out of scope.
  vx_DataBase::OnUpdateData->Unsubscribe(this);
  vx_DataBase::OnScoreSaved->Unsubscribe(this);
}

TEST_P(AccountStore, PlayTimeIsSentAsTheWholeSecondsSinceTheMatchStarted) {
  StepSeconds(1.0f);
  store_->RecordTime();
  device_->Step(0.05f);
  // The clock is moved by hand instead of stepping 1300 frames. With the 0.05 s frame before it
  // the span is about 65.05 s, which gives 65 whole seconds; 66 is accepted too.
  device_->clock().time += 65.0;  // a match's worth of game time
  store_->StopAndSaveTime();
  ASSERT_TRUE(StepUntil([&] { return Idle(); }));
  EXPECT_GE(Stored("eve").playTime, 65);
  EXPECT_LE(Stored("eve").playTime, 66);
  EXPECT_EQ(store_->LocalUser->PlayTime, Stored("eve").playTime);
}

TEST_P(AccountStore, CoinGainsOverlappingAnUnconfirmedSaveAreKept) {
  store_->SaveData(15000, 0, 0);  // a score that pays 15 coins; the gains below wait for its save
  store_->SaveNewCoins(10);
  store_->SaveNewCoins(5);
  store_->SaveNewCoins(0);
  store_->SaveNewCoins(-7);
  EXPECT_EQ(store_->LocalUser->Coins, 1000) << "applied only when confirmed";
  ASSERT_TRUE(StepUntil([&] { return Idle(); }));
  EXPECT_EQ(store_->LocalUser->Coins, 1015);
  EXPECT_EQ(Stored("eve").coins, 1015);

  EXPECT_FALSE(store_->SubtractCoins(1015)) << "a balance of 0 is refused";
  // 1015 - 1014 leaves 1, the smallest whole balance above the refused 0.
  EXPECT_TRUE(store_->SubtractCoins(1014));
  ASSERT_TRUE(StepUntil([&] { return Idle(); }));
  EXPECT_EQ(Stored("eve").coins, 1);
}

TEST_P(AccountStore, AGuestSendsNothing) {
  store_->SetGuest(true);
  store_->SaveData(100, 1, 1);
  store_->SaveNewCoins(10);
  // Checked at once, without stepping: a request that had been started would still be in flight
  // here, whereas after a wait it could already have finished unnoticed.
  EXPECT_FALSE(store_->isBusy());
  // One coin is well within the balance of 1000, so it is the guest state that refuses it.
  EXPECT_FALSE(store_->SubtractCoins(1));
}

TEST_P(AccountStore, TheProfileWindowChangesNicknameAndPassword) {
  engine::GameObject& window = engine::GameObject::Create("Profile");
  vx_UserProfile& profile = window.AddComponent<vx_UserProfile>();
  auto input = [&](const char* name) { return &engine::GameObject::Create(name).AddComponent<engine::InputField>(); };
  profile.NameText = &engine::GameObject::Create("Name").AddComponent<engine::Text>();
  profile.LogText = &engine::GameObject::Create("Log").AddComponent<engine::Text>();
  profile.CurrentPassNick = input("CurrentPassNick");
  profile.NewNickInput = input("NewNick");
  profile.CurrentPassInput = input("CurrentPass");
  profile.NewPassInput = input("NewPass");
  profile.RePassInput = input("RePass");
  // The fields have to be wired before this step, because the window fills in the nickname label
  // while the device runs.
  StepSeconds(0.1f);
  EXPECT_EQ(profile.NameText->text, "eveNick");

  profile.CurrentPassNick->SetText("wrong");
  profile.NewNickInput->SetText("Eva");
  profile.ChangeName();
  // No step comes between the call and this check, so the window must refuse by itself, without
  // waiting for a reply.
  EXPECT_EQ(profile.LogText->text, "Password doesn't match!");
  profile.CurrentPassNick->SetText("secret1");
  // Lengths count characters: two of two bytes each are still two.
  for (const char* shortNick : {"Ev", "\xc3\x89v"}) {
    // The second nickname is 3 bytes long and would pass a minimum of 3 counted in bytes; as 2
    // characters it must be refused.
    profile.NewNickInput->SetText(shortNick);
    profile.ChangeName();
    EXPECT_EQ(profile.LogText->text, "Nick name should have 3 or more characters") << shortNick;
  }
  profile.NewNickInput->SetText("Eva");
  profile.ChangeName();
  // The wait ends as soon as the local nickname changes, and the row and the label are checked
  // without another step. The local copy may therefore change only after the backend has stored
  // the name.
  ASSERT_TRUE(StepUntil([&] { return store_->LocalUser->NickName == "Eva"; }));
  EXPECT_EQ(Stored("eve").nickName, "Eva");
  EXPECT_EQ(profile.NameText->text, "Eva");

  profile.CurrentPassInput->SetText("secret1");
  for (const char* shortPassword : {"abc", "\xc3\xa4\xc3\xb6\xc3\xbc"}) {  // "äöü": 3 characters, 6 bytes
    // Both fields get the same text, so the length is what stops the change and not a mismatch.
    // The 6 bytes of the second password would pass a minimum of 5 counted in bytes.
    profile.NewPassInput->SetText(shortPassword);
    profile.RePassInput->SetText(shortPassword);
    profile.ChangePass();
    EXPECT_EQ(profile.LogText->text, "Password should have 5 or more character") << shortPassword;
  }
  profile.NewPassInput->SetText("secret22");
  profile.RePassInput->SetText("secret22");
  profile.ChangePass();
  ASSERT_TRUE(StepUntil([&] { return store_->CacheAccessToken() == "secret22"; }));
  // The cached password shows only the client's side; a separate sign-in shows that the backend
  // took the new one.
  auto signIn = SendBackendRequest(*settings_, 2, {{"name", "eve"}, {"password", "secret22"}});
  ASSERT_TRUE(StepUntil([&] { return signIn->isDone(); }));
  EXPECT_TRUE(IsBackendSuccess(2, signIn->text()));
}

// The build's fixed scenes, each recording its load; the loading scene runs its manager.
std::vector<std::string>& RecordScenes() {
  // Static because the registered scene callbacks write into it after this function has returned.
  // Clearing it drops what an earlier case recorded.
  static std::vector<std::string> loaded;
  loaded.clear();
  engine::Scenes().SetBuildScenes(vx_UtilityHelper::FixedScenes());
  for (const std::string& name : vx_UtilityHelper::FixedScenes())
    engine::Scenes().RegisterScene(name, [name](engine::Scene&) {
      loaded.push_back(name);
      if (name == "LoadingScene") engine::GameObject::Create("Loading").AddComponent<LoadingManager>();
    });
  return loaded;
}

// Every arrival in the first scene came through the loading scene. (The poll goes on, so a
// slow frame can see a second ban answer and a second trip.)
bool EveryTripThroughTheLoadingScene(const std::vector<std::string>& loaded) {
  // LoadingScene, Init, LoadingScene, Init passes. LoadingScene, Init, Init fails at i = 2, where
  // the entry before is Init. Testing i == 0 first keeps loaded[i - 1] inside the list.
  for (std::size_t i = 0; i < loaded.size(); ++i)
    if (loaded[i] == "Init" && (i == 0 || loaded[i - 1] != "LoadingScene")) return false;
  // An empty list counts as false, so a trip that never happened cannot pass.
  return !loaded.empty() && loaded.front() == "LoadingScene";
}

TEST_P(AccountStore, TheBanPollSendsABannedAccountBackToTheFirstSceneThroughTheLoadingScene) {
  std::vector<std::string>& loaded = RecordScenes();
  // With a poll every second, 1.5 s of game time is long enough for one, and an account without a
  // ban must not be moved.
  StepSeconds(1.5f);
  EXPECT_TRUE(loaded.empty());
  // The ban goes straight into the database, so the running client can learn of it only by asking
  // the backend.
  storage_->AddBan({"eve", "cheating", "", "Admin"}, 0);
  ASSERT_TRUE(StepUntil([&] { return !loaded.empty() && loaded.back() == "Init"; }));
  EXPECT_TRUE(EveryTripThroughTheLoadingScene(loaded)) << ::testing::PrintToString(loaded);
  EXPECT_TRUE(device_->log().Contains("You're banned"));
  EXPECT_TRUE(store_->isLogged()) << "the store keeps the account";
}

TEST_P(AccountStore, ASelfBanGoesBackToTheFirstSceneThroughTheLoadingScene) {
  std::vector<std::string>& loaded = RecordScenes();
  // The test writes no ban itself here; the request comes from the client.
  store_->BanLocalUser("speed hack");
  ASSERT_TRUE(StepUntil([&] { return !loaded.empty() && loaded.back() == "Init"; }));
  EXPECT_TRUE(EveryTripThroughTheLoadingScene(loaded)) << ::testing::PrintToString(loaded);
}

TEST_P(AccountStore, ASaveThatReachesANewLevelRaisesTheLevelNotice) {
  vx_LevelManager* levels = vx_LevelManager::Instance();
  ASSERT_NE(levels, nullptr);
  levels->GetInfo();  // the lobby remembers level 0
  // One point below the threshold must not raise the notice. The single point saved next lands
  // exactly on ScoreNeeded, which already counts as the new level.
  store_->SaveData(levels->Levels[1].ScoreNeeded - 1, 1, 0);
  ASSERT_TRUE(StepUntil([&] { return Idle(); }));
  EXPECT_FALSE(levels->isNewLevel());
  store_->SaveData(1, 0, 0);
  ASSERT_TRUE(StepUntil([&] { return Idle(); }));
  EXPECT_TRUE(levels->isNewLevel());
  EXPECT_EQ(levels->GetLevelID(), 1);
}

TEST_P(AccountStore, AnotherAccountsDataNeedsThatAccountsSession) {
  // Copied first, because signing in as fay replaces the store's local user.
  std::string eveSession = store_->LocalUser->Session;
  SignInAs("fay", "secret1");
  // A counter of 1000 is far beyond what this young session has used, so the request cannot be
  // taken for a replay and the refusal has to come from the wrong account.
  BackendAuth eve{eveSession, 1000, "", ""};
  auto request = SendBackendRequest(*settings_, 4, {{"kills", "99"}, {"deaths", "0"}, {"score", "99"}, {"name", "fay"}}, eve);
  ASSERT_TRUE(StepUntil([&] { return request->isDone(); }));
  EXPECT_FALSE(IsBackendSuccess(4, request->text())) << request->text();
  EXPECT_EQ(Stored("fay").kills, 0);
}

// Every case runs once on SQLite and once on PostgreSQL; the second run is skipped where no
// PostgreSQL server is configured.
INSTANTIATE_TEST_SUITE_P(Storage, AccountStore, testing::Values(StorageKind::Sqlite, StorageKind::Postgres), StorageName);

}  // namespace
}  // namespace accounts_test
