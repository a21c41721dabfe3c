/*
 * Builds and paints a picture of the match from above, centred on the local player. ReadMatchView
 * copies what the view needs out of the live game objects into a MatchViewState, and DrawMatchView
 * turns that state into grid cells. The map is only pointed to, so it must outlive the drawing.
 * World positions pass through Projection, which turns them so that the player's facing is up.
 * Later drawing covers earlier, so the order of the steps decides what wins a cell, and the last
 * grid row is kept for the status line.
 */
#include "app/terminal_match_view.h"

#include <algorithm>
#include <cmath>

#include "app/match_runner.h"
#include "app/sight.h"
#include "bots/ai_mananger.h"
#include "combat/ammo_kit.h"
#include "combat/bullet.h"
#include "combat/gun.h"
#include "combat/gun_manager.h"
#include "combat/gun_pick_up.h"
#include "combat/kill_feed.h"
#include "combat/medical_kit.h"
#include "combat/player_damage_manager.h"
#include "combat/projectile.h"
#include "combat/weapon_links.h"
#include "match/find_interface.h"
#include "match/flag_info.h"
#include "match/game_manager.h"
#include "match/player_links.h"
#include "match/player_properties.h"
#include "match/ui_references.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/net/network_client.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "vehicles/vehicle_ui.h"

using engine::Vector3;

namespace {

using sight::kChestHeight;
using sight::kEyeHeight;
using sight::YawOf;
constexpr std::uint32_t kSightBlockers = sight::kBlockers;
constexpr int kFeedLines = 4;

CellColour TeamColour(Team team) {
  if (team == Team::Delta) return CellColour::Delta;
  if (team == Team::Recon) return CellColour::Recon;
  return CellColour::Neutral;
}

// Lists the other players and the bots. view.self and view.team must be set before the call, since
// the sight line and the choice of friend or enemy depend on them.
void ReadActors(MatchViewState& view, const engine::GameObject& self) {
  const Vector3 eye = view.self + Vector3::up() * kEyeHeight;
  std::vector<const engine::GameObject*> seen = {&self};
  for (const char* tag : {"Remote", "AI"}) {
    for (engine::GameObject* tagged : engine::GameObject::FindGameObjectsWithTag(tag)) {
      // A tag may sit on a child object, so each hit is taken to its root. seen starts with the
      // player's own body and also drops a body that was found before.
      const engine::GameObject* body = &tagged->transform().root().gameObject();
      if (!body->activeInHierarchy() || std::find(seen.begin(), seen.end(), body) != seen.end()) continue;
      seen.push_back(body);
      ViewActor actor;
      actor.name = body->name();
      actor.position = body->transform().position();
      if (const vx_FlagCarrier* player = GetInterface<vx_FlagCarrier>(*body)) actor.team = player->PlayerTeam();
      // Read after the carrier, so the bot's team wins when a body has both. The health source,
      // read last, likewise overrules the bot's answer on being alive.
      if (const vx_BotHitReceiver* bot = GetInterface<vx_BotHitReceiver>(*body)) {
        actor.team = bot->BotTeam();
        actor.alive = bot->isAlive();
      }
      if (const vx_HealthSource* health = GetInterface<vx_HealthSource>(*body)) actor.alive = health->health() > 0;
      // Without teams everyone is an enemy, even an actor whose team value equals the player's.
      const bool teams = view.team == Team::Delta || view.team == Team::Recon;
      actor.enemy = !teams || actor.team != view.team;
      // Enemies show only while in sight.
      if (actor.enemy && physics::Physics::Of(self).Linecast(eye, actor.position + Vector3::up() * kChestHeight,
                                                             kSightBlockers, physics::QueryTriggerInteraction::Ignore))
        continue;
      // Team mates get here without a sight test and so show through walls; an enemy needs a clear
      // line from the player's eyes to his chest.
      view.actors.push_back(std::move(actor));
    }
  }
}

template <class T>
void AddMarks(MatchViewState& view, ViewMark::Kind kind) {
  // These marks carry no team; flags, which have one, are added by ReadMatchView itself.
  for (const T* object : engine::FindObjectsOfType<T>())
    view.marks.push_back({kind, object->transform().position(), Team::None});
}

void ReadScoreboard(MatchViewState& view) {
  net::RoomClient& client = net::Client();
  for (const net::Player* player : client.players())
    view.rows.push_back({player->nickName, ToString(PlayerProperties::GetPlayerTeam(*player)),
                         PlayerProperties::GetKills(*player), PlayerProperties::GetDeaths(*player),
                         PlayerProperties::GetPlayerScore(*player), false});
  if (const vx_AIMananger* roster = vx_AIMananger::Instance())
    for (const BotsStats& bot : roster->BotsStatistics)
      view.rows.push_back({bot.Name, ToString(bot.Team), bot.Kills, bot.Deaths, bot.Score, true});
  // Stable, so that rows with equal scores keep the order they were read in, players before bots.
  std::stable_sort(view.rows.begin(), view.rows.end(),
                   [](const ScoreRow& a, const ScoreRow& b) { return a.score > b.score; });
}

}  // namespace

