// Shared score tables and team helpers, read and written by two clients in one room over the
// in-process room service.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "match/network_helper.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "platform/engine/analytics.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs.h"
#include "platform/net/world.h"
#include "platform/services/game_services_client.h"
#include "services/social_instance.h"
#include "services/strings_for_player_prefs.h"

namespace {

// A helper component on a new object of the current device's scene.
vx_NetworkHelper& NewHelper() { return engine::GameObject::Create("Helper").AddComponent<vx_NetworkHelper>(); }

// Two devices share one room, and each keeps its own copy of the room's and the players' records.
// A test writes through one client, calls Settle so the change travels, and reads through the
// other. The helpers under test work on the current device, so a scope decides whose view is being
// checked.
class TwoPlayersInRoom : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so alice enters the room first. The
  // room-order test depends on that.
  TwoPlayersInRoom() : alice(world.InRoom("alice")), bob(world.InRoom("bob")) {}

  net::RoomClient& Client(engine::Device& device) { return nettest::World::Client(device); }
  // The copy of `actor`'s record that `device` holds.
  const net::Player& PlayerOn(engine::Device& device, engine::Device& actorDevice) {
    return *Client(device).FindPlayer(Client(actorDevice).localActorNumber());
  }
  void SetTeam(engine::Device& device, const std::string& team) {
    // Each client writes its own player's record. Settle is included, so both copies agree when
    // SetTeam returns.
    Client(device).SetPlayerProperties(Client(device).localActorNumber(), {{PropertiesKeys::PlayerTeam, net::Value(team)}});
    world.Settle();
  }

  nettest::World world;
  engine::Device& alice;
  engine::Device& bob;
};

TEST_F(TwoPlayersInRoom, TeamStringsMapToTeamsWithTheirReadersFallbacks) {
  struct Case {
    std::optional<std::string> team;  // none: the key is absent
    Team playerTeam;                  // PlayerProperties::GetPlayerTeam
    Team teamEnum;                    // vx_NetworkHelper::GetTeamEnum
  };
  // The two readers differ on bad input: GetPlayerTeam falls back to None, GetTeamEnum to All.
  // Matching is exact, so "delta" counts as unknown. Even the valid name "None" comes out as All
  // from GetTeamEnum.
  const Case cases[] = {
      {"Delta", Team::Delta, Team::Delta}, {"Recon", Team::Recon, Team::Recon}, {"All", Team::All, Team::All},
      {"None", Team::None, Team::All},     {"delta", Team::None, Team::All},    {"", Team::None, Team::All},
      {std::nullopt, Team::None, Team::All},
  };
  for (const Case& c : cases) {
    engine::DeviceScope scope(bob);
    // A null value removes the key. The last row relies on this to clear the empty string written
    // by the row before it.
    net::Table update{{PropertiesKeys::PlayerTeam, c.team ? net::Value(*c.team) : net::Value()}};
    Client(bob).SetPlayerProperties(Client(bob).localActorNumber(), update);
    world.Settle();
    // Reading from Alice's copy also shows that the value, or its removal, has reached the other
    // client.
    engine::DeviceScope onAlice(alice);
    const net::Player& bobOnAlice = PlayerOn(alice, bob);
    vx_NetworkHelper& helper = NewHelper();
    SCOPED_TRACE(c.team.value_or("<absent>"));
    EXPECT_EQ(PlayerProperties::GetPlayerTeam(bobOnAlice), c.playerTeam);
    EXPECT_EQ(helper.GetTeamEnum(&bobOnAlice), c.teamEnum);
    // GetTeam returns the stored text unchecked, so "delta" comes back as it is, and only an
    // absent key gives no value.
    EXPECT_EQ(helper.GetTeam(&bobOnAlice), c.team);
  }
  engine::DeviceScope scope(alice);
  vx_NetworkHelper& helper = NewHelper();
  EXPECT_EQ(helper.GetTeamEnum(nullptr), Team::All);
  EXPECT_EQ(helper.GetTeam(nullptr), std::nullopt);
}

