/*
 * Turns the events of a running match into output lines, either text for a reader or one JSON
 * object per event. The shared base class owns the output stream reference and the progress line;
 * the two derived classes only build a line and hand it to Line, which wipes the progress text
 * before writing. Quiet mode drops the events but keeps the final summary, and it does not silence
 * the progress line.
 */
#include "app/match_report.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "match/game_texts.h"

namespace {

// "mm:ss.t" of simulated time.
std::string Clock(float seconds) {
  // Rounding to whole tenths comes before the split, so a carry reaches the seconds and minutes:
  // 59.96 s becomes 600 tenths and prints "01:00.0", not "00:60.0". Minutes do not wrap into
  // hours; 3600 s prints "60:00.0".
  const int tenths = static_cast<int>(std::lround(seconds * 10));
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d.%d", tenths / 600, (tenths / 10) % 60, tenths % 10);
  return text;
}

// Widening to double before rounding keeps the JSON short: 12.3f passed on directly would print as
// 12.300000190734863, while 123 / 10 in double prints as 12.3.
double Tenths(float seconds) { return std::round(static_cast<double>(seconds) * 10) / 10; }
double Hundredths(float value) { return std::round(static_cast<double>(value) * 100) / 100; }

// Feed lines with this weapon id are room notices (team joins, flag events), not kills.
constexpr int kNoticeGunId = 777;

// The feed's notice of a player taking a team ("Join in Delta") or joining a free-for-all.
bool isTeamJoin(const std::string& text) {
  // The team notice carries the team's name after the fixed words, so only its start is compared;
  // the free-for-all notice has to match as a whole.
  return text.starts_with(vx_GameTexts::JoinIn) || text == vx_GameTexts::JoinedInMatch;
}

// Keeps the progress line and the report lines from mixing when both streams end at the same
// terminal. The progress text has no newline, so it must be erased before a report line is
// written.
class Report : public MatchObserver {
 public:
  // The options are copied but the stream is held by reference, so the stream, and the progress
  // FILE if one is set, must outlive the report.
  Report(std::ostream& out, const ReportOptions& options) : out_(out), options_(options) {}
  ~Report() override { ClearProgress(); }

  void OnProgress(float time, const std::string& scores) override {
    if (!options_.progress) return;
    // The carriage return rewrites the same terminal line, and the trailing spaces cover up to
    // three characters left over from a longer text before it.
    std::fprintf(options_.progress, "\r  %s  %s   ", Clock(time).c_str(), scores.c_str());
    std::fflush(options_.progress);
    progressShown_ = true;
  }

 protected:
  void Line(const std::string& text) {
    ClearProgress();
    out_ << text << '\n';
    // Flushed line by line, so a reader on a pipe follows the match as it runs and the text is out
    // before the next progress line goes through the other stream.
    out_.flush();
  }

  std::ostream& out_;
  ReportOptions options_;

 private:
  void ClearProgress() {
    // The flag is set only after a write to a non-null progress stream, so past this check the
    // stream needs no null test of its own.
    if (!progressShown_) return;
    std::fputs("\r\033[K", options_.progress);
    std::fflush(options_.progress);
    progressShown_ = false;
  }
  bool progressShown_ = false;
};

class TextReport : public Report {
 public:
  using Report::Report;

