#include "backend/server.h"

#include <httplib.h>

#include <chrono>

namespace backend {
namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024;

}  // namespace

Server::Server(BackendConfig config, std::unique_ptr<Storage> storage, Log& log, TlsFiles tls)
    : storage_(std::move(storage)), log_(log), backend_(std::move(config), *storage_, log), tls_(std::move(tls)) {}

Server::~Server() { Stop(); }

std::string Server::url() const { return (tls_.certificate.empty() ? "http://" : "https://") + bind_ + ":" + std::to_string(port_); }

bool Server::Start(const std::string& bind, int port, std::string& error) {
  if (tls_.certificate.empty() != tls_.key.empty()) {
    error = "TLS needs both a certificate and a key";
    return false;
  }
  if (tls_.certificate.empty()) {
    http_ = std::make_unique<httplib::Server>();
  } else {
    auto secure = std::make_unique<httplib::SSLServer>(tls_.certificate.c_str(), tls_.key.c_str());
    if (!secure->is_valid()) {
      error = "cannot load the TLS certificate '" + tls_.certificate + "' or key '" + tls_.key + "'";
      return false;
    }
    http_ = std::move(secure);
  }
  Route();
  port_ = port == 0 ? http_->bind_to_any_port(bind) : (http_->bind_to_port(bind, port) ? port : -1);
  if (port_ <= 0) {
    error = "cannot listen on " + bind + ":" + std::to_string(port);
    http_.reset();
    port_ = 0;
    return false;
  }
  bind_ = bind;
  if (backend_.config().publicUrl.empty()) backend_.SetPublicUrl(url() + "/");
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  return true;
}

void Server::Stop() {
  if (!http_) return;
  http_->stop();
  if (thread_.joinable()) thread_.join();
  http_.reset();
}

void Server::Route() {
  http_->set_payload_max_length(kMaxBodyBytes);
  http_->set_keep_alive_max_count(10000);
  http_->set_tcp_nodelay(true);
  auto serve = [this](const httplib::Request& request, httplib::Response& response) {
    BackendRequest call;
    call.method = request.method;
    call.script = request.matches[1];
    call.fields.insert(request.params.begin(), request.params.end());
    call.remoteAddress = request.remote_addr;
    BackendReply reply = backend_.Handle(call);
    response.status = reply.status;
    response.set_content(reply.body, "text/plain; charset=utf-8");
  };
  http_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty())
      response.set_content(response.status == 413 ? "request too large" : "bad request", "text/plain; charset=utf-8");
  });
  const char* scriptPath = R"(/([A-Za-z0-9_]+)\.php)";
  http_->Get(scriptPath, serve);
  http_->Post(scriptPath, serve);
  http_->Get("/activate", [this](const httplib::Request& request, httplib::Response& response) {
    BackendReply reply = backend_.Activate(request.get_param_value("key"));
    response.status = reply.status;
    response.set_content(reply.body, "text/plain; charset=utf-8");
  });
  // Only the path and the outcome are logged: bodies carry passwords and replies carry tokens.
  http_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    if (log_.Enabled(LogLevel::Debug))
      log_.Write(LogLevel::Debug, request.method + " " + request.path + " from " + request.remote_addr + " -> " +
                                      std::to_string(response.status));
  });
}

}  // namespace backend
