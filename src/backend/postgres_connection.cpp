// PostgreSQL connection through libpq: statements prepared once per connection by name.
#include <libpq-fe.h>

#include <unordered_map>

#include "backend/sql.h"

namespace backend {
namespace {

struct ResultGuard {
  PGresult* result;
  ~ResultGuard() { PQclear(result); }
};

class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string message = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw SqlError("cannot connect to PostgreSQL: " + message);
    }
    RunScript("SET client_min_messages = warning");
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::Postgres; }

  SqlResult Run(const std::string& sql, const std::vector<SqlParam>& params) override {
    const std::string& name = Prepare(sql, static_cast<int>(params.size()));
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (const auto& param : params)
      texts.push_back(std::holds_alternative<int64_t>(param) ? std::to_string(std::get<int64_t>(param))
                                                             : std::get<std::string>(param));
    std::vector<const char*> values;
    for (const auto& text : texts) values.push_back(text.c_str());
    ResultGuard guard{PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                     nullptr, 0)};
    ExecStatusType status = PQresultStatus(guard.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw SqlError(PQresultErrorMessage(guard.result));
    SqlResult result;
    int rows = PQntuples(guard.result), columns = PQnfields(guard.result);
    for (int r = 0; r < rows; ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < columns; ++c)
        row.emplace_back(PQgetvalue(guard.result, r, c), static_cast<size_t>(PQgetlength(guard.result, r, c)));
      result.rows.push_back(std::move(row));
    }
    const char* changed = PQcmdTuples(guard.result);
    result.changed = changed && *changed ? std::stoll(changed) : 0;
    return result;
  }

  void RunScript(const std::string& sql) override {
    ResultGuard guard{PQexec(conn_, sql.c_str())};
    ExecStatusType status = PQresultStatus(guard.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw SqlError(PQresultErrorMessage(guard.result));
  }

 private:
  const std::string& Prepare(const std::string& sql, int parameterCount) {
    auto found = names_.find(sql);
    if (found != names_.end()) return found->second;
    std::string name = std::to_string(names_.size());
    name.insert(name.begin(), 's');
    ResultGuard guard{PQprepare(conn_, name.c_str(), sql.c_str(), parameterCount, nullptr)};
    if (PQresultStatus(guard.result) != PGRES_COMMAND_OK) throw SqlError(PQresultErrorMessage(guard.result));
    return names_.emplace(sql, name).first->second;
  }

  PGconn* conn_;
  std::unordered_map<std::string, std::string> names_;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url) {
  return std::make_unique<PostgresConnection>(url);
}

bool IsPostgresUrl(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

}  // namespace backend
