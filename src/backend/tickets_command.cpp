/*
 * Prints the tickets that the storage returns: a heading line for each, its texts indented below,
 * and a count at the end. The listing goes to `out` and failures go to `err` with exit code 1,
 * whether the database is absent or the storage throws.
 */
#include "backend/tickets_command.h"

#include <ctime>
#include <filesystem>
#include <iostream>

#include "backend/storage.h"

namespace backend {
namespace {

std::string UtcTime(int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

// Free text indented under its heading, one line of the text per line.
void Indented(std::ostream& out, const std::string& label, const std::string& text) {
  out << "    " << label << ":";
  std::string::size_type start = 0;
  do {
    auto end = text.find('\n', start);
    // For "a\nb" the first pass writes a beside the label and the second puts b on its own line;
    // an empty text still gets its labelled line.
    out << (start == 0 ? " " : "\n      ") << text.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? end : end + 1;
  } while (start != std::string::npos);
  out << "\n";
}

}  // namespace

int RunTicketsCommand(const std::string& db, bool includeClosed, std::ostream& out, std::ostream& err) {
  // Storage takes anything but a PostgreSQL URL as a SQLite path and creates the schema on first
  // start, so a mistyped path has to stop here.
  if (!IsPostgresUrl(db) && !std::filesystem::exists(db)) {
    err << "vxfps-backend tickets: no database at '" << db << "' (name it with --db)" << std::endl;
    return 1;
  }
  try {
    auto storage = Storage::Open(db);
    auto tickets = storage->Tickets(includeClosed);
    for (const TicketListing& ticket : tickets) {
      // Closed comes first: a ticket closed without a reply shows as closed, not as awaiting one.
      const char* state = ticket.closed ? "closed" : ticket.reply.empty() ? "awaiting reply" : "answered";
      out << "#" << ticket.id << "  " << UtcTime(ticket.createdAt) << " UTC  " << ticket.author << "  [" << state
          << "]  " << ticket.title << "\n";
      Indented(out, "message", ticket.message);
      if (!ticket.reply.empty()) Indented(out, "reply", ticket.reply);
    }
    out << tickets.size() << (tickets.size() == 1 ? " ticket" : " tickets") << (includeClosed ? "" : " open")
        << std::endl;
    return 0;
  } catch (const std::exception& error) {
    err << "vxfps-backend tickets: " << error.what() << std::endl;
    return 1;
  }
}

}  // namespace backend
