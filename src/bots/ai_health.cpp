/*
 * Turns hits on a bot into lost health, a death and the credit for it. A hit enters through GetHit
 * on the device where it lands; the master client applies it there, and another device sends a
 * player's hit over as RpcAIDamage. Apply lowers Health and tells the agent, and at zero Die marks
 * the body dead here and on the other devices before it settles the score. The `dead` flag and the
 * spawn protection turn hits away at both entrances.
 */
#include "bots/ai_health.h"

#include "bots/ai_mananger.h"
#include "bots/ai_shooter_agent.h"
#include "bots/ai_weapon.h"
#include "combat/kill_credit.h"
#include "combat/kill_feed.h"
#include "match/round_time.h"
#include "match/game_data.h"
#include "match/game_texts.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace {

std::string HowKilled(const std::string& weapon, bool headShot) {
  return std::string(headShot ? vx_GameTexts::HeadShot : vx_GameTexts::Killed) + " [" + weapon + "]";
}

// A weapon without an id falls back to icon 5, the one Die also passes for a suicide.
int FeedIconOf(const std::string& weapon) {
  const int id = vx_GameData::LoadedOrDefaults().GetWeaponID(weapon);
  return id >= 0 ? id : 5;
}

}  // namespace

void vx_AIHealth::Awake() {
  if (net::NetworkView* view = photonView()) {
    view->RegisterRpc(kRpcAIDamage, *this, &vx_AIHealth::RpcAIDamage);
    view->RegisterRpc(kRpcAIDie, *this, &vx_AIHealth::RpcAIDie);
    view->RegisterRpc(kRpcAIKilled, *this, &vx_AIHealth::RpcAIKilled);
  }
}

void vx_AIHealth::OnEnable() {
  vx_NetworkHelper::OnEnable();
  // Protection starts anew whenever the body is enabled: with the default 3 seconds, a body
  // enabled at time 10 takes hits from 13 on.
  protectedUntil_ = engine::Time::time() + SpawnProtectedTime;
}

vx_AIShooterAgent* vx_AIHealth::Agent() const { return GetComponent<vx_AIShooterAgent>(); }

Team vx_AIHealth::BotTeam() const {
  const vx_AIShooterAgent* agent = Agent();
  return agent ? agent->AITeam : Team::None;
}

bool vx_AIHealth::isProtected() const { return engine::Time::time() < protectedUntil_; }

void vx_AIHealth::DoDamage(int damage, const std::string& wn, engine::Vector3 direction, int viewID, bool fromBot,
                           Team team) {
  GetHit({damage, wn, direction, viewID, fromBot, team, false, {}});
}

void vx_AIHealth::DoRepetingDamage(int damage, float each, const DamageData& info) {
  // Kept in a member because the repeating call reads it at each tick. Team::None makes the burn
  // pass the friendly fire check, and `From` carries the attacker's name because the view is 0.
  burn_ = {damage, "Fire", info.Direction, 0, info.Cause == DamageCause::Bot, Team::None, false, info.From};
  // A new burn replaces the running one; without this the two would tick side by side.
  CancelInvoke("Burn");
  InvokeRepeating("Burn", [this] { GetHit(burn_); }, 0.0f, each);
}

void vx_AIHealth::CancelRepetingDamage() { CancelInvoke("Burn"); }

bool vx_AIHealth::isFriendlyHit(const AIHit& hit) const {
  const net::NetworkView* own = photonView();
  // A bot can hurt itself: its own shot is let through before the teams are compared, as is a hit
  // that names no single team.
  const bool self = hit.fromBot && own && hit.viewID == own->viewId();
  if (self || hit.team == Team::None || hit.team == Team::All) return false;
  return const_cast<vx_AIHealth*>(this)->GetGameMode() != GameMode::FFA && hit.team == BotTeam();
}

void vx_AIHealth::GetHit(const AIHit& hit) {
  if (dead || isProtected() || isFriendlyHit(hit) || vx_RoundTime::RoundIsOver()) return;
  if (net::IsMasterClient()) {
    // On the master client a hit that is not a bot's was landed by the local player; a bot's hit
    // has no player to credit.
    Apply(hit, hit.fromBot ? nullptr : net::LocalPlayer());
    return;
  }
  // The master client's copy of a bot's shot deals that damage; a player's own shot travels.
  if (hit.fromBot) return;
  if (net::NetworkView* view = photonView(); view && net::MasterClient())
    view->RPC(kRpcAIDamage, *net::MasterClient(), static_cast<std::int32_t>(hit.damage), hit.weapon, hit.direction,
              static_cast<std::int32_t>(hit.viewID), static_cast<std::int32_t>(hit.team), hit.headShot);
}

