/*
 * Edits JSON copies of the game data in memory and hands them back as text keyed by asset name.
 * CatalogueOverrides reads the catalogue once, then takes the settings in order: it finds the
 * weapon, loads its template on first use, looks for the field and converts the value. Later
 * settings work on the copies earlier ones changed, so changes add up and the last one for a field
 * wins. The first bad setting ends the call with an error and no texts.
 */
#include "app/catalogue_overrides.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/device.h"

namespace {

std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char may hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

vx::Result<nlohmann::json> ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return vx::Fail("cannot read " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  try {
    return nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::exception& e) {
    return vx::Fail(path.string() + " has bad data: " + e.what());
  }
}

// The new value in the type of the old one.
vx::Result<nlohmann::json> Convert(const nlohmann::json& old, const std::string& text) {
  // The order of the tests matters: is_number is also true for integers, so whole-number fields
  // must be caught first or they would accept fractions. The error texts are sentence ends; the
  // caller puts the weapon and field in front.
  if (old.is_boolean()) {
    if (text == "true") return nlohmann::json(true);
    if (text == "false") return nlohmann::json(false);
    return vx::Fail("is true or false");
  }
  if (old.is_number_integer()) {
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: for "30.5" the parse stops at the dot and the value is
    // refused rather than cut to 30.
    if (error != std::errc() || end != text.data() + text.size()) return vx::Fail("is a whole number");
    return nlohmann::json(value);
  }
  if (old.is_number()) {
    // stod throws when there is no number or it is out of range; the empty catch lets both fall
    // through to the same error as trailing characters.
    try {
      std::size_t used = 0;
      double value = std::stod(text, &used);
      if (used == text.size()) return nlohmann::json(value);
    } catch (const std::exception&) {
    }
    return vx::Fail("is a number");
  }
  if (old.is_string()) return nlohmann::json(text);
  return vx::Fail("cannot be set from the command line");
}

// The key of `object` that matches `field` in any case, or empty.
std::string FindKey(const nlohmann::json& object, const std::string& field) {
  if (!object.is_object()) return {};
  for (const auto& [key, value] : object.items())
    if (Lower(key) == Lower(field)) return key;
  return {};
}

std::string Keys(const nlohmann::json& a, const nlohmann::json& b) {
  std::string list;
  for (const nlohmann::json* object : {&a, &b}) {
    if (!object->is_object()) continue;
    for (const auto& [key, value] : object->items())
      if (key != "Name" && key != "weapon" && (value.is_number() || value.is_boolean()))
        list += (list.empty() ? "" : ", ") + key;
  }
  return list;
}

}  // namespace

vx::Result<std::map<std::string, std::string>> CatalogueOverrides(const std::vector<std::string>& settings) {
  std::map<std::string, std::string> texts;
  if (settings.empty()) return texts;
  const std::filesystem::path dataDir = engine::Device().options().dataDir;
  auto catalogue = ReadJson(dataDir / "GameData.json");
  if (!catalogue) return vx::Fail(catalogue.error());
  nlohmann::json& weapons = (*catalogue)["AllWeapons"];
  if (!weapons.is_array()) return vx::Fail("the catalogue has no weapon list");
  std::map<int, nlohmann::json> templates;  // weapon id to its changed template

  for (const std::string& setting : settings) {
    const auto equals = setting.find('=');
    // Searching backwards from '=' keeps dots in the value out of it and lets a weapon name hold
    // dots itself. In "AK-47.Damage=30" the dot is at 5 and '=' at 12, which gives "AK-47",
    // "Damage" and "30".
    const auto dot = setting.rfind('.', equals);
    if (equals == std::string::npos || dot == std::string::npos || dot == 0 || equals == dot + 1)
      return vx::Fail("--set \"" + setting + "\" is not WEAPON.FIELD=VALUE (for example AK-47.Damage=30)");
    const std::string weaponName = setting.substr(0, dot);
    const std::string field = setting.substr(dot + 1, equals - dot - 1);
    const std::string value = setting.substr(equals + 1);

    int id = -1;
    std::string names;
    for (std::size_t i = 0; i < weapons.size(); ++i) {
      const std::string name = weapons[i].value("Name", "");
      names += (names.empty() ? "" : ", ") + name;
      if (Lower(name) == Lower(weaponName)) id = static_cast<int>(i);
    }
    if (id < 0) return vx::Fail("--set: no weapon named \"" + weaponName + "\" (weapons: " + names + ")");

    // The weapon's index in AllWeapons is its id and also names its template asset, so the list
    // order must match the template files.
    const std::string templateName = "templates/Weapon_" + std::to_string(id);
    if (!templates.count(id)) {
      const std::filesystem::path path = dataDir / (templateName + ".json");
      if (std::filesystem::exists(path)) {
        auto read = ReadJson(path);
        if (!read) return vx::Fail(read.error());
        templates[id] = std::move(*read);
      } else {
        // A weapon without a template file gets an empty object, so the field lookup below finds
        // nothing there and reports the error.
        templates[id] = nlohmann::json::object();
      }
    }
    nlohmann::json& record = weapons[id];
    nlohmann::json& gun = templates[id];
    nlohmann::json* target = &record;
    // The catalogue record is searched first, so a field present in both places is changed only in
    // the record.
    std::string key = FindKey(record, field);
    if (key.empty()) {
      target = &gun;
      key = FindKey(gun, field);
    }
    if (key.empty() || key == "Name" || key == "weapon")
      return vx::Fail("--set: weapon " + record.value("Name", "") + " has no field \"" + field +
                      "\" (fields: " + Keys(record, gun) + ")");
    auto converted = Convert((*target)[key], value);
    if (!converted)
      return vx::Fail("--set: " + record.value("Name", "") + "." + key + " " + converted.error() + " (got \"" + value +
                      "\")");
    (*target)[key] = std::move(*converted);
    // Dumped again after each change to the template, so the stored text holds all changes made to
    // it so far.
    if (target == &gun) texts[templateName] = gun.dump();
  }
  texts["GameData"] = catalogue->dump();
  return texts;
}