  void OnRoom(const RoomSummary& r) override {
    if (options_.quiet) return;
    std::ostringstream line;
    line << "room \"" << r.name << "\": map " << r.map << ", mode " << r.mode << ", round time " << r.roundSeconds
         << " s, kill limit " << (r.maxKills > 0 ? std::to_string(r.maxKills) : "none") << ", " << r.players
         << " players, " << r.humans << (r.humans == 1 ? " human" : " humans") << ", bots "
         << (r.bots ? "on" : "off") << ", " << (r.rounds ? "rounds" : "one match");
    Line(line.str());
    // The room line gives the bots setting as requested; this one tells the reader why none appear
    // even though it says "on".
    if (r.bots && !r.botsAvailable) Line("bots: this build has no bot roster; the seats stay empty");
  }
  void OnJoin(float time, const std::string& name) override {
    if (!options_.quiet) Line("[" + Clock(time) + "] " + name + " joined");
  }
  void OnKill(const KillLine& k) override {
    if (options_.quiet) return;
    std::string text = "[" + Clock(k.time) + "] " + k.killer + " [" + k.how + "] " + k.killed;
    if (k.headshot) text += " (head shot)";
    Line(text);
  }
  void OnVote(float time, const std::string& announcement) override {
    if (!options_.quiet) Line("[" + Clock(time) + "] " + announcement);
  }
  void OnRoundEnd(const RoundEnd& e) override {
    if (options_.quiet) return;
    std::string text = "[" + Clock(e.time) + "] round " + std::to_string(e.round) + " over: " + e.winnerLine;
    // ReadRoundEnd fills both team scores or neither, so testing the first is enough to read the
    // second. The same holds for the summary's pair.
    if (e.team1Score) text += " Delta " + std::to_string(*e.team1Score) + " : Recon " + std::to_string(*e.team2Score);
    Line(text);
  }
  void OnSummary(const MatchSummary& s) override {
    std::ostringstream table;
    table << "final scoreboard at " << Clock(s.time) << "\n";
    table << "  " << std::left << std::setw(20) << "NAME" << std::setw(7) << "TEAM" << std::right << std::setw(6)
          << "KILLS" << std::setw(7) << "DEATHS" << std::setw(7) << "SCORE" << "  LEVEL\n";
    // setw pads but never cuts, so a name longer than 20 characters shifts the rest of its row. A
    // bot is marked "(bot)" unless its name already begins with "BOT ".
    for (const ScoreLine& p : s.scoreboard)
      table << "  " << std::left << std::setw(20) << (p.bot && !p.name.starts_with("BOT ") ? p.name + " (bot)" : p.name) << std::setw(7) << p.team
            << std::right << std::setw(6) << p.kills << std::setw(7) << p.deaths << std::setw(7) << p.score << "  " << (p.level.empty() ? "-" : p.level) << "\n";
    if (s.team1Score) table << "teams: Delta " << *s.team1Score << " : Recon " << *s.team2Score << "\n";
    if (s.vehicleKills)
      table << "vehicle kills: " << *s.vehicleKills << " (" << s.explosionDeaths.value_or(0)
            << " in explosions, credited to nobody)\n";
    if (s.votedOut) {
      // None of these branches ends with a newline, since Line adds the last one; the account part
      // therefore starts with its own.
      table << "result screen: not shown (the local player was voted out of the room)";
    } else if (s.resultShown) {
      table << "result screen:";
      for (const std::string& text : s.resultPanel) {
        // Panel texts may hold line breaks; they become spaces in a copy, so each text keeps to
        // one row.
        std::string flat = text;
        for (char& c : flat)
          if (c == '\n') c = ' ';
        table << "\n  " << flat;
      }
    } else if (!s.spectator) {
      table << "result screen: not shown (rounds are saved round by round)";
    }
    if (s.account) {
      const AccountReport& a = *s.account;
      // Prints what the match added, not the totals: 120 kills before and 135 after give "kills
      // +15".
      table << "\naccount " << a.name << " (" << a.nickname << "): kills +" << a.after.kills - a.before.kills
            << ", deaths +" << a.after.deaths - a.before.deaths << ", score +" << a.after.score - a.before.score
            << ", coins +" << a.after.coins - a.before.coins << ", play time +"
            << a.after.playSeconds - a.before.playSeconds << " s"
            << (a.saved ? "" : " (the backend did not confirm every save in time)");
    }
    std::string text = table.str();
    if (s.spectator && text.ends_with('\n')) text.pop_back();  // no result screen follows
    Line(text);
  }
};

class JsonReport : public Report {
 public:
  using Report::Report;

