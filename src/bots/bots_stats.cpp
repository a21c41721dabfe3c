/*
 * Turns the bot score table into a single text and back. Writing joins six comma-separated fields
 * per bot and ends each record with a bar; reading cuts at the bars, then at the commas, and keeps
 * a record only when its numbers convert and its team is in range. Separators are not escaped, so
 * a name must hold neither of them.
 */
#include "bots/bots_stats.h"

#include <charconv>
#include <string_view>

#include "platform/engine/log.h"

namespace {

// Gives one more part than there are separators, empty ones included: "a||b" yields "a", "" and
// "b", and empty text yields one empty part. The parts are views into the text, which has to
// outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool ReadInt(std::string_view text, std::int32_t& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, out);
  // Conversion stops at the first character that does not belong to a number, so the end check is
  // what turns down "12x". A value too large for 32 bits sets the error.
  return error == std::errc() && ptr == end && !text.empty();
}

}  // namespace

std::string BuildBotsTable(const std::vector<BotsStats>& stats) {
  std::string text;
  for (const BotsStats& s : stats) {
    text += s.Name + ',' + std::to_string(s.Kills) + ',' + std::to_string(s.Deaths) + ',' + std::to_string(s.Score) +
            ',' + std::to_string(static_cast<std::int32_t>(s.Team)) + ',' + std::to_string(s.ViewID) + '|';
  }
  return text;
}

std::vector<BotsStats> ParseBotsTable(const std::string& text) {
  std::vector<BotsStats> stats;
  for (std::string_view piece : Split(text, '|')) {
    // The bar that closes the last record leaves an empty part behind it, which deserves no
    // warning.
    if (piece.empty()) continue;
    const std::vector<std::string_view> fields = Split(piece, ',');
    BotsStats line;
    std::int32_t team = 0;
    // The field count is tested first so that the indexes after it are valid. The team's range is
    // tested on the integer, before it is cast to the enum.
    const bool ok = fields.size() == 6 && ReadInt(fields[1], line.Kills) && ReadInt(fields[2], line.Deaths) &&
                    ReadInt(fields[3], line.Score) && ReadInt(fields[4], team) && ReadInt(fields[5], line.ViewID) &&
                    team >= static_cast<std::int32_t>(Team::None) && team <= static_cast<std::int32_t>(Team::All);
    if (!ok) {
      engine::Debug::LogWarning("Bot table piece skipped: " + std::string(piece));
      continue;
    }
    line.Name = std::string(fields[0]);
    line.Team = static_cast<Team>(team);
    stats.push_back(std::move(line));
  }
  return stats;
}
