// The weapon customizer screen on its own scene, with an account whose purchases and score are
// set in the account store: the weapon list's locks, opening a weapon, choices stored at once
// and the save lock, a locked camo previewed and put back, unlocked by a rewarded video, and the
// random choice that never takes a locked camo.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "accounts/database.h"
#include "accounts/login_user_info.h"
#include "app/scenes/customizer_scene.h"
#include "economy/customizer_manager.h"
#include "platform/engine/analytics.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "services/ads_manager.h"

namespace {

using engine::PlayerPrefs;

class CustomizerScreen : public ::testing::Test {
 protected:
  // An account that bought the AK-47 (id 1) and the FAMAS (id 2), at `score`.
  void SignIn(int score) {
    engine::GameObject& object = engine::GameObject::Create("DataBase");
    store = &object.AddComponent<vx_DataBase>();
    store->LocalUser = std::make_shared<LoginUserInfo>();
    store->LocalUser->Score = score;
    store->LocalUser->ShopData.SetLine("0,1-0,2-");
  }
  void Open() {
    device.scenes().RegisterScene("Customizer", &BuildCustomizerScene);
    device.scenes().LoadScene("Customizer");
    Run(0.1f);
    screen = engine::FindObjectOfType<vx_CustomizerManager>();
    ASSERT_NE(screen, nullptr);
  }
  void Run(float seconds) {
    for (float t = 0; t < seconds; t += 0.02f) device.Step(0.02f);
  }
  // The option or camo button showing `label` (its text begins with it).
  engine::Button* Option(const std::string& label) {
    for (const auto& object : screen->cacheButtons)
      if (object && object->GetComponent<engine::Text>()->text.starts_with(label)) return object->GetComponent<engine::Button>();
    return nullptr;
  }
  engine::Button& SlotButton(int type) {
    return *screen->CurrentCustomizer->SlotButtons[type]->GetComponent<engine::Button>();
  }
  std::string Stored(const std::string& weapon) { return PlayerPrefs::GetString("cmz.att." + weapon); }
  int Camo() { return screen->CurrentCustomizer->AttachmentsIDs[4]; }

  engine::Device device{engine::DeviceOptions{"phone", 3, VXFPS_DATA_DIR, {}}};
  engine::DeviceScope scope{device};
  vx_DataBase* store = nullptr;
  vx_CustomizerManager* screen = nullptr;
};

TEST_F(CustomizerScreen, BoughtWeaponsAboveThePlayersLevelStayLocked) {
  SignIn(750);  // level 2; the AK-47 needs 3, the FAMAS 6
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Case {
    const char* weapon;
    bool unlocked;
  };
  for (const Case& c : {Case{"M4A1", true}, Case{"Glock 17", true}, Case{"AK-47", false}, Case{"FAMAS", false},
                        Case{"M249", false}})
    EXPECT_EQ(screen->IsWeaponUnlocked(c.weapon), c.unlocked) << c.weapon;
  store->LocalUser->Score = 1350;  // level 3
  EXPECT_TRUE(screen->IsWeaponUnlocked("AK-47"));
  EXPECT_FALSE(screen->IsWeaponUnlocked("FAMAS"));
  store->LocalUser->Score = 1'000'000;
  EXPECT_FALSE(screen->IsWeaponUnlocked("M249"));  // never bought

  // The list: unlocked weapons first, locked ones after them with their lock, not selectable.
  bool seenLocked = false;
  for (const auto& button : screen->WeaponButtons) {
    seenLocked = seenLocked || !button->unlocked;
    EXPECT_EQ(button->unlocked, !seenLocked) << button->WeaponName << " is placed among the wrong ones";
    EXPECT_EQ(button->GetComponent<engine::Button>()->IsInteractable(), button->unlocked) << button->WeaponName;
    EXPECT_EQ(button->LockMark->activeSelf(), !button->unlocked);
  }
  EXPECT_TRUE(seenLocked);
}

TEST_F(CustomizerScreen, OpeningAWeaponSeparatesItAndEveryChoiceIsStoredAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Open());  // no account store: everything unlocked
  EXPECT_EQ(screen->CurrentName, "M4A1");  // nothing saved yet: the first model
  screen->Active_Custom("AK-47");
  Run(0.3f);
  ASSERT_EQ(screen->CurrentName, "AK-47");
  EXPECT_TRUE(screen->CurrentCustomizer->Customize());
  EXPECT_EQ(screen->SeparateText->text, "UNITE");
  EXPECT_TRUE(screen->CurrentCustomizer->SlotButtons[0]->activeSelf());

  ASSERT_TRUE(SlotButton(0).Click());
  Run(0.3f);
  ASSERT_NE(Option("Suppressor"), nullptr);
  EXPECT_FALSE(Option("No suppressor")->IsInteractable());  // the current one
  ASSERT_TRUE(Option("Suppressor")->Click());
  EXPECT_EQ(Stored("AK-47"), "1,0,0,0,0");
  EXPECT_EQ(PlayerPrefs::GetString("cmz.cweapon"), "AK-47");
  Run(0.1f);
  EXPECT_TRUE(screen->CurrentCustomizer->Attachments.Suppressers[1].Model->activeSelf());

