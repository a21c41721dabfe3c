// The user-facing texts of the game. {0}, {1}, {2} are filled in order with the values the
// showing screen names; tags in angle brackets are rich-text markup and part of the text.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

struct vx_GameTexts {
  using Text = std::string_view;

  // ---- game mode names (SND, CP, GR and LSM name modes the game does not have)
  static constexpr Text TDM = "Team Death Match";
  static constexpr Text FFA = "Free For All";
  static constexpr Text CTF = "Capture The Flag";
  static constexpr Text SND = "Search And Destroy";
  static constexpr Text CP = "Cover Point";
  static constexpr Text GR = "Gun Race";
  static constexpr Text LSM = "Last Man Standing";

  // ---- match screen
  static constexpr Text PickUpMedicalKit = "Pick up medical kit";
  static constexpr Text PickUpAmmoKit = "Pick up Ammo";
  static constexpr Text PickUpWeapon = "Press [E] for pick up <color=#70ABFF>{0}</color>";
  static constexpr Text PickUpWeaponEquipped = "<color=#70ABFF>{0}</color> is already equipped.";
  static constexpr Text PlayerStart = "PLAYER STAR:\n<size=14><color=black>{0}</color></size>";
  static constexpr Text CoverPointTime = "COVER POINT IN: <b>{0}</b>";
  static constexpr Text Spectating = "Spectating";
  static constexpr Text Spectators = "<b>{0}</b> SPECTATORS";
  static constexpr Text WaitingPlayers = "WAITING FOR PLAYERS <b>{0} OF {1}</b>";
  static constexpr Text RespawnIn = "RESPAWN IN: {0}";
  static constexpr Text AFKWarning = "You are AFK, you will be kicked in: {0}";
  static constexpr Text FinalOneMatch = "Return to Lobby in";
  static constexpr Text FinalRounds = "Next Round in";
  static constexpr Text FinalWinner = "Won this round!";
  static constexpr Text NoOneWonName = "No One";
  static constexpr Text FireTypeAuto = "AUTO";
  static constexpr Text FireTypeSemi = "SEMI";
  static constexpr Text FireTypeSingle = "SINGLE";
  static constexpr Text GRPlayerWinning = "PLAYER WINNING:\n<size=10><color=black>{0} | {1}/{2}</color></size>";

  // ---- kill feed, kill notices and chat
  static constexpr Text Killed = "Killed";
  static constexpr Text HeadShot = "HeadShot!";
  static constexpr Text KillingInAction = "KILLED IN ACTION";
  static constexpr Text KilledEnemy = "Killed Enemy";
  static constexpr Text HeatShotBonus = "HeadShot Bonus";
  static constexpr Text JoinedInMatch = "Joined in the match";
  static constexpr Text JoinIn = "Join in ";  // a team's name follows
  static constexpr Text LeftOfMatch = "Left of match";
  static constexpr Text CommittedSuicide = "Has committed suicide";
  static constexpr Text DeathByFall = "Death by Fall";
  static constexpr Text ServerMesagge = "[Server]";
  static constexpr Text OpenChatStart = "[Server]: Have fun!";
  static constexpr Text CaptureTheFlag = "Has capture Flag";
  static constexpr Text ObtainedFlag = "Obtained at the {0} flag";

  // ---- lobby
  static constexpr Text Players = "Players";
  static constexpr Text NoLimit = "No Limit";
  static constexpr Text NoRoomsCreated = "THERE ARE NOT ROOMS CREATED YET, CREATE ONE TO PLAY.";
  static constexpr Text LoadingLocalContent = "LOADING LOCAL GAME CONTENT...";
  static constexpr Text ConnectingToGameServer = "CONNECTING TO SERVER...";
  static constexpr Text DisconnectCause = "<size=25><b>OPPS!</b></size>\nCOULD NOT CONNECT TO THE SERVER.\nCAUSE: {0}";
  // Anisotropic filtering 0, 1, 2.
  static constexpr std::array<Text, 3> AntiStropicOptions{"Disable", "Enable", "Force Enable"};
  static constexpr Text RoomsCreated = "<b>ROOMS CREATED:</b><color=orange><size=12> {0}</size></color>";
  static constexpr Text PlayersOnline = "<b>PLAYERS ONLINE:</b><color=orange><size=12> {0}</size></color>";
  static constexpr Text PlayersPlaying = "<b>PLAYERS PLAYING:</b><color=orange><size=12> {0}</size></color>";
  static constexpr Text PlayersInLobby = "<b>PLAYERS IN LOBBY:</b><color=orange><size=12> {0}</size></color>";

  // ---- kick voting
  static constexpr Text KickQuestion = "KICK '{0}'?";
  static constexpr Text VoteBy = "VOTE BY: {0}";
  static constexpr Text YouVote = "YOU VOTE {0}";
  static constexpr Text KickConfirmation = "{0} HAS BEEN KICKED!";
  static constexpr Text KickFailed = "{0} HAS NOT BEEN KICKED!";

  // ---- result screen
  static constexpr Text Kills = "Kills";
  static constexpr Text Deaths = "Deaths";
  static constexpr Text Score = "Score";
  static constexpr Text TimePlayed = "Time Played";
  static constexpr Text WinMatch = "Win Match: +{0}";
  static constexpr Text TotalScore = "Total Score";

  // The given names bots are named after.
  static const std::array<Text, 87> RandomNames;
};

// Fills {0}, {1}, ... of `pattern` with `args` in order (a placeholder without an argument
// stays as written).
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);
