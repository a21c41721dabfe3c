// The skin a spawn wears: the stored skin of the class chosen for the spawn; an unreadable stored
// line leaves the soldier as it was.
#include "combat/custom_skin.h"

#include <gtest/gtest.h>

#include "economy/class_manager.h"
#include "economy/skin_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"

namespace {

TEST(CustomSkin, ASpawnWearsTheStoredSkinOfItsClass) {
  engine::Device device;
  engine::DeviceScope scope(device);
  CustomSkin& skin = engine::GameObject::Create("Player").AddComponent<CustomSkin>();
  struct Case {
    const char* stored;  // nullptr: a fresh install
    PlayerClass spawnClass;
    bool readable;
    int skinID;
  };
  const Case cases[] = {
      {nullptr, PlayerClass::Recon, true, 0},
      {"3,0,0,1", PlayerClass::Recon, true, 0},
      {"3,0,0,1", PlayerClass::Assault, true, 3},
      {"3,0,0,1", PlayerClass::Engineer, true, 1},
      {"3,0,x,1", PlayerClass::Assault, false, -1},
      {"3,0", PlayerClass::Assault, false, -1},
  };
  for (const Case& c : cases) {
    if (c.stored)
      engine::PlayerPrefs::SetString(SkinData::CustomizerKey, c.stored);
    else
      engine::PlayerPrefs::DeleteKey(SkinData::CustomizerKey);
    vx_ClassManager::Instance().m_Class = c.spawnClass;
    skin.skinID = -1;
    EXPECT_EQ(skin.Load(), c.readable) << (c.stored ? c.stored : "fresh");
    EXPECT_EQ(skin.skinID, c.skinID) << (c.stored ? c.stored : "fresh");
  }
  skin.ApplySkin(3);
  EXPECT_EQ(skin.AppliedSkin, 3);
  EXPECT_EQ(skin.AppliedMaterial, "skins/arctic");
  skin.ApplySkin(99);
  EXPECT_EQ(skin.AppliedSkin, 3) << "an id outside the skin list changes nothing";
}

}  // namespace
