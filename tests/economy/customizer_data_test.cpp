// The customizer's stored forms: the attachment id array's line (and lines that are not one),
// the stored choice of a weapon, the camo unlock keys, showing an array on a weapon model, and
// the shipped asset's records.
#include "economy/customizer_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "economy/customizer_attachments.h"
#include "match/game_data.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"

namespace {

using engine::PlayerPrefs;

// The data folder is given to the device because the last test reads the shipped asset. The device
// stands before the scope that makes it current, so it also outlives it.
class CustomizerData : public ::testing::Test {
 protected:
  engine::Device device{engine::DeviceOptions{"solo", 1, VXFPS_DATA_DIR, {}}};
  engine::DeviceScope scope{device};
};

// The reading is all or nothing: a line with one bad piece among the first five gives no array,
// not a partly filled one. Only what follows the fifth piece is free to be anything.
TEST_F(CustomizerData, LinesReadAsIdArraysOrNotAtAll) {
  struct Case {
    const char* line;
    std::optional<AttachmentIds> ids;
  };
  const Case cases[] = {
      {"0,2,1,0,3", AttachmentIds{0, 2, 1, 0, 3}},
      {"1,0,2,0,3,7,x", AttachmentIds{1, 0, 2, 0, 3}},  // pieces after the fifth are ignored
      {"12,0,0,0,40", AttachmentIds{12, 0, 0, 0, 40}},
      {"1,2,3,4", std::nullopt},       // four pieces
      {"", std::nullopt},
      {"1,,2,3,4", std::nullopt},      // an empty piece
      {"1,2,3,4,", std::nullopt},
      {"1,a,3,4,5", std::nullopt},
      {"1, 2,3,4,5", std::nullopt},    // a blank
      {"1,2,3,4,5x", std::nullopt},
      {"1.5,2,3,4,5", std::nullopt},
      {"99999999999,0,0,0,0", std::nullopt},  // out of range
  };
  // The line is printed in quotes so that a failure of the empty line can be recognised.
  for (const Case& c : cases) EXPECT_EQ(vx_CustomizerData::DecompileLine(c.line), c.ids) << '"' << c.line << '"';
  EXPECT_EQ(vx_CustomizerData::CompileArray({0, 2, 1, 0, 3}), "0,2,1,0,3");
}

// One save writes two keys: the line under the weapon's own key and the weapon's name under a
// shared key, which the next save overwrites.
TEST_F(CustomizerData, SavingStoresTheLineAndTheWeaponSavedLast) {
  vx_CustomizerData::SaveAttachmentsForWeapon("AK", {1, 0, 2, 0, 3});
  EXPECT_EQ(PlayerPrefs::GetString("cmz.att.AK"), "1,0,2,0,3");
  EXPECT_EQ(PlayerPrefs::GetString("cmz.cweapon"), "AK");
  EXPECT_EQ(vx_CustomizerData::LoadAttachmentsForWeapon("AK"), (AttachmentIds{1, 0, 2, 0, 3}));
}

// Two outcomes that callers must keep apart: a missing key means the default choice, five zeros,
// while a key with an unreadable line means no array at all, with a warning that quotes the line.
TEST_F(CustomizerData, ANeverStoredWeaponGetsZerosAndACorruptOneNothing) {
  EXPECT_EQ(vx_CustomizerData::LoadAttachmentsForWeapon("M4A1"), AttachmentIds{});
  PlayerPrefs::SetString("cmz.att.M4A1", "1,0;2,0,3");
  EXPECT_EQ(vx_CustomizerData::LoadAttachmentsForWeapon("M4A1"), std::nullopt);
  EXPECT_TRUE(device.log().Contains("The stored attachments of M4A1 are not readable: \"1,0;2,0,3\"",
                                    engine::LogLevel::Warning));
  PlayerPrefs::SetInt("cmz.att.M4A1", 3);  // another type under the key reads as an empty line
  EXPECT_EQ(vx_CustomizerData::LoadAttachmentsForWeapon("M4A1"), std::nullopt);
}

// The key is the name and the number joined with nothing between them, so "AK-47" with camo 12
// becomes "AK-4712". Stored unlocks depend on this exact form.
TEST_F(CustomizerData, CamoUnlockKeysAreTheWeaponNameAndTheCamoId) {
  struct Case {
    const char* weapon;
    int camo;
    const char* key;
  };
  for (const Case& c : {Case{"M4", 3, "M43"}, Case{"AK-47", 12, "AK-4712"}, Case{"Glock 17", 1, "Glock 171"}})
    EXPECT_EQ(vx_CustomizerData::CamoUnlockKey(c.weapon, c.camo), c.key);
  EXPECT_TRUE(vx_CustomizerData::IsCamoUnlocked("M4", 0));  // camo 0 needs no key
  EXPECT_FALSE(vx_CustomizerData::IsCamoUnlocked("M4", 2));
  // "M42" is the key of weapon M4 and camo 2. A stored 2 shows that the value is compared with 1
  // and that the mere presence of the key is not enough.
  PlayerPrefs::SetInt("M42", 2);
  EXPECT_FALSE(vx_CustomizerData::IsCamoUnlocked("M4", 2));  // only 1 unlocks
  vx_CustomizerData::UnlockCamo("M4", 2);
  EXPECT_EQ(PlayerPrefs::GetInt("M42"), 1);
  EXPECT_TRUE(vx_CustomizerData::IsCamoUnlocked("M4", 2));
  EXPECT_FALSE(vx_CustomizerData::IsCamoUnlocked("M4", 3));
}

// Builds a weapon with three options in each slot, then checks which models are active after Apply
// and which material a camo puts on the mesh.
TEST_F(CustomizerData, AnArrayShowsItsOptionsByPositionAndItsCamo) {
  engine::GameObject& weapon = engine::GameObject::Create("AK-47");
  CustomizerAttachments attachments;
  for (int slot = 0; slot < kAttachmentSlots; ++slot)
    for (int id = 0; id < 3; ++id) {
      engine::GameObject& option = engine::GameObject::Create("slot" + std::to_string(slot) + "option" + std::to_string(id));
      option.transform().SetParent(&weapon.transform(), false);
      attachments.Slot(slot).push_back({option.name(), id, &option, {}});
    }
  attachments.Slot(2)[1].Model = nullptr;  // an option without a model
  // Collects the names of the active models over all slots. It skips options without a model, so
  // the one cleared above can't be dereferenced.
  auto shown = [&] {
    std::set<std::string> names;
    for (int slot = 0; slot < kAttachmentSlots; ++slot)
      for (const CustomizerModelInfo& entry : attachments.Slot(slot))
        if (entry.Model && entry.Model->activeSelf()) names.insert(entry.Name);
    return names;
  };
  // Each number is a position in its slot's list: 2 shows the third option of slot 0 and 1 the
  // second of slot 1. The fifth number activates no option model.
  attachments.Apply({2, 1, 0, 0, 0});
  EXPECT_EQ(shown(), (std::set<std::string>{"slot0option2", "slot1option1", "slot2option0", "slot3option0"}));
  // Slot 2 picks the option whose model was cleared and slot 3 asks for position 7 of 3. Both also
  // have to hide option 0, left active by the call before.
  attachments.Apply({0, 0, 1, 7, 0});  // no model, and a position past the list: nothing in those slots
  EXPECT_EQ(shown(), (std::set<std::string>{"slot0option0", "slot1option0"}));

  CustomizerCamoRender camo;
  EXPECT_EQ(camo.ApplyCamo("AK-47", 1), std::nullopt);  // no renderers
  auto& mesh = weapon.AddComponent<vx_MeshRenderer>();
  mesh.materials = {"body", "metal"};
  camo.Render.emplace_back(&mesh);
  // Selects which of the mesh's materials is replaced: index 1 is "metal", so "body" stays as it
  // was.
  camo.MaterialID = 1;
  EXPECT_EQ(camo.ApplyCamo("AK-47", 2), "camo/AK47_Desert");
  EXPECT_EQ(mesh.materials, (std::vector<std::string>{"body", "camo/AK47_Desert"}));
  // An unknown camo or weapon gives no result and leaves the material of the last successful call
  // in place.
  EXPECT_EQ(camo.ApplyCamo("AK-47", 99), std::nullopt);
  EXPECT_EQ(camo.ApplyCamo("No such gun", 0), std::nullopt);
  EXPECT_EQ(mesh.materials[1], "camo/AK47_Desert");
}

// Checks the shipped records against the weapon catalogue, so a weapon added to one and forgotten
// in the other is noticed.
TEST_F(CustomizerData, TheAssetHasEveryFirearmWithOptionsInIdOrder) {
  const vx_CustomizerData* data = vx_CustomizerData::Instance();
  ASSERT_NE(data, nullptr);
  const vx_GameData* catalogue = vx_GameData::Instance();
  ASSERT_NE(catalogue, nullptr);
  for (const vx_GunInfo& gun : catalogue->AllWeapons) {
    const bool firearm = gun.Type != GunType::Knife && gun.Type != GunType::Grenade;
    const CustomizerInfo* weapon = data->GetWeapon(gun.Name);
    // Works both ways: a firearm without a record fails, and so does a knife or grenade that has
    // one.
    ASSERT_EQ(weapon != nullptr, firearm) << gun.Name;
    if (!weapon) continue;
    ASSERT_FALSE(weapon->Camos.empty()) << gun.Name;
    // Ids have to equal positions, with no gaps or reordering, because a stored number is used
    // directly as an index into the list.
    for (std::size_t i = 0; i < weapon->Camos.size(); ++i) EXPECT_EQ(weapon->Camos[i].ID, static_cast<int>(i));
    for (int slot = 0; slot < kAttachmentSlots; ++slot) {
      const std::vector<AttachInfo>& options = weapon->Attachments.Slot(slot);
      // A weapon that was never stored loads as zeros, so position 0 has to exist in every slot.
      ASSERT_FALSE(options.empty()) << gun.Name << " slot " << slot;
      for (std::size_t i = 0; i < options.size(); ++i) EXPECT_EQ(options[i].ID, static_cast<int>(i)) << gun.Name;
    }
  }
  EXPECT_EQ(data->GetWeaponStringArray().front(), "M4A1");
  EXPECT_EQ(vx_CustomizerData::GetWeaponKey("M4A1"), "cmz.att.M4A1");
}

}  // namespace
