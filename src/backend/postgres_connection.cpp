// PostgreSQL connection through libpq: statements prepared once per connection by name.
//
// A lost connection (the server restarted, an operator ended the session, the network dropped)
// is mended on the next statement: the connection is re-opened and the statement runs there,
// when that cannot apply anything twice:
//  - the loss is seen before the statement is sent (a dead socket on an idle connection): always;
//  - the loss happens while a statement outside a transaction runs: only for a SELECT, since a
//    change may have been applied before the reply was lost;
//  - the loss happens inside a transaction: never. The statement fails, and so does every further
//    one until the caller's ROLLBACK, which succeeds (the server has already rolled back).
#include <libpq-fe.h>
#include <poll.h>

#include <cctype>
#include <functional>
#include <unordered_map>

#include "backend/sql.h"

namespace backend {
namespace {

struct ResultGuard {
  PGresult* result;
  ~ResultGuard() { PQclear(result); }
};

bool Succeeded(const PGresult* result) {
  ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The statement's first word, upper-cased.
std::string Keyword(const std::string& sql) {
  size_t start = 0;
  while (start < sql.size() && std::isspace(static_cast<unsigned char>(sql[start]))) ++start;
  std::string word;
  for (size_t i = start; i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])); ++i)
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i])));
  return word;
}

class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string message = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw SqlError("cannot connect to PostgreSQL: " + message);
    }
    Configure();
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::Postgres; }

  SqlResult Run(const std::string& sql, const std::vector<SqlParam>& params) override {
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (const auto& param : params)
      texts.push_back(std::holds_alternative<int64_t>(param) ? std::to_string(std::get<int64_t>(param))
                                                             : std::get<std::string>(param));
    std::vector<const char*> values;
    for (const auto& text : texts) values.push_back(text.c_str());
    return Execute(sql, [&]() -> PGresult* {
      auto prepared = names_.find(sql);
      if (prepared == names_.end()) {
        std::string name = "s" + std::to_string(names_.size());
        PGresult* result = PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr);
        if (!Succeeded(result)) return result;
        PQclear(result);
        prepared = names_.emplace(sql, std::move(name)).first;
      }
      return PQexecPrepared(conn_, prepared->second.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                            nullptr, 0);
    });
  }

  void RunScript(const std::string& sql) override {
    Execute(sql, [&] { return PQexec(conn_, sql.c_str()); });
  }

 private:
  SqlResult Execute(const std::string& sql, const std::function<PGresult*()>& send) {
    const std::string keyword = Keyword(sql);
    bool inTransaction = PQtransactionStatus(conn_) == PQTRANS_INTRANS || PQtransactionStatus(conn_) == PQTRANS_INERROR;
    if (!transactionLost_ && PQstatus(conn_) == CONNECTION_OK && ClosedByServer()) transactionLost_ = inTransaction;
    if (transactionLost_) {
      if (keyword != "ROLLBACK") throw SqlError("the connection to PostgreSQL was lost in a transaction: not applied");
      transactionLost_ = false;
      Reconnect();
      return {};
    }
    if (PQstatus(conn_) == CONNECTION_BAD) Reconnect();
    inTransaction = PQtransactionStatus(conn_) != PQTRANS_IDLE;

    for (int attempt = 0;; ++attempt) {
      ResultGuard guard{send()};
      if (Succeeded(guard.result)) return Read(guard.result);
      std::string message = guard.result ? PQresultErrorMessage(guard.result) : PQerrorMessage(conn_);
      if (PQstatus(conn_) != CONNECTION_BAD) throw SqlError(message);
      if (inTransaction) {
        // The server rolls back the transaction of a lost session, which is what ROLLBACK asks for.
        if (keyword == "ROLLBACK") return {};
        transactionLost_ = keyword != "COMMIT";
        throw SqlError("the connection to PostgreSQL was lost in a transaction: " + message);
      }
      if (keyword != "SELECT" || attempt > 0)
        throw SqlError("the connection to PostgreSQL was lost during a statement: " + message);
      Reconnect();
    }
  }

  // True when the server has closed this connection while it sat idle: its socket then holds the
  // server's farewell and the end of the stream, which libpq reads as a broken connection.
  bool ClosedByServer() {
    for (int reads = 0; reads < 4 && PQstatus(conn_) == CONNECTION_OK; ++reads) {
      pollfd socket{PQsocket(conn_), POLLIN, 0};
      if (socket.fd < 0 || poll(&socket, 1, 0) <= 0) break;
      if (!PQconsumeInput(conn_)) break;
    }
    return PQstatus(conn_) == CONNECTION_BAD;
  }

  void Reconnect() {
    PQreset(conn_);
    names_.clear();  // prepared statements live in the server session
    if (PQstatus(conn_) != CONNECTION_OK) throw SqlError(std::string("cannot reconnect to PostgreSQL: ") + PQerrorMessage(conn_));
    Configure();
  }

  void Configure() {
    // Notices (and the farewell of a closed session) are not for the program's output.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    ResultGuard guard{PQexec(conn_, "SET client_min_messages = warning")};
    if (!Succeeded(guard.result)) throw SqlError(PQresultErrorMessage(guard.result));
  }

  static SqlResult Read(const PGresult* source) {
    SqlResult result;
    int rows = PQntuples(source), columns = PQnfields(source);
    for (int r = 0; r < rows; ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < columns; ++c)
        row.emplace_back(PQgetvalue(source, r, c), static_cast<size_t>(PQgetlength(source, r, c)));
      result.rows.push_back(std::move(row));
    }
    const char* changed = PQcmdTuples(const_cast<PGresult*>(source));
    result.changed = changed && *changed ? std::stoll(changed) : 0;
    return result;
  }

  PGconn* conn_;
  std::unordered_map<std::string, std::string> names_;
  bool transactionLost_ = false;  // lost inside a transaction; cleared by the caller's ROLLBACK
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url) {
  return std::make_unique<PostgresConnection>(url);
}

bool IsPostgresUrl(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

}  // namespace backend
