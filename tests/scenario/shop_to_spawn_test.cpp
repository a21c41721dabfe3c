// From the shop to the match: a signed-in player buys a weapon through the real backend (in
// process, on loopback), puts it in her class on the class screen, unlocks and picks a skin,
// fits a suppressor and a bigger magazine to it, and spawns with the weapon in hand: its clip
// holds the extra rounds and it fires with the suppressor's report; the other devices' copies
// of her wear the skin and show the attachments, a late joiner's too.
#include "match_fixture.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "accounts/backend_request.h"
#include "accounts/database.h"
#include "accounts/login_pro_database.h"
#include "backend/secrets.h"
#include "backend/server.h"
#include "backend/settings.h"
#include "combat/custom_skin.h"
#include "combat/customizer_weapon.h"
#include "combat/network_gun.h"
#include "economy/customizer_data.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/player_sync.h"
#include "economy/class_customize.h"
#include "economy/shop_manager.h"
#include "platform/engine/game_object.h"

namespace scenario {
namespace {

constexpr int kAK47 = 1;  // 1500 coins, level 3
// Serves both as the skin's id and as its index into the class screen's cacheButtons.
constexpr int kUrbanNight = 2;

// Runs a real backend beside the simulated devices, each test with its own database in a temporary
// folder. SignIn points a device at that server and gives it an account. Simulated time moves only
// through Step, while replies arrive in real time, so waits on the backend go through
// UntilAnswered and waits on the match through Until.
class ShopToSpawn : public MatchFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(backend::InitSecrets());
    // The random suffix keeps runs that overlap from sharing a database.
    folder_ = std::filesystem::temp_directory_path() / ("vxfps-shop-" + backend::RandomToken(6));
    std::filesystem::create_directories(folder_);
    backend::BackendConfig config;
    ASSERT_TRUE(backend::LoadSettings(std::string(VXFPS_DATA_DIR) + "/backend/backend.json", config));
    ASSERT_TRUE(backend::LoadEconomyRules(std::string(VXFPS_DATA_DIR) + "/GameData.json",
                                          std::string(VXFPS_DATA_DIR) + "/LevelManager.json", config.economy));
    // Must equal the value SignIn hands to UseSecret, since client and server have to agree on it.
    config.secret = "scenario-secret";
    config.gameVersion = "1";
    config.passwordCost = backend::MinimumCost();
    log_ = std::make_unique<backend::Log>(logText_, backend::LogLevel::Warning);
    backend_ = std::make_unique<backend::Server>(config, backend::Storage::Open((folder_ / "backend.db").string()), *log_);
    // Port 0 lets the system pick a free port, so the address is known only after the start and
    // SignIn reads it from url().
    ASSERT_TRUE(backend_->Start("127.0.0.1", 0));
  }
  void TearDown() override {
    // The base fixture owns the devices, so left alone they would outlive this class's server and
    // log. They go first, then the server stops, and the folder with its database is removed last.
    devices_.clear();
    backend_->Stop();
    std::filesystem::remove_all(folder_);
  }

