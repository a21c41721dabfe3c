// The web client against real HTTP and HTTPS servers on loopback: replies and errors arrive on
// the main thread at the start of a frame, and a routine can wait for them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/web/test_certificate.h"
#include "platform/web/web_client.h"

namespace {

// An HTTP (or HTTPS) server on a free loopback port, run on its own thread.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
    server_->Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi|there", "text/plain"); });
    server_->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string text;
      // The params are held sorted by name, so the echo lists them alphabetically and not in the
      // order they were sent.
      for (const auto& [name, value] : req.params) text += name + "=" + value + ";";
      res.set_content(req.get_header_value("Content-Type") + "\n" + text, "text/plain");
    });
    server_->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such script", "text/plain");
    });
    server_->Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // Binding happens in the constructor's own thread, so the port is known before listening
    // starts and Url works as soon as the object exists.
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Listening blocks until stop is called, so it needs its own thread. The wait after it keeps a
    // test from connecting before the server runs.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    // stop makes the listening call return. Without it the join would wait forever, and without
    // the join the thread would outlive the server it uses.
    server_->stop();
    thread_.join();
  }
  std::string Url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// A loopback port that was free a moment ago and has nothing listening on it.
int UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address leaves the port at 0, which asks the system to pick a free one; getsockname
  // then reads back which it was.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Holds the request as a member, so a test can watch the same request the routine is waiting for.
struct Waiter : engine::Behaviour {
  std::shared_ptr<web::WebRequest> request;
  bool resumed = false;
  // The url is taken by value, so the coroutine keeps its own copy after the caller's temporary is
  // gone.
  engine::Routine Fetch(std::string url) {
    request = web::Get(url);
    co_await web::Completion(request);
    resumed = true;
  }
};

class WebClientTest : public testing::Test {
 protected:
  // Steps the device until the request is done (the transfer itself runs on another thread).
  void StepUntilDone(const web::WebRequest& request) {
    // The limit is in real time, because the transfer does not follow the device's clock. The
    // sleep between steps leaves the worker time to run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!request.isDone() && std::chrono::steady_clock::now() < deadline) {
      device.Step(0.02f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(request.isDone()) << request.url();
  }

  // The server outlives the device, whose client closes its kept-alive connections first.
  LoopbackServer http{std::make_unique<httplib::Server>()};
  // Made only by the TLS test. It is declared before the device, so it too outlives the device's
  // client.
  std::unique_ptr<LoopbackServer> https;
  engine::Device device;
  engine::DeviceScope scope{device};
};

TEST_F(WebClientTest, GetCompletesOnlyWhenTheDeviceSteps) {
  auto request = web::Get(http.Url("http", "/hello"));
  // Give the worker ample time: without a frame the request must still read as in progress.
  for (int i = 0; i < 20; ++i) {
    // Twenty waits of 5 ms give a loopback reply about 100 ms to arrive while no frame runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(request->isDone());
  }
  StepUntilDone(*request);
  EXPECT_EQ(request->result(), web::RequestResult::Success);
  EXPECT_EQ(request->text(), "hi|there");
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->error(), "");
  // A delivered request no longer counts as in flight.
  EXPECT_EQ(web::WebClient::Current().inFlight(), 0u);
}

TEST_F(WebClientTest, PostSendsAnUrlEncodedFormInOrder) {
  web::WWWForm form;
  form.AddField("name", "ann bob").AddField("kills", 3).AddField("odd", "a&b=c|d\xc3\xa9");
  auto request = web::Post(http.Url("http", "/echo"), form);
  StepUntilDone(*request);
  // The first line is the content type the server saw. The decoded values show that &, =, | and
  // non-ASCII bytes survive the escaping.
  EXPECT_EQ(request->text(), "application/x-www-form-urlencoded\nkills=3;name=ann bob;odd=a&b=c|d\xc3\xa9;");
}

