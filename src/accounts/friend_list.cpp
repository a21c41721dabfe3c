/*
 * Keeps the names the player added, has the room service look them up about once a second outside
 * rooms, and draws the answers as rows. Two lists must not be confused: Friends holds the names to
 * ask for and is what gets saved, while FriendList holds the last answer and is what the panel
 * draws. Joining the lobby loads Friends and starts the timer; LookUp sends the names, and
 * OnFriendListUpdate stores the answer and has the panel rebuild or refresh its rows. An edit
 * changes and saves Friends at once, but a new name gets its row after a later answer contains it.
 */
#include "accounts/friend_list.h"

#include <algorithm>

#include "accounts/backend_request.h"
#include "accounts/protocol/protocol.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/prefs.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/net/network_view.h"
#include "platform/engine/ui_build.h"

using engine::Debug;
using engine::PlayerPrefs;

namespace {

using engine::build::Child;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// ---------------------------------------------------------------- one entry

vx_FriendInfo& vx_FriendInfo::Create(engine::Transform& parent) {
  engine::GameObject& entry = engine::GameObject::Create("Friend");
  entry.transform().SetParent(&parent, false);
  vx_FriendInfo& info = entry.AddComponent<vx_FriendInfo>();
  info.NameText = &Child(entry, "Name").AddComponent<engine::Text>();
  info.StatusText = &Child(entry, "Status").AddComponent<engine::Text>();
  info.StatusImage = &Child(entry, "StatusImage").AddComponent<engine::Image>();
  engine::GameObject& join = Child(entry, "JoinButton");
  join.AddComponent<engine::Text>().text = "Join";
  join.AddComponent<engine::Button>().onClick.Subscribe(&info, [&info] { info.JoinRoom(); });
  info.JoinButton = &join;
  engine::GameObject& remove = Child(entry, "RemoveButton");
  remove.AddComponent<engine::Text>().text = "Remove";
  remove.AddComponent<engine::Button>().onClick.Subscribe(&info, [&info] { info.Remove(); });
  return info;
}

// The room name is stored even when empty, so a friend who has left a room also clears the target
// that JoinRoom uses.
void vx_FriendInfo::Show(const net::FriendInfo& info) {
  if (NameText) NameText->text = info.userId;
  UpdateStatusUI(info.isOnline);
  if (JoinButton) JoinButton->SetActive(info.isInRoom());
  roomName = info.room;
}

void vx_FriendInfo::GetInfo(const net::FriendInfo& info) {
  cacheInfo = info;
  Show(info);
}

// The entry recognises itself by the user id in cacheInfo, so GetInfo must have filled that in
// before the first refresh.
void vx_FriendInfo::RefreshInfo(const std::vector<net::FriendInfo>& infos) {
  const net::FriendInfo* mine = FindMe(infos);
  if (!mine) {
    engine::Destroy(&gameObject());
    return;
  }
  cacheInfo = *mine;
  Show(*mine);
}

void vx_FriendInfo::UpdateStatusUI(bool online) {
  if (StatusText) StatusText->text = "[" + (online ? OnlineText : OffLineText) + "]";
  if (StatusImage) StatusImage->color = online ? OnlineColor : OffLineColor;
}

const net::FriendInfo* vx_FriendInfo::FindMe(const std::vector<net::FriendInfo>& infos) const {
  for (const auto& info : infos)
    if (info.userId == cacheInfo.userId) return &info;
  return nullptr;
}

void vx_FriendInfo::JoinRoom() {
  // roomName dates from the last answer, so it can lag behind where the friend is now.
  if (roomName.empty()) {
    Debug::Log("This room doesn't exits more");
    return;
  }
  net::Client().JoinRoom(roomName);
}

void vx_FriendInfo::Remove() {
  if (vx_FriendList* list = vx_FriendList::Instance(); list && NameText) list->RemoveFriend(NameText->text);
}

// ---------------------------------------------------------------- the list keeper

vx_FriendList* vx_FriendList::Instance() {
  static const engine::CachedFind<vx_FriendList> instance{true};
  return instance.get();
}

void vx_FriendList::OnEnable() {
  // The flag pairs each registration with one removal, so repeated enabling does not register this
  // object for the callbacks twice.
  if (!listening_) net::Client().AddCallbackTarget(this);
  listening_ = true;
}

void vx_FriendList::OnDisable() {
  if (listening_) net::Client().RemoveCallbackTarget(this);
  listening_ = false;
  CancelInvoke("UpdateList");
}

void vx_FriendList::Start() {
  DataBase = vx_DataBase::Instance();
  // Covers a panel that starts when the connection is already up; otherwise OnJoinedLobby does the
  // same two steps later.
  if (net::Client().isConnected()) {
    GetFriendsStore();
    StartUpdating();
  }
}

// Decides where the list lives: true means the backend account, false the device's preferences.
// SaveInDataBase relies on this check for non-null DataBase and LocalUser.
bool vx_FriendList::HasAccount() const { return DataBase && DataBase->LocalUser && !DataBase->isGuest(); }

std::string vx_FriendList::SaveKey() const { return net::Client().nickName() + kKeySuffix; }

// "Ann" and "Bob" give "Ann/Bob"; an empty list gives an empty line. GetFriendsStore splits a
// stored line at the same character, so the two must stay in step.
std::string vx_FriendList::Line() const {
  std::string line;
  for (size_t i = 0; i < Friends.size(); ++i) line += (i ? std::string(1, splitChar) : std::string()) + Friends[i];
  return line;
}

vx_FriendListUI* vx_FriendList::Panel() {
  if (!FriendUI) FriendUI = engine::FindObjectOfType<vx_FriendListUI>(true);
  return FriendUI.get();
}

void vx_FriendList::StartUpdating() {
  // Start and OnJoinedLobby can both get here, so the old timer is cancelled first; otherwise two
  // would run and double the lookups.
  CancelInvoke("UpdateList");
  InvokeRepeating("UpdateList", [this] { UpdateList(); }, 1.0f, 1.0f);
}

void vx_FriendList::LookUp() {
  if (net::Client().isConnectedAndReady()) net::Client().FindFriends(Friends);
}

void vx_FriendList::GetFriendsStore() {
  if (!DataBase) DataBase = vx_DataBase::Instance();
  if (HasAccount()) {
    Friends = DataBase->LocalUser->FriendList;
  } else {
    // With nothing stored yet the default makes the list {"Null"}, which is not empty, so lookups
    // still run. A line stored as empty leaves Friends empty and ends below with the log message.
    const std::string stored = PlayerPrefs::GetString(SaveKey(), kPlaceholder);
    Friends.clear();
    if (!stored.empty()) Friends = account_protocol::Split(stored, splitChar);
  }
  if (Friends.empty()) {
    Debug::Log("No friends saved");
    return;
  }
  LookUp();
  if (vx_FriendListUI* panel = Panel()) panel->UpdateFriendList(true);
}

void vx_FriendList::UpdateList() {
  net::RoomClient& client = net::Client();
  if (!client.isConnected() || client.inRoom() || Friends.empty()) return;
  // Once a real name stands beside the placeholder, the placeholder goes: "Null", "Ann" becomes
  // "Ann", and the shorter list is saved. Each pass searches afresh because erasing invalidates
  // the iterator. A lone "Null" stays.
  if (Friends.size() > 1 && Contains(Friends, kPlaceholder)) {
    for (int i = 0; i < 2; ++i)
      if (auto it = std::find(Friends.begin(), Friends.end(), kPlaceholder); it != Friends.end()) Friends.erase(it);
    SaveFriends();
  }
  LookUp();
}

void vx_FriendList::OnFriendListUpdate(const std::vector<net::FriendInfo>& friends) {
  const size_t before = FriendList.size();
  FriendList = friends;
  // The next lookup waits for the one-second step: asking again on every answer would keep the
  // room service busy with lookups as fast as it can answer them.
  vx_FriendListUI* panel = Panel();
  // A changed number of records, say 3 before and 4 now, rebuilds the rows so that a new friend
  // gets one. With the same number the existing rows are updated in place, which spares destroying
  // and creating them every second.
  if (panel) panel->UpdateFriendList(FriendList.size() != before);
}

void vx_FriendList::SaveFriends() {
  // The line is fixed here, so edits made while a save is in flight do not alter what that save
  // sends or later writes to the account.
  const std::string line = Line();
  if (HasAccount()) {
    StartCoroutine(SaveInDataBase(line));
  } else {
    PlayerPrefs::SetString(SaveKey(), line);
    PlayerPrefs::Save();
  }
}

// The line is taken by value because the routine outlives its caller's local string across the
// wait.
engine::Routine vx_FriendList::SaveInDataBase(std::string line) {
  if (!DataBase->Data) co_return;
  // Holding the account keeps it alive and makes the answer apply to the account that sent the
  // save, even if LocalUser has been replaced meanwhile.
  std::shared_ptr<LoginUserInfo> account = DataBase->LocalUser;
  ++SavesInFlight;
  auto request = SendBackendRequest(*DataBase->Data, 7, {{"name", account->LoginName}, {"flist", line}}, DataBase->Auth());
  co_await web::Completion(request);
  if (IsTransportFailure(*request)) {
    Debug::LogError(request->error());
    LastSaveOutcome = request->error();
  } else if (IsBackendSuccess(7, request->text())) {
    Debug::Log("Friend list save in database!");
    // The account's own copy changes after the backend accepts the line; a refusal or transfer
    // error leaves it at the earlier list, which is what GetFriendsStore would load again.
    account->SetFriends(line);
    LastSaveOutcome = "saved";
  } else {
    Debug::Log(request->text());
    LastSaveOutcome = request->text();
  }
  --SavesInFlight;
}

// A refused name stays in the field for the player to correct; the field is cleared after a
// successful add. An empty name is ignored without a message.
void vx_FriendList::AddFriend(engine::InputField& field) {
  vx_FriendListUI* panel = Panel();
  auto show = [panel](const std::string& text) {
    if (panel) panel->ShowLog(text);
  };
  // The limit is tested before the name: with 25 entries in Friends, any further name gets this
  // message, even a duplicate.
  if (static_cast<int>(Friends.size()) >= MaxFriendsCount) return show("Max friends reached!");
  const std::string name = field.text();
  if (name.empty()) return;
  // The list is checked as well as the panel: the panel shows only the names a lookup has answered.
  if ((panel && panel->hasThisFriend(name)) || Contains(Friends, name)) return show("Already has added this friend.");
  if (name == net::Client().nickName()) return show("You can't add yourself.");
  AddFriend(name);
  field.SetText("");
}

// Does no checks of its own: limit, duplicates and the player's own name are tested in the input
// field version. RemoveFriend also comes through here to add the placeholder.
void vx_FriendList::AddFriend(const std::string& name) {
  Friends.push_back(name);
  LookUp();
  if (vx_FriendListUI* panel = Panel()) panel->UpdateFriendList(true);
  SaveFriends();
  WaitForEvent = true;
}

void vx_FriendList::RemoveFriend(const std::string& name) {
  auto it = std::find(Friends.begin(), Friends.end(), name);
  if (it == Friends.end()) {
    Debug::Log("This user doesn't exist");
    return;
  }
  Friends.erase(it);
  SaveFriends();
  // UpdateList returns early on an empty list, so removing the last friend puts "Null" in its
  // place to keep the lookups going. The stored line then becomes "Null" instead of empty. In the
  // other branch "Null", "Ann", "Bob" without "Bob" shrinks to "Ann" and is saved once more.
  if (Friends.empty()) {
    AddFriend(kPlaceholder);
  } else if (Friends.size() > 1 && Contains(Friends, kPlaceholder)) {
    Friends.erase(std::find(Friends.begin(), Friends.end(), kPlaceholder));
    SaveFriends();
  }
  LookUp();
  if (vx_FriendListUI* panel = Panel()) panel->UpdateFriendList(true);
  WaitForEvent = true;
}

void vx_FriendList::OnJoinedLobby() {
  GetFriendsStore();
  StartUpdating();
  if (vx_FriendListUI* panel = Panel(); panel && panel->Panel) panel->Panel->SetActive(true);
}

// Friend lookups pause during a match; OnJoinedLobby starts the timer again.
void vx_FriendList::OnJoinedRoom() { CancelInvoke("UpdateList"); }

void vx_FriendList::OnDisconnected(net::DisconnectCause) { CancelInvoke("UpdateList"); }

// ---------------------------------------------------------------- the panel

vx_FriendList* vx_FriendListUI::Manager() {
  if (!FriendManager) FriendManager = vx_FriendList::Instance();
  return FriendManager.get();
}

void vx_FriendListUI::Start() {
  Manager();
  onlineFirst = SortOnline;
  SetArrow();
  // The message text starts transparent, since Fade works from whatever alpha it finds.
  if (LogText) {
    LogText->text.clear();
    LogText->color.a = 0.0f;
  }
  UpdateFriendList(true);
  if (Panel && !net::Client().isConnected()) Panel->SetActive(false);
}

void vx_FriendListUI::SetArrow() {
  if (ArrowImage) ArrowImage->sprite = onlineFirst ? UpArrowSprite : BottomArrowSprite;
}

// True destroys the rows and creates them from the last answer, in sorted order. False keeps the
// rows and their order, so a friend who comes online changes colour but moves up at the next
// rebuild.
void vx_FriendListUI::UpdateFriendList(bool instance) {
  vx_FriendList* manager = Manager();
  if (!manager || manager->FriendList.empty() || net::Client().inRoom()) {
    if (FriendsCountText) FriendsCountText->text = "0/0";
    return;
  }
  const std::vector<net::FriendInfo>& records = manager->FriendList;
  if (instance) {
    CleanCacheList();
    InstanceFriend(records);
  } else {
    std::vector<engine::Handle<vx_FriendInfo>> kept;
    for (auto& entry : cacheFriendsInfo) {
      // A row that destroyed itself in an earlier refresh, having found no record, leaves the
      // cache here.
      if (!entry) continue;
      entry->RefreshInfo(records);
      kept.push_back(entry);
    }
    cacheFriendsInfo = std::move(kept);
  }
  UpdateCount(records);
}

void vx_FriendListUI::OnUpdatedFriendList() {
  vx_FriendList* manager = Manager();
  if (!net::Client().isConnected() || net::Client().inRoom()) return;
  UpdateFriendList(cacheFriendsInfo.empty() || (manager && manager->WaitForEvent));
}

// Appends to cacheFriendsInfo, so CleanCacheList must run first or the rows would double. The
// pointers in order refer to the caller's records, which must stay unchanged during the call.
void vx_FriendListUI::InstanceFriend(const std::vector<net::FriendInfo>& friends) {
  std::vector<const net::FriendInfo*> order;
  // With onlineFirst set, two passes keep the answer's order within each group: Ann offline, Bob
  // online, Cid online become Bob, Cid, Ann. Without it, this pass takes all the records and the
  // second is skipped.
  for (const auto& info : friends)
    if (!onlineFirst || info.isOnline) order.push_back(&info);
  if (onlineFirst)
    for (const auto& info : friends)
      if (!info.isOnline) order.push_back(&info);
  int online = 0;
  for (const net::FriendInfo* info : order) {
    if (info->isOnline) ++online;
    if (info->userId == vx_FriendList::kPlaceholder || !PanelList) continue;
    vx_FriendInfo& entry = vx_FriendInfo::Create(*PanelList);
    entry.GetInfo(*info);
    entry.gameObject().SetName(info->userId);
    cacheFriendsInfo.emplace_back(&entry);
  }
  if (ConnectFriendsText) ConnectFriendsText->text = std::to_string(online);
}

void vx_FriendListUI::UpdateCount(const std::vector<net::FriendInfo>& friends) {
  OnlineCount = static_cast<int>(std::count_if(friends.begin(), friends.end(), [](const auto& f) { return f.isOnline; }));
  if (FriendsCountText) FriendsCountText->text = std::to_string(OnlineCount) + "/" + std::to_string(friends.size());
}

void vx_FriendListUI::CleanCacheList() {
  for (auto& entry : cacheFriendsInfo)
    if (entry) engine::Destroy(&entry->gameObject());
  cacheFriendsInfo.clear();
}

void vx_FriendListUI::SetOnlineFirst(bool first) {
  // The order is applied while rows are created, so switching it needs a full rebuild, not a
  // refresh.
  onlineFirst = first;
  SetArrow();
  UpdateFriendList(true);
}

void vx_FriendListUI::ChangeOnlineFirst() { SetOnlineFirst(!onlineFirst); }

void vx_FriendListUI::SetShow() { isShow = !isShow; }

// Compares with the names on the rows, exactly and by case, so a name still waiting for its first
// answer is not found here.
bool vx_FriendListUI::hasThisFriend(const std::string& fname) const {
  for (const auto& entry : cacheFriendsInfo)
    if (entry && entry->NameText && entry->NameText->text == fname) return true;
  return false;
}

void vx_FriendListUI::ShowLog(const std::string& log) {
  // A running fade is stopped before a new one starts; two at once would both write the text's
  // alpha.
  if (logRoutine_) StopCoroutine(logRoutine_);
  if (!LogText) return;
  LogText->text = log;
  logRoutine_ = StartCoroutine(ShowThenHide());
}

void vx_FriendListUI::HideLog() {
  if (logRoutine_) StopCoroutine(logRoutine_);
  logRoutine_ = StartCoroutine(Fade(0.0f, 1.0f));
}

// Moves the alpha in a straight line: from 0 to 1 over 0.7 seconds, it is 0.5 after 0.35. Unscaled
// time keeps the fade running when game time is slowed or paused.
engine::Routine vx_FriendListUI::Fade(float to, float seconds) {
  const float from = LogText->color.a;
  const float start = engine::Time::unscaledTime();
  for (float t = 0.0f; t < 1.0f; t = (engine::Time::unscaledTime() - start) / seconds) {
    LogText->color.a = from + (to - from) * t;
    co_await engine::NextFrame();
  }
  // The last step inside the loop falls short of t = 1, so the exact target is set here.
  LogText->color.a = to;
}

// A message takes about 4.7 seconds in all: 0.7 to appear, 3 at full strength and 1 to vanish.
engine::Routine vx_FriendListUI::ShowThenHide() {
  co_await Fade(1.0f, 0.7f);
  co_await engine::WaitForSecondsRealtime(3.0f);
  co_await Fade(0.0f, 1.0f);
}