TEST_F(TwoPlayersInRoom, AllPlayersAreTeamMatesOnlyOfEachOther) {
  SetTeam(alice, "All");
  SetTeam(bob, "All");
  // isTeamMate compares the given player with the local player of the current device, so this
  // scope makes alice the one who asks.
  engine::DeviceScope scope(alice);
  EXPECT_TRUE(PlayerProperties::isTeamMate(PlayerOn(alice, bob)));
  {
    engine::DeviceScope onBob(bob);
    SetTeam(bob, "Delta");
  }
  EXPECT_FALSE(PlayerProperties::isTeamMate(PlayerOn(alice, bob)));
  SetTeam(alice, "Delta");
  EXPECT_TRUE(PlayerProperties::isTeamMate(PlayerOn(alice, bob)));
}

TEST_F(TwoPlayersInRoom, PlayersInTeamFollowRoomOrder) {
  SetTeam(alice, "Recon");
  SetTeam(bob, "Recon");
  engine::DeviceScope scope(bob);
  // Asked on bob's device, yet alice comes first: the list follows the room and does not put the
  // local player in front. It does include him.
  auto recon = PlayerProperties::GetPlayersInTeam(Team::Recon);
  ASSERT_EQ(recon.size(), 2u);
  EXPECT_EQ(recon[0]->nickName, "alice");
  EXPECT_EQ(recon[1]->nickName, "bob");
  EXPECT_TRUE(PlayerProperties::GetPlayersInTeam(Team::Delta).empty());
  vx_NetworkHelper& helper = NewHelper();
  EXPECT_EQ(helper.GetPlayersInTeam("Recon").size(), 2u);
  EXPECT_TRUE(helper.GetPlayersInTeam("recon").empty());
}

TEST_F(TwoPlayersInRoom, RoomScoreOfAnyOtherTeamIsZero) {
  {
    engine::DeviceScope scope(alice);
    Client(alice).SetRoomProperties({{PropertiesKeys::Team1Score, net::Value(int32_t{7})},
                                     {PropertiesKeys::Team2Score, net::Value(int32_t{4})}});
  }
  world.Settle();
  engine::DeviceScope scope(bob);
  EXPECT_EQ(PlayerProperties::GetRoomScore(Client(bob), Team::Delta), 7);
  EXPECT_EQ(PlayerProperties::GetRoomScore(Client(bob), Team::Recon), 4);
  // Only Delta and Recon have a score of their own. All gives 0 and not the sum of 11.
  EXPECT_EQ(PlayerProperties::GetRoomScore(Client(bob), Team::All), 0);
  EXPECT_EQ(PlayerProperties::GetRoomScore(Client(bob), Team::None), 0);
}

TEST_F(TwoPlayersInRoom, TeamScoreIncrementsFromBothClientsAtOnceAllCount) {
  // Both clients send their increments before either sees the other's. If each simply wrote its
  // own total, Recon would end at 5; the expected 10 requires that no increment overwrites
  // another. The longer settle gives all twelve time to land.
  for (engine::Device* device : {&alice, &bob}) {
    engine::DeviceScope scope(*device);
    for (int i = 0; i < 5; ++i) PlayerProperties::SetTeamScore(Client(*device), Team::Recon);
    PlayerProperties::SetTeamScore(Client(*device), Team::Delta);
  }
  world.Settle(300);
  for (engine::Device* device : {&alice, &bob}) {
    engine::DeviceScope scope(*device);
    EXPECT_EQ(PlayerProperties::GetRoomScore(Client(*device), Team::Recon), 10);
    EXPECT_EQ(PlayerProperties::GetRoomScore(Client(*device), Team::Delta), 2);
  }
}

TEST_F(TwoPlayersInRoom, PostsAddToTheValueThisClientHolds) {
  {
    engine::DeviceScope scope(bob);
    const net::Player& me = *Client(bob).localPlayer();
    EXPECT_EQ(PlayerProperties::GetPlayerScore(me), 0);
    EXPECT_EQ(PlayerProperties::GetDeaths(me), 0);
    PlayerProperties::PostScore(me, 50);
    // Posted before the room has settled. The second post must build on the local 50 to reach 75;
    // starting from the old 0 it would leave 25.
    PlayerProperties::PostScore(me, 25);
    PlayerProperties::PostDeaths(me, 1);
  }
  world.Settle();
  engine::DeviceScope scope(alice);
  EXPECT_EQ(PlayerProperties::GetPlayerScore(PlayerOn(alice, bob)), 75);
  EXPECT_EQ(PlayerProperties::GetDeaths(PlayerOn(alice, bob)), 1);
}

