/*
 * Shows the end-of-match texts held by vx_GameFinish as a panel with a button back to the lobby.
 * AttachResultPanel adds the component, Awake builds the canvas, the panel and its texts, and
 * LateUpdate then carries visibility and texts over from vx_GameFinish each time it runs.
 */
#include "app/result_panel.h"

#include <array>
#include <string>

#include "app/match_runner.h"
#include "match/game_finish.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"
#include "platform/engine/ui_build.h"

namespace {

using engine::build::Child;

// The names of the text objects, in the order of the texts array in LateUpdate. The two are paired
// by index, so an entry added here needs its partner there.
constexpr std::array<const char*, 10> kTextNames = {"Player", "Kills", "Deaths", "Score", "KDR",
                                                    "TimePlayed", "WinScore", "Headshots", "TotalScore", "Coins"};

}  // namespace

void vx_ResultPanel::Awake() {
  engine::GameObject& canvas = Child(gameObject(), "ResultCanvas");
  canvas.AddComponent<engine::Canvas>();
  engine::GameObject& panel = Child(canvas, "ResultPanel");
  panel.AddComponent<engine::Panel>();
  for (const char* name : kTextNames) Child(panel, name).AddComponent<engine::Text>();
  engine::GameObject& lobby = Child(panel, "Lobby");
  lobby.AddComponent<engine::Button>().onClick.Subscribe(this, [] {
    if (vx_GameFinish* finish = engine::FindObjectOfType<vx_GameFinish>()) finish->GoToLobby();
  });
  Child(lobby, "Caption").AddComponent<engine::Text>().text = "Back to lobby";
  canvas_ = engine::Handle<engine::GameObject>(&canvas);
  panel_ = engine::Handle<engine::GameObject>(&panel);
  // Sets the visibility at once, so the new panel does not stay up until the next update when
  // there is no result yet.
  LateUpdate();
}

void vx_ResultPanel::LateUpdate() {
  engine::GameObject* panel = panel_.get();
  if (!panel) return;
  const vx_GameFinish* finish = engine::FindObjectOfType<vx_GameFinish>();
  const bool shown = finish && finish->ContentVisible;
  if (panel->activeSelf() != shown) panel->SetActive(shown);
  if (!shown) return;
  const std::string* texts[] = {&finish->PlayerNameText, &finish->KillsText,     &finish->DeathsText,
                                &finish->ScoreText,      &finish->KDRText,       &finish->TimePlayedText,
                                &finish->WinScoreText,   &finish->HeadshotsText, &finish->TotalScoreText,
                                &finish->CoinsText};
  for (std::size_t i = 0; i < kTextNames.size(); ++i)
    if (engine::Transform* child = panel->transform().Find(kTextNames[i]))
      child->gameObject().GetComponent<engine::Text>()->text = StripMarkup(*texts[i]);
}

void AttachResultPanel() {
  // Calling this again while a panel exists adds no second one.
  if (!engine::FindObjectOfType<vx_GameFinish>(true) || engine::FindObjectOfType<vx_ResultPanel>(true)) return;
  engine::GameObject::Create("ResultScreen").AddComponent<vx_ResultPanel>();
}
