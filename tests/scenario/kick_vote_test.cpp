// Kick votes between devices in one room: the request, the ballots by key and button, the
// counts on every client, the master client's decision and the removal by event 101.
#include <gtest/gtest.h>

#include "match/game_data.h"
#include "match/kick_votation.h"
#include "match/kick_votation_ui.h"
#include "match_fixture.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/ui.h"
#include "platform/net/network_view.h"

namespace scenario {
namespace {

class KickVote : public MatchFixture {
 protected:
  // Devices named as given, all in the room with the match scene loaded; the first is the master.
  void Room(std::initializer_list<const char*> nicks) {
    for (const char* nick : nicks) devices.push_back(&AddDevice(nick));
    for (engine::Device* device : devices) {
      Enter(*device, TeamRoom("TDM", 600, 50));
      Step(5);
    }
    Step(20);
  }

  vx_KickVotation& Vote(engine::Device& d) { return *Find<vx_KickVotation>(d); }
  vx_KickVotationUI& Window(engine::Device& d) { return *Find<vx_KickVotationUI>(d); }
  int Actor(engine::Device& d) { return Client(d).localActorNumber(); }

  // `by` opens the scoreboard pop-up of `target` and taps its kick-vote button.
  void Request(engine::Device& by, engine::Device& target) {
    const int actor = Actor(target);
    On(by, [&] {
      Window(by).ShowPlayerPopup(actor);
      EXPECT_TRUE(Window(by).KickVoteButton->Click());
    });
    Step(5);
  }
  void Press(engine::Device& d, const char* key) {
    On(d, [&] { engine::Input::TapKey(key); });
    Step(5);
  }
  // A call on the match object that no button of the game would send.
  template <class R, class... A>
  void Forge(engine::Device& d, const R& rpc, A... args) {
    On(d, [&] { net::NetworkView::Find(MatchSceneIds::MatchObject)->RPC(rpc, net::RpcTarget::Others, args...); });
    Step(5);
  }
  std::string Question(engine::Device& d) { return Window(d).VotingText->text; }
  std::string Counts(engine::Device& d) { return Window(d).YesText->text + ":" + Window(d).NoText->text; }
  bool InRoomWith(engine::Device& d, engine::Device& other) { return Client(d).FindPlayer(Actor(other)) != nullptr; }

  std::vector<engine::Device*> devices;
};

TEST_F(KickVote, PassesAndRemovesTheTargetOnEveryDevice) {
  Room({"Mia", "Ann", "Bob", "Tom"});
  engine::Device &m = *devices[0], &a = *devices[1], &b = *devices[2], &t = *devices[3];
  On(t, [&] { t.scenes().RegisterScene(vx_GameData::LoadedOrDefaults().MainMenuScene, [](engine::Scene&) {}); });
  Request(a, t);
  for (engine::Device* d : devices) {
    EXPECT_TRUE(Window(*d).WindowVisible()) << d->name();
    EXPECT_EQ(Window(*d).TitleText->text, "VOTE BY: Ann");
    EXPECT_EQ(Question(*d), "KICK 'Tom'?");
    EXPECT_EQ(Vote(*d).AllVoters, 3);
  }
  EXPECT_FALSE(Window(a).PlayerPopup->activeSelf());
  // The target sees the window but neither the key hint nor a way to vote.
  EXPECT_FALSE(Window(t).KeyInfoVisible());
  EXPECT_TRUE(Window(b).KeyInfoVisible());
  Press(t, "F1");
  EXPECT_EQ(Counts(m), "0:0");

  Press(a, "F1");
  EXPECT_EQ(Window(a).VoteConfirmation->text, "YOU VOTE <color=green>YES</color>");
  EXPECT_FALSE(Window(a).KeyInfoVisible());
  for (engine::Device* d : devices) EXPECT_EQ(Counts(*d), "1:0") << d->name();
  // Three possible voters, half is 1: the second aye decides. A touch ballot counts as a key.
  On(m, [&] { EXPECT_TRUE(Window(m).YesButton->Click()); });
  ASSERT_TRUE(Until([&] { return !Client(t).inRoom(); }));
  Step(10);
  for (engine::Device* d : {&m, &a, &b}) {
    EXPECT_EQ(Question(*d), "Tom HAS BEEN KICKED!") << d->name();
    EXPECT_FALSE(Vote(*d).IsOpen);
    EXPECT_FALSE(InRoomWith(*d, t)) << d->name();
  }
  // The removed player's device keeps the notice for the lobby.
  EXPECT_EQ(On(t, [] { return engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey); }), 1);
  EXPECT_EQ(On(a, [] { return engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey); }), 0);
  Seconds(vx_KickVotationUI::kHideDelay + 0.2f);
  EXPECT_FALSE(Window(b).WindowVisible());
  // The removed player's device has faded back to the lobby.
  EXPECT_EQ(On(t, [] { return engine::ActiveScene().name(); }), On(t, [] { return vx_GameData::LoadedOrDefaults().MainMenuScene; }));
}

