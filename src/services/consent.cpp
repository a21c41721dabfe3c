/*
 * Reads and writes the consent answer in PlayerPrefs. Checking for the key first keeps a stored
 * refusal (0) distinct from no answer, which falls back to the market.
 */
#include "services/consent.h"

#include "platform/engine/prefs.h"

namespace consent {

bool Given(Market market) {
  if (engine::PlayerPrefs::HasKey(kGiven)) return engine::PlayerPrefs::GetInt(kGiven) == 1;
  return market == Market::GooglePlay;
}

void Store(bool accepted) {
  engine::PlayerPrefs::SetInt(kAnswered, 1);
  engine::PlayerPrefs::SetInt(kGiven, accepted ? 1 : 0);
}

}  // namespace consent
