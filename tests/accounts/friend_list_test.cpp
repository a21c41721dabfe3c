// The friends list of a guest, off the room service: what is kept under which key, the
// placeholder of an empty list, the add checks and their messages.
#include <gtest/gtest.h>

#include "accounts/account_screens.h"
#include "platform/engine/device.h"
#include "platform/engine/prefs.h"
#include "platform/net/network_view.h"

namespace {

class GuestFriends : public testing::Test {
 protected:
  void SetUp() override {
    net::Client().SetNickName("Gus");
    panel = BuildFriendsPanel();
    device.Step(0.05f);
  }
  vx_FriendList& list() { return *panel.list; }
  void Add(const std::string& name) {
    panel.nameInput->SetText(name);
    list().AddFriend(*panel.nameInput);
  }
  engine::Device device;
  engine::DeviceScope scope{device};
  vx_FriendsPanel panel;
};

TEST_F(GuestFriends, KeptUnderTheNicknameWithThePlaceholderForAnEmptyList) {
  list().GetFriendsStore();
  EXPECT_EQ(list().Friends, std::vector<std::string>{"Null"}) << "nothing stored reads as the placeholder";
  Add("Ann");
  EXPECT_EQ(engine::PlayerPrefs::GetString("GusHVFriendList"), "Null/Ann");
  EXPECT_TRUE(panel.nameInput->text().empty());
  list().UpdateList();  // the periodic step, which drops the placeholder, runs only on the service
  EXPECT_EQ(engine::PlayerPrefs::GetString("GusHVFriendList"), "Null/Ann");
  list().RemoveFriend("Null");
  EXPECT_EQ(engine::PlayerPrefs::GetString("GusHVFriendList"), "Ann");
  list().RemoveFriend("Ann");
  EXPECT_EQ(engine::PlayerPrefs::GetString("GusHVFriendList"), "Null") << "the last removal stores the placeholder";

  // Another guest nickname starts with a list of its own; a stored empty name is kept.
  engine::PlayerPrefs::SetString("HalHVFriendList", "Ann//Bob");
  net::Client().SetNickName("Hal");
  list().GetFriendsStore();
  EXPECT_EQ(list().Friends, (std::vector<std::string>{"Ann", "", "Bob"}));
}

TEST_F(GuestFriends, AddChecksInOrder) {
  list().GetFriendsStore();
  struct Case {
    std::string name, message;
  };
  for (const Case& c : {Case{"Gus", "You can't add yourself."}, Case{"Ann", ""}, Case{"Ann", "Already has added this friend."}}) {
    panel.ui->LogText->text.clear();
    Add(c.name);
    EXPECT_EQ(panel.ui->LogText->text, c.message) << c.name;
  }
  while (list().Friends.size() < 25) Add("F" + std::to_string(list().Friends.size()));
  const std::string full = list().Line();
  Add("OneMore");
  EXPECT_EQ(panel.ui->LogText->text, "Max friends reached!");
  EXPECT_EQ(list().Line(), full);
}

}  // namespace