TEST_F(KickVote, ThreePlayersNeedBothAyesAndATieKeepsTheTarget) {
  Room({"Mia", "Ann", "Tom"});
  engine::Device &m = *devices[0], &a = *devices[1], &t = *devices[2];
  Request(m, t);
  EXPECT_EQ(Vote(m).AllVoters, 2);
  Press(a, "F1");
  EXPECT_TRUE(Vote(m).IsOpen);  // one aye of two is no majority
  Press(m, "F2");
  for (engine::Device* d : devices) {
    EXPECT_FALSE(Vote(*d).IsOpen) << d->name();
    EXPECT_EQ(Question(*d), "Tom HAS NOT BEEN KICKED!") << d->name();
    EXPECT_EQ(Counts(*d), "1:1") << d->name();
  }
  Step(20);
  EXPECT_TRUE(Client(t).inRoom());
  EXPECT_TRUE(InRoomWith(m, t));

  // A new vote starts from zero; two ayes of three players remove the target.
  Request(t, a);
  EXPECT_EQ(Counts(m), "0:0");
  EXPECT_TRUE(Window(m).KeyInfoVisible());
  Press(t, "F1");
  Press(m, "F1");
  ASSERT_TRUE(Until([&] { return !Client(a).inRoom(); }));
}

TEST_F(KickVote, TargetWhoLeavesEndsTheVoteAsKicked) {
  Room({"Mia", "Ann", "Bob", "Tom"});
  engine::Device &m = *devices[0], &a = *devices[1], &b = *devices[2], &t = *devices[3];
  Request(a, t);
  // Someone else leaving changes nothing.
  On(b, [&] { Client(b).LeaveRoom(); });
  Step(20);
  EXPECT_TRUE(Vote(m).IsOpen);
  EXPECT_EQ(Question(a), "KICK 'Tom'?");
  On(t, [&] { Client(t).LeaveRoom(); });
  Step(20);
  for (engine::Device* d : {&m, &a}) {
    EXPECT_FALSE(Vote(*d).IsOpen) << d->name();
    EXPECT_EQ(Vote(*d).TargetPlayer, 0);
    EXPECT_EQ(Question(*d), "Tom HAS BEEN KICKED!") << d->name();
    EXPECT_FALSE(Window(*d).KeyInfoVisible());
  }
  EXPECT_EQ(On(t, [] { return engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey); }), 0);
  Seconds(vx_KickVotationUI::kHideDelay + 0.2f);
  EXPECT_FALSE(Window(m).WindowVisible());
}

