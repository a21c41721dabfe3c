/*
 * Lays out the client's fixed screens as trees of UI objects and registers their builders by scene
 * name. Each builder opens a BuildScope on its scene first, then either creates the widgets here,
 * as the start and loading scenes do, or hands over to a screen's own build function. Where a
 * component drives the screen, it is given handles to the widgets it works on, and the buttons
 * call back into it. RegisterClientScenes ties the builders to the scene manager, sets the build
 * list from the catalogue and leaves the map scenes to RegisterMatchScenes.
 */
#include "app/scenes/client_scenes.h"

#include <string>
#include <vector>

#include "accounts/account_screens.h"
#include "accounts/sign_in_screen.h"
#include "app/scenes/customizer_scene.h"
#include "app/scenes/match_scene.h"
#include "economy/class_screen.h"
#include "lobby/lobby_screen.h"
#include "match/game_data.h"
#include "match/game_finish.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/ui.h"
#include "services/ads_manager.h"
#include "services/loading_manager.h"
#include "services/screen_fader.h"
#include "services/social_instance.h"
#include "services/utility_helper.h"
#include "services/utils.h"
#include "platform/engine/ui_build.h"

namespace {

using engine::build::Child;
using engine::build::LabelledButton;

// The match's leave flows reach the advertisement manager through this.
class vx_AdsManagerLink : public engine::Behaviour, public vx_AdvertisementLink {
 public:
  void ShowInterstitial() override {
    // The manager is looked up at each call instead of being kept, so a call made while there is
    // none does nothing.
    if (AdsManager* ads = AdsManager::Instance()) ads->ShowAds();
  }
};

// Without a catalogue the market falls back to Google Play, so callers need no check of their own.
Market BuildMarket() {
  const vx_GameData* data = vx_GameData::Instance();
  return data ? data->market : Market::GooglePlay;
}

// The advertisement manager and game-services bridge, made once per device: a later one
// destroys itself on wake.
void BuildAdsManager(Market market) {
  engine::GameObject& object = engine::GameObject::Create("AdsManager");
  AdsManager& ads = object.AddComponent<AdsManager>();
  ads.market = market;
  object.AddComponent<SocialInstance>();
  object.AddComponent<vx_AdsManagerLink>();
}

}  // namespace

void BuildStartScene(engine::Scene& scene) {
  engine::BuildScope build(scene);
  // Read once and handed to the advertisement manager, Utils and the fader, so that the three
  // agree on the market.
  const Market market = BuildMarket();
  // When the start scene is built again while a manager lives, this avoids making an object that
  // would only destroy itself.
  if (!AdsManager::Instance()) BuildAdsManager(market);

  engine::GameObject& root = engine::GameObject::Create("StartScreen");
  root.AddComponent<engine::Canvas>();
  root.AddComponent<Utils>().market = market;
  engine::Image& logo = Child(root, "Logo").AddComponent<engine::Image>();
  logo.sprite = "logo";
  engine::GameObject& panel = Child(root, "PanelPrivacy", false);
  panel.AddComponent<engine::Panel>();
  Child(panel, "Question").AddComponent<engine::Text>().text =
      "We use your data to show you personalised advertisements. Do you agree?";
  engine::Button& accept = LabelledButton(panel, "Accept", "Accept");
  engine::Button& decline = LabelledButton(panel, "Decline", "Decline");
  engine::GameObject& loading = Child(root, "Loading", false);
  loading.AddComponent<engine::Text>().text = "Loading...";

  // The fader is wired last because it takes handles to the logo, the consent panel and the
  // loading notice made above.
  ScreenFader& fader = root.AddComponent<ScreenFader>();
  fader.market = market;
  fader.nextLevelName = "Login";
  fader.image = engine::Handle<engine::Image>(&logo);
  fader.panelPrivacy = engine::Handle<engine::GameObject>(&panel);
  fader.loading = engine::Handle<engine::GameObject>(&loading);
  // The lambdas hold the fader by reference. It sits on the root object above the panel that
  // carries both buttons, and is also passed as the subscriber.
  accept.onClick.Subscribe(&fader, [&fader] { fader.Accept(); });
  decline.onClick.Subscribe(&fader, [&fader] { fader.Renouncement(); });
}