  // A second press within the save lock is ignored; after it, it counts.
  ASSERT_TRUE(SlotButton(3).Click());
  Run(0.3f);  // 0.4 s after the save
  ASSERT_TRUE(Option("Extended magazine")->Click());
  EXPECT_EQ(Stored("AK-47"), "1,0,0,0,0");
  Run(0.2f);
  ASSERT_TRUE(Option("Extended magazine")->Click());
  EXPECT_EQ(Stored("AK-47"), "1,0,0,1,0");

  // Shown again later, the screen opens the weapon saved last with its stored choice.
  device.scenes().LoadScene("Customizer");
  Run(0.1f);
  screen = engine::FindObjectOfType<vx_CustomizerManager>();
  EXPECT_EQ(screen->CurrentName, "AK-47");
  EXPECT_EQ(screen->CurrentCustomizer->AttachmentsIDs, (AttachmentIds{1, 0, 0, 1, 0}));
}

TEST_F(CustomizerScreen, ALockedCamoIsPreviewedPutBackAndUnlockedByARewardedVideo) {
  ASSERT_NO_FATAL_FAILURE(Open());
  screen->Active_Custom("AK-47");
  Run(0.5f);
  ASSERT_NE(Option("Desert"), nullptr);
  EXPECT_NE(Option("Desert (locked)"), nullptr);
  EXPECT_EQ(Option("Factory (locked)"), nullptr);

  ASSERT_TRUE(Option("Desert")->Click());  // camo 2, locked: a preview
  Run(0.3f);
  EXPECT_EQ(Camo(), 2);
  EXPECT_EQ(screen->CurrentCustomizer->CamoRender.Render[0]->materials[0], "camo/AK47_Desert");
  EXPECT_FALSE(PlayerPrefs::HasKey("cmz.att.AK-47"));
  EXPECT_TRUE(screen->adButton->activeSelf());

  ASSERT_TRUE(SlotButton(1).Click());  // another list: the stored camo comes back
  Run(0.3f);
  EXPECT_EQ(Camo(), 0);
  EXPECT_EQ(screen->CurrentCustomizer->CamoRender.Render[0]->materials[0], "camo/AK47_Factory");
  EXPECT_FALSE(screen->adButton->activeSelf());

  ASSERT_TRUE(SlotButton(4).Click());
  Run(0.5f);
  ASSERT_TRUE(Option("Desert")->Click());
  Run(0.3f);
  ASSERT_TRUE(screen->adButton->GetComponent<engine::Button>()->Click());
  EXPECT_EQ(engine::Analytics::Sink().CountOf("Open AK-47 Desert"), 1);
  EXPECT_TRUE(screen->isLoading);
  engine::GameObject::Create("AdsManager").AddComponent<AdsManager>().RewardUser();  // the video paid out
  EXPECT_EQ(PlayerPrefs::GetInt("AK-472"), 1);
  EXPECT_EQ(Stored("AK-47"), "0,0,0,0,2");
  EXPECT_FALSE(screen->adButton->activeSelf());
  EXPECT_FALSE(screen->infoBut->LockMark->activeSelf());

  // Camo 0 needs no video: chosen, it is stored at once.
  Run(0.6f);
  ASSERT_TRUE(Option("Factory")->Click());
  EXPECT_EQ(Stored("AK-47"), "0,0,0,0,0");
  EXPECT_FALSE(screen->adButton->activeSelf());
  // Uniting after a preview puts the stored camo back as well.
  Run(0.6f);
  ASSERT_TRUE(Option("Tiger")->Click());
  Run(0.3f);
  screen->Separate();
  Run(0.3f);
  EXPECT_EQ(Camo(), 0);
  EXPECT_EQ(screen->SeparateText->text, "SEPARATE");
}

TEST_F(CustomizerScreen, ADragTurnsTheModelAndTiltsItNoFurtherThanForty) {
  ASSERT_NO_FATAL_FAILURE(Open());
  vx_Customizer& model = *screen->CurrentCustomizer;
  const float yaw = model.rootx;
  engine::Input::AddLookDelta({50, 0});  // sideways: turns, no tilt
  Run(0.02f);
  EXPECT_GT(model.rootx, yaw);
  EXPECT_EQ(model.rooty, 0);
  for (int i = 0; i < 100; ++i) {
    engine::Input::AddLookDelta({0, -200});
    Run(0.02f);
  }
  EXPECT_EQ(model.rooty, 40);
  screen->AutoRotate();
  EXPECT_EQ(screen->AutoRotateText->text, "AUTOROTATE [ON]");
  const float turning = model.rootx;
  Run(1);
  EXPECT_LT(model.rootx, turning);  // turns by itself
  EXPECT_LT(model.rooty, 1);        // and levels out
}

TEST_F(CustomizerScreen, RandomNeverTakesALockedCamo) {
  PlayerPrefs::SetInt("M4A13", 1);
  ASSERT_NO_FATAL_FAILURE(Open());
  std::set<int> camos;
  for (int i = 0; i < 60; ++i) {
    screen->Randomize();
    Run(0.2f);
    camos.insert(vx_CustomizerData::LoadAttachmentsForWeapon("M4A1")->at(4));
  }
  EXPECT_EQ(camos, (std::set<int>{0, 3}));
}

}  // namespace
