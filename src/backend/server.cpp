#include "backend/server.h"

#include <utility>  // Asio 1.74 uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace backend {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr const char* kTextType = "text/plain; charset=utf-8";
// After refusing a request the connection is closed; what the client still sends is read and
// dropped for a moment first, so that the refusal reaches it instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 1024 * 1024;
constexpr size_t kReadChunk = 16 * 1024;

std::string AddressText(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

// "/name.php" -> "name" when the name is letters, digits and '_'.
std::optional<std::string> ScriptName(std::string_view path) {
  constexpr std::string_view kSuffix = ".php";
  if (path.size() <= 1 + kSuffix.size() || path.front() != '/' || path.substr(path.size() - kSuffix.size()) != kSuffix)
    return std::nullopt;
  std::string_view name = path.substr(1, path.size() - 1 - kSuffix.size());
  bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  return plain ? std::optional<std::string>(name) : std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding with '+' as a space; a '%' not followed by two hex digits stays as it is.
std::string DecodeFormText(std::string_view text) {
  if (std::none_of(text.begin(), text.end(), [](char c) { return c == '+' || c == '%'; })) return std::string(text);
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// "a=1&b=2" (a query string or an application/x-www-form-urlencoded body) into the form; a pair
// without "=" has an empty value, and empty names are skipped.
void ParseForm(std::string_view text, Form& form) {
  while (!text.empty()) {
    size_t end = text.find('&');
    std::string_view pair = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t equals = pair.find('=');
    std::string name = DecodeFormText(pair.substr(0, equals));
    if (name.empty()) continue;
    form.emplace(std::move(name), equals == std::string_view::npos ? std::string() : DecodeFormText(pair.substr(equals + 1)));
  }
}

}  // namespace

// The listening socket, the connections and the threads that serve them.
class Server::Front {
 public:
  explicit Front(Server& server)
      : server_(server),
        loops_(MakeLoops(server.limits_)),
        acceptor_(*loops_[0]),
        retry_(*loops_[0]),
        prune_(*loops_[0]),
        hashing_(static_cast<size_t>(server.backend_.hashSlots())) {}
  ~Front() { Stop(); }

  vx::Result<void> Start(const std::string& bind, int port);
  void Stop();
  int port() const { return port_; }

 private:
  class Connection;
  template <typename Stream>
  class StreamConnection;

  // Connections by id (ids grow, so the first idle one found is the oldest), with counts per address.
  struct Entry {
    std::string address;
    std::weak_ptr<Connection> connection;
  };

  static std::vector<std::unique_ptr<asio::io_context>> MakeLoops(const HttpLimits& limits);
  void Accept();
  void OnAccept(const beast::error_code& error, tcp::socket socket);
  // An id for a new connection from `address`, making room by closing an idle one where a cap is
  // reached; 0 when every connection in the way is busy.
  uint64_t Admit(const std::string& address);
  template <typename Kind>
  void Launch(std::shared_ptr<Kind> connection, uint64_t id) {
    {
      std::lock_guard lock(mutex_);
      connections_.at(id).connection = connection;
    }
    connection->Run();
  }
  void Forget(uint64_t id);
  // Under mutex_. The connections looked at go into `held`, which the caller declares before its
  // lock: a connection may end while held, and ending takes the lock.
  bool EvictIdle(const std::string* address, std::vector<std::shared_ptr<Connection>>& held);
  void Prune();
  // A script request as the backend's call; the activation link and unknown paths are answered at once.
  std::variant<BackendRequest, BackendReply> Route(const http::request<http::string_body>& request,
                                                   const std::string& remoteAddress);

  Server& server_;
  std::mutex mutex_;
  std::map<uint64_t, Entry> connections_;
  std::map<std::string, int> perAddress_;
  uint64_t nextId_ = 1;
  std::atomic<bool> stopping_{false};
  std::optional<ssl::context> tls_;
  // One event loop per thread, each serving its share of the connections, so that a request never
  // changes threads; a request's handler runs on its connection's loop. Declared after the
  // registry: the loops' pending handlers own connections, which unregister when destroyed.
  std::vector<std::unique_ptr<asio::io_context>> loops_;
  size_t nextLoop_ = 0;
  tcp::acceptor acceptor_;
  asio::steady_timer retry_, prune_;
  std::vector<std::thread> threads_;
  // Requests that may hash a password, one thread per hash slot: they queue here rather than
  // hold an event loop while a hash runs or waits for a slot. Declared after the loops: a queued
  // request owns its connection, whose socket belongs to a loop.
  asio::thread_pool hashing_;
  int port_ = 0;
};

// What the registry sees of a connection of either kind.
class Server::Front::Connection {
 public:
  virtual ~Connection() = default;
  // Closes the socket from the connection's own loop; its pending operations then end.
  virtual void Close() = 0;
  std::atomic<bool> idle{true};  // no request under way: may be closed to make room
};

template <typename Stream>
class Server::Front::StreamConnection : public Connection,
                                        public std::enable_shared_from_this<StreamConnection<Stream>> {
 public:
  template <typename... TlsContext>
  StreamConnection(Front& front, uint64_t id, std::string address, tcp::socket socket, TlsContext&... tls)
      : front_(front),
        limits_(front.server_.limits_),
        id_(id),
        address_(std::move(address)),
        stream_(std::move(socket), tls...),
        timer_(Lowest().get_executor()),
        buffer_(limits_.maxHeaderBytes + limits_.maxBodyBytes + kReadChunk) {}
  ~StreamConnection() override { front_.Forget(id_); }

  void Run() {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      ExpireAfter(std::chrono::seconds(limits_.requestSeconds));
      stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code error) {
        if (!error) self->WaitForRequest();
      });
    } else {
      WaitForRequest();
    }
  }

  void Close() override {
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Lowest().close(); });
  }

 private:
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

  // Each stage of a connection (waiting, reading a request, writing its reply, lingering) has a
  // deadline, past which the socket is closed. One timer serves them all: setting a later
  // deadline only records it, and the timer, when it fires early, waits again for the deadline
  // then current; it is moved only for a sooner one. (A timer per operation would be set and
  // cancelled three times per request, each time with a system call.)
  using Clock = asio::steady_timer::clock_type;
  void ExpireAfter(Clock::duration duration) {
    deadline_ = Clock::now() + duration;
    if (!timerWaiting_ || timer_.expiry() > deadline_) WaitForDeadline();
  }

  void WaitForDeadline() {
    timerWaiting_ = true;
    timer_.expires_at(deadline_);  // a wait already under way ends as aborted
    // A pending wait does not keep the connection: it ends with its last operation.
    timer_.async_wait([weak = this->weak_from_this()](beast::error_code error) {
      auto self = weak.lock();
      if (error || !self) return;  // moved, or the connection is gone
      self->timerWaiting_ = false;
      if (self->deadline_ == Clock::time_point::max()) return;  // no deadline for now
      if (Clock::now() < self->deadline_) return self->WaitForDeadline();
      self->timedOut_ = true;
      beast::error_code ignored;
      self->Lowest().socket().close(ignored);
    });
  }

  // Idle until the next request's first bytes arrive (or bytes already read begin it).
  void WaitForRequest() {
    idle = true;
    if (buffer_.size() > 0) return ReadHeader();
    ExpireAfter(std::chrono::seconds(limits_.idleSeconds));
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = this->shared_from_this()](beast::error_code error, size_t bytes) {
                              if (error) return;  // closed, timed out or evicted
                              self->buffer_.commit(bytes);
                              self->ReadHeader();
                            });
  }

  // The whole request, header and body, must arrive within one deadline from here.
  void ReadHeader() {
    idle = false;
    ExpireAfter(std::chrono::seconds(limits_.requestSeconds));
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(limits_.maxHeaderBytes));
    parser_->body_limit(limits_.maxBodyBytes);
    // A header already whole in the buffer is parsed here, as the body is (ParseBufferedBody);
    // the parser takes nothing of a header not yet whole, and the read goes on from there.
    if (buffer_.size() > 0) {
      beast::error_code error;
      buffer_.consume(parser_->put(buffer_.data(), error));
      if (error != http::error::need_more) return OnHeader(error);
    }
    http::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code error, size_t) {
      self->OnHeader(error);
    });
  }

  void OnHeader(const beast::error_code& error) {
    if (error) return Refuse(error);
    const auto& header = parser_->get();
    if (parser_->content_length().value_or(0) > limits_.maxBodyBytes)
      return Refuse(http::error::body_limit);
    if (beast::iequals(header[http::field::expect], "100-continue")) {
      auto proceed = std::make_shared<http::response<http::empty_body>>(http::status::continue_, header.version());
      return http::async_write(stream_, *proceed, [self = this->shared_from_this(), proceed](beast::error_code error, size_t) {
        if (!error) self->ReadBody();
      });
    }
    ReadBody();
  }

  void ReadBody() {
    if (ParseBufferedBody()) return;
    http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code error, size_t) {
      if (error) return self->Refuse(error);
      self->Answer();
    });
  }

  // A body that is in the buffer already (a small form arrives with its header) is parsed here
  // rather than by a read that would complete through the event loop; true when it was.
  bool ParseBufferedBody() {
    auto length = parser_->content_length();
    if (!parser_->is_done() && (!length || buffer_.size() < *length)) return false;
    parser_->eager(true);
    while (!parser_->is_done()) {
      beast::error_code error;
      size_t used = parser_->put(buffer_.data(), error);
      buffer_.consume(used);
      if (error) {
        Refuse(error);
        return true;
      }
      if (used == 0) return false;  // not expected with the whole body at hand: the read takes over
    }
    Answer();
    return true;
  }

  void Answer() {
    // No deadline while the request is handled (a password hash may wait for its slot); the
    // reply gets its own.
    deadline_ = Clock::time_point::max();
    auto routed = front_.Route(parser_->get(), address_);
    if (auto* reply = std::get_if<BackendReply>(&routed)) return Reply(std::move(*reply));
    Backend& backend = front_.server_.backend_;
    auto& call = std::get<BackendRequest>(routed);
    if (!backend.MayHashPassword(call)) return Reply(backend.Handle(call));
    asio::post(front_.hashing_, [self = this->shared_from_this(), call = std::move(call)] {
      BackendReply reply = self->front_.server_.backend_.Handle(call);
      asio::post(self->stream_.get_executor(),
                 [self, reply = std::move(reply)]() mutable { self->Reply(std::move(reply)); });
    });
  }

  void Reply(BackendReply reply) {
    const auto& request = parser_->get();
    Send(reply.status, std::move(reply.body), request.keep_alive() && !front_.stopping_);
    if (front_.server_.log_.Enabled(LogLevel::Debug))
      front_.server_.log_.Write(LogLevel::Debug, std::string(request.method_string()) + " " +
                                                     std::string(request.target().substr(0, request.target().find('?'))) +
                                                     " from " + address_ + " -> " + std::to_string(reply.status));
  }

  // A request that broke a limit or the syntax: answered where it helps the client, then closed.
  void Refuse(const beast::error_code& error) {
    auto& log = front_.server_.log_;
    if (error == http::error::body_limit || error == http::error::buffer_overflow) {
      log.Write(LogLevel::Info, "refused a request from " + address_ + ": body over " +
                                    std::to_string(limits_.maxBodyBytes) + " bytes");
      return Send(413, "request too large", false);
    }
    if (error == http::error::header_limit) {
      log.Write(LogLevel::Info, "refused a request from " + address_ + ": header over " +
                                    std::to_string(limits_.maxHeaderBytes) + " bytes");
      return Send(431, "request header too large", false);
    }
    if (timedOut_) {  // the deadline has closed the socket already
      log.Write(LogLevel::Debug, "closed a connection from " + address_ + ": request not complete in time");
      return;
    }
    // Other syntax errors get an answer; a closed or reset connection has no one to answer.
    if (error != http::error::end_of_stream && &error.category() == &http::make_error_code(http::error::bad_target).category())
      Send(400, "bad request", false);
  }

  void Send(int status, std::string body, bool keepAlive) {
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(parser_ ? parser_->get().version() : 11);
    response->result(static_cast<unsigned>(status));
    response->set(http::field::content_type, kTextType);
    response->keep_alive(keepAlive);
    response->body() = std::move(body);
    response->prepare_payload();
    ExpireAfter(std::chrono::seconds(limits_.requestSeconds));
    http::async_write(stream_, *response, [self = this->shared_from_this(), response, keepAlive](beast::error_code error, size_t) {
      if (error) return;
      if (keepAlive) return self->WaitForRequest();
      self->Finish();
    });
  }

  // Ends the connection after a reply that closes it, reading and dropping what still comes.
  void Finish() {
    idle = true;
    if constexpr (std::is_same_v<Stream, PlainStream>) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
    buffer_.consume(buffer_.size());
    ExpireAfter(kLingerTime);
    Drain();
  }

  void Drain() {
    stream_.async_read_some(buffer_.prepare(kReadChunk), [self = this->shared_from_this()](beast::error_code error, size_t bytes) {
      self->drained_ += bytes;
      if (error || self->drained_ >= kLingerBytes) return self->Lowest().close();
      self->Drain();
    });
  }

  Front& front_;
  const HttpLimits& limits_;
  uint64_t id_;
  std::string address_;
  Stream stream_;
  asio::steady_timer timer_;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool timerWaiting_ = false;
  bool timedOut_ = false;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  size_t drained_ = 0;
};

