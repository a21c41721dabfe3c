/*
 * Steps through the game as a person would, from consent and sign-in to rooms, matches, shop and
 * loadout. Update picks a handler by the active scene, and the handlers mostly find and press the
 * buttons that ReadScreen lists. They do one thing and return, trying again on a later update when
 * a screen is not ready. Flags such as acted_ are reset when the scene changes, while roomStep_
 * and shopStep_ carry a task across scenes, and the network callbacks move roomStep_ between
 * updates. The run ends when done_ is set or with the first Fail.
 */
#include "app/user_autopilot.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "accounts/database.h"
#include "accounts/login_pro.h"
#include "app/match_runner.h"
#include "app/terminal_presenter.h"
#include "economy/class_customize.h"
#include "economy/shop_manager.h"
#include "lobby/lobby.h"
#include "lobby/room_info.h"
#include "match/game_data.h"
#include "match/game_finish.h"
#include "match/properties_keys.h"
#include "match/room_menu.h"
#include "platform/engine/device.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/net/network_client.h"
#include "services/utility_helper.h"

namespace {

// Seconds a person looks at a new screen before touching it.
constexpr float kReadSeconds = 0.5f;
// Seconds the result screen is read before going back to the lobby.
constexpr float kResultSeconds = 1.0f;
// Looks at the room list before a room is joined or made (a room made elsewhere at the same
// moment, a full one, a closed one).
constexpr int kRoomTries = 6;
// Seconds the room list is read before choosing.
constexpr float kListSeconds = 1.0f;
// The maximum ping of the rooms the autopilot makes: anyone may join.
constexpr int kAnyPing = 1000;
constexpr const char* kCustomizerScene = "Customizer";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// plain char can hold for non-ASCII text.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The first operable button on the screen whose name or caption holds one of `words`.
engine::Button* FindButton(std::initializer_list<const char*> words) {
  // The screen is read anew on each call, so the result is meant for immediate use. The words must
  // be lower case, as they are sought in the lowered entry line. That line holds parent and object
  // name, so "createroomwindow/createbutton" finds CreateButton directly under CreateRoomWindow.
  // When several buttons match, screen order decides, not the order of the words.
  for (const ScreenEntry& entry : ReadScreen()) {
    if (entry.kind != ScreenEntry::Kind::Button) continue;
    auto* button = dynamic_cast<engine::Button*>(entry.widget.get());
    if (!button || !button->IsInteractable()) continue;
    const std::string seen = Lower(entry.shown);
    for (const char* word : words)
      if (seen.find(word) != std::string::npos) return button;
  }
  return nullptr;
}

// A null object counts as not shown, so callers may pass widgets the scene does not have.
bool Shows(const engine::GameObject* object) { return object && engine::IsVisible(*object); }
bool Shows(const engine::Handle<engine::GameObject>& object) { return Shows(object.get()); }

// Why the room service's link ended, in words.
std::string LostConnection(net::DisconnectCause cause) {
  if (cause == net::DisconnectCause::ServerTimeout) return "lost the connection to the room service";
  if (cause == net::DisconnectCause::CannotConnect) return "cannot connect to the room service";
  return std::string("the room service closed the connection: ") + net::DisconnectCauseName(cause);
}

}  // namespace

// customizer_ is built from the member report_, because the parameter has been moved from by then;
// this needs report_ to be declared ahead of customizer_ in the class.
UserAutopilot::UserAutopilot(UserChoices choices, Report report, SignIn signIn)
    : choices_(std::move(choices)), report_(std::move(report)), signIn_(std::move(signIn)), customizer_(report_) {
  // The client belongs to the device that is current during construction, so the right device must
  // be current when an autopilot is made.
  client_ = &engine::Device::Current().System<net::NetworkClient>().client();
  client_->AddCallbackTarget(this);
  match_.kickVote().VoteOut = choices_.voteKick;
}

// Without this the client would keep a pointer to a destroyed object. The client must outlive the
// autopilot.
UserAutopilot::~UserAutopilot() { client_->RemoveCallbackTarget(this); }

