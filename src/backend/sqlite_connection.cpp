// SQLite connection: WAL journal, prepared statements cached by their text.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "backend/sql.h"

namespace backend {
namespace {

class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(const std::string& path) {
    // A new database is its owner's alone; SQLite gives the -wal and -shm files the same mode.
    if (path != ":memory:" && path.rfind("file:", 0) != 0) {
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw SqlError("cannot open SQLite database '" + path + "': " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    // A checkpoint syncs the log and the database file, and lets the next commit start the log
    // over. Each commit adds its pages to the log's index, where finding a free slot walks past
    // every copy of the same page logged before: a save writes the same two pages, so a longer
    // log costs each commit more (4000 pages: 9k instructions a page). SQLite's 1000 pages keep
    // that walk short with one checkpoint in about 500 saves.
    RunScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA wal_autocheckpoint=1000;");
  }

  ~SqliteConnection() override {
    for (auto& [sql, prepared] : statements_) sqlite3_finalize(prepared.statement);
    sqlite3_close(db_);
  }

  Dialect dialect() const override { return Dialect::Sqlite; }

  SqlResult Run(const std::string& sql, const std::vector<SqlParam>& params) override {
    Prepared& prepared = Prepare(sql);
    sqlite3_stmt* statement = prepared.statement;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    while (prepared.indexOf.size() < params.size()) {
      std::string name = "$" + std::to_string(prepared.indexOf.size() + 1);
      prepared.indexOf.push_back(sqlite3_bind_parameter_index(statement, name.c_str()));
    }
    for (size_t i = 0; i < params.size(); ++i) {
      int index = prepared.indexOf[i];
      if (index == 0) continue;
      if (const auto* number = std::get_if<int64_t>(&params[i]))
        sqlite3_bind_int64(statement, index, *number);
      else {
        // The caller's text outlives the statement's run (it is reset before returning).
        const auto& text = std::get<std::string>(params[i]);
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      }
    }
    SqlResult result;
    int status;
    const int columns = sqlite3_column_count(statement);
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<std::string> row;
      row.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_INTEGER) {
          // The decimal text SQLite would give, without its conversion of the stored value.
          char digits[24];
          auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(statement, c)).ptr;
          row.emplace_back(digits, end);
          continue;
        }
        const unsigned char* text = sqlite3_column_text(statement, c);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                         static_cast<size_t>(sqlite3_column_bytes(statement, c)));
      }
      result.rows.push_back(std::move(row));
    }
    if (status != SQLITE_DONE) {
      std::string message = sqlite3_errmsg(db_);
      sqlite3_reset(statement);
      throw SqlError(message);
    }
    result.changed = sqlite3_changes(db_);
    sqlite3_reset(statement);
    return result;
  }

  void RunScript(const std::string& sql) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "unknown error";
      sqlite3_free(message);
      throw SqlError(text);
    }
  }

 private:
  // A cached statement with the index SQLite gave each of $1..$n (0: not used by the statement),
  // looked up on first use.
  struct Prepared {
    sqlite3_stmt* statement = nullptr;
    std::vector<int> indexOf;
  };

  Prepared& Prepare(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK)
      throw SqlError(sqlite3_errmsg(db_));
    return statements_.emplace(sql, Prepared{statement, {}}).first->second;
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Prepared> statements_;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path) {
  // SQLite's memory statistics take a global mutex around every allocation it makes (a save makes
  // about 25); the backend reads none of them. Set before the first connection starts SQLite;
  // once SQLite runs, the call changes nothing.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  return std::make_unique<SqliteConnection>(path);
}

}  // namespace backend
