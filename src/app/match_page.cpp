/*
 * Turns a recorded match into a single HTML page by writing the match as JSON into a page
 * template. WriteMatchPage derives the map's scale from the match bounds, collects geometry,
 * paths, kills and scoreboards in one JSON object, and puts that object and the title in place of
 * two markers in kPage. The script in the template reads the object by key name and, for path
 * samples and outlines, by array position, so both sides have to change together. For each moment
 * shown, it redraws the map, feed and scoreboard from that data.
 */
#include "app/match_page.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

#include "app/match_picture.h"

namespace {

constexpr int kCanvasPixels = 800;  // the longer side of the map
constexpr double kGoneAfter = 1.0;  // seconds without a sample after which a player has left

// The player, the controls and the drawing; the match's data comes in as `DATA` before it.
constexpr const char* kPage = R"PAGE(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>TITLE</title>
<style>
body{font:13px monospace;margin:0;background:#f4f4f0;color:#111;display:flex;gap:16px}
#side{width:340px} #feed{height:300px;overflow-y:auto;border:1px solid #bbb;padding:4px;background:#fff}
table{border-collapse:collapse;width:100%} td,th{padding:1px 4px;text-align:right} td:first-child,th:first-child{text-align:left}
canvas{background:#e0e0d9;display:block} #side{padding-top:8px} .controls{margin:6px 0;display:flex;gap:6px;align-items:center}
#slider{width:520px}
</style></head><body>
<div><canvas id="map"></canvas>
<div class="controls"><button id="play">play</button><button id="pause">pause</button>
<input id="slider" type="range" min="0" step="0.05" value="0"><span id="clock">00:00</span>
<label>speed <select id="speed"><option>0.5</option><option selected>1</option><option>2</option><option>4</option><option>8</option></select></label></div></div>
<div id="side"><h3 id="title"></h3><div id="feedTitle"><b>kill feed</b></div><div id="feed"></div>
<p><b>scoreboard</b></p><table id="board"></table><p id="teams"></p></div>
<script>
const D = DATA;
const cv = document.getElementById('map'), g = cv.getContext('2d');
cv.width = D.layout.width; cv.height = D.layout.height;
const X = x => (x - D.layout.minX) * D.layout.scale, Y = z => (D.layout.maxZ - z) * D.layout.scale;
const slider = document.getElementById('slider'), clock = document.getElementById('clock');
slider.max = D.duration;
document.getElementById('title').textContent = D.title;
let time = 0, playing = false, last = null;
const mmss = t => { t = Math.max(0, Math.floor(t)); return String(Math.floor(t / 60)).padStart(2, '0') + ':' + String(t % 60).padStart(2, '0'); };
function colour(team) { return D.colours[team] || D.colours.All; }
// The sample of a path at t: the last at or before it, unless the player was gone by then.
function at(points, t) { const q = last_(points, t); return q && t - q[0] <= D.gone ? q : null; }
function last_(points, t) { let lo = 0, hi = points.length - 1, found = -1;
  while (lo <= hi) { const mid = (lo + hi) >> 1; if (points[mid][0] <= t + 1e-3) { found = mid; lo = mid + 1; } else hi = mid - 1; }
  return found < 0 ? null : points[found]; }
function drawMap() {
  for (const s of D.shapes) { g.fillStyle = s.fill; g.beginPath(); s.pts.forEach((p, i) => i ? g.lineTo(X(p[0]), Y(p[1])) : g.moveTo(X(p[0]), Y(p[1]))); g.closePath(); g.fill(); }
  for (const s of D.spawns) { g.strokeStyle = colour(s.team); g.lineWidth = 2; g.beginPath(); g.arc(X(s.x), Y(s.z), 7, 0, 7); g.stroke(); }
  for (const f of D.flags) { g.fillStyle = colour(f.team); g.fillRect(X(f.x), Y(f.z) - 16, 10, 8); g.fillStyle = '#000'; g.fillRect(X(f.x), Y(f.z) - 16, 2, 16); }
  for (const v of D.vehicles) { g.fillStyle = '#594d26'; g.fillRect(X(v.x) - 8, Y(v.z) - 12, 16, 24); }
}
function draw() {
  g.clearRect(0, 0, cv.width, cv.height); drawMap();
  for (const k of D.kills) { if (k.t > time || k.vx === undefined) continue;
    g.strokeStyle = '#111'; g.lineWidth = 2; const x = X(k.vx), y = Y(k.vz);
    g.beginPath(); g.moveTo(x - 4, y - 4); g.lineTo(x + 4, y + 4); g.moveTo(x - 4, y + 4); g.lineTo(x + 4, y - 4); g.stroke(); }
  for (const p of D.players) { g.strokeStyle = colour(p.team); g.globalAlpha = 0.35; g.lineWidth = 1.5; g.beginPath(); let on = false;
    for (const q of p.points) { if (q[0] > time) break; if (on && q[3]) g.lineTo(X(q[1]), Y(q[2])); else g.moveTo(X(q[1]), Y(q[2])); on = q[3]; }
    g.stroke(); g.globalAlpha = 1; }
  // Players last, on top: a disc in the team colour where each stands (a ring while dead).
  for (const p of D.players) { const q = at(p.points, time); if (!q) continue;
    g.fillStyle = g.strokeStyle = colour(p.team); g.lineWidth = 3; g.beginPath(); g.arc(X(q[1]), Y(q[2]), 7, 0, 7);
    q[3] ? g.fill() : g.stroke(); g.fillStyle = '#111'; g.font = '11px monospace'; g.fillText(p.name, X(q[1]) + 9, Y(q[2]) + 4); }
  clock.textContent = mmss(time) + ' / ' + mmss(D.duration);
  const feed = document.getElementById('feed'); feed.innerHTML = '';
  for (const k of D.kills) { if (k.t > time) break; const line = document.createElement('div');
    line.textContent = '[' + mmss(k.t) + '] ' + k.killer + ' [' + k.how + '] ' + k.victim + (k.head ? ' (head shot)' : ''); feed.appendChild(line); }
  for (const r of D.rounds) { if (r.t > time) continue; const line = document.createElement('div'); line.style.fontWeight = 'bold';
    line.textContent = '[' + mmss(r.t) + '] ' + r.text; feed.appendChild(line); }
  feed.scrollTop = feed.scrollHeight;
  let board = D.boards[0]; for (const b of D.boards) if (b.t <= time + 1e-3) board = b;
  const table = document.getElementById('board'); table.innerHTML = '<tr><th>NAME</th><th>TEAM</th><th>K</th><th>D</th><th>SCORE</th></tr>';
  for (const r of (board ? board.rows : [])) { const tr = document.createElement('tr');
    for (const v of [r.name, r.team, r.kills, r.deaths, r.score]) { const td = document.createElement('td'); td.textContent = v; tr.appendChild(td); }
    tr.firstChild.style.color = colour(r.team); table.appendChild(tr); }
  document.getElementById('teams').textContent = board && board.teams ? board.teams : '';
}
function seek(t) { time = Math.min(Math.max(0, t), D.duration); slider.value = time; draw(); }
function frame(now) { if (!playing) return; if (last !== null) seek(time + (now - last) / 1000 * Number(document.getElementById('speed').value));
  last = now; if (time >= D.duration) playing = false; else requestAnimationFrame(frame); }
document.getElementById('play').onclick = () => { if (time >= D.duration) seek(0); playing = true; last = null; requestAnimationFrame(frame); };
document.getElementById('pause').onclick = () => { playing = false; };
slider.oninput = () => { playing = false; seek(Number(slider.value)); };
const hash = /t=([0-9.]+)/.exec(location.hash);
if (hash) { slider.value = hash[1]; slider.oninput(); } else seek(0);
</script></body></html>
)PAGE";

// Gives the "#rrggbb" form the canvas takes: {40, 110, 230} becomes "#286ee6". The buffer holds
// seven characters and the terminator, so each component has to be from 0 to 255.
std::string Hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}
// Two decimals keep the numbers in the page short: 12.3456 becomes 12.35, and a float such as
// 0.1f, widened to double, does not print as 0.10000000149011612.
double Round2(double v) { return std::round(v * 100) / 100; }

}  // namespace

