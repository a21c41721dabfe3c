// Requests per second and latency percentiles of the statistics save (request 4) and of sign-in
// (request 2), against a backend started in-process on loopback, over HTTP with keep-alive.
// Storage: a SQLite file, and PostgreSQL when VXFPS_TEST_PG_URL names a server.
// Passwords use the deployment cost: Argon2id, libsodium interactive (2 passes, 64 MiB).
// The save is also sent to a minimal server doing only its UPSERT on the same HTTP stack and
// storage (upsert_server.h), in rounds that alternate with the backend's; the run ends with the
// backend's rate as a share of that baseline's at each connection count, with CPU time and context
// switches per request (on standard error, so that every output format stays well-formed).
// Beyond Google Benchmark's flags: --rounds=N (3), --saves=N (requests per connection and round
// instead of a second's worth).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <tuple>
#include <memory>
#include <sstream>
#include <thread>

#include "bench_folder.h"
#include "accounts/protocol/replies.h"
#include "backend/server.h"
#include "upsert_server.h"

namespace {

constexpr const char* kSecret = "bench-secret";
constexpr int kAccounts = 16;

struct Environment {
  std::ostringstream logText;
  backend::Log log{logText, backend::LogLevel::Error};
  std::unique_ptr<backend::Server> server;
  std::vector<account_protocol::SignInReply> accounts;
  std::array<std::atomic<int64_t>, kAccounts> counters{};  // the last request counter of each session
  bool ready = false;
};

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
    url = pg;
  } else {
    const auto folder = backend_bench::FreshFolder("vxfps-backend-bench");
    url = (folder / "bench.db").string();
  }
  backend::InitSecrets();
  backend::BackendConfig config;
  config.secret = kSecret;
  config.gameVersion = "bench";
  config.passwordCost = backend::InteractiveCost();
  config.maxFailedSignInsPerAddress = 1 << 30;
  config.maxRegistrationsPerAddress = 1 << 30;
  environment->server = std::make_unique<backend::Server>(config, backend::Storage::Open(url), environment->log);
  if (!environment->server->Start("127.0.0.1", 0)) return *environment;
  httplib::Client client("127.0.0.1", environment->server->port());
  std::string run = backend::RandomToken(4);
  for (int i = 0; i < kAccounts; ++i) {
    std::string name = "bench" + run + std::to_string(i);
    client.Post("/vx_Register.php",
                httplib::Params{{"name", name}, {"nick", name}, {"password", "password1"}, {"kills", "0"},
                                {"deaths", "0"}, {"score", "0"}, {"coins", "0"}, {"email", "none"}, {"multiemail", "0"},
                                {"emailVerification", "1"}, {"uIP", "127.0.0.1"},
                                {"hash", account_protocol::RequestDigest(name + "password1", kSecret)}});
    auto reply = client.Post("/vx_Login.php", httplib::Params{{"name", name}, {"password", "password1"}});
    if (auto account = reply ? account_protocol::ParseSignInReply(reply->body) : std::nullopt)
      environment->accounts.push_back(*account);
  }
  environment->ready = environment->accounts.size() == kAccounts;
  return *environment;
}

void ReportLatencies(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))]; };
  state.counters["p50_us"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
  state.counters["p95_us"] = benchmark::Counter(at(0.95), benchmark::Counter::kAvgThreads);
  state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
}

// Requests per second of each benchmark's last (longest) run by thread count and round, summed
// over its threads.
class Rates {
 public:
  struct Entry {
    int64_t runIterations = 0;
    double rate = 0;        // requests per second
    int64_t requests = 0;
    double cpuSeconds = 0;  // the process's, client and server, over the run (as thread 0 saw it)
    int64_t switches = 0;   // the process's context switches, voluntary or not, over the run
  };
  void Add(const std::string& name, int threads, int round, int64_t runIterations, double rate, int64_t requests,
           double cpuSeconds, int64_t switches) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[{name, threads, round}];
    if (runIterations > entry.runIterations) entry = {runIterations, 0, 0, 0, 0};
    if (runIterations != entry.runIterations) return;
    entry.rate += rate;
    entry.requests += requests;
    entry.cpuSeconds += cpuSeconds;
    entry.switches += switches;
  }
  Entry Get(const std::string& name, int threads, int round) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find({name, threads, round});
    return found == entries_.end() ? Entry{} : found->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::tuple<std::string, int, int>, Entry> entries_;
};

Rates& MeasuredRates() {
  static Rates rates;
  return rates;
}

