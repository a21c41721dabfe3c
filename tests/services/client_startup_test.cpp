// Start-up over the client's real build scenes: the consent panel on the first launch only,
// the consent each launch passes to the advertisements on both store flavours (a refusal is
// kept), scene changes by name and index through the loading scene, and no activation of the
// new scene before the bar says "Complete". A launch is a new device over the same storage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/scenes/client_scenes.h"
#include "match/game_data.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/engine/device.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/engine/time.h"
#include "platform/engine/component.h"
#include "services/ads_manager.h"
#include "services/loading_manager.h"
#include "services/screen_fader.h"
#include "services/utility_helper.h"
#include "services/utils.h"
#include "match/game_finish.h"
#include "platform/engine/temp_dir.h"

namespace {

engine::DeviceOptions Options(const std::filesystem::path& storage) {
  engine::DeviceOptions options;
  options.name = "phone";
  options.seed = 3;
  options.storageDir = storage;
  return options;
}

// One launch of the game on a device whose storage outlives it.
class Launch {
 public:
  Launch(const std::filesystem::path& storage, Market market = Market::GooglePlay)
      : device_(Options(storage)), scope_(device_) {
    vx_GameData::Instance()->market = market;  // the build's store flavour
    RegisterClientScenes(device_.scenes());
    device_.scenes().sceneLoaded.Subscribe(this, [this](engine::Scene& scene) { loaded.push_back(scene.name()); });
    device_.scenes().LoadScene("Init");
  }
  ~Launch() { device_.scenes().sceneLoaded.Unsubscribe(this); }

  void Seconds(float seconds) {
    for (float t = 0; t < seconds; t += 0.05f) device_.Step(0.05f);
  }
  // Steps until the active scene is `name` (at most `limit` seconds).
  bool RunUntil(const std::string& name, float limit = 20) {
    for (float t = 0; t < limit; t += 0.05f) {
      if (engine::ActiveScene().name() == name) return true;
      device_.Step(0.05f);
    }
    return engine::ActiveScene().name() == name;
  }
  engine::GameObject* Find(const std::string& name) { return engine::GameObject::Find(name); }
  ScreenFader* fader() { return engine::FindObjectOfType<ScreenFader>(); }
  bool PanelShown() {
    engine::GameObject* panel = engine::GameObject::Find("PanelPrivacy");
    return panel && panel->activeInHierarchy();
  }
  void Press(const std::string& button) {
    engine::GameObject* object = engine::GameObject::Find(button);
    ASSERT_NE(object, nullptr) << button;
    ASSERT_TRUE(object->GetComponent<engine::Button>()->Click()) << button;
  }

