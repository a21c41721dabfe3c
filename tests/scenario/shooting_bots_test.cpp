// Players shooting bots with their real guns: the bullet's ray meets the hit box of the bot's
// copy on the shooter's own device, the hit reaches the master client's copy, which decides the
// death, and the kill is credited once to the shooter, from the master and from another device.
#include "match_fixture.h"

#include "bots/ai_health.h"
#include "bots/ai_mananger.h"
#include "bots/ai_shooter_agent.h"
#include "bots/ai_weapon.h"
#include "combat/kill_feed.h"
#include "combat/player_damage_manager.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/nav/nav_mesh_agent.h"

namespace scenario {
namespace {

using engine::Mathf;
using engine::Vector3;

constexpr float kChestHeight = 1.2f;
// An open strip of the arena's south side: the shooter stands at one end, the bot at the other.
const Vector3 kShooterSpot{-3, 0, -17};
const Vector3 kTargetSpot{4, 0, -17};

class ShootingBots : public MatchFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // Ann (Delta, master) and Bob (Recon) in a team match with bots, past every spawn protection.
  void Start() {
    ann = &AddDevice("Ann");
    bob = &AddDevice("Bob");
    net::Table room = TeamRoom("TDM", 600, 0);
    room.Set(PropertiesKeys::WithBots, net::Value(true));
    StartMatch(*ann, *bob, room);
  }

  std::vector<vx_AIShooterAgent*> Bots(engine::Device& d) {
    return On(d, [] { return engine::FindObjectsOfType<vx_AIShooterAgent>(); });
  }

  // Every bot stands still on every device: the target at `kTargetSpot`, the rest out of the way.
  void FreezeBots(const std::string& target) {
    for (auto& device : devices_) {
      float parked = -15;
      On(*device, [&] {
        for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>()) {
          bot->SetEnabled(false);
          if (bot->Agent) bot->Agent->SetEnabled(false);
          if (bot->AIWeapon) bot->AIWeapon->SetEnabled(false);
          bot->transform().SetPosition(bot->AIName() == target ? kTargetSpot : Vector3{parked += 4, 0, 15});
          bot->transform().SetRotation(engine::Quaternion::identity());
        }
      });
    }
  }

  // The device's player at `kShooterSpot`, its camera dragged onto `target`'s chest.
  void TakeAim(engine::Device& d, const std::string& target) {
    On(d, [&] { Manager(d).OurPlayer->transform().SetPosition(kShooterSpot); });
    Step(10);
    for (int frame = 0; frame < 10; ++frame) {
      On(d, [&] {
        const engine::Camera* camera = Manager(d).OurPlayer->GetComponentInChildren<engine::Camera>();
        ASSERT_NE(camera, nullptr);
        const engine::Transform& view = camera->transform();
        Vector3 chest;
        for (vx_AIShooterAgent* bot : engine::FindObjectsOfType<vx_AIShooterAgent>())
          if (bot->AIName() == target) chest = bot->transform().position() + Vector3::up() * kChestHeight;
        const Vector3 to = chest - view.position();
        const Vector3 facing = view.forward();
        const auto yawOf = [](Vector3 v) { return Mathf::Atan2(v.x, v.z) * Mathf::Rad2Deg; };
        const auto pitchOf = [](Vector3 v) { return Mathf::Atan2(v.y, Mathf::Sqrt(v.x * v.x + v.z * v.z)) * Mathf::Rad2Deg; };
        engine::Input::AddLookDelta({Mathf::DeltaAngle(yawOf(facing), yawOf(to)), pitchOf(to) - pitchOf(facing)});
      });
      Step();
    }
  }

  // A live bot of the other team than the shooter's, as the master holds it.
  BotsStats Enemy(Team shooterTeam) {
    vx_AIMananger& roster = *Find<vx_AIMananger>(*ann);
    for (const BotsStats& line : roster.BotsStatistics)
      if (line.Team != shooterTeam && roster.GetBot(line.ViewID)) return line;
    ADD_FAILURE() << "no enemy bot";
    return {};
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

TEST_P(ShootingBots, APlayersBulletsKillABotAndTheKillIsCreditedOnceToHim) {
  Start();
  const bool fromMaster = GetParam();
  engine::Device& shooter = fromMaster ? *ann : *bob;
  const Team team = fromMaster ? Team::Delta : Team::Recon;
  const BotsStats target = Enemy(team);
  FreezeBots(target.Name);
  // Both copies of the target are in place and the shooter is alive, past any protection.
  Seconds(3.5f);
  ASSERT_TRUE(Until([&] { return On(shooter, [&] { return Manager(shooter).OurPlayer && vx_GameManager::isAlive.get(); }); }));
  FreezeBots(target.Name);
  TakeAim(shooter, target.Name);

  // Whole bursts until the master's copy dies (a clip is 30 rounds; a chest shot takes a third).
  On(shooter, [&] { engine::Input::SetButton("Fire", true); });
  const auto deaths = [&](engine::Device& d) {
    const BotsStats* line = Find<vx_AIMananger>(d)->FindStat(target.Name);
    return line ? line->Deaths : -1;
  };
  const bool died = Until([&] { return deaths(*ann) == 1; }, 150);
  On(shooter, [&] { engine::Input::SetButton("Fire", false); });
  ASSERT_TRUE(died);
  const net::Player& local = *Client(shooter).localPlayer();
  ASSERT_TRUE(Until([&] { return PlayerProperties::GetKills(local) == 1; }, 100));
  Seconds(1);
  for (engine::Device* d : {ann, bob}) {
    EXPECT_EQ(deaths(*d), 1) << d->name();
    const net::Player* seen = nullptr;
    for (const net::Player* player : Client(*d).players())
      if (player->nickName == Client(shooter).nickName()) seen = player;
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(PlayerProperties::GetKills(*seen), 1) << d->name();
    const auto& history = Find<vx_KillFeed>(*d)->History;
    EXPECT_EQ(std::count_if(history.begin(), history.end(),
                            [&](const KillFeed& line) {
                              return line.Killer == Client(shooter).nickName() && line.Killed == target.Name;
                            }),
              1)
        << d->name();
  }
}

INSTANTIATE_TEST_SUITE_P(FromEitherDevice, ShootingBots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Master" : "OtherDevice"; });

}  // namespace
}  // namespace scenario