TEST_F(TwoPlayersInRoom, KillAchievementsUnlockOnlyAtExactTotals) {
  engine::DeviceScope scope(alice);
  auto& social = engine::GameObject::Create("Social").AddComponent<SocialInstance>();
  // Signing in takes time, so the world settles before the check. Without a signed-in client the
  // achievement counts below would prove nothing.
  social.Init();
  world.Settle();
  auto& services = SocialInstance::Client();
  ASSERT_TRUE(services.IsAuthenticated());
  const net::Player& me = *Client(alice).localPlayer();

  struct Case {
    int kills;
    int total;
    const char* unlocked;  // null: none
  };
  // Kills add up from row to row: 9, 9 + 2 = 11, 11 + 39 = 50, 50 + 1 = 51. Only landing on 50
  // unlocks something; being past it does not unlock it again.
  const Case cases[] = {{9, 9, nullptr}, {2, 11, nullptr}, {39, 50, "XqvRtm_PwzyKLHaEFw"}, {1, 51, nullptr}};
  for (const Case& c : cases) {
    // Taken anew for each row, so a row is judged only by what its own post unlocked.
    const auto before = services.unlockedAchievements().size();
    PlayerProperties::PostKill(me, c.kills);
    world.Settle();
    EXPECT_EQ(PlayerProperties::GetKills(me), c.total);
    const auto unlocked = services.unlockedAchievements();
    if (c.unlocked) {
      ASSERT_EQ(unlocked.size(), before + 1) << c.total;
      EXPECT_EQ(unlocked.back(), c.unlocked);
    } else {
      EXPECT_EQ(unlocked.size(), before) << c.total;
    }
  }
  // Each kill report raised the kills leaderboard by one and was reported to analytics.
  EXPECT_EQ(services.PlayerScore("XqvRtm_PwzyKLHaEAg"), 4);
  // Counted per PostKill call and not per kill: the four rows add 51 kills but give four events.
  int killEvents = 0;
  for (const auto& event : engine::Analytics::Sink().events) killEvents += event.name == "Player_kill";
  EXPECT_EQ(killEvents, 4);
}

TEST_F(TwoPlayersInRoom, RoleTagIsBoldEvenWhenEmpty) {
  {
    engine::DeviceScope scope(bob);
    // An empty role is still a role. Bob gets an empty bold tag, while alice, who has no role key,
    // gets her bare name.
    Client(bob).SetPlayerProperties(Client(bob).localActorNumber(), {{PropertiesKeys::UserRole, net::Value("")}});
  }
  world.Settle();
  engine::DeviceScope scope(alice);
  EXPECT_EQ(PlayerProperties::NickNameAndRole(PlayerOn(alice, alice)), "alice");
  EXPECT_EQ(PlayerProperties::NickNameAndRole(PlayerOn(alice, bob)), "<b></b> bob");
  {
    engine::DeviceScope onBob(bob);
    Client(bob).SetPlayerProperties(Client(bob).localActorNumber(),
                                    {{PropertiesKeys::UserRole, net::Value(" <color=#FF0000FF>[Admin]</color>")}});
  }
  world.Settle();
  // The role goes between the bold tags unchanged, with its leading space and its own colour
  // markup.
  EXPECT_EQ(PlayerProperties::NickNameAndRole(PlayerOn(alice, bob)), "<b> <color=#FF0000FF>[Admin]</color></b> bob");
}

TEST_F(TwoPlayersInRoom, GameModeIsReadOnceItMatchesAndFreeForAllUntilThen) {
  engine::DeviceScope scope(alice);
  vx_NetworkHelper& helper = NewHelper();
  auto setMode = [&](const char* mode) {
    Client(alice).SetRoomProperties({{PropertiesKeys::RoomGameMode, net::Value(mode)}});
    world.Settle();
  };
  setMode("ctf");  // misspelled: every reader treats it as free-for-all
  EXPECT_EQ(helper.GetGameMode(), GameMode::FFA);
  EXPECT_TRUE(helper.isOneTeamMode());
  // The free-for-all fallback is not remembered as a downloaded mode, which is why the same helper
  // can still pick up DM below.
  EXPECT_FALSE(helper.GameModeDownloaded());
  setMode("DM");
  EXPECT_EQ(helper.GetGameMode(), GameMode::DM);
  EXPECT_FALSE(helper.isOneTeamMode());
  setMode("TDM");  // cached from the first match
  EXPECT_EQ(helper.GetGameMode(), GameMode::DM);
  // The cache belongs to the helper, so a new one reads the room's present mode while the old one
  // keeps DM.
  vx_NetworkHelper& fresh = NewHelper();
  EXPECT_EQ(fresh.GetGameMode(), GameMode::TDM);
}

