/*
 * Moves one flag between home, carrier and ground. DropFlag, ReturnFlag and HandleFlagCapture only
 * send stored calls; the state changes in OnDrop, OnReturn, OnCapture and OnPickup, which run on
 * each client. Frame by frame, OnLateUpdate watches the carrier's health, moves the flag along
 * with him, runs the return countdown and places the screen marker. Notices and points come from
 * the client that sent the pick-up or capture, so they are counted once.
 */
#include "match/flag_info.h"

#include "foundation/event_handler.h"
#include "match/find_interface.h"
#include "match/game_manager.h"
#include "match/game_texts.h"
#include "match/player_links.h"
#include "match/player_properties.h"
#include "match/properties_keys.h"
#include "match/room_score_counter.h"
#include "platform/engine/camera.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/net/network_view.h"

namespace {
constexpr int kFlagNoticeWeaponId = 777;
constexpr int kFlagNoticeTime = 15;
}  // namespace

// Awake files a flag under its owner, so GetFlag(Delta) gives BlueFlag, the one whose Team is
// Recon. Check for null: the slot is filled only once that flag's Awake has run.
vx_FlagInfo* vx_FlagInfo::GetFlag(::Team team) {
  return team == ::Team::Delta ? BlueFlag.get().get() : RedFlag.get().get();
}

::Team vx_FlagInfo::GetOtherTeam(::Team team) { return team == ::Team::Delta ? ::Team::Recon : ::Team::Delta; }

void vx_FlagInfo::Awake() {
  vx_FlagBase::Awake();
  // Must be read before anything moves the flag, since IsHome and both ways back home rely on it.
  m_HomePosition = transform().position();
  (Team == ::Team::Recon ? BlueFlag : RedFlag) = engine::Handle<vx_FlagInfo>(this);
  IconColor = PlayerProperties::GetTeamColor(Team);
  if (net::NetworkView* view = net::NetworkView::Get(*this)) {
    view->RegisterRpc(kOnDrop, *this, &vx_FlagInfo::OnDrop);
    view->RegisterRpc(kOnReturn, *this, &vx_FlagInfo::OnReturn);
    view->RegisterRpc(kOnCapture, *this, &vx_FlagInfo::OnCapture);
  }
}

vx_FlagCarrier* vx_FlagInfo::CarryingPlayer() const { return dynamic_cast<vx_FlagCarrier*>(m_CarryingPlayer.get()); }

bool vx_FlagInfo::IsHome() const { return transform().position() == m_HomePosition; }

bool vx_FlagInfo::CanBePickedUpBy(const vx_FlagCarrier& player) const {
  // A Delta flag at home ignores Delta players. Lying dropped, it accepts Recon to carry it and
  // Delta to send it home, as long as nobody holds it.
  if (IsHome()) return player.PlayerTeam() != Team;
  return CarryingPlayer() == nullptr;
}

void vx_FlagInfo::OnPickup(vx_FlagCarrier& player) {
  if (player.PlayerTeam() != Team) {
    m_CarryingPlayer = engine::Handle<engine::Component>(dynamic_cast<engine::Component*>(&player));
  } else if (!IsHome()) {
    ReturnFlag();
  }
}

// Matters while the flag still counts as home: until OnLateUpdate moves it to the carrier,
// CanBePickedUpBy would let the same body take it again.
bool vx_FlagInfo::isCarriedBy(const vx_FlagCarrier& player) const { return CarryingPlayer() == &player; }

// The actor number can't tell this, as the master client sends its bots' calls under its own
// number; the body has to be compared with OurPlayer.
bool vx_FlagInfo::isLocalPlayer(const vx_FlagCarrier& player) {
  const vx_GameManager* manager = vx_GameManager::Instance();
  const auto* body = dynamic_cast<const engine::Component*>(&player);
  return manager && body && &body->gameObject() == manager->OurPlayer.get();
}

void vx_FlagInfo::OnLocalPickup(vx_FlagCarrier& player) {
  // The local player's own pick-up names him; a bot's (sent by the master client) names the bot.
  if (isLocalPlayer(player)) {
    const std::string own = myTeam().value_or("");
    const char* other = own == ToString(::Team::Delta) ? ToString(::Team::Recon) : ToString(::Team::Delta);
    vx_EventHandler::KillEvent(LocalName(), "", FormatText(vx_GameTexts::ObtainedFlag, {other}), own, kFlagNoticeWeaponId,
                               kFlagNoticeTime);
    return;
  }
  vx_EventHandler::KillEvent(dynamic_cast<engine::Component&>(player).gameObject().name(), "",
                             FormatText(vx_GameTexts::ObtainedFlag, {ToString(GetOtherTeam(player.PlayerTeam()))}),
                             ToString(player.PlayerTeam()), kFlagNoticeWeaponId, kFlagNoticeTime);
}

