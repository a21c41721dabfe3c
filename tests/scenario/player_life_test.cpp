// A player's identity and life across two devices: every copy of a body reports its owner's
// name and team and only the owner's copy is the local one; the local player's view id and
// is-alive flag follow his body through a death by the menu's suicide and the respawn, so the
// menu finds and kills his new body too; a third suicide gives the life up.
#include "match_fixture.h"

#include "app/templates/player_template.h"
#include "combat/player_damage_manager.h"
#include "combat/player_settings.h"

namespace scenario {
namespace {

class PlayerLife : public MatchFixture {
 protected:
  void SetUp() override {
    ann = &AddDevice("Ann");  // Delta
    bob = &AddDevice("Bob");  // Recon
    StartMatch(*ann, *bob, TeamRoom("TDM", 300, 0));
  }

  // The device's copy of the body of the player with that nickname.
  vx_PlayerBody* BodyOn(engine::Device& d, const std::string& owner) {
    return On(d, [&]() -> vx_PlayerBody* {
      for (vx_PlayerBody* body : engine::FindObjectsOfType<vx_PlayerBody>())
        if (body->gameObject().name() == owner) return body;
      return nullptr;
    });
  }
  vx_PlayerDamageManager& Damage(engine::Device& d) {
    return *On(d, [&] { return Manager(d).OurPlayer->GetComponent<vx_PlayerDamageManager>(); });
  }
  std::int32_t OwnViewId(engine::Device& d) {
    return On(d, [&] { return net::NetworkView::Get(Manager(d).OurPlayer->transform())->viewId(); });
  }
  std::int32_t LocalView(engine::Device& d) {
    return On(d, [] { return vx_GameManager::m_view.get(); });
  }
  bool LocalAlive(engine::Device& d) {
    return On(d, [] { return vx_GameManager::isAlive.get(); });
  }

  engine::Device* ann = nullptr;
  engine::Device* bob = nullptr;
};

TEST_F(PlayerLife, EveryCopyOfABodyNamesItsOwnerAndTeam) {
  struct Copy {
    engine::Device* on;
    const char* owner;
    Team team;
    bool local;
  };
  const Copy copies[] = {{ann, "Ann", Team::Delta, true},
                         {ann, "Bob", Team::Recon, false},
                         {bob, "Bob", Team::Recon, true},
                         {bob, "Ann", Team::Delta, false}};
  for (const Copy& c : copies) {
    SCOPED_TRACE(std::string(c.owner) + " on " + (c.on == ann ? "Ann" : "Bob"));
    vx_PlayerBody* body = BodyOn(*c.on, c.owner);
    ASSERT_TRUE(body);
    On(*c.on, [&] {
      EXPECT_EQ(body->PlayerTeam(), c.team);
      EXPECT_EQ(body->GetComponent<vx_PlayerSettings>()->isLocal(), c.local);
      EXPECT_EQ(body->gameObject().CompareTag(c.local ? "Player" : "Remote"), true);
      EXPECT_EQ(body->health(), body->GetComponent<vx_PlayerDamageManager>()->health);
    });
  }
  for (engine::Device* d : {ann, bob}) {
    EXPECT_EQ(LocalView(*d), OwnViewId(*d));
    EXPECT_TRUE(LocalAlive(*d));
  }
}

TEST_F(PlayerLife, TheMenuKillsTheCurrentBodyAndTheLifeFollowsItThroughTheRespawn) {
  for (int life = 1; life <= 2; ++life) {
    SCOPED_TRACE("life " + std::to_string(life));
    EXPECT_EQ(LocalView(*ann), OwnViewId(*ann));
    ASSERT_TRUE(Until([&] { return On(*ann, [&] { return !Damage(*ann).isProtectionEnable(); }); }));
    On(*ann, [&] { Menu(*ann).Suicide(); });
    Step(3);
    EXPECT_FALSE(LocalAlive(*ann));
    EXPECT_TRUE(On(*ann, [&] { return Damage(*ann).dead; }));
    // Bob's copy of Ann's body has died too.
    vx_PlayerBody* copy = BodyOn(*bob, "Ann");
    EXPECT_TRUE(!copy || On(*bob, [&] { return copy->health(); }) == 0);
    // The respawn gives her a new body and a new life.
    ASSERT_TRUE(Until([&] { return LocalAlive(*ann); }));
    Step(2);
    EXPECT_FALSE(On(*ann, [&] { return Damage(*ann).dead; }));
  }
  EXPECT_EQ(On(*ann, [] { return vx_GameManager::SuicideCount.get(); }), 2);
}

// The third suicide leaves the match, and the player counts as dead from then on even when his
// spawn protection refused the suicide itself.
TEST_F(PlayerLife, AThirdSuicideGivesTheLifeUpEvenWhenProtectionRefusesIt) {
  ASSERT_TRUE(On(*ann, [&] { return Damage(*ann).isProtectionEnable(); }));
  for (int suicide = 1; suicide <= 3; ++suicide) {
    On(*ann, [&] { Menu(*ann).Suicide(); });
    EXPECT_FALSE(On(*ann, [&] { return Damage(*ann).dead; })) << suicide;
    EXPECT_EQ(LocalAlive(*ann), suicide < 3) << suicide;
  }
  EXPECT_TRUE(Until([&] { return !Client(*ann).inRoom(); }));
}

}  // namespace
}  // namespace scenario
