// A person at the screens, on the UI model the terminal presenter lists: from the lobby to the
// shop, a purchase through the real backend (in process, on loopback), the bought weapon put in
// a class on the class screen, then the weapon customizer and the ranking, and back to the lobby
// each time. Every press goes to a widget the screen shows, found by its name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "accounts/backend_request.h"
#include "accounts/database.h"
#include "accounts/login_pro_database.h"
#include "accounts/protocol/protocol.h"
#include "app/scenes/client_scenes.h"
#include "app/terminal_presenter.h"
#include "backend/secrets.h"
#include "backend/server.h"
#include "backend/settings.h"
#include "economy/class_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/net/network_client.h"
#include "room/embedded.h"
#include "support/device_clock.h"

namespace {

// Runs one device against a backend server with its own SQLite file and an embedded room service,
// all inside the test process. SignIn registers an account over the web protocol, sets its score
// and coins straight in storage, and hands the parsed sign-in reply to the device's vx_DataBase.
// From there the tests act only through Press, which waits for a label on the screen and clicks
// its button. Lists and Screen read the same entries to check what is shown. Waiting steps the
// device through clock_, which also moves the time the room service reads.
constexpr float kFrame = 0.02f;
constexpr int kAK47 = 1;  // 1500 coins, level 3

class LobbyScreens : public testing::Test {
 protected:
  // The scope lasts until `f` has returned, and decltype(auto) passes a reference through as a
  // reference. Engine calls that name no device, such as ActiveScene, need this around them.
  template <class F>
  decltype(auto) On(F&& f) {
    engine::DeviceScope scope(*device_);
    return f();
  }
  void SetUp() override {
    ASSERT_TRUE(backend::InitSecrets());
    // The random part keeps runs at the same time out of each other's database.
    folder_ = std::filesystem::temp_directory_path() / ("vxfps-screens-" + backend::RandomToken(6));
    std::filesystem::create_directories(folder_);
    backend::BackendConfig config;
    ASSERT_TRUE(backend::LoadSettings(std::string(VXFPS_DATA_DIR) + "/backend/backend.json", config));
    ASSERT_TRUE(backend::LoadEconomyRules(std::string(VXFPS_DATA_DIR) + "/GameData.json",
                                          std::string(VXFPS_DATA_DIR) + "/LevelManager.json", config.economy));
    // Has to equal the secret given to vx_LoginProDataBase below, as client and server each hold
    // their own copy.
    config.secret = "screens-secret";
    config.gameVersion = "1";
    // The cheapest password hashing the backend allows, to keep registering and signing in quick.
    config.passwordCost = backend::MinimumCost();
    log_ = std::make_unique<backend::Log>(logText_, backend::LogLevel::Warning);
    backend_ = std::make_unique<backend::Server>(config, backend::Storage::Open((folder_ / "backend.db").string()), *log_);
    // Port 0 lets the system pick a free port, so the address is known only after the start. That
    // is why PhpHostPath is filled from url() further down.
    ASSERT_TRUE(backend_->Start("127.0.0.1", 0));

    engine::DeviceOptions options;
    options.name = "phone";
    options.seed = 7;
    options.dataDir = VXFPS_DATA_DIR;
    device_ = std::make_unique<engine::Device>(options);
    device_->log().SetEchoLevel(engine::LogLevel::Off);
    engine::DeviceScope scope(*device_);
    service_.Attach(*device_);
    vx_LoginProDataBase::UseSecret("screens-secret");
    vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance();
    ASSERT_TRUE(settings);
    settings->ForceLoginScene = false;
    settings->PhpHostPath = backend_->url() + "/";
    ASSERT_TRUE(RegisterClientScenes(device_->scenes()));
  }
  void TearDown() override {
    // The device goes first, while the backend it may have requests open to is still there; the
    // folder goes last, after the server has stopped.
    device_.reset();
    backend_->Stop();
    std::filesystem::remove_all(folder_);
  }