vx::Result<PageLayout> WriteMatchPage(const MatchTrack& track, const std::filesystem::path& out) {
  const WorldBounds bounds = MatchBounds(track);
  PageLayout layout;
  // The longer side of the world gets the full 800 pixels: bounds of 100 by 50 give scale 8 and a
  // canvas of 800 by 400. MatchBounds pads each side, so the divisor is not zero.
  layout.scale = kCanvasPixels / std::max(bounds.maxX - bounds.minX, bounds.maxZ - bounds.minZ);
  // The canvas origin is at the top left, so the page measures x from minX but z downwards from
  // maxZ; a larger z lies higher on the page.
  layout.minX = bounds.minX, layout.maxZ = bounds.maxZ;
  layout.width = static_cast<int>(std::ceil((bounds.maxX - bounds.minX) * layout.scale));
  layout.height = static_cast<int>(std::ceil((bounds.maxZ - bounds.minZ) * layout.scale));

  using nlohmann::json;
  json data;
  data["title"] = track.room.name + ": " + track.room.map + ", " + track.room.mode;
  data["duration"] = Round2(track.duration);
  data["gone"] = kGoneAfter;
  data["layout"] = {{"width", layout.width}, {"height", layout.height}, {"scale", layout.scale}, {"minX", layout.minX},
                    {"maxZ", layout.maxZ}};
  // The script falls back to "All" for a team it finds no colour for, so that key has to exist.
  data["colours"] = {{"Delta", Hex(TeamColour("Delta"))}, {"Recon", Hex(TeamColour("Recon"))}, {"All", Hex(TeamColour("All"))}};
  json shapes = json::array();
  // A shape's outline from above. Rotating the corners and then dropping y gives the ground
  // polygon of a turned or tilted shape too. The corners go round the rectangle, since the script
  // joins them in the order they come.
  const auto footprint = [&](const map::Pose& pose, engine::Vector3 size) {
    const engine::Quaternion q = pose.quaternion();
    json pts = json::array();
    const float hx = size.x / 2, hz = size.z / 2;
    for (engine::Vector3 corner : {engine::Vector3{-hx, 0, -hz}, {hx, 0, -hz}, {hx, 0, hz}, {-hx, 0, hz}}) {
      const engine::Vector3 p = pose.position + q * corner;
      pts.push_back({Round2(p.x), Round2(p.z)});
    }
    const double top = pose.position.y + size.y / 2;
    // Grey darkens with height: a top at 4 gives 0.82 - 0.2 = 0.62, times 255 is 158, so
    // "#9e9e9e". The clamp keeps the lightest shade for tops at or below 0 and the darkest from
    // 9.4 up.
    const int shade = static_cast<int>(std::clamp(0.82 - top * 0.05, 0.35, 0.82) * 255);
    return json{{"pts", pts}, {"top", top}, {"fill", Hex({shade, shade, shade})}};
  };
  for (const map::Box& box : track.map.boxes) shapes.push_back(footprint(box.pose, box.size));
  for (const map::Ramp& ramp : track.map.ramps) shapes.push_back(footprint(ramp.pose, ramp.size));
  // The page paints shapes in array order, so the lowest come first and higher ones cover them.
  // Equal heights keep map order, boxes before ramps. `top` serves this sort; the script does not
  // read it.
  std::stable_sort(shapes.begin(), shapes.end(), [](const json& a, const json& b) { return a["top"] < b["top"]; });
  data["shapes"] = shapes;
  // Starts as an explicit empty array, like the other lists. A json value left untouched is null,
  // and the script's loop over null would throw and stop the page.
  data["spawns"] = json::array();
  for (const map::TeamSpawns& team : track.map.teamSpawns)
    for (const map::SpawnPoint& s : team.points)
      data["spawns"].push_back({{"team", team.team}, {"x", Round2(s.pose.position.x)}, {"z", Round2(s.pose.position.z)}});
  data["flags"] = json::array();
  for (const map::Flag& f : track.room.mode == "CTF" ? track.map.flags : std::vector<map::Flag>{})
    data["flags"].push_back({{"team", f.team}, {"x", Round2(f.pose.position.x)}, {"z", Round2(f.pose.position.z)}});
  data["vehicles"] = json::array();
  for (const map::VehiclePlacement& v : track.map.vehicles)
    data["vehicles"].push_back({{"type", v.type}, {"x", Round2(v.pose.position.x)}, {"z", Round2(v.pose.position.z)}});
  data["players"] = json::array();
  for (const TrackedPlayer& p : track.players) {
    json points = json::array();
    // One sample is the array [time, x, z, alive], which the script reads by index. It finds a
    // moment by binary search, so the samples have to be in ascending time order.
    for (const TrackPoint& q : p.points) points.push_back({Round2(q.time), Round2(q.position.x), Round2(q.position.z), q.alive ? 1 : 0});
    data["players"].push_back({{"name", p.name}, {"team", p.team}, {"bot", p.bot}, {"points", points}});
  }
  data["kills"] = json::array();
  for (const TrackedKill& k : track.kills) {
    json kill = {{"t", Round2(k.line.time)}, {"killer", k.line.killer}, {"how", k.line.how}, {"victim", k.line.killed},
                 {"head", k.line.headshot}};
    // Without a known victim position the keys are left out. The script tests for that and draws
    // no cross, while the kill still appears in the feed.
    if (k.victim) kill["vx"] = Round2(k.victim->x), kill["vz"] = Round2(k.victim->z);
    data["kills"].push_back(kill);
  }
  data["rounds"] = json::array();
  for (const RoundEnd& r : track.roundEnds) data["rounds"].push_back({{"t", Round2(r.time)}, {"text", "round " + std::to_string(r.round) + " over: " + r.winnerLine}});
  data["boards"] = json::array();
  // One scoreboard as it stood at `time`. The second team's score is read without a test once the
  // first has one, so the two have to be set together.
  const auto board = [](float time, const MatchSummary& s) {
    json rows = json::array();
    for (const ScoreLine& l : s.scoreboard)
      rows.push_back({{"name", l.name}, {"team", l.team}, {"kills", l.kills}, {"deaths", l.deaths}, {"score", l.score}});
    json b = {{"t", Round2(time)}, {"rows", rows}};
    if (s.team1Score) b["teams"] = "Delta " + std::to_string(*s.team1Score) + " : Recon " + std::to_string(*s.team2Score);
    return b;
  };
  // The page takes the last board whose time has been reached, so time order matters: with boards
  // at 60 and 120, moment 90 shows the one from 60. The final board, added at the match's end,
  // also means that the list is not empty.
  for (const auto& [time, summary] : track.scoreboards) data["boards"].push_back(board(time, summary));
  data["boards"].push_back(board(track.duration, track.final));

  std::string page = kPage;
  // The data as a script literal: "</" written "<\/" so that no name can end the script early.
  std::string literal = data.dump(-1, ' ', false, json::error_handler_t::replace);
  // The script reads "\/" as a plain "/", so the text is unchanged for it. Moving on by 3 skips
  // the characters just put in.
  for (size_t at = 0; (at = literal.find("</", at)) != std::string::npos; at += 3) literal.replace(at, 2, "<\\/");
  // DATA is replaced before TITLE: the title stands above the script, so a room name containing
  // "DATA" would otherwise be found first. A "TITLE" within the data does no harm, as the real
  // marker comes earlier.
  page.replace(page.find("DATA"), 4, literal);
  std::string title = track.room.name;
  // The title is HTML, not script, so characters that could open or close a tag or start an entity
  // become spaces.
  for (char& c : title)
    if (c == '<' || c == '>' || c == '&') c = ' ';
  page.replace(page.find("TITLE"), 5, title);
  std::ofstream file(out, std::ios::binary);
  file << page;
  // Closed before the test because the stream buffers: a full disk may show only when the last
  // bytes are flushed. A file that could not be opened fails the same test.
  file.close();
  if (!file) return vx::Fail("cannot write " + out.string());
  return layout;
}
