/*
 * Builds the ranking, administration and friends screens as trees of objects. Each builder creates
 * a root, attaches the behaviours, stores the widgets in their handle fields and gives the buttons
 * lambdas that call back into those behaviours. The struct it returns holds handles to the parts a
 * caller needs to drive, such as the refresh button or the friend name input. No data is loaded
 * here: requests start when a button's method or a behaviour's own start-up runs.
 */
#include "accounts/account_screens.h"

#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui_build.h"

namespace {

using engine::build::Action;
using engine::build::Child;
using engine::build::Label;

engine::GameObject& Canvas(const std::string& name) {
  engine::GameObject& root = engine::GameObject::Create(name);
  root.AddComponent<engine::Canvas>();
  return root;
}

}  // namespace

vx_RankingScreen BuildRankingScreen() {
  // Declared first, so it is destroyed last among the locals, after the handle fields below have
  // been filled in. A statement moved above it would build outside the scope.
  engine::BuildScope build(engine::ActiveScene());
  vx_RankingScreen screen;
  engine::GameObject& root = Canvas("Ranking");
  screen.root = &root;
  Label(root, "Title", "Ranking");
  engine::GameObject& header = Child(root, "Header");
  // The same string serves as object name and as shown text.
  for (const char* column : {"#", "Player", "Score", "Kills", "Deaths"}) Label(header, column, column);
  vx_RankingPro& ranking = root.AddComponent<vx_RankingPro>();
  ranking.RankingPanel = &Child(root, "Rows").transform();
  screen.ranking = &ranking;
  // Capturing a reference by reference binds to the component itself and not to a local variable,
  // so the lambda stays usable after this function returns, for as long as the component exists.
  screen.refresh = &Action(root, "RefreshButton", "Refresh", &ranking, [&ranking] { ranking.Refresh(); });
  return screen;
}

vx_AdminScreen BuildAdminScreen() {
  engine::BuildScope build(engine::ActiveScene());
  vx_AdminScreen screen;
  engine::GameObject& root = Canvas("AdminPanel");
  screen.root = &root;

  engine::GameObject& banWindow = Child(root, "BanWindow");
  vx_BanManagerPro& bans = banWindow.AddComponent<vx_BanManagerPro>();
  bans.SearchInput = &Child(banWindow, "Search").AddComponent<engine::InputField>();
  Action(banWindow, "SearchButton", "Search", &bans, [&bans] { bans.Search(); });
  bans.UserNameText = Label(banWindow, "Name");
  bans.KillsText = Label(banWindow, "Kills");
  bans.DeathsText = Label(banWindow, "Deaths");
  bans.ScoreText = Label(banWindow, "Score");
  bans.PlayTimeText = Label(banWindow, "PlayTime");
  bans.IPText = Label(banWindow, "IP");
  bans.StatusText = Label(banWindow, "Status");
  bans.LogText = Label(banWindow, "Log");
  engine::GameObject& reason = Child(banWindow, "BanReason", false);
  bans.ReasonText = &Child(reason, "Reason").AddComponent<engine::InputField>();
  // The slot order is a contract with SearchUser, which switches slots 0 and 1 off for a banned
  // account and slot 2 off for the others. Swapping two slots would show the wrong controls.
  bans.BanUI[0] = &reason;
  bans.BanUI[1] = &Child(banWindow, "BanControl", false);
  Action(*bans.BanUI[1], "BanButton", "Ban", &bans, [&bans] { bans.Ban(); });
  bans.BanUI[2] = &Child(banWindow, "UnbanControl", false);
  Action(*bans.BanUI[2], "UnbanButton", "Unban", &bans, [&bans] { bans.UnBan(); });
  engine::GameObject& statusRow = Child(banWindow, "StatusButtons");
  // The four rounds match the size of StatusButtons and the range 0 to 3 that ChangeStatus
  // accepts. `status` is captured by value because the loop variable is gone by the time a button
  // is pressed.
  for (int status = 0; status < 4; ++status) {
    const std::string name = vx_BanManagerPro::StatusName(static_cast<LoginUserInfo::Status>(status));
    bans.StatusButtons[status] = &Action(statusRow, name + "Button", name, &bans, [&bans, status] { bans.ChangeStatus(status); });
    // Hidden until SearchUser has found an account that is not banned.
    bans.StatusButtons[status]->gameObject().SetActive(false);
  }
  bans.LoadingUI = &Child(banWindow, "Loading", false);
  screen.bans = &bans;

  engine::GameObject& statisticsWindow = Child(root, "StatisticsWindow");
  // Needs no button: its Start sends the request.
  vx_DataBaseStatictics& statistics = statisticsWindow.AddComponent<vx_DataBaseStatictics>();
  statistics.PlayersCountText = Label(statisticsWindow, "Players");
  statistics.LastPlayersCountText = Label(statisticsWindow, "ActiveLately");
  statistics.BanPlayersCountText = Label(statisticsWindow, "Banned");
  statistics.GamePlayTimeText = Label(statisticsWindow, "PlayTime");
  screen.statistics = &statistics;

  engine::GameObject& deskWindow = Child(root, "TicketDesk");
  vx_SupportTicketManager& desk = deskWindow.AddComponent<vx_SupportTicketManager>();
  desk.TicketsPanel = &Child(deskWindow, "Tickets").transform();
  desk.TitleText = Label(deskWindow, "Title");
  desk.NameText = Label(deskWindow, "Author");
  desk.MessageText = Label(deskWindow, "Message");
  desk.ReplyInput = &Child(deskWindow, "Reply").AddComponent<engine::InputField>();
  Action(deskWindow, "ReplyButton", "Reply", &desk, [&desk] { desk.Reply(); });
  Action(deskWindow, "ReloadButton", "Reload", &desk, [&desk] { desk.LoadTickets(); });
  screen.desk = &desk;
  return screen;
}

vx_FriendsPanel BuildFriendsPanel(engine::GameObject* parent) {
  engine::BuildScope build(engine::ActiveScene());
  vx_FriendsPanel panel;
  engine::GameObject& root = parent ? Child(*parent, "Friends") : Canvas("Friends");
  panel.root = &root;
  // The list and its UI sit on the root, not on the window that ui.Panel points to, so switching
  // the window off does not switch off the object that carries them.
  vx_FriendList& list = root.AddComponent<vx_FriendList>();
  panel.list = &list;
  engine::GameObject& window = Child(root, "FriendsPanel");
  vx_FriendListUI& ui = root.AddComponent<vx_FriendListUI>();
  ui.Panel = &window;
  ui.FriendManager = &list;
  // The two behaviours point at each other, and both links are set before the build scope closes.
  list.FriendUI = &ui;
  ui.FriendsCountText = Label(window, "Count", "0/0");
  ui.ConnectFriendsText = Label(window, "Online", "0");
  ui.ArrowImage = &Child(window, "SortArrow").AddComponent<engine::Image>();
  Action(window, "SortButton", "Online first", &ui, [&ui] { ui.ChangeOnlineFirst(); });
  Action(window, "ShowButton", "Friends", &ui, [&ui] { ui.SetShow(); });
  ui.LogText = Label(window, "Log");
  ui.PanelList = &Child(window, "List").transform();
  panel.nameInput = &Child(window, "FriendName").AddComponent<engine::InputField>();
  // Bound to the input field itself. The Add lambda must not refer to `panel`, a local whose
  // handles are handed to the caller on return.
  engine::InputField& input = *panel.nameInput;
  panel.addButton = &Action(window, "AddButton", "Add", &list, [&list, &input] { list.AddFriend(input); });
  panel.ui = &ui;
  return panel;
}