// Only the first reason is kept and reported; from then on Update does nothing.
void UserAutopilot::Fail(const std::string& why) {
  if (!failure_.empty()) return;
  failure_ = why;
  report_("error", why, {{"message", why}});
}

// The number is that of the coming match: "Arena" with no match played gives "Arena 1", after one
// match "Arena 2". Players given the same name meet in one room as long as their counts agree.
std::string UserAutopilot::RoomName() const { return choices_.roomName + " " + std::to_string(matchesPlayed_ + 1); }

void UserAutopilot::Update(float dt) {
  if (done_ || !failure_.empty()) return;
  const std::string& scene = engine::ActiveScene().name();
  // Scenes are compared by name, so loading the same scene again does not reset this state. What
  // must outlive a scene, such as roomStep_, shopStep_ and matchesPlayed_, is left out here.
  if (scene != scene_) {
    scene_ = scene;
    readFor_ = kReadSeconds;
    acted_ = false;
    resultRead_ = false;
    inMatchFor_ = 0;
    lobbyIn_ = -1;
    if (!choices_.lobbyOnly) report_("scene", scene, {{"scene", scene}});
  }
  // With dt at 0.25 the first update in a scene leaves 0.25 and returns; the second reaches 0 and
  // acts.
  readFor_ -= dt;
  if (readFor_ > 0) return;
  const vx_GameData* data = vx_GameData::Instance();
  if (choices_.lobbyOnly) {
    if (data && scene == data->MainMenuScene) Lobby(dt);
    return;
  }
  // Scenes with a known name are tested first. A match can run on many maps, so it is recognised
  // by its vx_GameFinish object instead.
  if (scene == vx_UtilityHelper::FixedScenes()[0]) {
    Consent();
  } else if (scene == vx_UtilityHelper::FixedScenes()[1]) {
    SignInScreen();
  } else if (data && scene == data->MainMenuScene) {
    Lobby(dt);
  } else if (scene == "ClassCustomizer") {
    ClassScreen();
  } else if (engine::FindObjectOfType<vx_GameFinish>(true)) {
    Match(dt);
  } else if (customizer_.active()) {
    customizer_.Update(dt);
  }
}

void UserAutopilot::Consent() {
  if (acted_) return;
  // A launch after the panel was answered shows no panel: the logo fades on by itself.
  engine::Button* accept = FindButton({"accept"});
  engine::Button* refuse = FindButton({"renounce", "renouncement", "refuse", "decline", "reject"});
  // With neither button up there is nothing to answer yet, and the next update looks again. With
  // just one up, a missing wanted button is a failure.
  if (!accept && !refuse) return;
  engine::Button* choice = choices_.acceptConsent ? accept : refuse;
  if (!choice) {
    Fail(std::string("the consent panel offers no button to ") + (choices_.acceptConsent ? "accept" : "refuse"));
    return;
  }
  // Set before the click, so the panel is answered once per visit to the scene.
  acted_ = true;
  report_("consent", choices_.acceptConsent ? "accepted" : "refused",
          {{"accepted", choices_.acceptConsent}});
  choice->Click();
}