MatchViewState ReadMatchView(const map::MapData* map, bool scoreboard) {
  MatchViewState view;
  view.map = map;
  view.scoreboard = scoreboard;
  if (const net::Player* local = net::Client().localPlayer()) view.team = PlayerProperties::GetPlayerTeam(*local);
  if (const vx_UIReferences* hud = vx_UIReferences::Instance()) {
    view.time = hud->TimeText;
    if (hud->TeamScoresVisible)
      view.scores = "Delta " + hud->Team1ScoreText + " : Recon " + hud->Team2ScoreText;
    else if (!hud->MaxKillsText.empty())
      view.scores = "kills " + hud->MaxKillsText;
  }
  if (const vx_KillFeed* feed = vx_KillFeed::Instance()) {
    // Takes the last four entries: with 10 in the history, from is 6 and entries 6 to 9 are shown.
    // The sizes are compared first because the subtraction is unsigned, and 3 - 4 would wrap round
    // to a huge index.
    const std::size_t from = feed->History.size() > kFeedLines ? feed->History.size() - kFeedLines : 0;
    for (std::size_t i = from; i < feed->History.size(); ++i) {
      const KillFeed& line = feed->History[i];
      std::string text = StripMarkup(line.Killer) + " [" + StripMarkup(line.HowKill) + "]";
      if (!line.Killed.empty()) text += " " + StripMarkup(line.Killed);
      view.feed.push_back(std::move(text));
    }
  }
  if (scoreboard) ReadScoreboard(view);
  const vx_GameManager* manager = vx_GameManager::Instance();
  const engine::GameObject* self = manager ? manager->OurPlayer.get() : nullptr;
  // Without a living player the state ends here, with the time, scores, feed and scoreboard
  // already filled in, so these still show while he waits to spawn.
  if (!self || !vx_GameManager::isAlive) return view;
  view.playing = true;
  view.self = self->transform().position();
  const engine::Camera* camera = self->GetComponentInChildren<engine::Camera>();
  // The view turns with the camera where there is one, and with the body otherwise.
  view.yaw = YawOf(camera ? camera->transform().forward() : self->transform().forward());
  // Rounded up, so that 0.4 health left shows as 1 and not as 0.
  if (const vx_PlayerDamageManager* health = self->GetComponent<vx_PlayerDamageManager>())
    view.health = std::to_string(static_cast<int>(std::ceil(health->health)));
  if (const vx_GunManager* guns = self->GetComponentInChildren<vx_GunManager>())
    if (const vx_Gun* gun = guns->GetCurrentWeapon()) {
      view.weapon = gun->Info.Name;
      view.ammo = gun->AmmoText;
    }
  if (const vx_VehicleUI* vehicle = vx_VehicleUI::Instance()) {
    if (vehicle->drivingShown() && vehicle->SpeedometerText && vehicle->VehicleHealthText)
      view.vehicle = vehicle->SpeedometerText->text + " km/h, vehicle " + vehicle->VehicleHealthText->text;
    else if (vehicle->enterPanelShown())
      view.vehicle = "v: get in";
  }
  ReadActors(view, *self);
  AddMarks<vx_Bullet>(view, ViewMark::Kind::Tracer);
  AddMarks<vx_Projectile>(view, ViewMark::Kind::Grenade);
  AddMarks<vx_MedicalKit>(view, ViewMark::Kind::Kit);
  AddMarks<vx_AmmoKit>(view, ViewMark::Kind::Kit);
  AddMarks<vx_GunPickUp>(view, ViewMark::Kind::Kit);
  for (const vx_FlagInfo* flag : engine::FindObjectsOfType<vx_FlagInfo>())
    view.marks.push_back({ViewMark::Kind::Flag, flag->transform().position(), flag->Team});
  // Only roots get a mark, so a vehicle whose parts carry the tag as well is drawn once.
  for (engine::GameObject* tagged : engine::GameObject::FindGameObjectsWithTag("Vehicle"))
    if (&tagged->transform().root().gameObject() == tagged)
      view.marks.push_back({ViewMark::Kind::Vehicle, tagged->transform().position(), Team::None});
  return view;
}

