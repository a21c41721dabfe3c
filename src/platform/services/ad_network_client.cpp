/*
 * Simulates an advertisement network with one slot per zone and at most one show at a time.
 * Request and Show draw the outcome at once and store a due time; BeginFrame compares that time
 * with the device's unscaled clock and delivers the result through events and the show's callback.
 * Initialize has to come first, because until then Request and Show only record the call.
 */
#include "platform/services/ad_network_client.h"

#include <algorithm>

#include "platform/engine/random.h"

namespace services {

const char* AdFormatName(AdFormat format) { return format == AdFormat::Interstitial ? "interstitial" : "rewarded"; }

const char* AdShowResultName(AdShowResult result) {
  switch (result) {
    case AdShowResult::Failed: return "failed";
    case AdShowResult::Skipped: return "skipped";
    case AdShowResult::Finished: return "finished";
  }
  return "failed";
}

AdNetworkClient::AdNetworkClient(engine::Device& device, std::string code, bool reloadsItself)
    : device_(device), code_(std::move(code)), reloadsItself_(reloadsItself) {}

double AdNetworkClient::Now() const { return device_.clock().unscaledTime; }

void AdNetworkClient::Record(std::string operation, std::string detail) {
  calls_.push_back({std::move(operation), std::move(detail)});
}

bool AdNetworkClient::Draw(float rate) {
  // Certain outcomes draw nothing, so a network left at its defaults does not move the device's
  // random sequence.
  if (rate >= 1.0f) return true;
  if (rate <= 0.0f) return false;
  engine::DeviceScope scope(device_);
  return engine::Random::value() < rate;
}

void AdNetworkClient::Initialize(const std::string& appId, const std::vector<std::string>& zones,
                                 std::map<std::string, std::string> consentOptions) {
  std::string detail = appId;
  for (const auto& [key, value] : consentOptions) detail += " " + key + "=" + value;
  Record("initialize", detail);
  // Set before the loop below, as Request starts no load while this is false.
  initialized_ = true;
  // Replaces the whole map, so consent given through SetConsent before this call is lost.
  consent_ = std::move(consentOptions);
  if (!reloadsItself_) return;
  for (std::size_t i = 0; i < zones.size(); ++i) {
    if (zones[i].empty()) continue;
    // The position counts skipped empty zones too: for {"", "b"}, "b" is requested as Rewarded.
    Request(i == 0 ? AdFormat::Interstitial : AdFormat::Rewarded, zones[i]);
  }
}

void AdNetworkClient::SetConsent(const std::string& key, const std::string& value) {
  Record("consent", key + "=" + value);
  consent_[key] = value;
}

void AdNetworkClient::Request(AdFormat format, const std::string& zone) {
  // Recorded before the checks, so calls() also lists ignored requests, while requests() counts
  // only those that start a load.
  Record("request", zone);
  if (!initialized_ || zone.empty()) return;
  Slot& slot = slots_[zone];
  if (slot.loading || slot.ready) return;
  ++requests_;
  slot.format = format;
  slot.loading = true;
  slot.fills = Draw(settings.fillRate);
  slot.answerAt = Now() + std::max(0.0f, settings.loadDelay);
}

bool AdNetworkClient::IsReady(const std::string& zone) const {
  const auto it = slots_.find(zone);
  return initialized_ && it != slots_.end() && it->second.ready;
}

bool AdNetworkClient::Show(AdFormat format, const std::string& zone, ShowDone done) {
  // On this path `done` is dropped without being called; the caller learns of the failure from the
  // return value alone.
  if (!IsReady(zone) || showing_.active) {
    Record("show", zone + " not ready");
    return false;
  }
  Record("show", zone);
  slots_[zone].ready = false;
  (format == AdFormat::Interstitial ? shownInterstitials_ : shownRewarded_) += 1;
  showing_ = Showing{true, format, zone, Now() + std::max(0.0f, settings.showDuration),
                     Draw(settings.watchedToEndRate) ? AdShowResult::Finished : AdShowResult::Skipped, std::move(done)};
  return true;
}

void AdNetworkClient::Expire(const std::string& zone) {
  auto it = slots_.find(zone);
  if (it == slots_.end() || !it->second.ready) return;
  it->second.ready = false;
  expiring.Raise(it->second.format, zone);
}

void AdNetworkClient::BeginFrame() {
  const double now = Now();
  std::vector<std::pair<AdFormat, std::string>> filled;
  for (auto& [zone, slot] : slots_) {
    if (!slot.loading || slot.answerAt > now) continue;
    slot.loading = false;
    // An unfilled request raises no event and leaves the slot idle, so the zone can be requested
    // again.
    slot.ready = slot.fills;
    if (slot.ready) filled.emplace_back(slot.format, zone);
  }
  // Raised after the loop so that handlers can call back into the client while slots_ is not being
  // walked. A handler that calls Show with showDuration 0 gets closeAt equal to `now`, and that
  // show closes just below.
  for (const auto& [format, zone] : filled) loaded.Raise(format, zone);
  if (showing_.active && showing_.closeAt <= now) {
    Showing shown = std::move(showing_);
    // Cleared before the callbacks, so that `done` or a `closed` handler can start the next show.
    showing_ = Showing{};
    Record("closed", shown.zone + " " + AdShowResultName(shown.result));
    if (reloadsItself_) Request(shown.format, shown.zone);
    if (shown.done) shown.done(shown.result);
    closed.Raise(shown.format, shown.zone);
  }
}

}  // namespace services