void UserAutopilot::SignInScreen() {
  // Tested ahead of acted_, which is already true once the account has been signed in.
  if (continueAfterSignIn_) return ContinueAfterSignIn();
  if (acted_) return;
  const std::optional<vx_SignInScreen> screen = FindSignInScreen();
  if (!screen) return;
  vx_LoginPro& login = *screen->login;
  // The blocking panels are tested before anything is pressed, so their reason is reported instead
  // of a wait without end for a button.
  if (Shows(login.NoInternet)) return Fail("the sign-in screen cannot reach the backend");
  if (Shows(login.OutdatedUI)) return Fail("the backend serves another game version; please update");
  if (Shows(screen->ban->BannedUI)) return Fail(screen->ban->BannedText->text);
  if (choices_.account.name.empty()) {
    // The guest button comes on once the ban check found nothing against this device.
    engine::Button* guest = FindButton({"guest"});
    // acted_ is still false here, so the button is looked for on each update until it can be
    // pressed.
    if (!guest) return;
    acted_ = true;
    const std::string& nickname = choices_.account.nickname;
    // The lobby keeps a nickname set before it (the runner refused the staff's names).
    if (!nickname.empty()) client_->SetNickName(nickname);
    report_("sign_in", "as a guest" + (nickname.empty() ? std::string() : " (" + nickname + ")"),
            {{"guest", true}, {"nickname", nickname}});
    guest->Click();
    return;
  }
  // An account sign-in waits for the same ban check that the guest button waits for.
  if (!screen->ban->isChecked()) return;
  // Set before signIn_ is called, so a refused sign-in is not repeated. Without a signIn_ function
  // the result is a plain failure.
  acted_ = true;
  const vx::Result<std::string> nickname = signIn_ ? signIn_() : vx::Fail("the sign-in failed");
  if (!nickname) return Fail(nickname.error().empty() ? "the sign-in failed" : nickname.error());
  report_("sign_in", "as " + choices_.account.name + " (" + *nickname + ")",
          {{"guest", false}, {"account", choices_.account.name}, {"nickname", *nickname}});
  client_->SetNickName(*nickname);
  // The continue button is left to later updates, as it need not be on the screen yet.
  continueAfterSignIn_ = true;
}

// Tries on each update until the button can be pressed; the flag is cleared first, so it is
// pressed once.
void UserAutopilot::ContinueAfterSignIn() {
  if (engine::Button* next = FindButton({"continue"})) {
    continueAfterSignIn_ = false;
    next->Click();
  }
}

// Adds the wanted values to the lobby's lists. MakeRoom can only step to values in those lists, so
// one missing there would make it fail. Values already present are not added twice.
void OfferRoomChoices(vx_Lobby& lobby, const RoomChoices& room) {
  const auto offer = [](std::vector<int>& list, int value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
  };
  offer(lobby.RoomTime, room.roundSeconds);
  // The kill-limit list counts kills; a CTF room's limit is a tenth of the entry.
  offer(lobby.RoomKills, room.mode == GameMode::CTF ? room.maxKills * vx_Lobby::KillsToFlagDivisor : room.maxKills);
  offer(lobby.maxPlayers, room.players);
  // The autopilot's room takes every player, whatever his ping.
  offer(lobby.MaxPing, kAnyPing);
}

