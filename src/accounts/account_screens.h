// The headless screens of the ranking scene, the administration scene and the lobby's friends
// panel: their objects and widgets, built in the active scene (their behaviours wake once the
// whole tree exists). The scene builders and the terminal commands use the same screens.
#pragma once

#include <array>

#include "accounts/ban_manager.h"
#include "accounts/friend_list.h"
#include "accounts/ranking.h"
#include "accounts/support_ticket_manager.h"
#include "platform/engine/game_object.h"

struct vx_RankingScreen {
  engine::Handle<engine::GameObject> root;
  engine::Handle<vx_RankingPro> ranking;
  engine::Handle<engine::Button> refresh;
};
vx_RankingScreen BuildRankingScreen();

// The administration scene ("AdminPanel"): the ban window, the statistics window and the ticket desk.
struct vx_AdminScreen {
  engine::Handle<engine::GameObject> root;
  engine::Handle<vx_BanManagerPro> bans;
  engine::Handle<vx_DataBaseStatictics> statistics;
  engine::Handle<vx_SupportTicketManager> desk;
};
vx_AdminScreen BuildAdminScreen();

struct vx_FriendsPanel {
  engine::Handle<engine::GameObject> root;
  engine::Handle<vx_FriendList> list;
  engine::Handle<vx_FriendListUI> ui;
  engine::Handle<engine::InputField> nameInput;
  engine::Handle<engine::Button> addButton;
};
// The panel under `parent` (a lobby's canvas), or as a canvas of its own when none is given.
vx_FriendsPanel BuildFriendsPanel(engine::GameObject* parent = nullptr);
