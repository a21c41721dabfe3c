/*
 * Runs the ranking, ticket, friends and admin commands by building the game's own screens without
 * a display and reading their text fields. Each Run function opens a Session, signs in where an
 * account is needed, starts an action on a screen object and then calls Step until that object's
 * busy flag or counter clears. Only then is the outcome read, often by comparing a label with an
 * exact text, so a reworded label on a screen makes the command report failure. Results go to
 * standard output; Fail puts errors on standard error and ends the command with status 1.
 */
#include "app/commands/account_screen_commands.h"

#include <iomanip>
#include <iostream>
#include <memory>

#include "accounts/account_screens.h"
#include "accounts/database.h"
#include "accounts/database_utils.h"
#include "app/commands/command_session.h"
#include "match/game_data.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace {

// Leaves by exception rather than by exit, so the Session and screens of the calling function are
// destroyed on the way out. Being noreturn, it lets callers go on as if the tested condition held.
[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "vxfps: " << message << "\n";
  throw CLI::RuntimeError(1);
}

// Opens the session and signs in; fails with the sign-in screen's message.
void OpenSignedIn(Session& session, const std::string& name, bool passDeviceBan = false) {
  // No message is added here, unlike in Fail: the two calls are left to say what went wrong.
  if (!session.Open(passDeviceBan)) throw CLI::RuntimeError(1);
  if (!SignIn(session, name, false)) throw CLI::RuntimeError(1);
}

// ---------------------------------------------------------------- ranking

void RunRanking(const std::string& backendUrl, int top) {
  Session session(backendUrl);
  if (!session.Open()) throw CLI::RuntimeError(1);
  vx_RankingScreen screen = BuildRankingScreen();
  screen.ranking->Top = top;
  // Both conditions are needed. Requesting alone is also false before a request has begun, and the
  // empty LastOutcome tells that case from a finished one.
  session.Step([&] { return !screen.ranking->LastOutcome.empty() && !screen.ranking->Requesting; });
  const vx_RankingPro& ranking = *screen.ranking;
  // "Any user register yet." is the answer for a game without accounts. It is let through as an
  // empty list, so the command prints that nobody is ranked and succeeds.
  if (ranking.LastOutcome != "ok" && ranking.LastOutcome != "Any user register yet.")
    Fail("the ranking could not be loaded: " + ranking.LastOutcome);
  if (ranking.currentList.empty()) {
    std::cout << "Nobody is ranked yet.\n";
    return;
  }
  std::cout << std::left << std::setw(6) << "#" << std::setw(36) << "Player" << std::right << std::setw(10) << "Score"
            << std::setw(8) << "Kills" << std::setw(8) << "Deaths" << "\n";
  for (const auto& row : ranking.currentList) {
    if (!row) continue;
    std::cout << std::left << std::setw(6) << row->RankText->text << std::setw(36) << row->PlayerNameText->text
              << std::right << std::setw(10) << row->ScoreText->text << std::setw(8) << row->KillsText->text
              << std::setw(8) << row->DeathsText->text << "\n";
  }
}

// ---------------------------------------------------------------- ticket

struct TicketOptions {
  std::string backendUrl, name, title, message;
  bool close = false;
};

void RunTicket(const TicketOptions& options) {
  Session session(options.backendUrl);
  OpenSignedIn(session, options.name);
  vx_UserSupport& support = *session.screen.support;
  // Signing in can leave the support form busy looking for an open ticket; its window and texts
  // are read only after that has ended.
  session.Step([&] { return !support.sending; });
  // The visible reply window is what marks an open ticket. The value is taken once, before
  // anything is closed or sent.
  const bool open = support.ReplyWindow->activeSelf();
  if (open) {
    std::cout << "Your open ticket (#" << support.PendingReplyID << "):\n  " << support.MessageText->text
              << "\nReply: " << support.ReplyText->text << "\n";
  }
  if (options.close) {
    if (!open) Fail("you have no open ticket to close");
    // The button's state carries the rule about answered tickets. CloseTicket is called directly,
    // not through the button, so the rule has to be checked here first.
    if (!support.CloseButton->interactable) Fail("the ticket can be closed once staff have answered it");
    support.CloseTicket();
    session.Step([&] { return !support.sending; });
    // The support form reports through the sign-in screen's log line, and any text other than this
    // one counts as a refusal.
    if (session.screen.login->LogText->text != "Close ticket!") Fail("the ticket could not be closed (see the log above)");
    std::cout << "Close ticket!\n";
    return;
  }
  // With an open ticket and neither --title nor --message, showing it was the whole job. Without
  // an open ticket the command goes on and prompts for whichever of the two is absent.
  if (open && options.title.empty() && options.message.empty()) return;
  support.TitleInput->SetText(options.title.empty() ? Prompt("Title", false) : options.title);
  support.ContentInput->SetText(options.message.empty() ? Prompt("Message", false) : options.message);
  // Setting the two inputs updates the button, so its state tells whether both texts are long
  // enough. As with closing, Send is called directly and this test stands in for the click.
  if (!support.SummitButton->interactable)
    Fail("a ticket needs a title of at least " + std::to_string(vx_UserSupport::kMinTitleLength) +
         " characters and a message of at least " + std::to_string(vx_UserSupport::kMinMessageLength));
  support.Send();
  session.Step([&] { return !support.sending; });
  if (session.screen.login->LogText->text != "Summited!") Fail("the ticket was not accepted (see the log above)");
  std::cout << "Summited! " << vx_UserSupport::kAwaitingReply << "\n";
}