void vx_FlagInfo::OnLateUpdate() {
  if (vx_FlagCarrier* carrier = CarryingPlayer()) {
    auto* body = dynamic_cast<engine::Component*>(carrier);
    const vx_HealthSource* health = GetInterfaceInParent<vx_HealthSource>(body->gameObject());
    if (health && health->health() <= 0) DropFlag();
  }
  // Asked again because a drop that has already run on this client empties the handle.
  if (vx_FlagCarrier* carrier = CarryingPlayer()) {
    const engine::Transform* holder = carrier->FlagPosition();
    if (!holder) holder = &dynamic_cast<engine::Component*>(carrier)->transform();
    transform().SetPosition(holder->position());
  }
  // -1 means no countdown. A running one cannot slip past to -1, since the test for 0 or less
  // stops it first; the reset comes before ReturnFlag so the return is requested once.
  if (m_ReturnTimer != -1.0f) {
    m_ReturnTimer -= engine::Time::deltaTime();
    if (m_ReturnTimer <= 0) {
      m_ReturnTimer = -1.0f;
      ReturnFlag();
    }
  }
  DrawMarker();
}

void vx_FlagInfo::DrawMarker() {
  const vx_GameManager* manager = vx_GameManager::Instance();
  const engine::Camera* camera = manager ? manager->CameraRendered() : engine::Camera::main();
  const engine::Transform& target = IconTarget ? *IconTarget : transform();
  const engine::Vector3 screen = camera ? camera->WorldToScreenPoint(target.position()) : engine::Vector3::zero();
  ScreenMarker.visible = camera && screen.z > 0;
  if (!ScreenMarker.visible) return;
  // A target at pixel (400, 300) with the default IconSize of 7 gives a 20 by 20 marker at (395,
  // 293).
  ScreenMarker.position = {screen.x - 5, screen.y - 7};
  ScreenMarker.size = IconSize + engine::Vector2{13, 13};
  ScreenMarker.color = IconColor;
}

// May be called on any client, but the master alone sends, with its own copy's position, so all
// clients lay the flag at one spot.
void vx_FlagInfo::DropFlag() {
  if (!net::Client().isMasterClient()) return;
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(kOnDrop, net::RpcTarget::AllBuffered, transform().position());
}

// The countdown and a defender's touch reach this on every client; the master check turns that
// into one call.
void vx_FlagInfo::ReturnFlag() {
  if (!net::Client().isMasterClient()) return;
  if (net::NetworkView* view = net::NetworkView::Get(*this)) view->RPC(kOnReturn, net::RpcTarget::AllBuffered);
}

void vx_FlagInfo::HandleFlagCapture() {
  const net::Player* local = net::Client().localPlayer();
  net::NetworkView* view = net::NetworkView::Get(*this);
  if (!CarryingPlayer() || !local || !view) return;
  view->RPC(kOnCapture, net::RpcTarget::AllBuffered, net::PlayerRef{local->actorNumber});
}

void vx_FlagInfo::OnDrop(engine::Vector3 position) {
  m_CarryingPlayer.reset();
  transform().SetPosition(position);
  // Each client counts down, so whichever is master when the time ends can send the return.
  m_ReturnTimer = ReturnTime;
}

void vx_FlagInfo::OnReturn() { transform().SetPosition(m_HomePosition); }

void vx_FlagInfo::OnCapture(net::PlayerRef player) {
  // Taken before the reset, which would otherwise lose who scores.
  vx_FlagCarrier* carrier = CarryingPlayer();
  m_CarryingPlayer.reset();
  transform().SetPosition(m_HomePosition);
  // The carrier tells who scores: the local player, or a bot this client runs. A call for a flag
  // that nobody carries any more (dropped on the way) scores nothing.
  if (!carrier || player.actorNumber != net::Client().localActorNumber()) return;
  if (isLocalPlayer(*carrier))
    CaptureFlag();
  else
    CaptureByBot(*carrier);
}

void vx_FlagInfo::CaptureFlag() {
  net::RoomClient& room = net::Client();
  const net::Player* local = room.localPlayer();
  if (!local) return;
  const std::string own = myTeam().value_or("");
  vx_EventHandler::KillEvent(LocalName(), "", std::string(vx_GameTexts::CaptureTheFlag), own, kFlagNoticeWeaponId,
                             kFlagNoticeTime);
  const char* key = own == ToString(::Team::Recon) ? PropertiesKeys::Team2Score : PropertiesKeys::Team1Score;
  if (room.roomProperties().Has(key)) vx_RoomScoreCounter::Increment(key);
  PlayerProperties::PostScore(*local, engine::Random::Range(150, 200));
}

void vx_FlagInfo::CaptureByBot(vx_FlagCarrier& bot) {
  // The bot's team scores; a bot's score line has no bonus path, so there is no personal bonus.
  const ::Team team = bot.PlayerTeam();
  vx_EventHandler::KillEvent(dynamic_cast<engine::Component&>(bot).gameObject().name(), "",
                             std::string(vx_GameTexts::CaptureTheFlag), ToString(team), kFlagNoticeWeaponId, kFlagNoticeTime);
  // Uses the bot's team, not myTeam: a Recon bot run by a Delta master adds to Team2Score.
  const char* key = team == ::Team::Recon ? PropertiesKeys::Team2Score : PropertiesKeys::Team1Score;
  if (net::Client().roomProperties().Has(key)) vx_RoomScoreCounter::Increment(key);
}
