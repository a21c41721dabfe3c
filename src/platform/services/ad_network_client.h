// Stand-ins for the three advertisement networks' closed client libraries, one per network and
// device, behind one interface. Each behaves as the game sees the real one: a request for an
// advertisement fills (or not) after a load delay, a filled one can be shown once, a shown one
// closes after a show time and reports whether it was watched to the end. Fill rate, load
// delay, watched-to-the-end rate and show time are set by tests and the command line; every
// random draw goes through the device's seeded generator; nothing leaves the process.
// Everything the game asked is recorded in order.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/event.h"

namespace services {

enum class AdFormat { Interstitial, Rewarded };
enum class AdShowResult { Failed, Skipped, Finished };

const char* AdFormatName(AdFormat format);
const char* AdShowResultName(AdShowResult result);

struct AdNetworkSettings {
  float fillRate = 1.0f;          // share of requests that get an advertisement, 0..1
  float loadDelay = 1.0f;         // seconds (real time) from request to answer
  float watchedToEndRate = 1.0f;  // share of shows watched to the end, 0..1
  float showDuration = 0.0f;      // seconds (real time) an advertisement stays on screen
};

// One thing the game asked of a network.
struct AdNetworkCall {
  std::string operation;  // "initialize", "request", "show", "consent"
  std::string detail;     // zone or placement, consent value, result
};

class AdNetworkClient : public engine::DeviceSystem {
 public:
  using ShowDone = std::function<void(AdShowResult)>;

  AdNetworkClient(engine::Device& device, std::string code, bool reloadsItself);

  const std::string& code() const { return code_; }
  AdNetworkSettings settings;

  // ---- the library's operations
  // Sets the network up with the application id, the zones or placements the game uses and
  // the consent options (empty when none were passed). A network that reloads itself requests
  // one advertisement for each zone at once.
  void Initialize(const std::string& appId, const std::vector<std::string>& zones,
                  std::map<std::string, std::string> consentOptions);
  bool isInitialized() const { return initialized_; }
  // Consent given after set-up (a network that takes it as a separate call).
  void SetConsent(const std::string& key, const std::string& value);
  const std::map<std::string, std::string>& consent() const { return consent_; }
  // Asks for one advertisement of `zone`; answered through `loaded` after the load delay when
  // it fills. A request while one is loaded or loading for the zone is ignored.
  void Request(AdFormat format, const std::string& zone);
  bool IsReady(const std::string& zone) const;
  // Shows the loaded advertisement of `zone`: false (and nothing shown) when none is loaded
  // or the network is not set up. `done` gets the result when it closes.
  bool Show(AdFormat format, const std::string& zone, ShowDone done);
  bool isShowing() const { return showing_.active; }
  // The loaded advertisement of `zone` expires now (raises `expiring`).
  void Expire(const std::string& zone);

  // Raised on the main thread at the start of a frame: (format, zone).
  engine::Event<AdFormat, const std::string&> loaded;
  engine::Event<AdFormat, const std::string&> expiring;
  engine::Event<AdFormat, const std::string&> closed;

  // ---- what tests and the command line read
  const std::vector<AdNetworkCall>& calls() const { return calls_; }
  int Shown(AdFormat format) const { return format == AdFormat::Interstitial ? shownInterstitials_ : shownRewarded_; }
  int requests() const { return requests_; }

  // Answers requests and closes shows that are due.
  void BeginFrame() override;

 private:
  struct Slot {
    AdFormat format = AdFormat::Interstitial;
    bool loading = false;
    bool ready = false;
    bool fills = false;
    double answerAt = 0;
  };
  struct Showing {
    bool active = false;
    AdFormat format = AdFormat::Interstitial;
    std::string zone;
    double closeAt = 0;
    AdShowResult result = AdShowResult::Finished;
    ShowDone done;
  };
  bool Draw(float rate);
  double Now() const;
  void Record(std::string operation, std::string detail);

  engine::Device& device_;
  std::string code_;
  bool reloadsItself_;
  bool initialized_ = false;
  std::map<std::string, AdFormat> zones_;
  std::map<std::string, std::string> consent_;
  std::map<std::string, Slot> slots_;
  Showing showing_;
  std::vector<AdNetworkCall> calls_;
  int shownInterstitials_ = 0;
  int shownRewarded_ = 0;
  int requests_ = 0;
};

// Network "UN": takes consent as metadata at set-up and keeps its placements loaded itself.
class UnAdsClient : public AdNetworkClient {
 public:
  explicit UnAdsClient(engine::Device& device) : AdNetworkClient(device, "UN", true) {}
};

// Network "AD": configured with an application id, zones and options; the game requests each
// advertisement and is told when it loaded, expires or closed.
class AdAdsClient : public AdNetworkClient {
 public:
  explicit AdAdsClient(engine::Device& device) : AdNetworkClient(device, "AD", false) {}
};

// Network "CH": consent is a separate call; the game caches each advertisement at the default
// location and is told when one was dismissed.
class ChAdsClient : public AdNetworkClient {
 public:
  explicit ChAdsClient(engine::Device& device) : AdNetworkClient(device, "CH", false) {}
};

}  // namespace services
