// The kick-vote window as a headless model on its own canvas ("KickVoteCanvas"): the title
// (who asked), the question, the two running counts, the local ballot's confirmation and the
// key hint with its touch buttons "Yes" and "No". Also the scoreboard's player pop-up with its
// kick-vote button. The window hides itself 3 seconds after a vote has closed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/net/room_types.h"

namespace engine {
class Text;
class Button;
}  // namespace engine

class vx_KickVotation;

class vx_KickVotationUI : public engine::Behaviour {
 public:
  static constexpr float kHideDelay = 3.0f;

  static vx_KickVotationUI* Instance();

  void Awake() override;
  void Start() override;

  // The pop-up's kick-vote button: asks for a vote against the pop-up's player, then clears
  // the player and hides the pop-up.
  void RequestVotation();
  // The scoreboard's pop-up for one player (actor number).
  void ShowPlayerPopup(std::int32_t actorNumber);
  void HidePlayerPopup();

  void OpenVotatation(const net::Player& again, const std::string& By);
  void OnSendLocalVote(bool yes);
  void OnReceiveVote(int yes, int no);
  void OnFinish(bool yes);
  void Hide();

  engine::GameObject* Window = nullptr;
  engine::Text* TitleText = nullptr;
  engine::Text* VotingText = nullptr;
  engine::Text* YesText = nullptr;
  engine::Text* NoText = nullptr;
  engine::Text* VoteConfirmation = nullptr;
  engine::GameObject* KeyInfoUI = nullptr;
  engine::Button* YesButton = nullptr;
  engine::Button* NoButton = nullptr;
  std::string CacheTargetName;
  vx_KickVotation* KickManager = nullptr;

  engine::GameObject* PlayerPopup = nullptr;
  engine::Text* PopupPlayerText = nullptr;
  engine::Button* KickVoteButton = nullptr;
  // The pop-up's player; 0 for none.
  std::int32_t PopupPlayer = 0;

  // The canvas (null before Awake).
  engine::GameObject* Canvas() const { return canvas_.get(); }
  bool WindowVisible() const;
  bool KeyInfoVisible() const;

 private:
  void BuildCanvas();
  engine::Handle<engine::GameObject> canvas_;
};