// ---------------------------------------------------------------- friends

struct FriendsOptions {
  // `name` is the sign-in name of an account, `nick` the nickname of a guest, and `friendName` the
  // person to add or remove. An empty `room` means that no room service is contacted and only the
  // names are listed.
  std::string backendUrl, name, nick, action, friendName, room;
  bool guest = false;
};

// Connects the device's room client to HOST:PORT and joins the lobby; false (said) when it can't.
bool JoinLobby(Session& session, const std::string& hostPort) {
  const auto colon = hostPort.rfind(':');
  // A missing colon gives 0 and so does a port such as "abc", since atoi returns 0 for text
  // without leading digits. The range test below then refuses both.
  const int port = colon == std::string::npos ? 0 : std::atoi(hostPort.c_str() + colon + 1);
  if (port < 1 || port > 65535) {
    std::cerr << "vxfps: --room must be HOST:PORT (got \"" << hostPort << "\")\n";
    return false;
  }
  // The address has to be in place before ConnectToRegion, which is given only a region and the
  // game version.
  session.device->System<net::NetworkClient>().UseServer(hostPort.substr(0, colon), static_cast<uint16_t>(port));
  net::RoomClient& client = net::Client();
  client.ConnectToRegion("eu", vx_GameData::LoadedOrDefaults().GameVersion(), "");
  // The lobby can be joined only from the connected state, so this waits for it first. Step
  // returns false if the condition is still unmet at the limit of 10.
  if (!session.Step([&] { return client.state() == net::ClientState::ConnectedToMaster; }, 10)) {
    std::cerr << "vxfps: cannot reach the room service at " << hostPort << "\n";
    return false;
  }
  client.JoinLobby();
  return session.Step([&] { return client.inLobby(); }, 10);
}

void RunFriends(const FriendsOptions& options) {
  Session session(options.backendUrl);
  if (options.guest) {
    if (!session.Open()) throw CLI::RuntimeError(1);
    // The guest button's rule, without its move on to the lobby scene.
    if (!session.screen.login->isGuestAllowed()) Fail("guest play is not available now");
    vx_DataBase::Instance()->SetGuest(true);
    // Set before the lobby is joined and the list is loaded, because a guest's list is kept under
    // this nickname.
    net::Client().SetNickName(options.nick);
  } else {
    OpenSignedIn(session, options.name);
    net::Client().SetNickName(vx_DataBase::Instance()->LocalUser->NickName);
  }
  if (!options.room.empty() && !JoinLobby(session, options.room)) throw CLI::RuntimeError(1);
  vx_FriendsPanel panel = BuildFriendsPanel();
  session.device->Step(0.05f);
  vx_FriendList& list = *panel.list;
  // Loads the stored list first, so that add and remove change the existing entries and the test
  // against list.Friends below has something to search.
  list.GetFriendsStore();
  if (options.action == "add") {
    panel.nameInput->SetText(options.friendName);
    // AddFriend returns no result that is used here. Comparing the list's line before and after
    // shows whether a name went in; if the line is unchanged, the panel's log text holds the
    // reason, or is empty when there was nothing to add.
    const std::string before = list.Line();
    list.AddFriend(*panel.nameInput);  // the add button's action (the panel stays hidden off the room service)
    if (list.Line() == before) {
      std::string shown = panel.ui->LogText->text;
      Fail(shown.empty() ? "nothing to add" : shown);
    }
  } else if (options.action == "remove") {
    if (std::find(list.Friends.begin(), list.Friends.end(), options.friendName) == list.Friends.end())
      Fail(options.friendName + " is not on your friends list");
    list.RemoveFriend(options.friendName);
  }
  // Saves run while the session steps, so leaving earlier could drop the change. With `list` no
  // save is started by this function, and an empty LastSaveOutcome below is then not an error.
  session.Step([&] { return list.SavesInFlight == 0; });
  if (!list.LastSaveOutcome.empty() && list.LastSaveOutcome != "saved")
    Fail("the friends list was not saved: " + list.LastSaveOutcome);
  // On the room service the panel's entries say who is online and where, after the next lookup.
  if (!options.room.empty()) session.Step([&] { return !list.FriendList.empty() || list.Friends.empty(); }, 5);
  int shown = 0;
  for (const std::string& name : list.Friends) {
    // The placeholder is not a friend and isn't counted, so a list holding nothing else still
    // prints "No friends on the list."
    if (name == vx_FriendList::kPlaceholder) continue;
    std::cout << name;
    for (const auto& entry : panel.ui->cacheFriendsInfo)
      if (entry && entry->NameText->text == name)
        std::cout << "  " << entry->StatusText->text << (entry->roomName.empty() ? "" : "  in room " + entry->roomName);
    std::cout << "\n";
    ++shown;
  }
  if (shown == 0) std::cout << "No friends on the list.\n";
}

