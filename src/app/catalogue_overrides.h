// What-if tuning: "WEAPON.FIELD=VALUE" changes one value of the game catalogue for a run, without
// touching the data folder. The field is one of the weapon's catalogue record ("Damage",
// "FireRate", ...) or of its weapon template ("bulletsPerClip", ...), matched in any case; the
// value keeps the field's type.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/result.h"

// The changed assets as JSON texts (asset name to text), for MatchOptions::assetTexts; an
// unknown weapon, field or a value of the wrong type is an error that names it.
vx::Result<std::map<std::string, std::string>> CatalogueOverrides(const std::vector<std::string>& settings);