  // The request is made in the device's scope, and the device is then stepped until the reply is
  // in. A reply that never comes is recorded as a failure, but the test goes on with whatever text
  // there is.
  std::string Send(int number, const BackendFields& values) {
    auto request = On([&] { return SendBackendRequest(*vx_LoginProDataBase::Instance(), number, values); });
    EXPECT_TRUE(Until([&] { return request->isDone(); }));
    return request->text();
  }
  // An account whose backend record holds `score` and `coins`, signed in on the device; null
  // when the backend refused it.
  vx_DataBase* SignIn(const std::string& name, int64_t score, int64_t coins) {
    // Request 3 registers the account with zero score and coins; request 2 below signs it in.
    EXPECT_EQ(Send(3, {{"name", name}, {"nick", name}, {"password", "secret1"}, {"kills", "0"}, {"deaths", "0"},
                       {"score", "0"}, {"coins", "0"}, {"email", "none"}, {"multiemail", "0"},
                       {"emailVerification", "1"}, {"uIP", ""}}),
              "success");
    const auto account = backend_->storage().FindByName(name);
    if (!account) {
      // ADD_FAILURE is used because this function returns a pointer, which the ASSERT macros do
      // not allow. The caller has to check for null.
      ADD_FAILURE() << "not registered: " << name << "\n" << log_->WhileQuiet([&] { return logText_.str(); });
      return nullptr;
    }
    const auto id = account->id;
    // Written before the sign-in request, so that the reply the device gets already carries these
    // amounts.
    backend_->storage().SetStatistics(id, 0, 0, score);
    backend_->storage().SetCoins(id, coins);
    auto reply = account_protocol::ParseSignInReply(Send(2, {{"name", name}, {"password", "secret1"}}));
    if (!reply) {
      ADD_FAILURE() << "no sign-in reply for " << name << "\n" << log_->WhileQuiet([&] { return logText_.str(); });
      return nullptr;
    }
    return On([&] {
      auto& store = engine::GameObject::Create("DataBase").AddComponent<vx_DataBase>();
      // The store is filled from the parsed reply, without going through a login screen. It
      // belongs to its game object on the device, so the returned pointer must not outlive
      // device_.
      store.OnLogin(std::make_shared<LoginUserInfo>(LoginUserInfo::FromSignInReply(*reply)));
      return &store;
    });
  }

  std::string Scene() { return On([] { return engine::ActiveScene().name(); }); }
  // What the screen lists now, as the presenter prints it.
  std::string Screen() { return On([&] { return FormatScreen(Scene(), ReadScreen()); }); }
  // Whether the screen lists an entry of that name ("Parent/Object").
  bool Lists(const std::string& label) {
    // Compares the whole label, so "AK-47/Owned" does not match an entry called "AK-47". It looks
    // once and does not step the device.
    return On([&] {
      for (const ScreenEntry& entry : ReadScreen())
        if (entry.label == label) return true;
      return false;
    });
  }
  // Presses the listed button of that name, once the screen lists it.
  void Press(const std::string& label) {
    // A failed ASSERT here leaves only Press, not the test that called it.
    ASSERT_TRUE(Until([&] { return Lists(label); })) << label << " is not listed:\n" << Screen();
    On([&] {
      // The screen is read again for the click. The kind is checked along with the label, which is
      // what makes the cast to Button valid; an entry with the same label but another kind is
      // passed over.
      for (const ScreenEntry& entry : ReadScreen())
        if (entry.label == label && entry.kind == ScreenEntry::Kind::Button) {
          // Click returns false for a button that is shown but cannot be pressed, and that fails
          // the test.
          EXPECT_TRUE(static_cast<engine::Button*>(entry.widget.get())->Click()) << label << " is not interactable";
          return;
        }
      ADD_FAILURE() << label << " is not a button";
    });
  }
  bool InScene(const std::string& name) { return Until([&] { return Scene() == name; }); }

  // Steps the device in real time: web replies come from the backend's threads.
  bool Until(const std::function<bool()>& condition) { return clock_.Until(condition); }

