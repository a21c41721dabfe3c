#pragma once
// A minimal SQL connection: every statement with outside values runs as a prepared statement
// with $1..$n parameters, cached per connection; rows come back as text (NULL reads as "").
// Failures throw SqlError; the request handlers turn them into a refusal.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace backend {

enum class Dialect { Sqlite, Postgres };

using SqlParam = std::variant<int64_t, std::string>;

struct SqlResult {
  std::vector<std::vector<std::string>> rows;
  int64_t changed = 0;  // rows inserted, updated or deleted
};

struct SqlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  virtual Dialect dialect() const = 0;
  // One statement with parameters, as a cached prepared statement.
  virtual SqlResult Run(const std::string& sql, const std::vector<SqlParam>& params = {}) = 0;
  // Statements without parameters (schema creation), run as given.
  virtual void RunScript(const std::string& sql) = 0;
};

// A SQLite file (created when absent) in WAL mode.
std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path);
// A PostgreSQL connection URL (postgresql://...).
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url);
bool IsPostgresUrl(const std::string& url);

}  // namespace backend
