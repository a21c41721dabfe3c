// The in-match class selector: each of the four buttons chooses its class for the match, the
// saved player class and the loadout manager, and the next player object carries that class's
// weapons; the class screen's stored "ClassID" is left alone.
#include <gtest/gtest.h>

#include "app/templates/weapon_models.h"
#include "app/templates/player_combat.h"
#include "combat/class_selector.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "economy/class_manager.h"
#include "foundation/update_manager.h"
#include "match/player_properties.h"
#include "match/room_menu.h"
#include "match/ui_references.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace {

// Runs each test on its own device. The scope member keeps that device current for the whole test,
// so static calls such as PlayerPrefs and Instance() reach it; it is declared after the device
// because it is built from it and must end first.
class ClassSelector : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::PlayerPrefs::SetInt(vx_ClassManager::kClassIDKey, 1);  // Engineer, chosen on the class screen
    engine::GameObject::Create("UpdateManager").AddComponent<vx_UpdateManager>();
    engine::GameObject& hudObject = engine::GameObject::Create("HUD");
    hud = &hudObject.AddComponent<vx_UIReferences>();
    selector = &hudObject.AddComponent<vx_ClassSelector>();
    device.Step(0.02f);
  }

  engine::Device device{engine::DeviceOptions{"solo", 1, {}, {}}};
  engine::DeviceScope scope{device};
  vx_UIReferences* hud = nullptr;
  vx_ClassSelector* selector = nullptr;
};

TEST_F(ClassSelector, EachButtonChoosesItsClassEverywhereButTheClassScreensKey) {
  struct Case {
    int button;
    PlayerClass chosen;
    const char* text;
  };
  // Neighbouring rows differ in class, so a click that did nothing would leave the previous row's
  // class behind and fail the checks.
  for (const Case& c : {Case{2, PlayerClass::Recon, "Recon"}, Case{3, PlayerClass::Support, "Support"},
                        Case{1, PlayerClass::Engineer, "Engineer"}, Case{0, PlayerClass::Assault, "Assault"}}) {
    engine::Button* button = selector->ClassButton(c.button);
    ASSERT_NE(button, nullptr);
    // Clicking the button itself, rather than calling ChangeClass, also covers the wiring between
    // the two.
    ASSERT_TRUE(button->Click());
    EXPECT_EQ(vx_RoomMenu::PlayerClass.get(), c.chosen) << c.button;
    EXPECT_EQ(PlayerProperties::GetSavePlayerClass(), c.chosen) << c.button;
    EXPECT_EQ(vx_ClassManager::Instance().m_Class, c.chosen) << c.button;
    EXPECT_EQ(hud->ClassText, c.text);
    // The key must still hold the 1 from SetUp. A write of the button number would show in the
    // rows for 2, 3 and 0, but not in the Engineer row, whose button is 1 as well.
    EXPECT_EQ(engine::PlayerPrefs::GetInt(vx_ClassManager::kClassIDKey, -1), 1) << c.button;
  }
}

TEST_F(ClassSelector, AValueOutsideTheButtonsKeepsTheClass) {
  // Starting from Recon tells a kept class apart from a fall back to button 0 or to the stored
  // Engineer.
  selector->ChangeClass(2);
  for (int outside : {-1, 4, 7}) {
    selector->ChangeClass(outside);
    EXPECT_EQ(vx_RoomMenu::PlayerClass.get(), PlayerClass::Recon) << outside;
    EXPECT_EQ(vx_ClassManager::Instance().m_Class, PlayerClass::Recon) << outside;
    EXPECT_EQ(PlayerProperties::GetSavePlayerClass(), PlayerClass::Recon) << outside;
  }
  EXPECT_EQ(selector->ClassButton(4), nullptr);
}

TEST_F(ClassSelector, TheNextPlayerCarriesTheChosenClassesWeapons) {
  AddCombatPool();
  selector->ChangeClass(3);  // Support: the Assault body with Support's weapons
  // The body is built as Assault after the choice, so Support's weapons can come only from the
  // class manager.
  AddPlayerCombat(engine::GameObject::Create("Player"), PlayerClass::Assault);
  for (int i = 0; i < 50; ++i) device.Step(0.02f);
  const vx_GunManager* weapons = engine::FindObjectOfType<vx_GunManager>();
  ASSERT_NE(weapons, nullptr);
  // The expected IDs are read from the loadout itself, so the test does not depend on which guns
  // Support carries.
  const PlayerClassLoadOut support = vx_ClassManager::Instance().LoadOutOf(PlayerClass::Support);
  ASSERT_EQ(weapons->PlayerEquip.size(), 4u);
  ASSERT_NE(weapons->PlayerEquip[0], nullptr);
  ASSERT_NE(weapons->PlayerEquip[2], nullptr);
  EXPECT_EQ(weapons->PlayerEquip[0]->GunID, support.primary);
  EXPECT_EQ(weapons->PlayerEquip[2]->GunID, support.Special);
  // Spawning with the Assault body must not write Assault over the player's choice.
  EXPECT_EQ(vx_RoomMenu::PlayerClass.get(), PlayerClass::Support);
}

}  // namespace