// CPU time of the whole process: the benchmark's clients and the server it runs.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Context switches of the whole process so far: a request that waits for a lock or another
// thread costs two (asleep, woken).
int64_t ProcessSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The backend's default number of event loops (Http.Threads 0), which the baseline gets too.
int DefaultLoops() { return std::max(8, static_cast<int>(std::thread::hardware_concurrency()) - 1); }

template <typename Send>
void MeasureAt(benchmark::State& state, const char* name, int round, int port,
               const account_protocol::SignInReply& account, std::atomic<int64_t>& counter, Send send) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  std::vector<double> micros;
  auto first = std::chrono::steady_clock::now();
  const double cpuFirst = ProcessCpuSeconds();
  const int64_t switchesFirst = ProcessSwitches();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool ok = send(client, account, ++counter);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("request refused");
      break;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  const double cpu = state.thread_index() == 0 ? ProcessCpuSeconds() - cpuFirst : 0;
  const int64_t switches = state.thread_index() == 0 ? ProcessSwitches() - switchesFirst : 0;
  if (seconds > 0)
    MeasuredRates().Add(name, state.threads(), round, static_cast<int64_t>(state.max_iterations),
                        static_cast<double>(state.iterations()) / seconds, static_cast<int64_t>(state.iterations()), cpu, switches);
  state.SetItemsProcessed(state.iterations());
  ReportLatencies(state, micros);
}

template <typename Send>
void Measure(benchmark::State& state, bool postgres, const char* name, int round, Send send) {
  Environment& environment = Shared(postgres);
  if (!environment.ready) {
    state.SkipWithError(postgres ? "no PostgreSQL server: set VXFPS_TEST_PG_URL" : "the backend did not start");
    return;
  }
  MeasureAt(state, name, round, environment.server->port(), environment.accounts[state.thread_index() % kAccounts],
            environment.counters[state.thread_index() % kAccounts], send);
}

bool SaveStatistics(httplib::Client& client, const account_protocol::SignInReply& account, int64_t round) {
  auto reply = client.Post("/vx_DataBase.php",
                           httplib::Params{{"kills", std::to_string(round)}, {"deaths", "1"}, {"score", "10"},
                                           {"name", account.loginName}, {"typ", "1"},
                                           {"hash", account_protocol::RequestDigest(account.loginName, kSecret)},
                                           {"session", account.session}, {"counter", std::to_string(round)}});
  return reply && reply->body == "success";
}

bool SignIn(httplib::Client& client, const account_protocol::SignInReply& account, int64_t) {
  auto reply = client.Post("/vx_Login.php", httplib::Params{{"name", account.loginName}, {"password", "password1"}});
  return reply && reply->body.rfind("success|", 0) == 0;
}

backend_bench::UpsertServer& Baseline() {
  static backend_bench::UpsertServer* server = [] {
    // The backend opens its storage first, as it does in its own process: SQLite then runs with
    // the settings the backend gives it before starting (SqlConnection), in both servers.
    Shared(false);
    const auto folder = backend_bench::FreshFolder("vxfps-backend-bench-baseline");
    return new backend_bench::UpsertServer((folder / "baseline.db").string(), DefaultLoops());
  }();
  return *server;
}

void BM_SaveStatistics_Baseline(benchmark::State& state) {
  static std::array<std::atomic<int64_t>, kAccounts> rounds{};
  account_protocol::SignInReply account;
  account.loginName = "baseline" + std::to_string(state.thread_index() % kAccounts);
  MeasureAt(state, "baseline", static_cast<int>(state.range(0)), Baseline().port(), account, rounds[state.thread_index() % kAccounts], SaveStatistics);
}
// The saves' argument is the round (see RegisterBenchmarks).
void BM_SaveStatistics_Sqlite(benchmark::State& state) {
  Measure(state, false, "sqlite", static_cast<int>(state.range(0)), SaveStatistics);
}
void BM_SaveStatistics_Postgres(benchmark::State& state) {
  Measure(state, true, "postgres", static_cast<int>(state.range(0)), SaveStatistics);
}
void BM_SignIn_Sqlite(benchmark::State& state) { Measure(state, false, "signin-sqlite", 0, SignIn); }
void BM_SignIn_Postgres(benchmark::State& state) { Measure(state, true, "signin-postgres", 0, SignIn); }

