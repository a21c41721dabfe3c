/*
 * Answers each HTTP request by writing one row to SQLite, with no other checks, as a floor to
 * compare the backend with. The first event loop accepts connections and hands them to the other
 * loops in turn, each loop run by one thread. A Connection then alternates between reading a
 * request and answering it until the client closes or an error ends it. All connections share one
 * Database, whose mutex lets one save through at a time.
 */
#include "upsert_server.h"

#include <sqlite3.h>

#include <utility>  // Asio 1.74 uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace backend_bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// "a=1&b=2" without percent-decoding: the benchmark sends plain names and numbers.
std::map<std::string, std::string> Fields(const std::string& body) {
  std::map<std::string, std::string> fields;
  // For "a=1&b=2" the first pass has end 3 and equals 1 and stores a = "1"; the next starts at 4,
  // and start = 8 ends the loop. An empty body makes one pass that stores nothing.
  for (size_t start = 0; start <= body.size();) {
    size_t end = std::min(body.find('&', start), body.size());
    size_t equals = body.find('=', start);
    // A part without "=" is skipped, as equals then lies beyond end or is npos. A repeated name
    // keeps its last value.
    if (equals < end) fields[body.substr(start, equals - start)] = body.substr(equals + 1, end - equals - 1);
    start = end + 1;
  }
  return fields;
}

// One connection and one prepared statement for all threads. SQLITE_OPEN_NOMUTEX turns off
// SQLite's own locking of the connection, so mutex_ has to guard every use after construction.
class Database {
 public:
  explicit Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
    sqlite3_busy_timeout(db_, 5000);
    // The backend's log settings (SqliteConnection), checkpoint interval included.
    sqlite3_exec(db_,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=1000;"
                 "CREATE TABLE IF NOT EXISTS statistics (name TEXT PRIMARY KEY, kills BIGINT NOT NULL, "
                 "deaths BIGINT NOT NULL, score BIGINT NOT NULL);",
                 nullptr, nullptr, nullptr);
    // Prepared once, after the table exists, and reused by each save, so parsing the SQL is not
    // part of a request's cost.
    sqlite3_prepare_v3(db_,
                       "INSERT INTO statistics (name, kills, deaths, score) VALUES ($1, $2, $3, $4) "
                       "ON CONFLICT (name) DO UPDATE SET kills = excluded.kills, deaths = excluded.deaths, "
                       "score = excluded.score",
                       -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
  }
  ~Database() {
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
  }

  // Uses only name, kills, deaths and score; the session, counter and hash that the benchmark also
  // sends are ignored. A missing number is stored as 0.
  bool Save(const std::map<std::string, std::string>& fields) {
    auto field = [&](const char* name) {
      auto found = fields.find(name);
      return found == fields.end() ? std::string() : found->second;
    };
    std::string name = field("name");
    // Held from the first bind to the reset, because the bound values belong to the shared
    // statement and another thread could otherwise replace them before the step.
    std::lock_guard lock(mutex_);
    sqlite3_bind_text(upsert_, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(upsert_, 2, std::atoll(field("kills").c_str()));
    sqlite3_bind_int64(upsert_, 3, std::atoll(field("deaths").c_str()));
    sqlite3_bind_int64(upsert_, 4, std::atoll(field("score").c_str()));
    bool done = sqlite3_step(upsert_) == SQLITE_DONE;
    // Needed after success and failure alike, as a statement must be reset before new values can
    // be bound.
    sqlite3_reset(upsert_);
    return done;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::mutex mutex_;
};

// Owns itself through the shared_ptr captured by its pending handler. When a handler starts no
// further operation, the last reference goes and the socket closes.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Database& database) : stream_(std::move(socket)), database_(database) {}

  void Read() {
    // Starts from an empty message so nothing of the previous request remains. buffer_ is kept,
    // since it may already hold the start of the next request.
    request_ = {};
    http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code error, size_t) {
      if (!error) self->Answer();
    });
  }

 private:
  void Answer() {
    // Runs on the loop's thread, so other connections of this loop wait while the save waits for
    // the mutex or the disk.
    bool saved = database_.Save(Fields(request_.body()));
    response_ = {};
    response_.result(saved ? http::status::ok : http::status::internal_server_error);
    response_.version(request_.version());
    response_.set(http::field::content_type, "text/plain; charset=utf-8");
    // Set after the version, which decides how keep-alive is expressed in the header.
    response_.keep_alive(request_.keep_alive());
    response_.body() = saved ? "success" : "server error";
    // Computes Content-Length from the body, so it comes after the body is set.
    response_.prepare_payload();
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code error, size_t) {
      if (!error && self->response_.keep_alive()) self->Read();
    });
  }

  beast::tcp_stream stream_;
  Database& database_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

}  // namespace

struct UpsertServer::State {
  // The acceptor is bound to the first loop, so threads must be at least 1. This relies on loops
  // being declared before acceptor: members are initialised in declaration order.
  State(const std::string& path, int threads) : database(path), acceptor(*MakeLoops(threads)) {}

  asio::io_context* MakeLoops(int threads) {
    for (int i = 0; i < threads; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
    return loops[0].get();
  }

  void Accept() {
    // As in the backend: the first loop accepts, the others serve the connections in turn.
    const size_t serving = loops.size() > 1 ? loops.size() - 1 : 1;
    // With 8 loops, serving is 7 and the index runs 1 to 7 and round again; with a single loop it
    // is always 0. The new socket belongs to the chosen loop, while this handler runs on the
    // first, so next needs no lock.
    asio::io_context& loop = *loops[loops.size() - serving + next++ % serving];
    acceptor.async_accept(loop, [this](beast::error_code error, tcp::socket socket) {
      if (error) return;
      socket.set_option(tcp::no_delay(true));
      std::make_shared<Connection>(std::move(socket), database)->Read();
      // Only one accept is pending at a time; each success starts the next, and an error ends
      // accepting.
      Accept();
    });
  }

  // Declared first and so destroyed last: connections held by handlers still queued in the loops
  // refer to it.
  Database database;
  std::vector<std::unique_ptr<asio::io_context>> loops;
  tcp::acceptor acceptor;
  size_t next = 0;
  std::vector<std::thread> threads;
};

UpsertServer::UpsertServer(const std::string& path, int threads) : state_(std::make_unique<State>(path, threads)) {
  // Port 0 lets the system pick a free port, which port() reads back.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.set_option(asio::socket_base::reuse_address(true));
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->Accept();
  for (auto& loop : state_->loops)
    state_->threads.emplace_back([loop = loop.get()] {
      // Keeps run() from returning while a loop has no connection yet; stop() in the destructor
      // still ends it.
      auto work = asio::make_work_guard(*loop);
      loop->run();
    });
}

UpsertServer::~UpsertServer() {
  // All loops are stopped before any thread is joined, and joined before state_ is freed, as their
  // handlers use the database.
  for (auto& loop : state_->loops) loop->stop();
  for (auto& thread : state_->threads) thread.join();
}

int UpsertServer::port() const { return state_->acceptor.local_endpoint().port(); }

}  // namespace backend_bench