// The order matters: a match just ended is counted first, then the run may finish, then the shop
// gets its turn, then a lost connection is noticed, and only then is a room chosen.
void UserAutopilot::Lobby(float dt) {
  const net::ClientState state = client_->state();
  // Before the first connection the state is Disconnected as well. Only after another state has
  // been seen does Disconnected mean a lost link.
  if (state != net::ClientState::Disconnected) connectSeen_ = true;
  // At the terminal the person leaves the result screen: a room left behind is a match played.
  if (choices_.lobbyOnly && roomStep_ == RoomStep::InRoom && !client_->inRoom()) {
    ++matchesPlayed_;
    roomStep_ = RoomStep::None;
  }
  // Back in the lobby from a match without its result screen, still connected: the player
  // left, or the room removed him (the lobby shows why).
  if (!choices_.lobbyOnly && roomStep_ == RoomStep::InRoom && !client_->inRoom() &&
      client_->state() != net::ClientState::Disconnected) {
    ++matchesPlayed_;
    roomStep_ = RoomStep::None;
    // Match sets left_ when it leaves by choice, which tells that case from a removal by the room.
    if (left_) {
      left_ = false;
      report_("lobby", "back to the lobby, having left match " + std::to_string(matchesPlayed_),
              {{"match", matchesPlayed_}, {"left", true}});
    } else {
      // The first notice on the screen gives the reason. If none is up, the general wording stays
      // and "kicked" is reported as false.
      std::string notice, why = "removed from the room";
      if (const vx_Lobby* shown = engine::FindObjectOfType<vx_Lobby>(true)) {
        const struct {
          const engine::Handle<engine::GameObject>& widget;
          const char* name;
          const char* why;
        } notices[] = {{shown->KickMessage, "kick", "voted out of the room"},
                       {shown->PingKickMessage, "ping", "removed from the room for a high ping"},
                       {shown->AFKKickMessage, "idle", "removed from the room for idling"}};
        for (const auto& n : notices)
          if (Shows(n.widget)) {
            notice = n.name;
            why = n.why;
            break;
          }
      }
      report_("removed", why + " during match " + std::to_string(matchesPlayed_),
              {{"match", matchesPlayed_}, {"kicked", notice == "kick"}, {"notice", notice}});
    }
  }
  // Tested before Shop, so no shop visit follows the last match: with matches and shopAfterMatches
  // both 3, the run ends without shopping.
  if (matchesPlayed_ >= choices_.matches) {
    if (!done_) report_("done", std::to_string(matchesPlayed_) + (matchesPlayed_ == 1 ? " match played" : " matches played"), {{"matches", matchesPlayed_}});
    done_ = true;
    return;
  }
  // True means a purchase or the change to the class screen is under way, so no room may be chosen
  // in this update.
  if (Shop()) return;
  // DisconnectByClientLogic means this side closed the link itself, which is no failure.
  if (state == net::ClientState::Disconnected && connectSeen_ &&
      client_->lastDisconnectCause() != net::DisconnectCause::DisconnectByClientLogic)
    return Fail(LostConnection(client_->lastDisconnectCause()));
  if (choices_.lobbyOnly) return;
  vx_Lobby* lobby = engine::FindObjectOfType<vx_Lobby>(true);
  if (!lobby) return;
  // Each lobby object has its own lists, so a lobby loaded anew is given the choices again, and
  // the same one only once.
  if (offeredTo_.get() != lobby) {
    offeredTo_ = lobby;
    OfferRoomChoices(*lobby, choices_.room);
  }
  // A join or creation is awaiting its answer; the callbacks set the step to InRoom or back to
  // None.
  if (roomStep_ != RoomStep::None) return;
  if (!client_->inLobby() || !lobby->InMainMenu()) {
    // The wait is restarted while the menu is not up, so the list is read for its full time once
    // it can be seen.
    listFor_ = kListSeconds;
    return;
  }
  // After every odd-numbered match the person fits an attachment at the weapon customizer.
  if (matchesPlayed_ % 2 == 1 && customizedAfter_ != matchesPlayed_) {
    customizedAfter_ = matchesPlayed_;
    customizer_.Begin();
    vx_UtilityHelper::LoadLevel(kCustomizerScene);
    return;
  }
  listFor_ -= dt;
  if (listFor_ > 0) return;
  ChooseRoom(*lobby);
}