// ---------------------------------------------------------------- admin

struct AdminOptions {
  std::string backendUrl, name, action, account, reason, status;
};

// Every action but `stats` first searches for the account and prints it, and then acts on the user
// that the search left in bans.CurrentUser.
void RunAdmin(const AdminOptions& options) {
  Session session(options.backendUrl);
  OpenSignedIn(session, options.name, true);
  const LoginUserInfo& staff = *vx_DataBase::Instance()->LocalUser;
  // Checked before the admin screen is built, so an ordinary account gets a clear message and
  // sends no administration request.
  if (!staff.isStaff()) Fail(staff.LoginName + " is not a staff account: only administrators and moderators administer");
  vx_AdminScreen screen = BuildAdminScreen();
  vx_BanManagerPro& bans = *screen.bans;
  // The new screen loads its statistics and its desk by itself. Both must be finished before the
  // figures are read or a search is started.
  session.Step([&] { return screen.statistics->done && !screen.desk->requesting; });
  if (options.action == "stats") {
    const auto& s = *screen.statistics;
    std::cout << "Registered players: " << s.PlayersCountText->text << "\nActive lately: " << s.LastPlayersCountText->text
              << "\nBanned: " << s.BanPlayersCountText->text << "\nTotal play time: " << s.GamePlayTimeText->text << "\n";
    // Returns before the account is looked at, which is why `stats` may be run without one.
    return;
  }
  bans.SearchInput->SetText(options.account);
  bans.Search();
  session.Step([&] { return !bans.isRequesting; });
  // A search that finds nobody leaves CurrentUser null, and the log text then gives the reason.
  // Past this line there is a user to ban, unban or change.
  if (!bans.CurrentUser) Fail("no account '" + options.account + "': " + bans.LogText->text);
  // These labels carry markup for the screen, such as the bold tags around "Status:", so they go
  // through PlainText before they are printed.
  for (auto* text : {&bans.UserNameText, &bans.StatusText, &bans.ScoreText, &bans.KillsText, &bans.DeathsText,
                     &bans.PlayTimeText, &bans.IPText})
    std::cout << PlainText((*text)->text) << "\n";
  // Shared by ban and unban: waits for the request to end and accepts only the exact success text.
  auto finish = [&](const std::string& success) {
    session.Step([&] { return !bans.isRequesting; });
    // An empty log, or the text left by a successful search, says nothing about this request. The
    // backend's raw reply is shown in those cases, and the screen's own message in the others.
    if (bans.LogText->text != success) Fail(bans.LogText->text.empty() || bans.LogText->text == "information obtained."
                                                ? "refused: " + bans.LastReply
                                                : bans.LogText->text);
    std::cout << success << "\n";
  };
  if (options.action == "ban") {
    bans.ReasonText->SetText(options.reason);
    // Clears what the search wrote, so that whatever is in the log after Ban comes from the ban.
    bans.LogText->text.clear();
    bans.Ban();
    finish("User banned.");
  } else if (options.action == "unban") {
    bans.LogText->text.clear();
    bans.UnBan();
    finish("User UnBanned.");
  } else if (!options.status.empty()) {
    // Reached only by `status` with --set; a plain `status` is done once the account is printed.
    // The name is turned into its number by comparing it with StatusName for 0 to 3, so the names
    // live in one place.
    int next = -1;
    for (int i = 0; i < 4; ++i)
      if (vx_BanManagerPro::StatusName(static_cast<LoginUserInfo::Status>(i)) == options.status) next = i;
    bans.LogText->text.clear();
    bans.ChangeStatus(next);
    session.Step([&] { return !bans.isRequesting; });
    const std::string expected = "<b>Status:</b> " + options.status;
    // The label alone is not proof. Setting Moderator on an account that is already Moderator
    // shows the expected text before any answer, so the backend's reply must confirm the change as
    // well.
    if (bans.StatusText->text != expected || !IsBackendSuccess(14, bans.LastReply))
      Fail(bans.LogText->text.empty() ? "refused: " + bans.LastReply : bans.LogText->text);
    std::cout << PlainText(expected) << "\n";
  }
}

}  // namespace

