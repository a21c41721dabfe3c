// The friends panel in the lobby over the embedded room service: a guest types the user id of a
// signed-in friend (the account's nickname) into the panel of its main menu, sees the friend
// online, then in a room with the join button, and the join lands in that room; the guest's list
// is kept under the guest's nickname. The room service answers lookups by signed-in user ids,
// so a guest's own fresh id is not found under its nickname.
#include <gtest/gtest.h>

#include <string>

#include "accounts/friend_list.h"
#include "platform/engine/prefs.h"
#include "room/room_ticket.h"
#include "lobby_devices.h"

namespace scenario {
namespace {

constexpr const char* kTicketKey = "friends-ticket-key";

room::EmbeddedOptions Signed() {
  room::EmbeddedOptions options;
  options.server.ticketKey = kTicketKey;
  return options;
}

class LobbyFriends : public LobbyDevices {
 protected:
  LobbyFriends() : LobbyDevices(Signed(), 11) {}

  // A device in its lobby's main menu; with `account`, signed in to the room service as that user.
  engine::Device& AddDevice(const std::string& name, const std::string& account = "") {
    return LobbyDevices::AddDevice(name, account.empty() ? "" : room::SignTicket(kTicketKey, account, room::UnixNow() + 600));
  }

  // The lobby's friends panel on the device.
  vx_FriendListUI& Panel(engine::Device& device) {
    return *On(device, [] { return engine::FindObjectOfType<vx_FriendListUI>(true); });
  }
  // Types a nickname into the panel's field and presses its add button.
  void AddFriend(engine::Device& device, const std::string& name) {
    On(device, [&] {
      vx_FriendListUI& panel = Panel(device);
      engine::InputField* field = panel.gameObject().GetComponentInChildren<engine::InputField>();
      ASSERT_TRUE(field && engine::IsVisible(field->gameObject())) << "the name field is on the main menu";
      field->Type(name, false);
      for (engine::Button* button : engine::FindObjectsOfType<engine::Button>())
        if (button->gameObject().name() == "AddButton") {
          EXPECT_TRUE(button->Click());
        }
    });
  }
  // The friend's entry on the device's panel, once a lookup answered for it.
  vx_FriendInfo* Entry(engine::Device& device, const std::string& name) {
    return On(device, [&]() -> vx_FriendInfo* {
      for (auto& entry : Panel(device).cacheFriendsInfo)
        if (entry && entry->NameText && entry->NameText->text == name) return entry.get();
      return nullptr;
    });
  }
};

TEST_F(LobbyFriends, AFriendInARoomShowsTheJoinButtonAndTheJoinLandsInThatRoom) {
  engine::Device& ann = AddDevice("ann");
  engine::Device& bob = AddDevice("bob", "BobNick");
  const std::string bobName = "BobNick";
  ASSERT_EQ(Client(bob).userId(), bobName);
  AddFriend(ann, bobName);
  ASSERT_TRUE(Until([&] {
    vx_FriendInfo* entry = Entry(ann, bobName);
    return entry && On(ann, [&] { return entry->StatusText->text == "[ONLINE]"; });
  })) << On(ann, [] { return engine::DumpCanvas(engine::FindObjectOfType<vx_Lobby>(true)->gameObject()); });
  EXPECT_FALSE(Shows(ann, Entry(ann, bobName)->JoinButton)) << "online in no room: no join button";
  // The guest's list is kept under the guest's nickname; the placeholder goes at the next step.
  EXPECT_TRUE(Until([&] {
    return On(ann, [&] { return engine::PlayerPrefs::GetString(Client(ann).nickName() + "HVFriendList", ""); }) == bobName;
  }));

  On(bob, [&] {
    vx_Lobby& lobby = *engine::FindObjectOfType<vx_Lobby>(true);
    lobby.RoomNameInput->SetText("Bob's place");
    lobby.CreateRoom();
  });
  ASSERT_TRUE(Until([&] { return Client(bob).inRoom(); }));
  ASSERT_TRUE(Until([&] {
    vx_FriendInfo* entry = Entry(ann, bobName);
    return entry && Shows(ann, entry->JoinButton);
  }));
  On(ann, [&] { EXPECT_TRUE(Entry(ann, bobName)->JoinButton->GetComponent<engine::Button>()->Click()); });
  ASSERT_TRUE(Until([&] { return Client(ann).inRoom(); }));
  EXPECT_EQ(Client(ann).roomName(), "Bob's place");
}

TEST_F(LobbyFriends, RemovingTheOnlyFriendLeavesAnEmptyPanel) {
  engine::Device& ann = AddDevice("ann");
  AddDevice("bob", "BobNick");
  const std::string bobName = "BobNick";
  AddFriend(ann, bobName);
  ASSERT_TRUE(Until([&] { return Entry(ann, bobName) != nullptr; }));
  On(ann, [&] {
    for (engine::Button* button : engine::FindObjectsOfType<engine::Button>())
      if (button->gameObject().name() == "RemoveButton") {
        EXPECT_TRUE(button->Click());
      }
  });
  ASSERT_TRUE(Until([&] { return On(ann, [&] { return Panel(ann).FriendsCountText->text == "0/1"; }); }));
  EXPECT_EQ(Entry(ann, bobName), nullptr);
  EXPECT_EQ(On(ann, [&] { return engine::PlayerPrefs::GetString(Client(ann).nickName() + "HVFriendList", ""); }), "Null");
}

}  // namespace
}  // namespace scenario
