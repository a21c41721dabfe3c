// The lobby scene's objects for the headless UI: the controller, its windows (0 nickname,
// 1 header, 2 main menu with the room list, 3 create room, 4 settings, 5 change server, 6 quit,
// 7 room password, 8 seeking a match, 9 staff password, 10 ping too high, 11 disconnected,
// 12 new level, 13 shop), the three notices, the loading screen and the fade. The main menu
// hosts the friends panel ("FriendsPanel") and links to the shop window and to the class,
// weapon customizer and ranking scenes.
#pragma once

#include "accounts/account_screens.h"
#include "platform/engine/object.h"

namespace engine {
class GameObject;
}
class vx_Lobby;
class vx_RoomInfo;
class vx_ShopScreen;

struct vx_LobbyScreen {
  engine::Handle<engine::GameObject> root;
  engine::Handle<vx_Lobby> lobby;
  engine::Handle<engine::GameObject> friendsPanel;
  vx_FriendsPanel friends;
  engine::Handle<vx_ShopScreen> shop;
};

// Builds the screen in the active scene; its behaviours wake once the whole tree exists.
vx_LobbyScreen BuildLobbyScreen();

// One room-list entry under `panel`, its join button bound to the entry.
vx_RoomInfo* BuildRoomEntry(engine::GameObject& panel, vx_Lobby& lobby);