namespace {

// From the world to the map area's cells: the player at (cx, cy), his facing up.
struct Projection {
  float cx, cy, sin, cos, perColumn, perRow;
  Vector3 self;
  // Cell of a world point; false when off the area.
  void ToCell(Vector3 p, float& col, float& row) const {
    // Turns the offset by the facing. At 90 degrees sin is 1 and cos is 0, so a point 10 m along
    // +x is 10 ahead and 0 to the right. Ahead is subtracted because rows count downwards: at 2 m
    // a row the point lands 5 rows above cy. No bounds are tested here, so the callers must do
    // that.
    const float dx = p.x - self.x, dz = p.z - self.z;
    const float right = dx * cos - dz * sin, ahead = dx * sin + dz * cos;
    col = cx + right / perColumn;
    row = cy - ahead / perRow;
  }
  Vector3 ToWorld(float col, float row) const {
    const float right = (col - cx) * perColumn, ahead = (cy - row) * perRow;
    return {self.x + right * cos + ahead * sin, self.y, self.z - right * sin + ahead * cos};
  }
};

// The boxes that stand in the player's way at his height: walls reach over his head, cover does
// not; floors under him and ceilings over him are left out.
void DrawGeometry(const MatchViewState& view, const Projection& at, TerminalGrid& grid, int rows) {
  if (!view.map) return;
  const float feet = view.self.y;
  // The full diagonal of the area, twice the distance from the player to a corner, so the distance
  // test below skips only boxes that could not show.
  const float reach = std::hypot(grid.width() * at.perColumn, rows * at.perRow);
  for (const map::Box& box : view.map->boxes) {
    const float bottom = box.pose.position.y - box.size.y / 2, top = box.pose.position.y + box.size.y / 2;
    // With the feet at 0, a floor with its top at 0 and a ceiling with its underside at 2.5 are
    // skipped. A crate with its top at 1.0 becomes cover, and a box that reaches 1.5 or more
    // becomes a wall.
    if (top < feet + 0.3f || bottom > feet + 1.8f) continue;
    const float dx = box.pose.position.x - view.self.x, dz = box.pose.position.z - view.self.z;
    // Half the footprint's diagonal, which covers the box however it is turned.
    const float radius = std::hypot(box.size.x, box.size.z) / 2;
    if (std::hypot(dx, dz) > reach + radius) continue;
    const bool wall = top >= feet + 1.5f;
    // Splat the footprint at half a cell's step along the box's own axes, so that thin walls at
    // any angle come out as unbroken lines.
    const float turn = box.pose.rotation.y * 0.01745329f, s = std::sin(turn), c = std::cos(turn);
    const float step = std::min(at.perColumn, at.perRow) * 0.5f;
    // At least one step, so that a thin wall gets samples on both faces and the divisions below
    // never divide by 0. Rounding down still leaves samples less than two steps apart, which is
    // less than a cell: with cells of 1 m the step is 0.5, and a side of 0.9 gets one step of 0.9.
    const int stepsX = std::max(1, static_cast<int>(box.size.x / step)),
              stepsZ = std::max(1, static_cast<int>(box.size.z / step));
    for (int i = 0; i <= stepsX; ++i)
      for (int j = 0; j <= stepsZ; ++j) {
        const float lx = -box.size.x / 2 + box.size.x * i / stepsX, lz = -box.size.z / 2 + box.size.z * j / stepsZ;
        const Vector3 p{box.pose.position.x + lx * c + lz * s, view.self.y, box.pose.position.z - lx * s + lz * c};
        float col, row;
        at.ToCell(p, col, row);
        // Uses floor because a plain cast would turn -0.5 into 0 and draw points from beyond the
        // left edge in column 0.
        const int x = static_cast<int>(std::floor(col)), y = static_cast<int>(std::floor(row));
        // Has to come before At, which does not check its arguments. The test against rows also
        // keeps geometry off the status line.
        if (y < 0 || y >= rows || x < 0 || x >= grid.width()) continue;
        // A wall takes the cell from cover, and cover does not replace a wall, so the order of the
        // boxes in the map does not matter.
        if (wall)
          grid.Put(x, y, '#', CellColour::Wall);
        else if (grid.At(x, y).glyph != '#')
          grid.Put(x, y, '=', CellColour::Cover);
      }
  }
}

// Puts one glyph at a world position. Put drops cells outside the grid, so only the status row,
// which lies inside it, needs a test here.
void Draw(const Projection& at, TerminalGrid& grid, int rows, Vector3 p, char glyph, CellColour colour) {
  float col, row;
  at.ToCell(p, col, row);
  const int x = static_cast<int>(std::floor(col)), y = static_cast<int>(std::floor(row));
  if (y < rows) grid.Put(x, y, glyph, colour);
}

void DrawScoreboard(const MatchViewState& view, TerminalGrid& grid, int rows) {
  const int width = std::min(grid.width() - 2, 52);
  const int left = (grid.width() - width) / 2;
  // The rows come sorted, so those that do not fit are the lowest scores. The panel is three lines
  // taller than the list, for a blank, the headings and a closing blank. With 23 rows and 10
  // entries top is 5, the headings are on row 6, the entries on 7 to 16 and the last blank on 17.
  const int shown = std::min<int>(view.rows.size(), rows - 4);
  const int top = std::max(0, (rows - shown - 3) / 2);
  for (int y = top; y < top + shown + 3; ++y) grid.Text(left, y, std::string(width, ' '), CellColour::Hud);
  char line[128];
  std::snprintf(line, sizeof line, " %-22s %-6s %5s %6s %6s", "NAME", "TEAM", "KILLS", "DEATHS", "SCORE");
  grid.Text(left, top + 1, line, CellColour::Hud);
  for (int i = 0; i < shown; ++i) {
    const ScoreRow& r = view.rows[i];
    // The 22.22 both pads and cuts the name, so a long one cannot push the numbers out of their
    // columns.
    std::snprintf(line, sizeof line, " %-22.22s %-6s %5d %6d %6d", r.name.c_str(), r.team.c_str(), r.kills, r.deaths,
                  r.score);
    grid.Text(left, top + 2 + i, line,
              r.team == "Delta"   ? CellColour::Delta
              : r.team == "Recon" ? CellColour::Recon
                                  : CellColour::Hud);
  }
}

}  // namespace