vx::Result<void> Server::Front::Start(const std::string& bind, int port) {
  const TlsFiles& files = server_.tls_;
  if (!files.certificate.empty()) {
    tls_.emplace(ssl::context::tls_server);
    tls_->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    beast::error_code certificate, key;
    tls_->use_certificate_chain_file(files.certificate, certificate);
    tls_->use_private_key_file(files.key, ssl::context::pem, key);
    if (certificate || key)
      return vx::Fail("cannot load the TLS certificate '" + files.certificate + "' or key '" + files.key + "'");
  }
  beast::error_code failure;
  tcp::endpoint endpoint;
  auto address = asio::ip::make_address(bind, failure);
  if (!failure) {
    endpoint = {address, static_cast<unsigned short>(port)};
  } else {
    tcp::resolver resolver(*loops_[0]);
    auto found = resolver.resolve(bind, std::to_string(port), failure);
    if (!failure && !found.empty()) endpoint = *found.begin();
  }
  if (!failure) acceptor_.open(endpoint.protocol(), failure);
  if (!failure) acceptor_.set_option(asio::socket_base::reuse_address(true), failure);
  if (!failure) acceptor_.bind(endpoint, failure);
  if (!failure) acceptor_.listen(asio::socket_base::max_listen_connections, failure);
  if (failure) return vx::Fail("cannot listen on " + bind + ":" + std::to_string(port) + ": " + failure.message());
  port_ = acceptor_.local_endpoint().port();
  Accept();
  Prune();
  for (auto& loop : loops_)
    threads_.emplace_back([loop = loop.get()] {
      auto work = asio::make_work_guard(*loop);
      loop->run();
    });
  return {};
}

