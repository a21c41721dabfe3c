// The lobby's friends panel: the player types a friend's nickname, and the panel shows for
// every friend whether that player is online and, when in a room, a button that joins it. The
// online state comes from the room service's friend lookup, which answers for user ids (a
// signed-in player's id is the account's nickname; a guest's is a fresh guest id). The list is
// kept with the account on the backend (request 7) or, for a guest, in the preferences under the
// nickname. "Null" stands for an empty list and is never shown.
#pragma once

#include <string>
#include <vector>

#include "accounts/database.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"
#include "platform/net/room_client.h"

class vx_FriendListUI;

// One friend on the panel.
class vx_FriendInfo : public engine::Behaviour {
 public:
  engine::Handle<engine::Text> NameText;
  engine::Handle<engine::Text> StatusText;
  engine::Handle<engine::Image> StatusImage;
  engine::Handle<engine::GameObject> JoinButton;
  engine::Color OnlineColor{0.0f, 0.9f, 0.0f, 0.9f};
  engine::Color OffLineColor{0.9f, 0.0f, 0.0f, 0.9f};
  std::string roomName;
  net::FriendInfo cacheInfo;
  std::string OffLineText = "OFFLINE";
  std::string OnlineText = "ONLINE";

  // A new entry with its texts, image, join and remove buttons under the parent (the template).
  static vx_FriendInfo& Create(engine::Transform& parent);

  void GetInfo(const net::FriendInfo& info);
  // Refreshes from its own record among the answers; destroys itself when it has none.
  void RefreshInfo(const std::vector<net::FriendInfo>& infos);
  void UpdateStatusUI(bool online);
  const net::FriendInfo* FindMe(const std::vector<net::FriendInfo>& infos) const;
  void JoinRoom();
  void Remove();

 private:
  void Show(const net::FriendInfo& info);
};

// The list keeper: loads, saves, adds and removes, and asks the room service for lookups.
class vx_FriendList : public engine::Behaviour, public net::RoomCallbacks {
 public:
  static constexpr const char* kPlaceholder = "Null";
  static constexpr const char* kKeySuffix = "HVFriendList";

  std::vector<std::string> Friends;
  int MaxFriendsCount = 25;
  char splitChar = '/';
  bool WaitForEvent = false;
  engine::Handle<vx_FriendListUI> FriendUI;
  std::vector<net::FriendInfo> FriendList;  // the last lookup answer
  engine::Handle<vx_DataBase> DataBase;

  static vx_FriendList* Instance();

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  void GetFriendsStore();
  void UpdateList();
  void SaveFriends();
  // The add button: the checks in order, then AddFriend(text) and the field cleared.
  void AddFriend(engine::InputField& field);
  void AddFriend(const std::string& name);
  void RemoveFriend(const std::string& name);
  // The nickname the list is kept under on this device, followed by "HVFriendList".
  std::string SaveKey() const;
  // The stored line: the names joined with "/".
  std::string Line() const;

  // net::RoomCallbacks
  void OnJoinedLobby() override;
  void OnJoinedRoom() override;
  void OnDisconnected(net::DisconnectCause cause) override;
  void OnFriendListUpdate(const std::vector<net::FriendInfo>& friends) override;

  engine::Routine SaveInDataBase(std::string line);
  // Backend saves in flight, and the last one's outcome ("saved", a refusal or the transfer error).
  int SavesInFlight = 0;
  std::string LastSaveOutcome;

 private:
  bool HasAccount() const;
  void StartUpdating();
  void LookUp();
  vx_FriendListUI* Panel();
  bool listening_ = false;
};

class vx_FriendListUI : public engine::Behaviour {
 public:
  bool SortOnline = true;
  engine::Handle<engine::Transform> PanelList;
  engine::Handle<engine::Text> FriendsCountText;
  engine::Handle<engine::Image> ArrowImage;
  std::string UpArrowSprite = "arrow-up";
  std::string BottomArrowSprite = "arrow-down";
  engine::Handle<engine::Text> LogText;
  engine::Handle<engine::Text> ConnectFriendsText;
  engine::Handle<engine::GameObject> Panel;
  std::vector<engine::Handle<vx_FriendInfo>> cacheFriendsInfo;
  int OnlineCount = 0;
  bool onlineFirst = true;
  bool isShow = false;
  engine::Handle<vx_FriendList> FriendManager;

  void Start() override;

  void UpdateFriendList(bool instance);
  void OnUpdatedFriendList();
  void InstanceFriend(const std::vector<net::FriendInfo>& friends);
  void UpdateCount(const std::vector<net::FriendInfo>& friends);
  void CleanCacheList();
  void SetOnlineFirst(bool first);
  void ChangeOnlineFirst();
  void SetShow();
  void ShowLog(const std::string& log);
  void HideLog();
  bool hasThisFriend(const std::string& fname) const;

  engine::Routine Fade(float to, float seconds);
  engine::Routine ShowThenHide();

 private:
  vx_FriendList* Manager();
  void SetArrow();
  engine::Coroutine logRoutine_;
};
