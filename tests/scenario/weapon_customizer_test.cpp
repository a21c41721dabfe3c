// A player's stored weapon choice in a real match: Ann fits a suppressor, an extended magazine
// and a camo to the AK-47 she carries as her primary. Her first-person weapon shows and uses
// them (the magazine's extra rounds, the suppressor's report), the copies on Bob's device and on
// a late joiner's show the same options and play the same report.
#include "match_fixture.h"

#include <algorithm>

#include "app/templates/player_template.h"
#include "combat/attachment_gun_modifier.h"
#include "combat/customizer_weapon.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/network_gun.h"
#include "combat/player_sync.h"
#include "economy/customizer_data.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/prefs.h"
#include "platform/net/network_view.h"

namespace scenario {
namespace {

constexpr int kAK = 1;
// Suppressor, iron sights, no foregrip, extended magazine (+10), camo 2 ("Desert").
const AttachmentIds kChoice{1, 0, 0, 1, 2};

int Count(const std::vector<engine::PlayedSound>& sounds, const std::string& clip) {
  return static_cast<int>(std::count_if(sounds.begin(), sounds.end(), [&](const auto& s) { return s.clip == clip; }));
}

class WeaponCustomizerInMatch : public MatchFixture {
 protected:
  void Start() {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
    On(*ann, [] {
      engine::PlayerPrefs::SetInt("PrimaryIDAssault", kAK);
      vx_CustomizerData::SaveAttachmentsForWeapon("AK-47", kChoice);
    });
    StartMatch(*ann, *bob, TeamRoom("TDM", 300, 0));
  }
  engine::GameObject& Body(engine::Device& d, const std::string& owner) {
    engine::GameObject* found = On(d, [&]() -> engine::GameObject* {
      for (vx_PlayerBody* body : engine::FindObjectsOfType<vx_PlayerBody>())
        if (body->gameObject().name() == owner) return &body->gameObject();
      return nullptr;
    });
    if (!found) throw std::runtime_error(owner + " has no body on " + d.name());
    return *found;
  }
  vx_Gun& AnnsGun() { return *On(*ann, [&] { return Manager(*ann).OurPlayer->GetComponentInChildren<vx_GunManager>()->GetCurrentWeapon(); }); }
  // Ann's third-person AK-47 on device `d`.
  vx_NetworkGun& AnnsCopy(engine::Device& d) {
    return *On(d, [&]() -> vx_NetworkGun* {
      for (const auto& gun : Body(d, "Ann").GetComponent<vx_PlayerSync>()->NetworkGuns)
        if (gun && gun->WeaponID == kAK) return gun.get();
      return nullptr;
    });
  }
  // What the copy on `d` shows: the chosen option's name per slot (empty for none) and the camo.
  std::vector<std::string> Shown(engine::Device& d) {
    return On(d, [&] {
      std::vector<std::string> shown;
      const auto* customizer = AnnsCopy(d).GetComponent<vx_CustomizerWeapon>();
      for (int slot = 0; slot < kAttachmentSlots; ++slot) {
        std::string name;
        for (const CustomizerModelInfo& option : customizer->Attachments.Slot(slot))
          if (option.Model && option.Model->activeSelf()) name += option.Name;
        shown.push_back(name);
      }
      const auto& render = customizer->CamoRender;
      shown.push_back(render.Render.empty() || !render.Render[0] ? "" : render.Render[0]->materials.at(0));
      return shown;
    });
  }
  void Burst(engine::Device& d, float seconds) {
    On(d, [&] { engine::Input::SetButton("Fire", true); });
    Seconds(seconds);
    On(d, [&] { engine::Input::SetButton("Fire", false); });
    Step(5);
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

const std::vector<std::string> kShown{"Suppressor", "Iron sights", "No foregrip", "Extended magazine", "camo/AK47_Desert"};

TEST_F(WeaponCustomizerInMatch, TheStoredChoiceChangesTheGunAndEveryCopyShowsIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  vx_Gun& gun = AnnsGun();
  ASSERT_EQ(gun.GunID, kAK);
  EXPECT_EQ(gun.bulletsPerClip, 40);
  EXPECT_EQ(gun.bulletsLeft(), 40);  // handed out full, the extra rounds included
  EXPECT_EQ(gun.FireSound.name, "suppressed_fire");
  EXPECT_EQ(Shown(*bob), kShown);

  Burst(*ann, 0.5f);
  const engine::AudioSource* own = On(*ann, [&] { return gun.GetComponent<engine::AudioSource>(); });
  EXPECT_GT(Count(own->history(), "suppressed_fire"), 0);
  EXPECT_EQ(Count(own->history(), "AK-47_fire"), 0);
  const auto& heard = On(*bob, [&] { return AnnsCopy(*bob).Source->history(); });
  EXPECT_GT(Count(heard, "suppressed_fire"), 0);
  EXPECT_EQ(Count(heard, "AK-47_fire"), 0);

  // A reload fills the bigger magazine; holstering and drawing again adds nothing more.
  On(*ann, [&] {
    gun.SetBulletsLeft(3);
    gun.Reload(0);
  });
  Seconds(3.5f);
  EXPECT_EQ(gun.bulletsLeft(), 40);
  auto* weapons = On(*ann, [&] { return Manager(*ann).OurPlayer->GetComponentInChildren<vx_GunManager>(); });
  On(*ann, [&] { weapons->SwitchNext(); });
  Seconds(2);
  ASSERT_NE(On(*ann, [&] { return weapons->GetCurrentGunID(); }), kAK);
  On(*ann, [&] { weapons->SwitchPrevious(); });
  Seconds(2);
  ASSERT_EQ(On(*ann, [&] { return weapons->GetCurrentGunID(); }), kAK);
  EXPECT_EQ(AnnsGun().bulletsPerClip, 40);
  EXPECT_EQ(AnnsGun().bulletsLeft(), 40);

  // An announcement that is not an id array changes nothing on the copies.
  On(*ann, [&] {
    net::NetworkView::Get(*Manager(*ann).OurPlayer)->RPC(vx_PlayerSync::kSyncCustomizer, net::RpcTarget::Others, kAK,
                                                        std::string("0,0,x,0,0"));
  });
  Step(5);
  EXPECT_EQ(Shown(*bob), kShown);
  EXPECT_TRUE(bob->log().Contains("The attachments of weapon 1 are not readable", engine::LogLevel::Warning));

  // A late joiner receives the choice too.
  engine::Device& cat = AddDevice("Cat");
  Enter(cat);
  ASSERT_TRUE(Until([&] {
    return On(cat, [&] {
      for (vx_PlayerBody* body : engine::FindObjectsOfType<vx_PlayerBody>())
        if (body->gameObject().name() == "Ann") return true;
      return false;
    });
  }));
  Step(10);
  EXPECT_EQ(Shown(cat), kShown);
}

TEST_F(WeaponCustomizerInMatch, AnUnreadableStoredChoiceFallsBackToTheDefaults) {
  ann = &AddDevice("Ann");
  bob = &AddDevice("Bob");
  On(*ann, [] {
    engine::PlayerPrefs::SetInt("PrimaryIDAssault", kAK);
    engine::PlayerPrefs::SetString("cmz.att.AK-47", "1,0,x,1,2");
  });
  StartMatch(*ann, *bob, TeamRoom("TDM", 300, 0));
  EXPECT_EQ(AnnsGun().bulletsPerClip, 30);
  EXPECT_EQ(AnnsGun().FireSound.name, "AK-47_fire");
  EXPECT_EQ(Shown(*bob), (std::vector<std::string>{"No suppressor", "Iron sights", "No foregrip", "Standard magazine",
                                                   "camo/AK47_Factory"}));
  EXPECT_TRUE(ann->log().Contains("The stored attachments of AK-47 are not readable", engine::LogLevel::Warning));
}

}  // namespace
}  // namespace scenario
