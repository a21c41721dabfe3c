/*
 * Builds the kick-vote window and the player pop-up in code, then keeps their texts and visibility
 * in step with a vote. Awake creates the widgets, and the methods that write to them do not test
 * for null, so they may run only after it. Clicks go out to the vote manager, while
 * OpenVotatation, OnSendLocalVote, OnReceiveVote and OnFinish only change what is shown. Closing a
 * vote schedules a delayed hide, which opening the next one cancels.
 */
#include "match/kick_votation_ui.h"

#include "match/game_texts.h"
#include "match/kick_votation.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui.h"
#include "platform/net/network_view.h"
#include "platform/engine/ui_build.h"

namespace {

using engine::build::Child;
const engine::CachedFind<vx_KickVotationUI> cachedInstance{true};
// Invoke and CancelInvoke must share this key, or a pending hide could not be found and cancelled.
constexpr const char* kHideInvoke = "Hide";

engine::GameObject& AddPanel(engine::GameObject& parent, const std::string& name) {
  engine::GameObject& object = Child(parent, name);
  object.AddComponent<engine::Panel>();
  return object;
}

engine::Text& AddText(engine::GameObject& parent, const std::string& name, const std::string& text = "") {
  engine::Text& widget = Child(parent, name).AddComponent<engine::Text>();
  widget.text = text;
  return widget;
}
}  // namespace

vx_KickVotationUI* vx_KickVotationUI::Instance() { return cachedInstance.get(); }

void vx_KickVotationUI::Awake() { BuildCanvas(); }

void vx_KickVotationUI::Start() {
  // A manager assigned beforehand is kept.
  if (!KickManager) KickManager = vx_KickVotation::Instance();
}

void vx_KickVotationUI::BuildCanvas() {
  engine::GameObject& canvas = Child(gameObject(), "KickVoteCanvas");
  canvas.AddComponent<engine::Canvas>();
  canvas_ = engine::Handle<engine::GameObject>(&canvas);

  Window = &AddPanel(canvas, "KickVoteWindow");
  TitleText = &AddText(*Window, "Title");
  VotingText = &AddText(*Window, "Question");
  YesText = &AddText(*Window, "YesCount", "0");
  NoText = &AddText(*Window, "NoCount", "0");
  VoteConfirmation = &AddText(*Window, "VoteConfirmation");
  KeyInfoUI = &AddPanel(*Window, "KeyInfo");
  AddText(*KeyInfoUI, "Keys", "[F1] YES   [F2] NO");
  // Touch devices have no keys: these cast the same ballots.
  YesButton = &Child(*KeyInfoUI, "Yes").AddComponent<engine::Button>();
  NoButton = &Child(*KeyInfoUI, "No").AddComponent<engine::Button>();
  // KickManager is read at the click, not captured here, because Awake builds the buttons before
  // Start fills the pointer.
  YesButton->onClick.Subscribe(this, [this] {
    if (KickManager) KickManager->SendVote(true);
  });
  NoButton->onClick.Subscribe(this, [this] {
    if (KickManager) KickManager->SendVote(false);
  });
  Window->SetActive(false);

  PlayerPopup = &AddPanel(canvas, "PlayerPopup");
  PopupPlayerText = &AddText(*PlayerPopup, "Player");
  KickVoteButton = &Child(*PlayerPopup, "KickVote").AddComponent<engine::Button>();
  KickVoteButton->onClick.Subscribe(this, [this] { RequestVotation(); });
  AddText(KickVoteButton->gameObject(), "Label", "KICK VOTE");
  PlayerPopup->SetActive(false);
}

bool vx_KickVotationUI::WindowVisible() const { return Window && engine::IsVisible(*Window); }
bool vx_KickVotationUI::KeyInfoVisible() const { return KeyInfoUI && engine::IsVisible(*KeyInfoUI); }

void vx_KickVotationUI::ShowPlayerPopup(std::int32_t actorNumber) {
  PopupPlayer = actorNumber;
  const net::Player* player = net::Client().FindPlayer(actorNumber);
  // A player who is no longer in the room gives an empty name, and the pop-up still opens.
  PopupPlayerText->text = player ? player->nickName : "";
  PlayerPopup->SetActive(true);
}

void vx_KickVotationUI::HidePlayerPopup() {
  PopupPlayer = 0;
  PlayerPopup->SetActive(false);
}

void vx_KickVotationUI::RequestVotation() {
  // The player is looked up again by number, since he may have left while the pop-up was open.
  // This must come before HidePlayerPopup, which resets the number to 0.
  if (KickManager) KickManager->RequestKick(net::Client().FindPlayer(PopupPlayer));
  HidePlayerPopup();
}

void vx_KickVotationUI::OpenVotatation(const net::Player& again, const std::string& By) {
  // A hide still pending from the previous vote would close this window: a vote that ended at 10 s
  // hides at 13 s, even if a new one opened at 11 s.
  CancelInvoke(kHideInvoke);
  // Kept as text so that OnFinish can still name the player after he has left.
  CacheTargetName = again.nickName;
  TitleText->text = FormatText(vx_GameTexts::VoteBy, {By});
  VotingText->text = FormatText(vx_GameTexts::KickQuestion, {again.nickName});
  YesText->text = "0";
  NoText->text = "0";
  VoteConfirmation->text.clear();
  // The manager's isAgainMy must be set before this call, because it is read only here. Without a
  // manager the hint is shown.
  KeyInfoUI->SetActive(!KickManager || !KickManager->isAgainMy);
  Window->SetActive(true);
}

void vx_KickVotationUI::OnSendLocalVote(bool yes) {
  // Also takes away the Yes and No buttons, which are children of this panel.
  KeyInfoUI->SetActive(false);
  VoteConfirmation->text =
      FormatText(vx_GameTexts::YouVote, {yes ? "<color=green>YES</color>" : "<color=red>NO</color>"});
}

void vx_KickVotationUI::OnReceiveVote(int yes, int no) {
  // Both arguments are running totals that replace the old texts, not increments.
  YesText->text = std::to_string(yes);
  NoText->text = std::to_string(no);
}

void vx_KickVotationUI::OnFinish(bool yes) {
  VotingText->text = FormatText(yes ? vx_GameTexts::KickConfirmation : vx_GameTexts::KickFailed, {CacheTargetName});
  KeyInfoUI->SetActive(false);
  // Restarts the delay, so that it counts from the latest finish.
  CancelInvoke(kHideInvoke);
  Invoke(kHideInvoke, [this] { Hide(); }, kHideDelay);
}

void vx_KickVotationUI::Hide() { Window->SetActive(false); }
