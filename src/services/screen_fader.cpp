/*
 * Runs the start screen as a small state machine. Start either waits on the privacy panel or goes
 * on with the consent already held, and both ways meet in InitAds followed by BeginFade. Update
 * idles until BeginFade sets go, then blends the image toward colorBlack until the delayed
 * ShowLogo clears up, and toward colorWhite after that.
 */
#include "services/screen_fader.h"

#include <algorithm>

#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "services/ads_manager.h"
#include "services/consent.h"
#include "services/utility_helper.h"

namespace {

engine::Color Lerp(const engine::Color& a, const engine::Color& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

void ScreenFader::Awake() { engine::Application::RequestUserPermission(kStoragePermission); }

void ScreenFader::Start() {
  if (image) image->color = colorWhite;
  if (engine::PlayerPrefs::GetInt(consent::kAnswered) == 0) {
    if (panelPrivacy) panelPrivacy->SetActive(true);
    return;
  }
  InitAds(consent::Given(market));
  BeginFade();
}

void ScreenFader::Accept() {
  // go also marks the question as answered: a second press would otherwise set advertisements up
  // again and schedule another ShowLogo.
  if (go) return;
  consent::Store(true);
  InitAds(true);
  BeginFade();
}

void ScreenFader::Renouncement() {
  if (go) return;
  // The refusal is stored, so later launches keep setting advertisements up without consent.
  consent::Store(false);
  InitAds(false);
  BeginFade();
}

void ScreenFader::InitAds(bool consent) {
  consentPassed = consent;
  AdsManager* manager = adsm ? adsm.get() : AdsManager::Instance();
  if (manager) manager->Init(consent);
}

void ScreenFader::BeginFade() {
  go = true;
  Invoke("ShowLogo", [this] { ShowLogo(); }, showLogoDelay);
  if (panelPrivacy) panelPrivacy->SetActive(false);
}

void ScreenFader::ShowLogo() { up = false; }

void ScreenFader::Update() {
  if (!go || !image) return;
  const float factor = std::min(1.0f, fadeSpeed * engine::Time::time());
  image->color = Lerp(image->color, up ? colorBlack : colorWhite, factor);
  // The image starts out transparent too, so without !up the scene would load before the logo was
  // shown. loadAsked_ limits the request to one.
  if (!up && image->color.a <= 0.01f && !nextLevelName.empty() && !loadAsked_) {
    loadAsked_ = true;
    vx_UtilityHelper::LoadLevel(nextLevelName);
  }
}
