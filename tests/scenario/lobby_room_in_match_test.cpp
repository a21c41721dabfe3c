// A room made from the lobby's create-room choices is read back by the match scene: the round
// time and style, the automatic teams, the kill limit, the friendly fire and the bots.
#include <gtest/gtest.h>

#include "accounts/login_pro_database.h"
#include "app/scenes/client_scenes.h"
#include "bots/ai_mananger.h"
#include "combat/player_sync.h"
#include "lobby/lobby.h"
#include "platform/engine/log.h"
#include "platform/engine/ui.h"
#include "scenario/match_fixture.h"

namespace scenario {
namespace {

// The room options the lobby of a device of its own makes from the choices `choose` steps to.
net::RoomOptions LobbyRoom(const std::function<void(vx_Lobby&)>& choose) {
  engine::DeviceOptions options;
  options.name = "designer";
  options.dataDir = VXFPS_DATA_DIR;
  engine::Device device(options);
  device.log().SetEchoLevel(engine::LogLevel::Off);
  engine::DeviceScope scope(device);
  if (vx_LoginProDataBase* settings = vx_LoginProDataBase::Instance()) settings->ForceLoginScene = false;
  device.scenes().RegisterScene("MainMenu", &BuildMainMenuScene);
  device.scenes().LoadScene("MainMenu");
  device.Step(0.02f);
  vx_Lobby& lobby = *engine::FindObjectOfType<vx_Lobby>(true);
  choose(lobby);
  return lobby.CreateRoomOptions("");
}

class LobbyRoomInMatch : public MatchFixture {};

TEST_F(LobbyRoomInMatch, EveryChoiceOfTheCreateRoomWindowIsReadByTheMatch) {
  net::RoomOptions room = LobbyRoom([](vx_Lobby& lobby) {
    lobby.ChangeRoundTime(true);  // 300 s
    lobby.ChangeMaxKills(true);   // 100
    lobby.ChangeGamePerRound(true);
    lobby.ChangeAutoTeamSelection(true);
    lobby.ChangeFriendlyFire(true);
    lobby.WithBotsToggle->SetIsOn(false);
  });
  engine::Device& first = AddDevice("first");
  engine::Device& second = AddDevice("second");
  StartMatch(first, second, room.customRoomProperties);
  EXPECT_EQ(Clock(first).RoundDuration, 300);
  EXPECT_EQ(Clock(first).m_RoundStyle, RoundStyle::Rounds);
  EXPECT_EQ(Settings(first).MaxKills, 100);
  EXPECT_TRUE(Menu(second).AutoTeamSelection);
  EXPECT_TRUE(On(second, [] { return engine::FindObjectOfType<vx_PlayerSync>(true)->FrienlyFire; }));
  EXPECT_FALSE(Find<vx_AIMananger>(first));
}

}  // namespace
}  // namespace scenario