  // Steps every device until the condition holds, in real time (web replies come from threads).
  bool UntilAnswered(const std::function<bool()>& condition) {
    // Up to 2000 rounds with a 2 ms pause each, so a lost reply ends the wait after at least four
    // seconds instead of hanging the test.
    for (int i = 0; i < 2000 && !condition(); ++i) {
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asked once more so that a condition met by the very last step still counts.
    return condition();
  }
  // A time-out is recorded as a failure without ending the test, and whatever text the request
  // holds is still returned for the caller to compare.
  std::string Send(engine::Device& d, int number, const BackendFields& values) {
    auto request = On(d, [&] { return SendBackendRequest(*vx_LoginProDataBase::Instance(), number, values); });
    EXPECT_TRUE(UntilAnswered([&] { return request->isDone(); }));
    return request->text();
  }
  // An account with `score` and `coins` kept by the backend, signed in on the device.
  vx_DataBase& SignIn(engine::Device& d, const std::string& name, int64_t score, int64_t coins) {
    // Needed before the first Send on this device, which takes the instance configured here.
    On(d, [&] {
      vx_LoginProDataBase::UseSecret("scenario-secret");
      vx_LoginProDataBase::Instance()->PhpHostPath = backend_->url() + "/";
    });
    EXPECT_EQ(Send(d, 3, {{"name", name}, {"nick", name}, {"password", "secret1"}, {"kills", "0"}, {"deaths", "0"},
                          {"score", "0"}, {"coins", "0"}, {"email", "none"}, {"multiemail", "0"},
                          {"emailVerification", "1"}, {"uIP", ""}}),
              "success");
    // Registration starts the account at zero, so score and coins are written straight into
    // storage. This has to happen before request 2, whose reply fills the device's LocalUser.
    auto id = backend_->storage().FindByName(name)->id;
    backend_->storage().SetStatistics(id, 0, 0, score);
    backend_->storage().SetCoins(id, coins);
    auto reply = account_protocol::ParseSignInReply(Send(d, 2, {{"name", name}, {"password", "secret1"}}));
    EXPECT_TRUE(reply);
    return *On(d, [&] {
      auto& store = engine::GameObject::Create("DataBase").AddComponent<vx_DataBase>();
      store.OnLogin(std::make_shared<LoginUserInfo>(LoginUserInfo::FromSignInReply(*reply)));
      return &store;
    });
  }
  // The class screen disconnects from the room service; the lobby connects again.
  void Reconnect(engine::Device& d) {
    net::RoomClient& client = Client(d);
    // Connects only when the class screen has left the client disconnected; the wait below covers
    // both cases.
    if (client.state() != net::ClientState::ConnectedToMaster)
      On(d, [&] { client.ConnectToRegion("eu", "1.0", "user-" + d.name()); });
    ASSERT_TRUE(Until([&] { return client.state() == net::ClientState::ConnectedToMaster; }));
  }
  // Skips the body its own device controls, so asking a device for its own player gives null, as
  // does asking before the copy has spawned.
  engine::GameObject* CopyOf(engine::Device& d, const std::string& owner) {
    return On(d, [&]() -> engine::GameObject* {
      for (vx_PlayerSync* sync : engine::FindObjectsOfType<vx_PlayerSync>())
        if (!sync->isOwner() && sync->gameObject().name() == owner) return &sync->gameObject();
      return nullptr;
    });
  }
  // Gives -1 while the copy or its CustomSkin is absent, which keeps "not there yet" apart from
  // skin 0 and lets a caller poll it.
  int SkinOnCopy(engine::Device& d, const std::string& owner) {
    engine::GameObject* copy = CopyOf(d, owner);
    CustomSkin* skin = copy ? On(d, [&] { return copy->GetComponent<CustomSkin>(); }) : nullptr;
    return skin ? skin->AppliedSkin : -1;
  }

  std::filesystem::path folder_;
  std::ostringstream logText_;
  std::unique_ptr<backend::Log> log_;
  std::unique_ptr<backend::Server> backend_;
};

// Each stage feeds the next: the purchase makes the weapon selectable, the class, skin and
// attachments are chosen before StartMatch, and the spawned gun and the remote copies are then
// checked against those choices.
TEST_F(ShopToSpawn, ABoughtAndFittedWeaponIsInHandAtSpawnAndEveryDeviceSeesItsAttachmentsAndSkin) {
  engine::Device& ann = AddDevice("Ann");
  engine::Device& bob = AddDevice("Bob");
  vx_DataBase& store = SignIn(ann, "ann", 1400, 2000);  // level 3

  auto& shop = *On(ann, [&] { return &engine::GameObject::Create("Shop").AddComponent<vx_ShopManager>(); });
  ASSERT_TRUE(Until([&] { return shop.Ready(); }));
  On(ann, [&] {
    shop.OnBuy(*shop.EntryOf(kAK47));
    shop.BuyCurrent();
  });
  // The purchase is answered by the backend, so this wait needs real time and not just steps.
  ASSERT_TRUE(UntilAnswered([&] { return !shop.bussy; }));
  ASSERT_EQ(shop.LastMessage, "Purchase successfully");
  // 2000 coins less the price of 1500 leave 500. The stored purchases are checked as well, because
  // the device's balance alone would not show that the backend kept the sale.
  EXPECT_EQ(store.LocalUser->Coins, 500);
  EXPECT_EQ(backend_->storage().FindByName("ann")->purchases, "0,1-");

  auto& screen = *On(ann, [&] { return &engine::GameObject::Create("ClassScreen").AddComponent<vx_ClassCustomize>(); });
  Step(2);
  On(ann, [&] {
    screen.ShowList(0);
    for (const vx_ClassInfoUI& entry : screen.PanelWeaponList)
      if (entry.ID == kAK47) screen.Press(entry);
    // The skin list is opened before cacheButtons is indexed with 2, which needs at least three
    // buttons in place.
    screen.ShowSkins();
    screen.OnSelectSkin(kUrbanNight, false, screen.cacheButtons[kUrbanNight]);
    screen.OnRewardedVideo(-1);  // its advertisement paid out
  });
  EXPECT_EQ(On(ann, [] { return vx_ClassManager::Instance().PrimaryAssault; }), kAK47);
  // At the customizer: a suppressor and the extended magazine (+10 rounds).
  On(ann, [] { vx_CustomizerData::SaveAttachmentsForWeapon("AK-47", AttachmentIds{1, 0, 0, 1, 0}); });
  Reconnect(ann);

  StartMatch(ann, bob, TeamRoom("TDM", 300, 0));
  vx_GunManager* weapons = On(ann, [&] { return Manager(ann).OurPlayer->GetComponentInChildren<vx_GunManager>(true); });
  ASSERT_TRUE(weapons);
  ASSERT_TRUE(weapons->PlayerEquip[0]);
  EXPECT_EQ(weapons->PlayerEquip[0]->GunID, kAK47);
  EXPECT_EQ(On(ann, [&] { return weapons->GetCurrentGunID(); }), kAK47);
  vx_Gun& gun = *On(ann, [&] { return weapons->GetCurrentWeapon(); });
  // The +10 magazine on a base clip of 30 gives 40. The rounds left must match, so the gun has to
  // spawn filled to the enlarged clip and not to the base one.
  EXPECT_EQ(gun.bulletsPerClip, 40);
  EXPECT_EQ(gun.bulletsLeft(), 40);
  EXPECT_EQ(gun.FireSound.name, "suppressed_fire");
  // Collects the names of the active attachment models on the device's copy of Ann's AK-47, slot
  // by slot. Comparing the exact list also catches a model that stayed visible beside the chosen
  // one, or a wrong order of slots.
  const auto copyShows = [&](engine::Device& d) {
    return On(d, [&] {
      std::vector<std::string> shown;
      for (const auto& copy : CopyOf(d, "Ann")->GetComponent<vx_PlayerSync>()->NetworkGuns)
        if (copy && copy->WeaponID == kAK47)
          for (int slot = 0; slot < kAttachmentSlots; ++slot)
            for (const CustomizerModelInfo& option : copy->GetComponent<vx_CustomizerWeapon>()->Attachments.Slot(slot))
              if (option.Model && option.Model->activeSelf()) shown.push_back(option.Name);
      return shown;
    });
  };
  EXPECT_EQ(copyShows(bob), (std::vector<std::string>{"Suppressor", "Iron sights", "No foregrip", "Extended magazine"}));
  EXPECT_EQ(On(ann, [&] { return Manager(ann).OurPlayer->GetComponent<CustomSkin>()->AppliedSkin; }), kUrbanNight);
  EXPECT_EQ(SkinOnCopy(bob, "Ann"), kUrbanNight);
  EXPECT_EQ(SkinOnCopy(ann, "Bob"), 0) << "a fresh install wears skin 0";

  // Cat enters after Ann has spawned and put on her skin, so the skin must reach a device that was
  // absent at the time. Polling rides out the -1 returned until Ann's copy exists there.
  engine::Device& cat = AddDevice("Cat");
  Enter(cat);
  ASSERT_TRUE(Until([&] { return SkinOnCopy(cat, "Ann") == kUrbanNight; }, 500)) << "a late joiner gets the skin";
}

}  // namespace
}  // namespace scenario