TEST_F(WebClientTest, HttpErrorStatusesGiveTheStatusLineAndKeepTheBody) {
  // Both requests are under way together, so either may finish during the first wait; the second
  // wait then returns at once.
  auto missing = web::Get(http.Url("http", "/missing"));
  auto broken = web::Get(http.Url("http", "/broken"));
  StepUntilDone(*missing);
  StepUntilDone(*broken);
  EXPECT_TRUE(missing->isHttpError());
  // A reply with an error status is not a network error: the server was reached, so its body stays
  // readable.
  EXPECT_FALSE(missing->isNetworkError());
  EXPECT_EQ(missing->error(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(missing->text(), "no such script");
  EXPECT_EQ(broken->error(), "HTTP/1.1 500 Internal Server Error");
}

TEST_F(WebClientTest, NetworkFailuresGiveThePlatformTexts) {
  std::string refusedUrl = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/vx_Init.php";
  auto refused = web::Get(refusedUrl);
  // Without a scheme and host there is nothing to connect to, yet the failure arrives through the
  // request like the refused one and is not thrown at the caller.
  auto bare = web::Get("vx_Login.php");
  StepUntilDone(*refused);
  StepUntilDone(*bare);
  EXPECT_TRUE(refused->isNetworkError());
  EXPECT_EQ(refused->error(), "Cannot connect to destination host");
  EXPECT_TRUE(bare->isNetworkError());
  EXPECT_FALSE(bare->error().empty());
}

TEST_F(WebClientTest, ARoutineResumesInTheFrameThatDeliversTheReply) {
  auto& waiter = engine::GameObject::Create("waiter").AddComponent<Waiter>();
  waiter.StartCoroutine(waiter.Fetch(http.Url("http", "/hello")));
  // StartCoroutine runs the routine up to its first wait at once, so the request exists before any
  // frame.
  ASSERT_TRUE(waiter.request);
  EXPECT_FALSE(waiter.resumed);
  StepUntilDone(*waiter.request);
  // No step is taken after the request reads as done, so the step that completed it must also have
  // resumed the routine.
  EXPECT_TRUE(waiter.resumed);
  EXPECT_EQ(waiter.request->text(), "hi|there");
}

TEST_F(WebClientTest, HttpsWorksWhenTheCertificateIsTrusted) {
  auto folder = std::filesystem::temp_directory_path() / ("vxfps-web-tls-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The files must be written before the server is built, because its constructor loads them.
  auto files = web_test::WriteSelfSignedCertificate(folder);
  https = std::make_unique<LoopbackServer>(
      std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.key.c_str()));

  // No authority has been named yet, so the handshake with a self-signed certificate fails and
  // counts as a network error.
  auto untrusted = web::Get(https->Url("https", "/hello"));
  StepUntilDone(*untrusted);
  EXPECT_TRUE(untrusted->isNetworkError());
  EXPECT_EQ(untrusted->error(), "Unable to complete SSL connection");

  // The certificate signed itself, so the same file serves as the authority. The options are set
  // before the next Get, which needs them.
  web::WebClient::Current().SetOptions({.certificateAuthority = files.certificate.string()});
  auto trusted = web::Get(https->Url("https", "/hello"));
  StepUntilDone(*trusted);
  EXPECT_EQ(trusted->result(), web::RequestResult::Success) << trusted->error();
  EXPECT_EQ(trusted->text(), "hi|there");
  std::filesystem::remove_all(folder);
}

TEST_F(WebClientTest, ADeviceGoingAwayWithRequestsInFlightEndsCleanly) {
  auto device2 = std::make_unique<engine::Device>();
  std::shared_ptr<web::WebRequest> pending;
  {
    // The inner scope makes Get use the second device's client. It closes before that device is
    // destroyed, leaving the fixture's device current again.
    engine::DeviceScope inner(*device2);
    pending = web::Get(http.Url("http", "/hello"));
  }
  device2.reset();
  // The second device never stepped, so no reply was delivered, and destroying it does not mark
  // the request as done. The shared pointer keeps the request readable.
  EXPECT_FALSE(pending->isDone());
}

}  // namespace
