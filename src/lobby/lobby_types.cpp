/*
 * Converts between region enum values, region codes and the positions in the lobby's two-entry
 * region list.
 */
#include "lobby/lobby_types.h"

// The table is indexed by enum value, so its order must follow SeverRegionCode: usw is 6 and finds
// "usw". Values outside 0 to 12 give "none".
const char* ToString(SeverRegionCode code) {
  static constexpr const char* kNames[] = {"eu", "us", "asia", "jp", "none", "au", "usw",
                                           "sa", "cae", "kr", "in", "ru", "rue"};
  const auto index = static_cast<std::int32_t>(code);
  return index >= 0 && index < 13 ? kNames[index] : "none";
}

std::string RegionCodeOfEntry(int entry) { return ToString(entry == 0 ? SeverRegionCode::asia : SeverRegionCode::usw); }

// Other codes fall back to entry 0, so "eu" comes back from RegionCodeOfEntry as "asia".
int RegionEntryOfCode(const std::string& code) { return code == ToString(SeverRegionCode::usw) ? 1 : 0; }
