// The stored answer to the privacy-consent question.
#pragma once

#include "services/market.h"

namespace consent {

// Keys of the device's key-value store.
inline constexpr const char* kAnswered = "PP";  // 1 once the panel was answered
inline constexpr const char* kGiven = "GDPR";   // 1 accepted, 0 refused; absent on older installs

// Whether advertisements may be set up with consent: the stored answer when there is one;
// without one (an install whose answer predates the stored refusal) consent on GooglePlay
// builds only.
bool Given(Market market);
// Stores the answer: "PP" = 1, "GDPR" = 1 or 0.
void Store(bool accepted);

}  // namespace consent