void BuildLoadingScene(engine::Scene& scene) {
  engine::BuildScope build(scene);
  engine::GameObject& root = engine::GameObject::Create("Loading");
  root.AddComponent<engine::Canvas>();
  LoadingManager& manager = root.AddComponent<LoadingManager>();
  manager.loadingText = engine::Handle<engine::Text>(&Child(root, "LoadingText").AddComponent<engine::Text>());
  engine::Image& bar = Child(root, "ProgressBar").AddComponent<engine::Image>();
  bar.sprite = "progress";
  bar.fillAmount = 0;
  manager.progressBar = engine::Handle<engine::Image>(&bar);
  engine::Image& overlay = Child(root, "FadeOverlay", false).AddComponent<engine::Image>();
  overlay.color = engine::Color::black();
  manager.fadeOverlay = engine::Handle<engine::Image>(&overlay);
}

void BuildLoginScene(engine::Scene& scene) {
  engine::BuildScope build(scene);
  BuildSignInScreen();
}

void BuildRankingScene(engine::Scene& scene) {
  engine::BuildScope build(scene);
  vx_RankingScreen screen = BuildRankingScreen();
  // The lambda captures nothing, so the screen's root is passed as the subscriber where other
  // scenes pass a component.
  LabelledButton(*screen.root, "BackButton", "Back").onClick.Subscribe(screen.root.get(), [] {
    vx_UtilityHelper::LoadLevel("MainMenu");
  });
}

void BuildAdminPanelScene(engine::Scene& scene) {
  engine::BuildScope build(scene);
  BuildAdminScreen();
}

void BuildMainMenuScene(engine::Scene& scene) {
  engine::BuildScope build(scene);
  BuildLobbyScreen();
}

void BuildPlaceholderScene(engine::Scene& scene) {
  engine::BuildScope build(scene);
  // Object name and title both come from the scene, so one builder serves any scene name: "Shop"
  // would give the object "ShopPlaceholder" and the title "Shop".
  engine::GameObject& root = engine::GameObject::Create(scene.name() + "Placeholder");
  root.AddComponent<engine::Canvas>();
  Child(root, "Title").AddComponent<engine::Text>().text = scene.name();
}

void BuildClassCustomizerScene(engine::Scene& scene) {
  engine::BuildScope build(scene);
  BuildClassScreen("MainMenu");
}

bool RegisterClientScenes(engine::SceneManager& scenes) {
  // These strings are the names the rest of the code loads scenes by, such as the fader's "Login"
  // and the ranking's "MainMenu", so a rename has to be made in both places.
  scenes.RegisterScene("Init", &BuildStartScene);
  scenes.RegisterScene("Login", &BuildLoginScene);
  scenes.RegisterScene("LoadingScene", &BuildLoadingScene);
  scenes.RegisterScene("Customizer", &BuildCustomizerScene);
  scenes.RegisterScene("Ranking", &BuildRankingScene);
  scenes.RegisterScene("AdminPanel", &BuildAdminPanelScene);
  scenes.RegisterScene("ClassCustomizer", &BuildClassCustomizerScene);
  scenes.RegisterScene("MainMenu", &BuildMainMenuScene);

  std::vector<std::string> maps;
  if (const vx_GameData* data = vx_GameData::Instance())
    for (const SceneInfo& scene : data->AllScenes) maps.push_back(scene.RealSceneName);
  // The list comes from the catalogue before any map file is read, so a map that later fails to
  // load still keeps its place in it.
  scenes.SetBuildScenes(vx_UtilityHelper::BuildSceneList(maps));
  LoadingManager::loadingSceneIndex = vx_UtilityHelper::kLoadingSceneIndex;
  // True means that the list of failed maps is empty. That is also the result without a catalogue,
  // since no map is tried then.
  return RegisterMatchScenes(scenes).empty();
}