  engine::Device device_;
  engine::DeviceScope scope_;
  std::vector<std::string> loaded;
};

TEST(StartUp, FirstLaunchAsksForConsentAndTheSecondDoesNot) {
  TempDir storage;
  {
    Launch first(storage.path());
    first.Seconds(8);
    EXPECT_TRUE(first.PanelShown());
    EXPECT_FALSE(AdsManager::Instance()->initialized) << "nothing before an answer";
    EXPECT_EQ(engine::ActiveScene().name(), "Init");
    EXPECT_EQ(first.fader()->image->color.a, 0.0f) << "no logo";
    EXPECT_EQ(engine::Application::State().permissionRequests,
              std::vector<std::string>{"android.permission.READ_EXTERNAL_STORAGE"});
    first.Press("Accept");
    EXPECT_FALSE(first.PanelShown());
    EXPECT_TRUE(AdsManager::Instance()->initialized);
    first.Seconds(1);
    EXPECT_GT(first.fader()->image->color.a, 0.99f) << "logo faded in";
    ASSERT_TRUE(first.RunUntil("Login"));
    EXPECT_EQ(first.loaded, (std::vector<std::string>{"Init", "LoadingScene", "Login"}));
  }
  Launch second(storage.path());
  second.Seconds(0.1f);
  EXPECT_FALSE(second.PanelShown());
  EXPECT_TRUE(AdsManager::Instance()->initialized);
  ASSERT_TRUE(second.RunUntil("Login"));
}

// What each of three launches passes to the advertisements after the first one's answer.
TEST(StartUp, ConsentOverThreeLaunchesOnBothStores) {
  struct Case {
    Market market;
    const char* answer;
    bool consent;  // on every launch
    int gdpr;      // stored "GDPR"
  };
  const Case cases[] = {
      {Market::GooglePlay, "Accept", true, 1},
      {Market::GooglePlay, "Decline", false, 0},  // the refusal stays refused
      {Market::Amazon, "Accept", true, 1},
      {Market::Amazon, "Decline", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(MarketName(c.market)) + " " + c.answer);
    TempDir storage;
    for (int launch = 1; launch <= 3; ++launch) {
      SCOPED_TRACE("launch " + std::to_string(launch));
      Launch run(storage.path(), c.market);
      run.Seconds(0.1f);
      EXPECT_EQ(run.PanelShown(), launch == 1);
      if (launch == 1) run.Press(c.answer);
      ASSERT_TRUE(AdsManager::Instance()->initialized);
      EXPECT_EQ(run.fader()->consentPassed, c.consent);
      EXPECT_EQ(AdsManager::CH().consent().at("personalData"), c.consent ? "true" : "false");
      EXPECT_EQ(AdsManager::UN().isInitialized(), c.consent && c.market == Market::GooglePlay);
      EXPECT_EQ(engine::PlayerPrefs::GetInt("PP"), 1);
      EXPECT_EQ(engine::PlayerPrefs::GetInt("GDPR", -1), c.gdpr);
    }
  }
}

// An install whose answer was stored before refusals were ("PP" only): the store's default.
TEST(StartUp, AnOlderAnswerWithoutARecordKeepsTheStoresDefault) {
  for (Market market : {Market::GooglePlay, Market::Amazon, Market::AppStore}) {
    TempDir storage;
    {
      engine::Device device(Options(storage.path()));
      engine::DeviceScope scope(device);
      engine::PlayerPrefs::SetInt("PP", 1);
    }
    Launch run(storage.path(), market);
    run.Seconds(0.1f);
    EXPECT_EQ(run.fader()->consentPassed, market == Market::GooglePlay) << MarketName(market);
  }
}

TEST(SceneChanges, TheBuildListIsTheFixedScenesThenTheCatalogueMaps) {
  TempDir storage;
  Launch run(storage.path());
  std::vector<std::string> expected{"Init",         "Login",      "Ranking", "Customizer", "ClassCustomizer",
                                    "MainMenu",     "LoadingScene"};
  for (const SceneInfo& scene : vx_GameData::Instance()->AllScenes) expected.push_back(scene.RealSceneName);
  EXPECT_EQ(engine::Scenes().buildScenes(), expected);
  for (const std::string& name : expected) EXPECT_TRUE(engine::Scenes().HasScene(name)) << name;
}

TEST(SceneChanges, ByNameAndByIndexThroughTheLoadingScene) {
  struct Case {
    const char* asked;  // a name, or "#n" for a build index
    const char* lands;
  };
  const Case cases[] = {
      {"Warehouses", "Warehouses"}, {"Factory", "Factory"},   {"Desert", "MainMenu"},  // not a scene of this build
      {"NoSuchScene", "MainMenu"},  {"", "MainMenu"},         {"Ranking", "Ranking"},
      {"#3", "Customizer"},         {"#4", "ClassCustomizer"}, {"#1", "Login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    TempDir storage;
    Launch run(storage.path());  // waits on the consent panel
    run.Seconds(0.1f);
    run.loaded.clear();
    const std::string asked = c.asked;
    if (!asked.empty() && asked[0] == '#')
      vx_UtilityHelper::LoadLevel(std::stoi(asked.substr(1)));
    else
      vx_UtilityHelper::LoadLevel(asked);
    ASSERT_TRUE(run.RunUntil(c.lands)) << ::testing::PrintToString(run.loaded);
    EXPECT_EQ(run.loaded, (std::vector<std::string>{"LoadingScene", c.lands}));
  }
}

TEST(SceneChanges, AnIndexOutsideTheBuildListLeavesTheCurrentScene) {
  TempDir storage;
  Launch run(storage.path());
  run.Seconds(0.1f);
  for (int index : {-1, 6, 999}) {
    vx_UtilityHelper::LoadLevel(index);
    run.Seconds(0.2f);
    EXPECT_EQ(engine::ActiveScene().name(), "Init") << index;
  }
  EXPECT_TRUE(run.device_.log().Contains("no build scene 999", engine::LogLevel::Error));
}

TEST(SceneChanges, TheLoadingSceneWithoutATargetStays) {
  TempDir storage;
  Launch run(storage.path());
  ASSERT_EQ(LoadingManager::sceneToLoad.get(), -1);
  engine::Scenes().LoadScene("LoadingScene");
  run.Seconds(3);
  EXPECT_EQ(engine::ActiveScene().name(), "LoadingScene");
  EXPECT_EQ(run.loaded.back(), "LoadingScene");
}

TEST(SceneChanges, TheNewSceneActivatesOnlyAfterComplete) {
  TempDir storage;
  Launch run(storage.path());
  run.Seconds(0.1f);
  vx_UtilityHelper::LoadLevel("MainMenu");
  std::vector<float> bar;
  std::string lastText;
  bool sawHeldBack = false;
  for (int frame = 0; frame < 200 && engine::ActiveScene().name() != "MainMenu"; ++frame) {
    if (auto* manager = engine::FindObjectOfType<LoadingManager>()) {
      lastText = manager->loadingText->text;
      if (bar.empty() || bar.back() != manager->progressBar->fillAmount) bar.push_back(manager->progressBar->fillAmount);
      if (manager->operation() && manager->operation()->progress >= 0.9f && !manager->operation()->allowSceneActivation)
        sawHeldBack = true;
    }
    run.device_.Step(0.02f);
  }
  ASSERT_EQ(engine::ActiveScene().name(), "MainMenu");
  EXPECT_EQ(lastText, "Complete") << "the last frame of the loading scene";
  EXPECT_TRUE(sawHeldBack) << "loaded, and held back while the bar finished";
  ASSERT_GE(bar.size(), 3u);
  EXPECT_EQ(bar.front(), 0.0f);
  EXPECT_EQ(bar.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
}

}  // namespace

namespace {

// The menus' scene button: an interstitial when the gap allows, then after 5 seconds the scene,
// through the loading scene like every other change.
TEST(SceneChanges, TheSceneButtonWaitsFiveSecondsAfterItsAdvertisement) {
  TempDir storage;
  Launch run(storage.path());
  run.Seconds(0.1f);
  run.Press("Accept");
  run.Seconds(1.2f);  // the networks have loaded
  AdsManager::Instance()->timeToShowAdsDelay = 0;
  run.fader()->nextLevelName.clear();  // stay on the start screen
  engine::FindObjectOfType<Utils>()->LoadScene("Ranking");
  EXPECT_EQ(AdsManager::UN().Shown(services::AdFormat::Interstitial) + AdsManager::AD().Shown(services::AdFormat::Interstitial) +
                AdsManager::CH().Shown(services::AdFormat::Interstitial),
            1);
  run.loaded.clear();
  run.Seconds(4.8f);
  EXPECT_TRUE(run.loaded.empty());
  ASSERT_TRUE(run.RunUntil("Ranking", 2));
  EXPECT_EQ(run.loaded, (std::vector<std::string>{"LoadingScene", "Ranking"}));
}

// The match's leave flows find the manager through their advertisement link.
TEST(SceneChanges, TheMatchReachesTheAdvertisementManager) {
  TempDir storage;
  Launch run(storage.path());
  run.Seconds(0.1f);
  run.Press("Accept");
  run.Seconds(10);
  vx_AdvertisementLink* link = engine::FindObjectOfType<vx_AdvertisementLink>();
  ASSERT_NE(link, nullptr);
  const int before = AdsManager::UN().Shown(services::AdFormat::Interstitial);
  link->ShowInterstitial();
  EXPECT_EQ(AdsManager::UN().Shown(services::AdFormat::Interstitial), before + 1);
}

}  // namespace

namespace {

// A map scene entered without a room is left at once for the main menu, through the loading
// scene like every other change.
TEST(SceneChanges, AMatchSceneWithoutARoomGoesBackThroughTheLoadingScene) {
  TempDir storage;
  Launch run(storage.path());
  run.Seconds(0.1f);
  run.loaded.clear();
  vx_UtilityHelper::LoadLevel("Warehouses");
  ASSERT_TRUE(run.RunUntil("Warehouses"));
  ASSERT_TRUE(run.RunUntil("MainMenu")) << ::testing::PrintToString(run.loaded);
  EXPECT_EQ(run.loaded, (std::vector<std::string>{"LoadingScene", "Warehouses", "LoadingScene", "MainMenu"}));
}

}  // namespace