// The saves run in rounds: at each connection count, each round runs the baseline right before
// the backend, so that both see the same load of a shared machine, and the ratio is given per
// round. A round runs for a second, or for a fixed number of requests per connection with
// --saves=N (for a profiler, whose counts then compare run to run).
void RegisterBenchmarks(int rounds, int64_t saves) {
  for (int threads : {1, 4, 8})
    for (int round = 0; round < rounds; ++round)
      for (auto [name, function] : {std::pair{"BM_SaveStatistics_Baseline", &BM_SaveStatistics_Baseline},
                                    std::pair{"BM_SaveStatistics_Sqlite", &BM_SaveStatistics_Sqlite},
                                    std::pair{"BM_SaveStatistics_Postgres", &BM_SaveStatistics_Postgres}}) {
        auto* save = benchmark::RegisterBenchmark(name, function)->Arg(round)->Threads(threads)->UseRealTime();
        if (saves > 0)
          save->Iterations(saves);
        else
          save->MinTime(1.0);
      }
  benchmark::RegisterBenchmark("BM_SignIn_Sqlite", BM_SignIn_Sqlite)->Threads(1)->Threads(4)->UseRealTime()->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_SignIn_Postgres", BM_SignIn_Postgres)->Threads(1)->Threads(4)->UseRealTime()->MinTime(2.0);
}

// The statistics save of each storage as a share of the baseline, by connections: the median
// and range of the rounds' ratios, and the figures of all rounds together.
void PrintRatios(int rounds) {
  std::ostringstream table;
  for (const char* storage : {"sqlite", "postgres"}) {
    std::ostringstream line;
    line << "statistics save, " << storage << " / baseline:";
    bool measured = false;
    for (int threads : {1, 4, 8}) {
      std::vector<double> rateRatios, cpuRatios;
      Rates::Entry backend, baseline;
      for (int round = 0; round < rounds; ++round) {
        auto mine = MeasuredRates().Get(storage, threads, round), base = MeasuredRates().Get("baseline", threads, round);
        if (mine.rate <= 0 || base.rate <= 0) continue;
        rateRatios.push_back(mine.rate / base.rate);
        // CPU per request, clients included, is the steadier figure on a busy machine.
        cpuRatios.push_back((mine.cpuSeconds / static_cast<double>(mine.requests)) /
                            (base.cpuSeconds / static_cast<double>(base.requests)));
        for (auto [sum, part] : {std::pair{&backend, &mine}, std::pair{&baseline, &base}}) {
          sum->rate += part->rate / rounds;
          sum->requests += part->requests;
          sum->cpuSeconds += part->cpuSeconds;
          sum->switches += part->switches;
        }
      }
      if (rateRatios.empty()) continue;
      auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
      };
      auto perRequest = [](const Rates::Entry& entry, double total) { return total / static_cast<double>(entry.requests); };
      char figures[320];
      std::snprintf(figures, sizeof figures,
                    "\n  %d conn: rate %.2f (rounds %.2f-%.2f; %.0f / %.0f per s), CPU per request %.2f (%.0f / %.0f us), "
                    "context switches per request %.1f / %.1f",
                    threads, median(rateRatios), *std::min_element(rateRatios.begin(), rateRatios.end()),
                    *std::max_element(rateRatios.begin(), rateRatios.end()), backend.rate, baseline.rate,
                    median(cpuRatios), perRequest(backend, backend.cpuSeconds * 1e6),
                    perRequest(baseline, baseline.cpuSeconds * 1e6), perRequest(backend, static_cast<double>(backend.switches)),
                    perRequest(baseline, static_cast<double>(baseline.switches)));
      line << figures;
      measured = true;
    }
    if (measured) table << line.str() << "\n";
  }
  std::cerr << table.str();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help")
      std::cout << "bench_backend [--rounds=N] [--saves=N] [benchmark flags]\n"
                   "  --rounds=N  rounds of baseline and backend saves at each connection count (3)\n"
                   "  --saves=N   requests per connection and round instead of a second's worth (one round)\n"
                   "  VXFPS_TEST_PG_URL=postgresql://...  also measure the backend on PostgreSQL\n\n";
  benchmark::Initialize(&argc, argv);
  int64_t saves = 0, rounds = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    for (auto [flag, value] : {std::pair{std::string_view("--saves="), &saves}, std::pair{std::string_view("--rounds="), &rounds}})
      if (argument.rfind(flag, 0) == 0) {
        *value = std::atoll(argv[i] + flag.size());
        if (*value <= 0) {
          std::cerr << flag.substr(0, flag.size() - 1) << " needs a positive number\n";
          return 1;
        }
        argument = {};
      }
    if (!argument.empty()) argv[kept++] = argv[i];
  }
  argc = kept;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Three rounds of a second by default; one round of a fixed count unless asked for more.
  if (rounds == 0) rounds = saves > 0 ? 1 : 3;
  RegisterBenchmarks(static_cast<int>(rounds), saves);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios(static_cast<int>(rounds));
  return 0;
}