std::vector<std::unique_ptr<asio::io_context>> Server::Front::MakeLoops(const HttpLimits& limits) {
  int count = limits.threads > 0 ? limits.threads
                                 : std::max(8, static_cast<int>(std::thread::hardware_concurrency()) - 1);
  std::vector<std::unique_ptr<asio::io_context>> loops;
  for (int i = 0; i < count; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
  return loops;
}

void Server::Front::Stop() {
  if (stopping_.exchange(true)) return;
  for (auto& loop : loops_) loop->stop();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  hashing_.stop();
  hashing_.join();
}

void Server::Front::Accept() {
  // The first loop accepts and keeps the timers; connections go to the others in turn, so that a
  // long request (a password hash) never delays accepting.
  const size_t serving = loops_.size() > 1 ? loops_.size() - 1 : 1;
  asio::io_context& loop = *loops_[loops_.size() - serving + nextLoop_++ % serving];
  acceptor_.async_accept(loop, [this](beast::error_code error, tcp::socket socket) {
    OnAccept(error, std::move(socket));
  });
}

void Server::Front::OnAccept(const beast::error_code& error, tcp::socket socket) {
  if (stopping_ || error == asio::error::operation_aborted) return;
  if (error) {
    // Out of file descriptors, most likely: free an idle one and try again shortly.
    server_.log_.Write(LogLevel::Warning, "cannot accept a connection: " + error.message());
    {
      std::vector<std::shared_ptr<Connection>> held;
      std::lock_guard lock(mutex_);
      EvictIdle(nullptr, held);
    }
    retry_.expires_after(std::chrono::milliseconds(100));
    retry_.async_wait([this](beast::error_code waitError) {
      if (!waitError) Accept();
    });
    return;
  }
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  std::string address = AddressText(socket.remote_endpoint(ignored).address());
  uint64_t id = Admit(address);
  if (id == 0) {
    server_.log_.Write(LogLevel::Debug, "refused a connection from " + address + ": too many connections");
    static const std::string kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 20\r\n"
        "Connection: close\r\n\r\ntoo many connections";
    socket.non_blocking(true, ignored);
    socket.write_some(asio::buffer(kBusy), ignored);
    socket.close(ignored);
  } else if (tls_) {
    Launch(std::make_shared<StreamConnection<TlsStream>>(*this, id, address, std::move(socket), *tls_), id);
  } else {
    Launch(std::make_shared<StreamConnection<PlainStream>>(*this, id, address, std::move(socket)), id);
  }
  Accept();
}

uint64_t Server::Front::Admit(const std::string& address) {
  const HttpLimits& limits = server_.limits_;
  std::vector<std::shared_ptr<Connection>> held;
  std::lock_guard lock(mutex_);
  auto count = perAddress_.find(address);
  if (count != perAddress_.end() && count->second >= limits.maxConnectionsPerAddress && !EvictIdle(&address, held))
    return 0;
  if (static_cast<int>(connections_.size()) >= limits.maxConnections && !EvictIdle(nullptr, held)) return 0;
  uint64_t id = nextId_++;
  connections_[id] = {address, {}};
  ++perAddress_[address];
  return id;
}

bool Server::Front::EvictIdle(const std::string* address, std::vector<std::shared_ptr<Connection>>& held) {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (address && it->second.address != *address) continue;
    auto connection = it->second.connection.lock();
    if (!connection) continue;
    held.push_back(connection);
    if (!connection->idle) continue;
    if (--perAddress_[it->second.address] == 0) perAddress_.erase(it->second.address);
    connections_.erase(it);
    connection->Close();
    return true;
  }
  return false;
}