// Returns true while the lobby has to wait for the shop and false when there is nothing to do. The
// steps run Open, Buying, Dressing and, in ClassScreen, Done. Finding nothing to buy, or a failed
// purchase, goes back to None, and shoppedAfterMatch_ holds off the next try until another match
// is played. A shopAfterMatches of 0 or less turns shopping off.
bool UserAutopilot::Shop() {
  if (shopStep_ == ShopStep::Done || choices_.shopAfterMatches <= 0 || matchesPlayed_ < choices_.shopAfterMatches ||
      roomStep_ != RoomStep::None || shoppedAfterMatch_ == matchesPlayed_)
    return false;
  vx_DataBase* store = vx_DataBase::Instance();
  // Done is final: without a signed-in account there is no later attempt.
  if (!store || !store->LocalUser || store->isGuest()) {
    shopStep_ = ShopStep::Done;
    return false;
  }
  vx_ShopManager* shop = engine::FindObjectOfType<vx_ShopManager>(true);
  if (!shop) shop = &engine::GameObject::Create("Shop").AddComponent<vx_ShopManager>();
  if (shopStep_ == ShopStep::None) shopStep_ = ShopStep::Open;
  // This wait serves both steps: Open needs a ready shop, and Buying may look at the outcome only
  // when the shop is no longer busy.
  if (!shop->Ready() || shop->bussy) return true;
  if (shopStep_ == ShopStep::Open) {
    // The cheapest weapon on sale that the coins cover and the level allows.
    const vx_ShopItemUI* choice = nullptr;
    // The strict comparison keeps the first of equal prices. With 500 coins and unlocked, unowned
    // weapons at 700, 300 and 300, the first at 300 is taken.
    for (const vx_ShopItemUI& entry : shop->Entries)
      if (!entry.isOwned && !entry.LevelLock && entry.Info.Price <= store->LocalUser->Coins &&
          (!choice || entry.Info.Price < choice->Info.Price))
        choice = &entry;
    if (!choice) {
      // Another look after the next match, with its coins and score.
      report_("shop", "nothing to buy yet (coins " + std::to_string(store->LocalUser->Coins) + ")",
              {{"coins", store->LocalUser->Coins}});
      shoppedAfterMatch_ = matchesPlayed_;
      shopStep_ = ShopStep::None;
      return false;
    }
    // Remembered for the later steps: the report of the purchase and ClassScreen both look the
    // weapon up by this ID.
    boughtWeapon_ = choice->ID;
    // OnBuy has to come first, since BuyCurrent is given no item.
    shop->OnBuy(*choice);
    shop->BuyCurrent();
    shopStep_ = ShopStep::Buying;
    return true;
  }
  if (shopStep_ == ShopStep::Buying) {
    // Success is told by the exact message, so a change of its wording in the shop would make each
    // purchase count as failed here.
    if (shop->LastMessage != "Purchase successfully") {
      report_("shop", "the purchase failed: " + shop->LastMessage, {{"weapon", boughtWeapon_}, {"message", shop->LastMessage}});
      shoppedAfterMatch_ = matchesPlayed_;
      shopStep_ = ShopStep::None;
      return false;
    }
    // The ID is used as an index, so a shop entry's ID must be the weapon's position in
    // AllWeapons.
    const vx_GunInfo& weapon = vx_GameData::LoadedOrDefaults().AllWeapons[static_cast<size_t>(boughtWeapon_)];
    report_("shop", "bought " + weapon.Name + " for " + std::to_string(weapon.Price) + ", coins left " +
                        std::to_string(store->LocalUser->Coins),
            {{"weapon", boughtWeapon_}, {"name", weapon.Name}, {"price", weapon.Price}, {"coins", store->LocalUser->Coins}});
    // Must be set before the scene loads, because ClassScreen acts only in this step.
    shopStep_ = ShopStep::Dressing;
    vx_UtilityHelper::LoadLevel("ClassCustomizer");
    return true;
  }
  return shopStep_ == ShopStep::Dressing;
}

void UserAutopilot::ClassScreen() {
  vx_ClassCustomize* screen = engine::FindObjectOfType<vx_ClassCustomize>(true);
  if (!screen || acted_ || shopStep_ != ShopStep::Dressing) return;
  acted_ = true;
  // Set whether or not the weapon can be equipped, so a run buys at most one weapon.
  shopStep_ = ShopStep::Done;
  const vx_GunInfo& weapon = vx_GameData::LoadedOrDefaults().AllWeapons[static_cast<size_t>(boughtWeapon_)];
  // A weapon open to all classes goes to the class already selected.
  if (!weapon.allClass) screen->ChangeClass(weapon.playerClass);
  // The number serves twice, for ShowList and as index into the slot names below, so both must
  // keep the order primary, secondary, knife, grenade. Types not listed in the switch go to the
  // primary slot.
  int slot = 0;
  switch (weapon.Type) {
    case GunType::Pistol: slot = 1; break;
    case GunType::Knife: slot = 2; break;
    case GunType::Grenade: slot = 3; break;
    default: slot = 0; break;
  }
  screen->ShowList(slot);
  const auto entry = std::find_if(screen->PanelWeaponList.begin(), screen->PanelWeaponList.end(),
                                  [&](const vx_ClassInfoUI& e) { return e.ID == boughtWeapon_; });
  // A weapon that cannot be equipped is only reported; the run goes on, and the screen is left
  // either way.
  if (entry == screen->PanelWeaponList.end() || !entry->selectable) {
    report_("loadout", weapon.Name + " can't go in the " + ToString(screen->m_Class) + " class", {{"weapon", boughtWeapon_}});
  } else {
    const std::string slotName = std::array<const char*, 4>{"primary", "secondary", "knife", "grenade"}[static_cast<size_t>(slot)];
    screen->Press(*entry);
    report_("loadout", std::string(ToString(screen->m_Class)) + " class: " + weapon.Name + " as " + slotName,
            {{"class", ToString(screen->m_Class)}, {"weapon", boughtWeapon_}, {"slot", slotName}});
  }
  screen->ReturnToScene();
}