void vx_AIHealth::RpcAIDamage(std::int32_t damage, const std::string& weapon, engine::Vector3 direction,
                              std::int32_t viewID, std::int32_t team, bool headShot, const net::MessageInfo& info) {
  // The sender tested the same things on its own copy, but the bot may have died or the round
  // ended while the message was under way.
  if (!net::IsMasterClient() || dead || isProtected() || vx_RoundTime::RoundIsOver()) return;
  // The player to credit is the sender of the message, not one named in its arguments.
  const net::Player* shooter = info.sender;
  if (!shooter) return;
  AIHit hit{damage, weapon, direction, viewID, false, static_cast<Team>(team), headShot, {}};
  if (isFriendlyHit(hit)) return;
  Apply(hit, shooter);
}

void vx_AIHealth::Apply(const AIHit& hit, const net::Player* shooter) {
  Health -= static_cast<float>(hit.damage);
  vx_AIShooterAgent* agent = Agent();
  // Stays null when the shooter can't be found, for instance a bot that has died since and left
  // the roster's live list; the agent then has only the direction to go by.
  engine::Transform* attacker = nullptr;
  if (vx_AIMananger* roster = vx_AIMananger::Instance(); roster && hit.fromBot)
    if (vx_AIShooterAgent* bot = roster->GetBot(hit.viewID)) attacker = bot->AimTarget.get();
  if (!attacker && shooter)
    if (net::NetworkView* body = net::NetworkView::Find(hit.viewID)) attacker = &body->transform().root();
  if (agent) agent->OnGetHit(hit.direction, attacker);
  if (Health <= 0) Die(hit, shooter);
}

void vx_AIHealth::MarkDead() {
  dead = true;
  Health = 0;
  // A burn still running would otherwise keep calling GetHit on the dead body.
  CancelInvoke("Burn");
  if (HitBoxes) HitBoxes->SetActive(false);
  if (vx_AIShooterAgent* agent = Agent()) agent->SetDeath(true);
}

void vx_AIHealth::RpcAIDie() { MarkDead(); }

void vx_AIHealth::Die(const AIHit& hit, const net::Player* shooter) {
  vx_AIShooterAgent* agent = Agent();
  const std::string name = agent ? agent->AIName() : gameObject().name();
  const std::string teamName = ToString(BotTeam());
  // From here on `dead` turns further hits away, so one death is credited once.
  MarkDead();
  if (net::NetworkView* view = photonView()) view->RPC(kRpcAIDie, net::RpcTarget::Others);
  vx_AIMananger* roster = vx_AIMananger::Instance();
  vx_KillFeed* feed = vx_KillFeed::Instance();
  if (hit.fromBot) {
    // The shooter may have died since it fired: its body stays until it comes back.
    vx_AIShooterAgent* killer = nullptr;
    if (net::NetworkView* body = net::NetworkView::Find(hit.viewID)) killer = body->GetComponent<vx_AIShooterAgent>();
    std::string killerName = killer ? killer->AIName() : hit.from;
    // No name to credit, or the bot's own, counts as suicide: the feed gets a line, but nobody
    // gets a kill.
    if (killerName.empty() || killerName == name) {
      if (feed) feed->KillEvent(name, "", std::string(vx_GameTexts::CommittedSuicide), teamName, 5, 20);
    } else {
      // Fire may give a name without a body. The roster still counts that kill, while the feed
      // shows it with Team::None.
      if (roster) roster->SetBotKill(killerName);
      if (killer && agent) killer->KillTheTarget(agent->AimTarget.get());
      if (feed)
        feed->KillEvent(killerName, name, HowKilled(hit.weapon, hit.headShot),
                        ToString(killer ? killer->AITeam : Team::None), FeedIconOf(hit.weapon), hit.headShot ? 1 : 0,
                        hit.headShot);
    }
  } else if (shooter) {
    // A player's kill is credited on his own device: directly when he is the master client,
    // otherwise by a message to him alone.
    if (shooter->isLocal) {
      CreditLocalKill(name, hit.weapon, hit.headShot);
    } else if (net::NetworkView* view = photonView()) {
      view->RPC(kRpcAIKilled, *shooter, name, hit.weapon, hit.headShot);
    }
  }
  if (roster) {
    // The death counts whoever caused it, suicide included. OnBotDeath then takes the body off the
    // live list and starts the wait for its respawn.
    roster->SetBotDeath(name);
    if (agent) roster->OnBotDeath(*agent);
  }
}

void vx_AIHealth::RpcAIKilled(const std::string& botName, const std::string& weapon, bool headShot) {
  CreditLocalKill(botName, weapon, headShot);
}

void vx_AIHealth::CreditLocalKill(const std::string& botName, const std::string& weapon, bool headShot) {
  ::CreditLocalKill(*this, botName, weapon, FeedIconOf(weapon), headShot);
}