void AddAccountScreenCommands(CLI::App& app) {
  // Option values are held in shared pointers that the callbacks copy, since the callbacks run
  // after this function has returned. Each command here has its own set, so none sees another's
  // values.
  auto top = std::make_shared<int>(100);
  auto rankingUrl = std::make_shared<std::string>();
  CLI::App* ranking = app.add_subcommand("ranking", "Show the ranking of the best accounts (for guests too)");
  AddBackendOption(*ranking, *rankingUrl);
  ranking->add_option("--top", *top, "How many entries to ask for")->capture_default_str()->check(CLI::Range(1, 1000));
  ranking->callback([=] { RunRanking(*rankingUrl, *top); });

  auto ticket = std::make_shared<TicketOptions>();
  CLI::App* ticketCommand = app.add_subcommand(
      "ticket", "Sign in and show your open support ticket and its reply; write a new one (title of 3+ and message of "
                "14+ characters, prompted when absent) or --close an answered one");
  AddBackendOption(*ticketCommand, ticket->backendUrl);
  ticketCommand->add_option("--name", ticket->name, "Sign-in name (prompted when absent)");
  ticketCommand->add_option("--title", ticket->title, "Title of a new ticket");
  ticketCommand->add_option("--message", ticket->message, "Message of a new ticket");
  ticketCommand->add_flag("--close", ticket->close, "Close your answered ticket");
  ticketCommand->callback([=] { RunTicket(*ticket); });

  auto friends = std::make_shared<FriendsOptions>();
  CLI::App* friendsCommand = app.add_subcommand(
      "friends", "Your friends list (kept with the account; a guest's on this device under the nickname): list, add "
                 "NICKNAME, remove NICKNAME");
  AddBackendOption(*friendsCommand, friends->backendUrl);
  friendsCommand->add_option("action", friends->action, "list, add or remove")
      ->check(CLI::IsMember({"list", "add", "remove"}))
      ->default_str("list");
  friendsCommand->add_option("nickname", friends->friendName, "The friend's nickname (add, remove)");
  friendsCommand->add_option("--name", friends->name, "Sign-in name (prompted when absent)");
  friendsCommand->add_flag("--guest", friends->guest, "As a guest: the list kept on this device under --nick");
  friendsCommand->add_option("--nick", friends->nick, "The guest's nickname (with --guest)");
  friendsCommand->add_option("--room", friends->room,
                             "HOST:PORT of a room service (vxfps-room): show who is online and in which room");
  friendsCommand->callback([=] {
    // default_str only sets the text shown in the help and leaves the string empty, so the default
    // action is filled in here, before the test below compares it.
    if (friends->action.empty()) friends->action = "list";
    // Whether a nickname is needed depends on the action, which a per-option check can't see.
    // Testing it here reports a usage error before any session is opened or password asked for.
    if (friends->action != "list" && friends->friendName.empty())
      throw CLI::ValidationError("nickname", "'" + friends->action + "' needs the friend's nickname");
    RunFriends(*friends);
  });

  auto admin = std::make_shared<AdminOptions>();
  CLI::App* adminCommand = app.add_subcommand(
      "admin", "Administration with a staff sign-in: 'status ACCOUNT' looks an account up (--set changes its status), "
               "'ban ACCOUNT --reason TEXT', 'unban ACCOUNT', 'stats' the game-wide statistics");
  AddBackendOption(*adminCommand, admin->backendUrl);
  adminCommand->add_option("action", admin->action, "status, ban, unban or stats")
      ->required()
      ->check(CLI::IsMember({"status", "ban", "unban", "stats"}));
  adminCommand->add_option("account", admin->account, "The account's sign-in name (status, ban, unban)");
  adminCommand->add_option("--name", admin->name, "The staff account's sign-in name (prompted when absent)");
  adminCommand->add_option("--reason", admin->reason, "Why the account is banned (ban)");
  adminCommand->add_option("--set", admin->status, "New status (status): NormalUser, Moderator or Admin")
      ->check(CLI::IsMember({"NormalUser", "Moderator", "Admin"}));
  adminCommand->callback([=] {
    // The same kind of check across options: `stats` is the one action that needs no account, and
    // only `ban` needs a reason.
    if (admin->action != "stats" && admin->account.empty())
      throw CLI::ValidationError("account", "'" + admin->action + "' needs the account's sign-in name");
    if (admin->action == "ban" && admin->reason.empty())
      throw CLI::ValidationError("--reason", "a ban needs a reason");
    RunAdmin(*admin);
  });
}