bool UserAutopilot::Fits(const vx_RoomInfo& entry) const {
  if (!entry.JoinButton || !Shows(entry.JoinButton)) return false;
  // A private room is only for a player who has its password.
  if (entry.PrivateUI && Shows(entry.PrivateUI) != !choices_.roomPassword.empty()) return false;
  const auto shows = [](const engine::Handle<engine::Text>& text) { return text ? text->text : std::string(); };
  // A given room name decides alone; the wanted mode and map are then not looked at.
  if (!choices_.roomName.empty()) return shows(entry.RoomNameText) == RoomName();
  if (choices_.want.mode && shows(entry.GameModeText) != ToString(*choices_.want.mode)) return false;
  if (!choices_.want.map.empty() && shows(entry.MapNameText) != choices_.want.map) return false;
  return true;
}

void UserAutopilot::ChooseRoom(vx_Lobby& lobby) {
  // Tries 1 to 6 go on and the seventh fails. Retry leaves the count alone; OnJoinedRoom sets it
  // back to 0.
  if (++roomTries_ > kRoomTries) return Fail("found no room to join or make after " + std::to_string(kRoomTries) + " tries");
  for (const engine::Handle<vx_RoomInfo>& entry : lobby.CacheRoomList) {
    if (!entry || !Fits(*entry)) continue;
    auto* join = entry->JoinButton->GetComponent<engine::Button>();
    // An entry whose button does not take the click is passed over for the next one.
    if (!join || !join->Click()) continue;
    roomStep_ = RoomStep::Joining;
    const std::string name = entry->cacheInfo.name;
    report_("room_list", "joins " + name + " from the room list", {{"room", name}, {"private", entry->isPrivate()}});
    if (entry->isPrivate()) {
      // The password window is up: the password is typed and confirmed.
      if (!lobby.RoomPasswordInput) return Fail("the lobby asks for no room password");
      lobby.RoomPasswordInput->Type(choices_.roomPassword, false);
      // The window's name is part of the search, because the rows of the room list have join
      // buttons too.
      engine::Button* confirm = FindButton({"roompasswordwindow/joinbutton"});
      if (!confirm) return Fail("the room password window has no join button");
      confirm->Click();
    }
    return;
  }
  // Quick match is used only when no name, mode, map or password was asked for. Otherwise the
  // autopilot makes the room itself.
  if (choices_.roomName.empty() && !choices_.want.any() && choices_.roomPassword.empty()) {
    engine::Button* quick = FindButton({"quick match"});
    if (!quick) return Fail("the lobby offers no quick match");
    roomStep_ = RoomStep::QuickMatch;
    // Cleared before the click, so only a failure of this attempt can mark the room as created.
    randomFailed_ = false;
    report_("room_list", "quick match", {{"quick_match", true}});
    quick->Click();
    return;
  }
  MakeRoom(lobby);
}

