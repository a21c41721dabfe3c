/*
 * Decides, as the object is enabled, whether this copy is the local player, and takes the owner's
 * name and team. Start relies on that answer to set the copy up as local or, inside a room, as
 * remote. A remote copy's announcement is withdrawn when the object is destroyed.
 */
#include "combat/player_settings.h"

#include "foundation/event_handler.h"
#include "match/player_properties.h"
#include "platform/engine/game_object.h"
#include "platform/net/network_view.h"
#include "platform/physics/layers.h"

void vx_PlayerSettings::OnEnable() {
  const net::NetworkView* view = net::NetworkView::Get(*this);
  // A null or unbound view counts as local, so owner() below is reached only through a bound view.
  isLocal_ = !view || !view->isBound() || view->isMine();
  const net::Player* owner = isLocal_ ? net::LocalPlayer() : view->owner();
  if (!owner) return;
  gameObject().SetName(owner->nickName);
  const Team team = PlayerProperties::GetPlayerTeam(*owner);
  m_Team = team == Team::None ? Team::All : team;
}

void vx_PlayerSettings::Start() {
  if (isLocal_)
    SetUpLocal();
  else if (net::InRoom())
    SetUpRemote();
}

void vx_PlayerSettings::SetUpLocal() {
  const bool delta = m_Team == Team::Delta;
  m_hands.SlevesMat.texture = delta ? m_hands.SlevesTeam1 : m_hands.SlevesTeam2;
  m_hands.GlovesMat.texture = delta ? m_hands.GlovesTeam1 : m_hands.GlovesTeam2;
  if (m_hands.SlevesMat.hasColor && m_hands.GlovesMat.hasColor && m_hands.useEffect) StartCoroutine(HandsBlink());
  for (const auto& script : RemoteOnlyScripts)
    if (script) script->SetEnabled(false);
  for (const auto& object : RemoteObjects)
    if (object) object->SetActive(false);
  gameObject().SetTag(LocalTag);
}

void vx_PlayerSettings::SetUpRemote() {
  for (const auto& script : LocalOnlyScripts)
    if (script) script->SetEnabled(false);
  for (const auto& object : LocalObjects)
    if (object) object->SetActive(false);
  gameObject().SetTag(RemoteTag);
  gameObject().SetLayer(physics::kIgnoreRaycastLayer);
  // Remembered so that OnDestroy withdraws only an announcement that was really made.
  announced_ = true;
  vx_EventHandler::OnRemoteActorChange(&transform(), true, true);
}

void vx_PlayerSettings::OnDestroy() {
  if (announced_) vx_EventHandler::OnRemoteActorChange(&transform(), false, true);
}

engine::Routine vx_PlayerSettings::HandsBlink() {
  // Eight blinks of two 0.25 s halves last 4 s, and each ends on HandsInitColor, so the hands are
  // left in that colour.
  for (int i = 0; i < kBlinks; ++i) {
    m_hands.SlevesMat.color = m_hands.GlovesMat.color = m_hands.mBettewColor;
    co_await engine::WaitForSeconds(kBlinkHalf);
    m_hands.SlevesMat.color = m_hands.GlovesMat.color = m_hands.HandsInitColor;
    co_await engine::WaitForSeconds(kBlinkHalf);
  }
}