TEST_F(KickVote, OneVoteAtATimeAndNoneAgainstOneselfOrInASmallRoom) {
  Room({"Mia", "Ann"});
  engine::Device &m = *devices[0], &a = *devices[1];
  Request(a, m);
  EXPECT_TRUE(On(a, [] { return engine::Device::Current().log().Contains(vx_KickVotation::kNotEnoughPlayers); }));
  EXPECT_FALSE(Window(m).WindowVisible());

  devices.push_back(&AddDevice("Bob"));
  devices.push_back(&AddDevice("Tom"));
  engine::Device &b = *devices[2], &t = *devices[3];
  Enter(b);
  Step(5);
  Enter(t);
  Step(20);
  Request(b, b);
  EXPECT_TRUE(On(b, [] { return engine::Device::Current().log().Contains(vx_KickVotation::kNotYourself); }));
  EXPECT_FALSE(Window(m).WindowVisible());

  Request(a, t);
  Request(b, a);
  Forge(b, vx_KickVotation::kRpcRequestKick, net::PlayerRef{Actor(m)});
  for (engine::Device* d : devices) EXPECT_EQ(Question(*d), "KICK 'Tom'?") << d->name();
  EXPECT_EQ(Window(m).TitleText->text, "VOTE BY: Ann");
}

// The master client decides against himself too, and the room goes on under a new master.
TEST_F(KickVote, MasterClientVotedOutLeavesAndAnotherTakesOver) {
  Room({"Mia", "Ann", "Bob", "Cid"});
  engine::Device &m = *devices[0], &a = *devices[1], &b = *devices[2], &c = *devices[3];
  Request(a, m);
  Press(a, "F1");
  Press(b, "F1");
  ASSERT_TRUE(Until([&] { return !Client(m).inRoom(); }));
  EXPECT_EQ(On(m, [] { return engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey); }), 1);
  Step(20);
  EXPECT_NE(Client(a).masterClient(), nullptr);
  for (engine::Device* d : {&a, &b, &c}) EXPECT_EQ(Question(*d), "Mia HAS BEEN KICKED!") << d->name();
  Request(c, b);
  EXPECT_EQ(Question(a), "KICK 'Bob'?");
}

TEST_F(KickVote, ForgedBallotsAndDecisionsHaveNoEffect) {
  Room({"Mia", "Ann", "Bob", "Tom", "Eve"});
  engine::Device &m = *devices[0], &a = *devices[1], &b = *devices[2], &t = *devices[3], &e = *devices[4];
  // A ballot with no vote open is not kept for the next one.
  Forge(a, vx_KickVotation::kRPCReceiveVote, true);
  Request(b, t);
  EXPECT_EQ(Counts(m), "0:0");
  // The target's ballot, a second ballot of one voter and a ballot from a player who joined
  // during the vote are not counted; on the master client half is 2, so these would decide.
  Forge(t, vx_KickVotation::kRPCReceiveVote, true);
  Press(a, "F1");
  Forge(a, vx_KickVotation::kRPCReceiveVote, true);
  Forge(a, vx_KickVotation::kRPCReceiveVote, true);
  engine::Device& late = AddDevice("Lee");
  devices.push_back(&late);
  Enter(late);
  Step(20);
  EXPECT_FALSE(Window(late).WindowVisible());
  Forge(late, vx_KickVotation::kRPCReceiveVote, true);
  for (engine::Device* d : {&m, &a, &b, &t, &e}) EXPECT_EQ(Counts(*d), "1:0") << d->name();
  EXPECT_TRUE(Vote(m).IsOpen);

  // Only the master client ends a vote or removes a player.
  Forge(a, vx_KickVotation::kEndVotation, true);
  On(a, [&] { Client(a).RaiseEvent(PropertiesKeys::KickPlayerEvent, net::Value(), {Actor(t)}); });
  Step(20);
  for (engine::Device* d : {&m, &b, &t, &e}) EXPECT_TRUE(Vote(*d).IsOpen) << d->name();
  EXPECT_TRUE(Client(t).inRoom());
  EXPECT_EQ(On(t, [] { return engine::PlayerPrefs::GetInt(PropertiesKeys::KickKey); }), 0);

  Press(b, "F1");
  Press(e, "F1");
  ASSERT_TRUE(Until([&] { return !Client(t).inRoom(); }));
  EXPECT_EQ(Question(late), "");
}

}  // namespace
}  // namespace scenario