void DrawMatchView(const MatchViewState& view, TerminalGrid& grid) {
  // The grid passed in may still hold an older picture.
  grid.Clear();
  const int rows = std::max(1, grid.height() - 1);  // the last row is the HUD
  const float turn = view.yaw * 0.01745329f;
  // Half of each side puts the player in the middle. In a grid of 80 by 24, rows is 23 and he
  // stands at 40 and 11.5, which Draw floors to column 40, row 11.
  const Projection at{grid.width() / 2.0f,  rows / 2.0f,       std::sin(turn), std::cos(turn),
                      view.metresPerColumn, view.metresPerRow, view.self};
  if (view.playing) {
    // Painted in layers, each over the one before: the map, then kits, flags and vehicles, then
    // tracers and grenades, then the actors. The player comes last, so none of these hides him.
    DrawGeometry(view, at, grid, rows);
    for (const ViewMark& mark : view.marks) {
      switch (mark.kind) {
        case ViewMark::Kind::Kit:
          Draw(at, grid, rows, mark.position, '+', CellColour::Kit);
          break;
        case ViewMark::Kind::Flag:
          Draw(at, grid, rows, mark.position, 'F', TeamColour(mark.team));
          break;
        case ViewMark::Kind::Vehicle:
          Draw(at, grid, rows, mark.position, 'V', CellColour::Vehicle);
          break;
        default:
          break;
      }
    }
    // A second pass, so that shots show over a kit or vehicle in the same cell whatever the order
    // of the marks.
    for (const ViewMark& mark : view.marks) {
      if (mark.kind == ViewMark::Kind::Tracer) Draw(at, grid, rows, mark.position, '.', CellColour::Tracer);
      if (mark.kind == ViewMark::Kind::Grenade) Draw(at, grid, rows, mark.position, '*', CellColour::Grenade);
    }
    for (const ViewActor& actor : view.actors)
      Draw(at, grid, rows, actor.position, actor.alive ? (actor.enemy ? 'X' : 'o') : '%', TeamColour(actor.team));
    Draw(at, grid, rows, view.self, '@', CellColour::Self);
  } else {
    grid.Text(2, rows / 2, "waiting to spawn...", CellColour::Hud);
  }
  // One line a row from the top, set against the right edge. A line wider than the grid starts at
  // column 0 and loses its end.
  for (std::size_t i = 0; i < view.feed.size(); ++i) {
    const std::string& line = view.feed[i];
    const int width = std::min<int>(line.size(), grid.width());
    grid.Text(grid.width() - width, static_cast<int>(i), line.substr(0, width), CellColour::Feed);
  }
  if (view.scoreboard) DrawScoreboard(view, grid, rows);
  std::string hud = " HP " + (view.health.empty() ? std::string("-") : view.health) + " | " +
                    (view.weapon.empty() ? std::string("-") : view.weapon + " " + view.ammo) + " | " + view.time;
  if (!view.scores.empty()) hud += " | " + view.scores;
  if (!view.vehicle.empty()) hud += " | " + view.vehicle;
  hud += " | Tab scores, ? keys";
  // The blanks go first so that the status colour runs across the whole row, even where the text
  // is shorter.
  grid.Text(0, grid.height() - 1, std::string(grid.width(), ' '), CellColour::Hud);
  grid.Text(0, grid.height() - 1, hud, CellColour::Hud);
}
