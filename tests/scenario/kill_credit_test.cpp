// A kill is credited alike whoever the victim is, a player or a bot, and whichever device the
// killer plays on: a head shot counts on the result screen's head-shot counter and reports its
// achievements, the kill-feed line reads the same and says it was a head shot, and a grenade's
// kill names the grenade.
#include "match_fixture.h"

#include <algorithm>

#include "app/templates/combat_items.h"
#include "bots/ai_health.h"
#include "bots/ai_mananger.h"
#include "bots/ai_shooter_agent.h"
#include "bots/ai_weapon.h"
#include "combat/blast.h"
#include "combat/combat_services.h"
#include "combat/kill_feed.h"
#include "combat/player_damage_manager.h"
#include "match/game_data.h"
#include "match/player_properties.h"
#include "platform/engine/resources.h"
#include "platform/nav/nav_mesh_agent.h"

namespace scenario {
namespace {

using engine::Vector3;

constexpr const char* kHeadShotAchievement = "XqvRtm_PwzyKLHaEDQ";
// Out of the way of every spawn point: where a victim stands for a blast.
const Vector3 kBlastSpot{0, 0, -17};

struct Case {
  bool killerIsMaster;
  bool victimIsBot;
};

class KillCredit : public MatchFixture, public ::testing::WithParamInterface<Case> {
 protected:
  // Ann (Delta, master) and Bob (Recon) in a team match with bots that stand still, everyone
  // past his spawn protection.
  void SetUp() override {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
    net::Table room = TeamRoom("TDM", 600, 0);
    room.Set(PropertiesKeys::WithBots, net::Value(true));
    StartMatch(*ann, *bob, room);
    for (auto& device : devices_)
      On(*device, [&] {
        for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>()) {
          bot->SetEnabled(false);
          if (bot->Agent) bot->Agent->SetEnabled(false);
          if (bot->AIWeapon) bot->AIWeapon->SetEnabled(false);
        }
      });
    Seconds(4);
    killer = GetParam().killerIsMaster ? ann : bob;
    victimDevice = GetParam().killerIsMaster ? bob : ann;
    killerTeam = GetParam().killerIsMaster ? Team::Delta : Team::Recon;
    victim = GetParam().victimIsBot ? EnemyBot() : Client(*victimDevice).nickName();
  }

  std::string EnemyBot() {
    for (const BotsStats& line : Find<vx_AIMananger>(*ann)->BotsStatistics)
      if (line.Team != killerTeam) return line.Name;
    ADD_FAILURE() << "no enemy bot";
    return {};
  }
  int GunId(const std::string& weapon) {
    return On(*ann, [&] { return vx_GameData::Instance()->GetWeaponID(weapon); });
  }

  // The killer's weapon lands a hit on the victim's copy on the killer's device.
  void Hit(const std::string& weapon, bool headShot) {
    On(*killer, [&] {
      const net::Player& local = *Client(*killer).localPlayer();
      if (GetParam().victimIsBot) {
        for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>())
          if (bot->AIName() == victim)
            bot->AIHealth->GetHit({500, weapon, {}, net::NetworkView::Get(*Manager(*killer).OurPlayer)->viewId(),
                                   false, killerTeam, headShot, {}});
        return;
      }
      for (vx_PlayerDamageManager* body : engine::FindObjectsOfType<vx_PlayerDamageManager>())
        if (body->gameObject().name() == victim) {
          DamageData e;
          e.Damage = 500;
          e.From = local.nickName;
          e.isHeadShot = headShot;
          e.GunID = GunId(weapon);
          body->GetDamage(e);
        }
    });
  }

  // The victim stands at the blast spot on every device, and the killer's grenade goes off there.
  void Blast() {
    if (GetParam().victimIsBot) {
      for (auto& device : devices_)
        On(*device, [&] {
          for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>())
            if (bot->AIName() == victim) bot->transform().SetPosition(kBlastSpot);
        });
    } else {
      On(*victimDevice, [&] { Manager(*victimDevice).OurPlayer->transform().SetPosition(kBlastSpot); });
    }
    Seconds(1);  // the victim's copy on the killer's device follows his stream
    On(*killer, [&] {
      engine::GameObject* blast = engine::Instantiate(CombatTemplates::Explosion, kBlastSpot, engine::Quaternion::identity());
      ASSERT_NE(blast, nullptr);
      auto* settings = blast->GetComponent<vx_Blast>();
      settings->explosionDamage = 500;
      settings->explosionRadius = 2;
      settings->SetWeaponID(GunId("Frag Grenade"));
    });
  }

  // The one feed line of the kill, as the killer's device shows it.
  KillFeed KillLine() {
    const auto& history = Find<vx_KillFeed>(*killer)->History;
    std::vector<KillFeed> lines;
    std::copy_if(history.begin(), history.end(), std::back_inserter(lines),
                 [&](const KillFeed& line) { return line.Killed == victim; });
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? KillFeed{} : lines.front();
  }
  const net::Player& Local(engine::Device& d) { return *Client(d).localPlayer(); }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
  engine::Device* killer = nullptr;
  engine::Device* victimDevice = nullptr;
  Team killerTeam = Team::None;
  std::string victim;
};

TEST_P(KillCredit, AHeadShotCountsForTheResultScreenAndReportsItsAchievement) {
  Hit("M4A1", true);
  ASSERT_TRUE(Until([&] { return PlayerProperties::GetKills(Local(*killer)) == 1; }, 200));
  Step(10);
  EXPECT_EQ(Manager(*killer).Headshots, 1);
  const auto achievements = On(*killer, [] { return vx_CombatServices::Achievements.get(); });
  EXPECT_EQ(std::count(achievements.begin(), achievements.end(), kHeadShotAchievement), 1);
  EXPECT_EQ(PlayerProperties::GetPlayerScore(Local(*killer)), 75);
  EXPECT_EQ(Settings(*killer).Team_1_Score + Settings(*killer).Team_2_Score, 1);
  const KillFeed line = KillLine();
  EXPECT_EQ(line.Killer, Client(*killer).nickName());
  EXPECT_EQ(line.HowKill, "HeadShot! [M4A1]");
  EXPECT_EQ(line.GunID, 6);
  EXPECT_FALSE(line.HeatShot);  // the line's mark stays off for a kill, as for every kill
  EXPECT_TRUE(line.HeadShotKill);
}

TEST_P(KillCredit, AGrenadeKillNamesTheGrenade) {
  Blast();
  ASSERT_TRUE(Until([&] { return PlayerProperties::GetKills(Local(*killer)) == 1; }, 200));
  Step(10);
  const KillFeed line = KillLine();
  EXPECT_EQ(line.HowKill, "Killed [Frag Grenade]");
  EXPECT_EQ(line.GunID, GunId("Frag Grenade"));
  EXPECT_FALSE(line.HeadShotKill);
  EXPECT_EQ(Manager(*killer).Headshots, 0);
}

INSTANTIATE_TEST_SUITE_P(EitherKillerAnyVictim, KillCredit,
                         ::testing::Values(Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}),
                         [](const auto& info) {
                           return std::string(info.param.killerIsMaster ? "Master" : "OtherDevice") + "Kills" +
                                  (info.param.victimIsBot ? "Bot" : "Player");
                         });

}  // namespace
}  // namespace scenario