void Server::Front::Forget(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  if (--perAddress_[it->second.address] == 0) perAddress_.erase(it->second.address);
  connections_.erase(it);
}

void Server::Front::Prune() {
  const int seconds = server_.limits_.pruneSeconds;
  if (seconds <= 0) return;
  asio::post(*loops_[0], [this] {
    try {
      const auto& clock = server_.backend_.config().clock;
      int64_t now = clock ? clock()
                          : std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
      if (int64_t pruned = server_.storage_->PruneSessions(now))
        server_.log_.Write(LogLevel::Info, "deleted " + std::to_string(pruned) + " expired sessions");
    } catch (const std::exception& e) {
      server_.log_.Write(LogLevel::Error, std::string("cannot delete expired sessions: ") + e.what());
    }
    prune_.expires_after(std::chrono::seconds(server_.limits_.pruneSeconds));
    prune_.async_wait([this](beast::error_code error) {
      if (!error) Prune();
    });
  });
}

std::variant<BackendRequest, BackendReply> Server::Front::Route(const http::request<http::string_body>& request,
                                                                const std::string& remoteAddress) {
  std::string_view target(request.target().data(), request.target().size());
  size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  Form fields;
  if (question != std::string_view::npos) ParseForm(target.substr(question + 1), fields);
  std::string_view contentType(request[http::field::content_type].data(), request[http::field::content_type].size());
  if (request.method() == http::verb::post && beast::iequals(contentType.substr(0, contentType.find(';')),
                                                             "application/x-www-form-urlencoded"))
    ParseForm(request.body(), fields);

  if (path == "/activate" && request.method() == http::verb::get) {
    auto key = fields.find("key");
    return server_.backend_.Activate(key == fields.end() ? std::string() : key->second);
  }
  auto script = ScriptName(path);
  if (!script) return BackendReply{404, "not found"};
  BackendRequest call;
  call.method = std::string(request.method_string());
  call.script = std::move(*script);
  call.fields = std::move(fields);
  call.remoteAddress = remoteAddress;
  return call;
}

Server::Server(BackendConfig config, std::unique_ptr<Storage> storage, Log& log, TlsFiles tls, HttpLimits limits)
    : storage_(std::move(storage)),
      log_(log),
      backend_(std::move(config), *storage_, log),
      tls_(std::move(tls)),
      limits_(limits) {}

Server::~Server() { Stop(); }

std::string Server::url() const { return (tls_.certificate.empty() ? "http://" : "https://") + bind_ + ":" + std::to_string(port_); }

vx::Result<void> Server::Start(const std::string& bind, int port) {
  if (tls_.certificate.empty() != tls_.key.empty()) return vx::Fail("TLS needs both a certificate and a key");
  front_ = std::make_unique<Front>(*this);
  if (auto started = front_->Start(bind, port); !started) {
    front_.reset();
    return started;
  }
  port_ = front_->port();
  bind_ = bind;
  if (backend_.config().publicUrl.empty()) backend_.SetPublicUrl(url() + "/");
  return {};
}

void Server::Stop() { front_.reset(); }

}  // namespace backend