void UserAutopilot::MakeRoom(vx_Lobby& lobby) {
  engine::Button* open = FindButton({"create room"});
  if (!open) return Fail("the lobby offers no room creation");
  open->Click();
  const RoomChoices& room = choices_.room;
  const std::vector<SceneInfo>& maps = vx_GameData::LoadedOrDefaults().AllScenes;
  // Each choice is stepped with its "next" button until the window shows the one wanted.
  const auto step = [](const char* row, int count, const std::function<bool()>& chosen) {
    for (int i = 0; i < count && !chosen(); ++i)
      if (engine::Button* next = FindButton({(std::string(row) + "/next").c_str()})) next->Click();
    return chosen();
  };
  // An index outside the list gives -1 instead of a read past its end.
  const auto at = [](const std::vector<int>& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : -1;
  };
  // The rows are set in this order, and the first that cannot be set ends the chain. Each list's
  // size is read only when its turn comes, after the rows before it have been set.
  const bool made =
      step("map", static_cast<int>(maps.size()), [&] { return lobby.SelectedMap() && lobby.SelectedMap()->ShowName == room.map; }) &&
      step("gamemode", static_cast<int>(lobby.GameModes.size()),
           [&] { return lobby.SelectedMode() && lobby.SelectedMode()->m_GameMode == room.mode; }) &&
      step("roundtime", static_cast<int>(lobby.RoomTime.size()), [&] { return at(lobby.RoomTime, lobby.r_Time) == room.roundSeconds; }) &&
      step("killlimit", static_cast<int>(lobby.RoomKills.size()), [&] { return lobby.GetKills() == room.maxKills; }) &&
      step("maxplayers", static_cast<int>(lobby.maxPlayers.size()), [&] { return at(lobby.maxPlayers, lobby.players) == room.players; }) &&
      step("maxping", static_cast<int>(lobby.MaxPing.size()), [&] { return at(lobby.MaxPing, lobby.CurrentMaxPing) == kAnyPing; });
  if (!made) return Fail("the create-room window does not offer the room asked for");
  // A tap flips the toggle, so it is tapped only when its state differs from the wanted one.
  if (lobby.WithBotsToggle && lobby.WithBotsToggle->isOn() != room.bots) lobby.WithBotsToggle->Tap();
  if (!choices_.roomName.empty() && lobby.RoomNameInput) {
    lobby.RoomNameInput->SetText("");
    lobby.RoomNameInput->Type(RoomName());
  }
  if (lobby.PasswordInput) {
    // Emptied even when no password is wanted, so that one left in the field does not close the
    // room to others.
    lobby.PasswordInput->SetText("");
    if (!choices_.roomPassword.empty()) lobby.PasswordInput->Type(choices_.roomPassword, false);
  }
  engine::Button* create = FindButton({"createroomwindow/createbutton"});
  if (!create) return Fail("the create-room window has no create button");
  // Set before the click, because the callbacks ignore an answer that arrives in any other step.
  roomStep_ = RoomStep::Creating;
  create->Click();
}

// Back to the room list for another look (a room made by someone else at the same moment, a
// room that filled up).
void UserAutopilot::Retry(const std::string& why) {
  report_("room_list", why, {{"retry", true}});
  roomStep_ = RoomStep::None;
  listFor_ = kListSeconds;
  // Lobby chooses a room only while the main menu window is up, so the create or password window
  // has to be left first.
  if (vx_Lobby* lobby = engine::FindObjectOfType<vx_Lobby>(true)) lobby->ChangeWindow(lobby->MainMenuWindow);
}

void UserAutopilot::OnJoinRoomFailed(net::ErrorCode code, const std::string& message) {
  if (roomStep_ != RoomStep::Joining) return;
  // Another try would type the same password again, so this ends the run instead of going through
  // Retry.
  if (code == net::ErrorCode::WrongSecret) return Fail("the room service refused the room password");
  Retry("cannot join: " + message);
}