  void OnRoom(const RoomSummary& r) override {
    Emit({{"type", "room"},         {"name", r.name},          {"map", r.map},
          {"scene", r.scene},       {"mode", r.mode},          {"round_time", r.roundSeconds},
          {"kill_limit", r.maxKills}, {"players", r.players},  {"humans", r.humans},
          {"bots", r.bots},         {"bots_available", r.botsAvailable}, {"rounds", r.rounds}});
  }
  void OnJoin(float time, const std::string& name) override {
    Emit({{"type", "join"}, {"time", Tenths(time)}, {"name", name}});
  }
  void OnKill(const KillLine& k) override {
    if (k.gunId == kNoticeGunId) {
      // Notices share the feed with kills: id 777 with "Join in Delta" becomes a "team_join", and
      // another text under that id a "notice". Returning here keeps them out of the "kill"
      // objects.
      Emit({{"type", isTeamJoin(k.how) ? "team_join" : "notice"}, {"time", Tenths(k.time)}, {"name", k.killer},
            {"text", k.how}});
      return;
    }
    nlohmann::json line = {{"type", "kill"}, {"time", Tenths(k.time)}, {"killer", k.killer},    {"killed", k.killed},
                           {"how", k.how},   {"gun", k.gunId},         {"headshot", k.headshot}};
    if (options_.statistics) {
      // A missing value is written as null instead of being left out, so with statistics on every
      // kill object has the same keys.
      const auto optional = [](const std::optional<float>& value) {
        return value ? nlohmann::json(Hundredths(*value)) : nlohmann::json(nullptr);
      };
      line["x"] = optional(k.deathX);
      line["z"] = optional(k.deathZ);
      line["distance"] = optional(k.distance);
      line["time_to_kill"] = optional(k.timeToKill);
      line["killer_bot"] = k.killerBot;
      line["killer_class"] = k.killerClass;
    }
    Emit(line);
  }
  void OnVote(float time, const std::string& announcement) override {
    Emit({{"type", "vote"}, {"time", Tenths(time)}, {"text", announcement}});
  }
  void OnRoundEnd(const RoundEnd& e) override {
    nlohmann::json line = {{"type", "round_end"}, {"time", Tenths(e.time)}, {"round", e.round}, {"winner", e.winnerLine}};
    // A braced list of pairs that each start with a string becomes a JSON object, here
    // {"Delta":3,"Recon":1} for scores of 3 and 1.
    if (e.team1Score) line["team_scores"] = {{"Delta", *e.team1Score}, {"Recon", *e.team2Score}};
    Emit(line);
  }
  void OnSummary(const MatchSummary& s) override {
    nlohmann::json players = nlohmann::json::array();
    for (const ScoreLine& p : s.scoreboard)
      players.push_back({{"name", p.name}, {"team", p.team}, {"kills", p.kills}, {"deaths", p.deaths},
                         {"score", p.score}, {"bot", p.bot}, {"level", p.level}});
    nlohmann::json line = {{"type", "summary"}, {"time", Tenths(s.time)}, {"players", players},
                           {"suicides", s.suicides}};
    if (s.votedOut) line["voted_out"] = true;
    if (s.team1Score) line["team_scores"] = {{"Delta", *s.team1Score}, {"Recon", *s.team2Score}};
    if (options_.statistics) {
      nlohmann::json weapons = nlohmann::json::array();
      for (const WeaponShots& w : s.weapons)
        weapons.push_back({{"gun", w.gunId}, {"shots", w.shots}, {"hits", w.hits}});
      line["weapons"] = weapons;
    }
    // The runner sets these counts only on a map with vehicles, so a missing key differs from 0,
    // which means vehicles were there but killed nobody.
    if (s.vehicleKills) line["vehicle_kills"] = *s.vehicleKills;
    if (s.explosionDeaths) line["explosion_deaths"] = *s.explosionDeaths;
    if (s.resultShown) {
      const MatchResult& r = s.result;
      line["result"] = {{"kills", r.kills},         {"deaths", r.deaths},       {"score", r.score},
                        {"kdr", r.kdr},             {"minutes", r.minutes},     {"time_score", r.timeScore},
                        {"headshots", r.headshots}, {"headshot_score", r.headshotScore},
                        {"victory", r.victory},     {"win_bonus", r.winBonus},  {"total", r.total},
                        {"coins", r.coins}};
    }
    if (s.account) {
      const AccountReport& a = *s.account;
      // Gives both snapshots the same keys, so a consumer can subtract them; unlike the text form,
      // the differences are not worked out here.
      const auto totals = [](const AccountTotals& t) {
        return nlohmann::json{{"kills", t.kills}, {"deaths", t.deaths}, {"score", t.score}, {"coins", t.coins},
                              {"play_time", t.playSeconds}};
      };
      line["account"] = {{"name", a.name}, {"nickname", a.nickname}, {"saved", a.saved},
                         {"before", totals(a.before)}, {"after", totals(a.after)}};
    }
    Emit(line);
  }

 private:
  void Emit(const nlohmann::json& line) {
    // Quiet is tested once here by the object's type, so an event added later is silenced too
    // unless its type is "summary".
    if (options_.quiet && line.value("type", "") != "summary") return;
    // dump without an indent escapes line breaks inside strings, which keeps each object on a
    // single line. Keys come out in alphabetical order, not in the order written above.
    Line(line.dump());
  }
};

}  // namespace

std::unique_ptr<MatchObserver> MakeMatchReport(std::ostream& out, const ReportOptions& options) {
  if (options.json) return std::make_unique<JsonReport>(out, options);
  return std::make_unique<TextReport>(out, options);
}
