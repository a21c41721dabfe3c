// The real vxfps-backend under clients that cost too much: slow ones, idle ones, many from one
// address, oversized headers and bodies; and a large legal request that must pass.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <memory>

#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"
#include "backend/secrets.h"
#include "backend_process.h"

namespace backend_test {
namespace {

using namespace std::chrono_literals;

// Every test gets a folder with a random name, so runs side by side don't meet. The backend is
// held by a local pointer in the test body, so it is destroyed before TearDown removes the folder
// it was started on.
class HttpLimitsTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("vxfps-http-limits-" + backend::RandomToken(6));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // httpSettings is raw JSON text of name and value pairs, such as "Threads": 2. A gtest ASSERT
  // can't be used in a function that returns a value, so a failed start is only recorded here, and
  // callers assert started() again to end the test.
  std::unique_ptr<BackendProcess> Start(const std::string& httpSettings = "") {
    auto process = std::make_unique<BackendProcess>(folder_, std::vector<std::string>{}, httpSettings);
    EXPECT_TRUE(process->started()) << process->Output();
    return process;
  }

  // A start-up request from 127.0.0.1 on a new connection: answered within a few seconds?
  static bool Answers(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(3);
    client.set_read_timeout(3);
    auto reply = client.Get("/vx_Init.php");
    return reply && reply->status == 200 && reply->body.rfind("127.0.0.1|", 0) == 0;
  }

  std::filesystem::path folder_;
};

TEST_F(HttpLimitsTest, SlowClientsHoldNoThreadAndGetOneDeadlinePerRequest) {
  // Sixteen clients against two threads: if a connection held a thread while its request trickled
  // in, two clients would be enough to block the server. The sending lasts 4 s, twice the 2 s
  // deadline.
  auto process = Start(R"("Threads": 2, "RequestSeconds": 2)");
  ASSERT_TRUE(process->started());
  // More slow clients than threads, each sending a byte every 250 ms: each read is quick, the
  // request never ends.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 16; ++i) slow.push_back(std::make_unique<RawConnection>(process->port(), "127.0.0.2"));
  // One byte goes out per step, so the 16 steps get only as far as "POST /vx_Login.p". Not even
  // the request line is completed.
  const std::string request = "POST /vx_Login.php HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(100, 'a');
  std::vector<bool> closed(slow.size(), false);
  for (size_t step = 0; step < 16; ++step) {  // 4 s
    for (size_t i = 0; i < slow.size(); ++i)
      if (!closed[i]) closed[i] = !slow[i]->Send(request.substr(step, 1));
    // Step 4 comes after four pauses, about 1 s in, before the 2 s deadline. The slow clients
    // should all still be connected, so an answer now shows that they hold up nobody.
    if (step == 4) EXPECT_TRUE(Answers(process->port())) << "the server is held by slow clients";
    std::this_thread::sleep_for(250ms);
  }
  // Closed while it was still sending: the deadline is the whole request's, not each read's.
  for (size_t i = 0; i < slow.size(); ++i) EXPECT_TRUE(closed[i]) << "slow client " << i << " still connected";
}

// Each stage of a connection has its own deadline: one kept busy with requests stays open past
// the idle time, and any connection closes once it has been idle that long.
TEST_F(HttpLimitsTest, KeptAliveConnectionsCloseAfterTheIdleTimeAndNotBefore) {
  // The busy connection lives 1.8 s in all, longer than the 1 s idle limit, but its gaps are only
  // about 300 ms. It stays open only if each request starts the idle time anew.
  auto process = Start(R"("IdleSeconds": 1, "RequestSeconds": 3)");
  ASSERT_TRUE(process->started());
  RawConnection busy(process->port()), idle(process->port());
  const std::string request = "GET /vx_Init.php HTTP/1.1\r\nHost: x\r\n\r\n";
  for (int i = 0; i < 6; ++i) {  // 1.8 s, a request every 300 ms
    ASSERT_TRUE(busy.Send(request)) << "closed before request " << i;
    ASSERT_NE(busy.Receive(2000ms, "127.0.0.1|").find("127.0.0.1|"), std::string::npos) << "no reply to request " << i;
    std::this_thread::sleep_for(300ms);
  }
  // No waiting is allowed here: the connection has sent nothing for 1.8 s, so the close must
  // already have happened.
  EXPECT_TRUE(idle.ClosedByPeer(0ms)) << "a connection idle for 1.8 s is still open";
  // The last request was 0.3 s ago and the wait adds 2.5 s, 2.8 s together. A server that applied
  // the 3 s request deadline here instead of the 1 s idle time would fail.
  EXPECT_TRUE(busy.ClosedByPeer(2500ms)) << "a connection idle after its requests stays open";
}

TEST_F(HttpLimitsTest, IdleConnectionsMakeRoomForNewOnes) {
  struct Case {
    const char* settings;
    int idle;
    bool manyAddresses;  // each idle connection from its own address (the cap of all connections)
    int mostOpen;
  };
  for (const Case& c : {Case{"", 500, false, 64}, Case{R"("MaxConnections": 50)", 120, true, 50}}) {
    SCOPED_TRACE(c.settings);
    auto process = Start(c.settings);
    ASSERT_TRUE(process->started());
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < c.idle; ++i) {
      std::string from = c.manyAddresses ? "127.0.2." + std::to_string(i + 1) : "127.0.0.1";
      idle.push_back(std::make_unique<RawConnection>(process->port(), from));
      ASSERT_TRUE(idle.back()->connected()) << i;
    }
    // In the first case this client shares its address with the 500 idle connections, so room has
    // to be made for it among them.
    EXPECT_TRUE(Answers(process->port())) << "idle connections starve the server";
    int open = c.idle;
    // Polls for up to 5 s and stops as soon as the count is low enough. Each round counts anew
    // from zero.
    for (int attempt = 0; attempt < 50 && open > c.mostOpen; ++attempt) {  // the closes take a moment
      std::this_thread::sleep_for(100ms);
      open = 0;
      for (auto& connection : idle) open += connection->ClosedByPeer(0ms) ? 0 : 1;
    }
    EXPECT_LE(open, c.mostOpen);
    EXPECT_GT(open, 0) << "idle connections are closed only to make room";
    // The next case starts a backend on the same folder, so this one has to be gone first.
    process.reset();
  }
}