TEST(NetworkHelperOffline, NotInARoomMeansFreeForAllAndNoName) {
  engine::Device device;
  engine::DeviceScope scope(device);
  vx_NetworkHelper& helper = NewHelper();
  EXPECT_EQ(helper.GetGameMode(), GameMode::FFA);
  EXPECT_EQ(helper.LocalName(), "None");
  EXPECT_FALSE(helper.isConnected());
  EXPECT_FALSE(helper.isRoomReady());
  EXPECT_FALSE(helper.isMine());
  // Outside a room there is no team at all, which is reported as no value and not as a default
  // team.
  EXPECT_EQ(helper.myTeam(), std::nullopt);
}

TEST(PlayerPreferences, SavedClassOutsideOneToThreeIsAssault) {
  engine::Device device;
  engine::DeviceScope scope(device);
  const std::string key = PropertiesKeys::PlayerClassKey();
  EXPECT_EQ(key, "vxfps.playerclass");
  EXPECT_EQ(PlayerProperties::GetSavePlayerClass(), PlayerClass::Assault);  // missing key
  struct Case {
    int stored;
    PlayerClass read;
  };
  for (Case c : {Case{0, PlayerClass::Assault}, Case{1, PlayerClass::Recon}, Case{2, PlayerClass::Support},
                 Case{3, PlayerClass::Engineer}, Case{4, PlayerClass::Assault}, Case{-1, PlayerClass::Assault}}) {
    engine::PlayerPrefs::SetInt(key, c.stored);
    // The argument Support does not replace a bad stored value: 4 and -1 still read as Assault.
    EXPECT_EQ(PlayerProperties::GetSavePlayerClass(PlayerClass::Support), c.read) << c.stored;
  }
  PlayerProperties::SavePlayerClass(PlayerClass::Engineer);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(key), 3);
}

TEST(PlayerPreferences, KeysAndBooleanPreferences) {
  engine::Device device;
  engine::DeviceScope scope(device);
  // The coin key is built from the stored player name, so the name must be set before UserCoins is
  // called, and another name leads to another key.
  engine::PlayerPrefs::SetString(PropertiesKeys::PlayerName, "Ana");
  EXPECT_EQ(PropertiesKeys::UserCoins(), "Ana.kest.coins");
  EXPECT_EQ(PropertiesKeys::GetUniqueKey("x"), "vxfps.vxfps.x");
  // The second argument is the answer only while the key is missing. Once a value is stored it
  // wins, so a stored 2 reads as false even with a default of true.
  EXPECT_TRUE(PropertiesKeys::GetBoolPrefs(PropertiesKeys::SSAO, true));
  EXPECT_FALSE(PropertiesKeys::GetBoolPrefs(PropertiesKeys::SSAO, false));
  PropertiesKeys::SetBoolPrefs(PropertiesKeys::SSAO, true);
  EXPECT_TRUE(PropertiesKeys::GetBoolPrefs(PropertiesKeys::SSAO, false));
  engine::PlayerPrefs::SetInt(PropertiesKeys::SSAO, 2);  // only 1 is true
  EXPECT_FALSE(PropertiesKeys::GetBoolPrefs(PropertiesKeys::SSAO, true));
}

TEST(ModeNames, DisplayTextsAndEnumNames) {
  EXPECT_EQ(PlayerProperties::GetName(GameMode::TDM), "Team Death Match");
  EXPECT_EQ(PlayerProperties::GetName(GameMode::FFA), "Free For All");
  EXPECT_EQ(PlayerProperties::GetName(GameMode::CTF), "Capture The Flag");
  // DM has no longer display text; it is shown by its short name.
  EXPECT_EQ(PlayerProperties::GetName(GameMode::DM), "DM");
  EXPECT_EQ(TeamFromName("Recon"), Team::Recon);
  // Names are matched with their exact case, and an unknown one gives no value, so the caller
  // chooses the fallback.
  EXPECT_EQ(TeamFromName("recon"), std::nullopt);
  EXPECT_EQ(GameModeFromName("CTF"), GameMode::CTF);
  EXPECT_STREQ(ToString(RoundStyle::OneMacht), "OneMacht");
}

}  // namespace
