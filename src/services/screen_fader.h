// The start screen: asks for the storage permission, shows the privacy-consent panel until it
// is answered once, sets advertisements up with the player's answer, fades the logo in and out
// and then loads the next scene through the loading scene.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "services/market.h"

namespace engine {
class Image;
class GameObject;
}  // namespace engine
class AdsManager;

class ScreenFader : public engine::Behaviour {
 public:
  static constexpr const char* kStoragePermission = "android.permission.READ_EXTERNAL_STORAGE";

  // ---- scene values
  float fadeSpeed = 1.5f;
  float showLogoDelay = 5.0f;
  std::string nextLevelName = "Login";
  engine::Handle<engine::GameObject> loading;
  engine::Handle<engine::GameObject> panelPrivacy;
  engine::Handle<AdsManager> adsm;
  engine::Handle<engine::Image> image;
  engine::Color colorWhite{1, 1, 1, 0};
  engine::Color colorBlack{1, 1, 1, 1};
  // The store the build is made for.
  Market market = Market::GooglePlay;

  // ---- run time
  bool up = true;
  bool go = false;
  // The consent the advertisements were set up with (for the command line and tests).
  bool consentPassed = false;

  void Awake() override;
  void Start() override;
  void Update() override;

  // The consent panel's buttons.
  void Accept();
  void Renouncement();
  // Starts the logo's fade out.
  void ShowLogo();

 private:
  void InitAds(bool consent);
  void BeginFade();
  bool loadAsked_ = false;
};