TEST_F(HttpLimitsTest, BusyConnectionsOfOneAddressAreCappedAndOthersServed) {
  auto process = Start(R"("MaxConnectionsPerAddress": 4)");
  ASSERT_TRUE(process->started());
  std::vector<std::unique_ptr<RawConnection>> busy;
  for (int i = 0; i < 4; ++i) {
    busy.push_back(std::make_unique<RawConnection>(process->port(), "127.0.0.3"));
    // The blank line that ends the headers is left out, so the request stays unfinished and the
    // connection can't count as idle, which would let the server close it to make room.
    ASSERT_TRUE(busy.back()->Send("POST /vx_Login.php HTTP/1.1\r\nHost: x\r\n"));  // a request under way
  }
  std::this_thread::sleep_for(500ms);  // until the server has read the four beginnings
  // The fifth connection sends nothing: the 503 must arrive on connecting, before any request.
  RawConnection fifth(process->port(), "127.0.0.3");
  EXPECT_NE(fifth.Receive(2s, "\r\n\r\n").find("HTTP/1.1 503"), std::string::npos);
  RawConnection other(process->port(), "127.0.0.4");
  ASSERT_TRUE(other.Send("GET /vx_Init.php HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_NE(other.Receive(2s, "127.0.0.4|").find("HTTP/1.1 200 OK"), std::string::npos);
}

TEST_F(HttpLimitsTest, OversizedHeadersAndBodiesAreRefusedWithoutBeingRead) {
  auto process = Start();
  ASSERT_TRUE(process->started());
  // The peak never falls, so the value after start-up is the base from which the growth over all
  // three cases is measured.
  const long residentBefore = process->PeakResidentKiB();
  const std::string chunk(64 * 1024, 'a');
  // 10000 is hexadecimal for 65536, the 64 KiB of the chunk that follows it.
  const std::string hexChunk = "10000\r\n" + chunk + "\r\n";
  struct Case {
    const char* name;
    std::string head;
    std::string repeated;  // sent again and again (up to 256 MiB) until the server answers
    const char* status;
  };
  const Case cases[] = {
      {"header", "GET /vx_Init.php HTTP/1.1\r\nHost: x\r\nX-Big: ", chunk, "HTTP/1.1 431"},
      {"declared length", "POST /vx_Login.php HTTP/1.1\r\nHost: x\r\nContent-Length: 268435456\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n\r\n", chunk, "HTTP/1.1 413"},
      {"chunked", "POST /vx_Login.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n\r\n", hexChunk, "HTTP/1.1 413"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(process->port());
    ASSERT_TRUE(connection.Send(c.head));
    std::string reply;
    size_t sent = 0;
    // The limit of 256 MiB equals the declared Content-Length of 268435456, so a server that
    // wanted the whole body could get it.
    while (sent < (256u << 20) && reply.empty()) {
      // A failed send means the server has closed the connection. Its answer may still be waiting
      // to be read, so the loop ends without failing and the reply is collected below.
      if (!connection.Send(c.repeated)) break;
      sent += c.repeated.size();
      reply = connection.Receive(0ms);
    }
    reply += connection.Receive(2s, "\r\n\r\n");
    EXPECT_EQ(reply.rfind(c.status, 0), 0u) << reply.substr(0, 200);
    // Some data is sent before the refusal is seen, so the bound is 32 MiB and not the server's
    // own limit.
    EXPECT_LT(sent, 32u << 20) << "the server read on";
    EXPECT_TRUE(connection.ClosedByPeer(3s));
  }
  EXPECT_LT(process->PeakResidentKiB() - residentBefore, 64 * 1024) << "KiB more at the peak";
  EXPECT_TRUE(Answers(process->port()));
}

// Requests whose bodies come with their headers, several in one packet, or after them, are each
// answered once and in order on one connection.
TEST_F(HttpLimitsTest, RequestsSentTogetherOrInPiecesAreAnsweredInOrder) {
  auto process = Start();
  ASSERT_TRUE(process->started());
  // The declared length is 3, the size of the body "a=1". The script doesn't exist, so each such
  // request leaves one "unknown script" in the replies to count.
  const std::string post = "POST /vx_Nothing.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                           "application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\n";
  const std::string init = "GET /vx_Init.php HTTP/1.1\r\nHost: x\r\n\r\n";
  auto count = [](const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
  };
  RawConnection connection(process->port());
  // Three requests in one send. The start-up request goes last because its reply holds the
  // address, which marks the end of what Receive waits for.
  ASSERT_TRUE(connection.Send(post + "a=1" + post + "a=1" + init));
  std::string replies = connection.Receive(3s, "127.0.0.1|");
  EXPECT_EQ(count(replies, "unknown script"), 2u) << replies;
  EXPECT_LT(replies.rfind("unknown script"), replies.find("127.0.0.1|")) << replies;

  ASSERT_TRUE(connection.Send(post));
  // The pause lets the headers arrive alone. The next send then joins the body to a further
  // request, so the server must take exactly 3 bytes as body and keep the rest.
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(connection.Send("a=1" + init));
  replies = connection.Receive(3s, "127.0.0.1|");
  EXPECT_EQ(count(replies, "unknown script"), 1u) << replies;
  // Two status lines for two requests: nothing was answered twice, and the late body wasn't taken
  // for a request.
  EXPECT_EQ(count(replies, "HTTP/1.1 "), 2u) << replies;
}

TEST_F(HttpLimitsTest, ALongTicketPassesAndExpectContinueIsAnswered) {
  auto process = Start();
  ASSERT_TRUE(process->started());
  httplib::Client client("127.0.0.1", process->port());
  const char* form = "application/x-www-form-urlencoded";
  ASSERT_EQ(client.Post("/vx_Register.php", RegistrationForm("ann", "pw123", kProcessSecret), form)->body, "success");
  auto signIn = client.Post("/vx_Login.php", "name=ann&password=pw123", form);
  ASSERT_TRUE(signIn);
  auto account = account_protocol::ParseSignInReply(signIn->body);
  ASSERT_TRUE(account) << signIn->body;

  // The percent signs, commas, slashes and question marks take three bytes each once
  // percent-encoded, which carries 4000 characters past 8 KiB.
  std::string content;
  while (content.size() < 4000) content += "50%, 1/2? ";
  content.resize(4000);
  // The ticket needs a real account: the nickname and session come from the sign-in reply, and the
  // hash is the digest of that nickname with the secret.
  std::string body = FormEncode({
      {"name", account->nickName}, {"title", "Lost coins"}, {"content", content}, {"type", "1"},
      {"hash", account_protocol::RequestDigest(account->nickName, kProcessSecret)}, {"session", account->session},
      {"counter", "1"}});
  ASSERT_GT(body.size(), 8u * 1024) << "the form must be larger than the old 8 KiB limit";

  RawConnection connection(process->port());
  ASSERT_TRUE(connection.Send("POST /vx_Support.php HTTP/1.1\r\nHost: x\r\nContent-Type: " + std::string(form) +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n"));
  // The whole interim reply is compared, so nothing else may come with it. The body is held back
  // until it has arrived.
  EXPECT_EQ(connection.Receive(2s, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(connection.Send(body));
  std::string reply = connection.Receive(3s, "success");
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK", 0), 0u) << reply;
  EXPECT_NE(reply.find("\r\n\r\nsuccess"), std::string::npos) << reply;
}

}  // namespace
}  // namespace backend_test