void UserAutopilot::OnCreateRoomFailed(net::ErrorCode, const std::string& message) {
  // QuickMatch counts here too, because a quick match that finds no room goes on to make one.
  if (roomStep_ != RoomStep::Creating && roomStep_ != RoomStep::QuickMatch) return;
  Retry("cannot make the room: " + message);
}

// No Retry here: the quick match is still running and ends in OnJoinedRoom or OnCreateRoomFailed.
// The flag only records that the room, if one comes, is a new one.
void UserAutopilot::OnJoinRandomFailed(net::ErrorCode, const std::string&) {
  if (roomStep_ == RoomStep::QuickMatch) randomFailed_ = true;
}

void UserAutopilot::OnJoinedRoom() {
  if (roomStep_ == RoomStep::None || roomStep_ == RoomStep::InRoom) return;
  // After a failed random join the room entered is the one made in its place, so it is reported as
  // created.
  const bool created = roomStep_ == RoomStep::Creating || (roomStep_ == RoomStep::QuickMatch && randomFailed_);
  roomStep_ = RoomStep::InRoom;
  roomTries_ = 0;
  left_ = false;
  const net::Table& props = client_->roomProperties();
  const std::string map = props.Get(PropertiesKeys::LevelName).AsString();
  const std::string& room = client_->roomName();
  report_("room", (created ? "created " : "joined ") + room + ", loading " + map,
          {{"room", room},
           {"created", created},
           {"map", map},
           {"mode", props.Get(PropertiesKeys::RoomGameMode).AsString()},
           {"private", !choices_.roomPassword.empty()}});
}

// Plays through match_ until the result is up, then reads it and goes back to the lobby. Leaving
// early is the other way out, and in that case Lobby does the counting.
void UserAutopilot::Match(float dt) {
  const vx_GameFinish* finish = engine::FindObjectOfType<vx_GameFinish>(true);
  // The result is reported once per match scene, since resultRead_ is reset when the scene
  // changes.
  if (!resultRead_ && finish && finish->ContentVisible) {
    resultRead_ = true;
    lobbyIn_ = kResultSeconds;
    const MatchResult& r = finish->Result;
    report_("result",
            "kills " + std::to_string(r.kills) + ", deaths " + std::to_string(r.deaths) + ", total score " +
                std::to_string(r.total) + ", coins " + std::to_string(r.coins) + (r.victory ? ", victory" : ""),
            {{"kills", r.kills},
             {"deaths", r.deaths},
             {"score", r.score},
             {"total", r.total},
             {"coins", r.coins},
             {"victory", r.victory},
             {"minutes", r.minutes}});
  }
  if (!resultRead_) {
    // Time counts only after the reading pause in Update and stops once the result is up. A
    // leaveAfter of 0 or less means staying to the end.
    inMatchFor_ += dt;
    if (choices_.leaveAfter > 0 && inMatchFor_ >= choices_.leaveAfter && !left_) {
      // Without a menu the match simply goes on, and leaving is tried again on the next update.
      if (vx_RoomMenu* menu = engine::FindObjectOfType<vx_RoomMenu>(true)) {
        left_ = true;
        report_("leave", "leaves match " + std::to_string(matchesPlayed_ + 1) + " after " +
                             std::to_string(static_cast<int>(choices_.leaveAfter)) + " s",
                {{"match", matchesPlayed_ + 1}});
        menu->LeftOfRoom();
        return;
      }
    }
    // After leaving, the player is no longer driven while the scene is still up.
    if (!left_) match_.Update(dt);
    return;
  }
  if (lobbyIn_ < 0) return;
  lobbyIn_ -= dt;
  if (lobbyIn_ > 0) return;
  if (engine::Button* lobby = FindButton({"lobby"})) {
    lobbyIn_ = -1;
    ++matchesPlayed_;
    // Set to None together with the count, or Lobby would find InRoom without a room and count the
    // same match a second time.
    roomStep_ = RoomStep::None;
    report_("lobby", "back to the lobby after match " + std::to_string(matchesPlayed_),
            {{"match", matchesPlayed_}});
    lobby->Click();
  }
}
