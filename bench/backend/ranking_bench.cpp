// Requests per second and latency percentiles of the ranking request (request 9, the best 100)
// over 100,000 active accounts, against a backend started in-process on loopback, over HTTP
// with keep-alive. Storage: a SQLite file, and PostgreSQL when VXFPS_TEST_PG_URL names a server
// (in a schema of its own, dropped at the end).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "bench_folder.h"
#include "accounts/protocol/replies.h"
#include "backend/server.h"
#include "backend/sql.h"

namespace {

// Rows written to each store. The scores stay distinct because this is below the modulus 100003
// used in FillAccounts, so a larger count would bring ties.
constexpr int kAccounts = 100000;
// Sent as the request's "top" field. Ranking checks the reply for the literal 100, so the two must
// change together.
constexpr const char* kTop = "100";
// Dropped with CASCADE both before the fill and at the end of main, so it must not name a schema
// that holds anything else.
constexpr const char* kSchema = "vxfps_ranking_bench";

struct Environment {
  std::ostringstream logText;
  backend::Log log{logText, backend::LogLevel::Error};
  std::unique_ptr<backend::Server> server;
  std::string adminUrl;  // PostgreSQL: where the schema is dropped at the end
  // Set only once the server has started. An environment that gave up earlier stays cached with
  // false, and its benchmarks are skipped.
  bool ready = false;
};

// Fills the accounts table in one statement: scores spread over the range, every account active.
void FillAccounts(backend::SqlConnection& connection, backend::Dialect dialect) {
  const std::string columns =
      "INSERT INTO accounts (login_name, nick_name, email, password_hash, kills, deaths, score, status, active, "
      "created_at) ";
  // 7919 and 100003 share no factor, so the scores scatter without repeating: i = 1 gives 7919, i
  // = 13 gives 102947 % 100003 = 2944. The largest product, 791,900,000, still fits a 32-bit
  // integer. Every thousandth account gets status 2, 100 in all.
  const std::string values = "SELECT 'r' || i, 'R' || i, 'none', 'x', i % 97, i % 89, (i * 7919) % 100003, "
                             "CASE WHEN i % 1000 = 0 THEN 2 ELSE 0 END, 1, 0 ";
  const std::string count = std::to_string(kAccounts);
  if (dialect == backend::Dialect::Sqlite) {
    // The recursion counts i from 1 to kAccounts. ANALYZE then gives the query planner statistics
    // of the filled table instead of the empty one.
    connection.RunScript("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
                         ") " + columns + values + "FROM n; COMMIT; ANALYZE;");
  } else {
    connection.RunScript(columns + values + "FROM generate_series(1, " + count + ") AS i; ANALYZE accounts;");
  }
}

// Builds the environment of one storage on first use and returns the same one afterwards. The lock
// is held during the whole build, so the other benchmark threads wait rather than fill the tables
// twice.
Environment& Shared(bool postgres) {
  static std::map<bool, std::unique_ptr<Environment>> environments;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto& environment = environments[postgres];
  if (environment) return *environment;
  environment = std::make_unique<Environment>();
  std::string url;
  if (postgres) {
    const char* pg = std::getenv("VXFPS_TEST_PG_URL");
    if (!pg || !*pg) return *environment;
    environment->adminUrl = pg;
    auto admin = backend::OpenPostgres(pg);
    // Clears what an interrupted run may have left, so the inserts start from empty tables.
    admin->RunScript(std::string("DROP SCHEMA IF EXISTS ") + kSchema + " CASCADE; CREATE SCHEMA " + kSchema);
    // Puts every connection opened with this URL into the benchmark's schema. The separator is "&"
    // if the URL already has parameters; %3D is the "=" inside the option's value.
    url = std::string(pg) + (std::string(pg).find('?') == std::string::npos ? "?" : "&") +
          "options=-csearch_path%3D" + kSchema;
  } else {
    const auto folder = backend_bench::FreshFolder("vxfps-ranking-bench");
    url = (folder / "ranking.db").string();
  }
  backend::InitSecrets();
  backend::BackendConfig config;
  config.secret = "bench-secret";
  config.gameVersion = "bench";
  auto storage = backend::Storage::Open(url);  // creates the schema
  auto started = std::chrono::steady_clock::now();
  // Must follow Storage::Open, which creates the table, and precede the move of storage below,
  // since the dialect is read from it.
  FillAccounts(*(postgres ? backend::OpenPostgres(url) : backend::OpenSqlite(url)), storage->dialect());
  std::cerr << (postgres ? "postgres" : "sqlite") << ": " << kAccounts << " accounts in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
  environment->server = std::make_unique<backend::Server>(config, std::move(storage), environment->log);
  if (!environment->server->Start("127.0.0.1", 0)) return *environment;
  environment->ready = true;
  return *environment;
}

// Runs once per benchmark thread, each with its own connection and samples. The costly setup in
// Shared happens before the timed loop.
void Ranking(benchmark::State& state, bool postgres) {
  Environment& environment = Shared(postgres);
  if (!environment.ready) {
    state.SkipWithError(postgres ? "no PostgreSQL server: set VXFPS_TEST_PG_URL" : "the backend did not start");
    return;
  }
  httplib::Client client("127.0.0.1", environment.server->port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto reply = client.Post("/vx_Ranking.php", httplib::Params{{"top", kTop}});
    // The sample ends before the reply is parsed, so latencies leave parsing out while requests
    // per second include it.
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!reply || account_protocol::ParseRanking(reply->body).size() != 100) {
      state.SkipWithError("the ranking reply is not 100 records");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  // Picks by rank from the sorted samples: of 50, p50 is index 25 and p99 index 49, the slowest.
  // The early return above keeps size() - 1 from wrapping.
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))]; };
  state.counters["p50_us"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
  state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
}

void BM_Ranking_Sqlite(benchmark::State& state) { Ranking(state, false); }
void BM_Ranking_Postgres(benchmark::State& state) { Ranking(state, true); }

// Wall time is used because the work is done on the server's threads, which the calling thread's
// CPU time would miss.
BENCHMARK(BM_Ranking_Sqlite)->Threads(1)->Threads(4)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Ranking_Postgres)->Threads(1)->Threads(4)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (const char* pg = std::getenv("VXFPS_TEST_PG_URL"); pg && *pg) {
    // A failed cleanup is only printed; the results are already out and the exit code stays 0.
    try {
      backend::OpenPostgres(pg)->RunScript(std::string("DROP SCHEMA IF EXISTS ") + kSchema + " CASCADE");
    } catch (const std::exception& error) {
      std::cerr << "bench_ranking: " << error.what() << "\n";
    }
  }
  return 0;
}