  std::filesystem::path folder_;
  std::ostringstream logText_;
  std::unique_ptr<backend::Log> log_;
  std::unique_ptr<backend::Server> backend_;
  double time_ = 0;
  // The service reads time_ through this callback, so room time stands still unless clock_ steps
  // the device. It is declared before device_ and therefore outlives it.
  room::EmbeddedRoomService service_{[this] { return time_; }};
  std::unique_ptr<engine::Device> device_;
  testsupport::DeviceClock clock_{[this] {
                                    // Time moves on before the step, so the room service and the
                                    // device are at the same moment during a frame.
                                    time_ += kFrame;
                                    engine::DeviceScope scope(*device_);
                                    device_->Step(kFrame);
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  },
                                  3000};
};

TEST_F(LobbyScreens, FromTheLobbyThroughShopPurchaseClassCustomizerAndRankingAndBack) {
  vx_DataBase* signedIn = SignIn("ann", 1400, 2000);  // level 3
  ASSERT_TRUE(signedIn);
  vx_DataBase& store = *signedIn;
  On([&] { device_->scenes().LoadScene("MainMenu"); });
  ASSERT_TRUE(Until([&] { return Lists("MainMenu/ShopButton") && Lists("FriendsPanel/AddButton"); })) << Screen();

  Press("MainMenu/ShopButton");
  ASSERT_TRUE(Until([&] { return Lists("AK-47/BuyButton"); })) << Screen();
  // Checked only after the shop's buy button is listed; earlier, the menu could still be on the
  // screen.
  EXPECT_FALSE(Lists("MainMenu/QuickMatchButton")) << "the shop window replaces the main menu";
  Press("AK-47/BuyButton");
  ASSERT_TRUE(Until([&] { return Lists("BuyWindow/ConfirmButton"); })) << Screen();
  EXPECT_NE(Screen().find("BuyWindow/Price: \"$1500\""), std::string::npos) << Screen();
  Press("BuyWindow/ConfirmButton");
  ASSERT_TRUE(Until([&] { return Lists("PurchaseWindow/CloseButton"); })) << Screen();
  // 2000 coins less the price of 1500 leave 500. The device's copy and the backend's record are
  // checked separately, since either could be right without the other.
  EXPECT_EQ(On([&] { return store.LocalUser->Coins; }), 500);
  EXPECT_EQ(backend_->storage().FindByName("ann")->purchases, "0,1-");
  Press("PurchaseWindow/CloseButton");
  ASSERT_TRUE(Until([&] { return Lists("AK-47/Owned") && !Lists("BuyWindow/ConfirmButton"); })) << Screen();
  EXPECT_FALSE(Lists("AK-47/BuyButton")) << "an owned weapon has no buy button";

  // A weapon above the balance opens the not-enough-coins window instead.
  Press("FAMAS/BuyButton");
  // Only 500 coins are left after the first purchase, so this press must not lead to the confirm
  // window.
  ASSERT_TRUE(Until([&] { return Lists("NoCoinsWindow/CloseButton"); })) << Screen();
  EXPECT_FALSE(Lists("BuyWindow/ConfirmButton"));
  Press("NoCoinsWindow/CloseButton");
  Press("ShopWindow/BackButton");

  Press("MainMenu/ClassesButton");
  ASSERT_TRUE(InScene("ClassCustomizer"));
  Press("Slots/PrimarySlot");
  Press("WeaponList/AK-47");
  // Press does not step the device after its click, so the class must have changed within the
  // click itself. The slot's label may take some frames more and is waited for.
  EXPECT_EQ(On([] { return vx_ClassManager::Instance().PrimaryAssault; }), kAK47);
  ASSERT_TRUE(Until([&] { return Screen().find("Slots/PrimarySlot \"AK-47\"") != std::string::npos; })) << Screen();

  Press("ClassCustomizer/CustomizerButton");
  ASSERT_TRUE(InScene("Customizer"));
  Press("Customizer/Exit");
  // The customizer was opened from the class screen, but its exit leads to the main menu.
  ASSERT_TRUE(InScene("MainMenu"));

  Press("MainMenu/RankingButton");
  ASSERT_TRUE(InScene("Ranking"));
  Press("Ranking/BackButton");
  ASSERT_TRUE(InScene("MainMenu"));
  EXPECT_TRUE(Until([&] { return Lists("MainMenu/ShopButton"); })) << Screen();
}

TEST_F(LobbyScreens, AGuestIsToldToSignInAndNothingIsBought) {
  // SignIn is not called here, which is what makes this player a guest.
  On([&] { device_->scenes().LoadScene("MainMenu"); });
  Press("MainMenu/ShopButton");
  Press("AK-47/BuyButton");
  ASSERT_TRUE(Until([&] { return Screen().find("Sign in with an account") != std::string::npos; })) << Screen();
  // The shop does list the buy button for a guest; the purchase stops at the message, before the
  // confirm window.
  EXPECT_FALSE(Lists("BuyWindow/ConfirmButton"));
}

}  // namespace
