// The room service's sign-in ticket: signed for the session's account under its nickname,
// refused without a live session, to a banned account, and by a backend without a key.
#include "backend_fixture.h"
#include "room/room_ticket.h"

namespace backend_test {
namespace {

class RoomTicket : public BackendTest {
 protected:
  httplib::Result Ask(const std::string& session) {
    httplib::Params form;
    if (!session.empty()) form.emplace("session", session);
    return client_->Post("/room_ticket.php", form);
  }
};

TEST_P(RoomTicket, ASessionGetsATicketForItsNicknameThatTheRoomKeyVerifies) {
  auto account = CreateAccount("pat", "secret1", "Pathfinder");
  auto reply = Ask(account.session);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200);
  std::string reason;
  EXPECT_EQ(room::CheckTicket(kRoomTicketKey, reply->body, now_, reason), "Pathfinder") << reason;
  EXPECT_FALSE(room::CheckTicket(kRoomTicketKey, reply->body, now_ + 2 * 3600, reason)) << "tickets expire";
  EXPECT_FALSE(room::CheckTicket("another key", reply->body, now_, reason));

  const std::string refused = account_protocol::ErrorReply(account_protocol::RefusalCode::SessionRequired);
  EXPECT_EQ(Ask("")->body, refused);
  EXPECT_EQ(Ask("not-a-session")->body, refused);
  storage().SetStatus(Stored("pat").id, static_cast<int>(account_protocol::UserStatus::Banned));
  EXPECT_EQ(Ask(account.session)->body, refused);
  EXPECT_EQ(client_->Get("/room_ticket.php")->status, 405);
  EXPECT_EQ(LogText().find(account.session), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Storage, RoomTicket, testing::Values(StorageKind::Sqlite, StorageKind::Postgres), StorageName);

}  // namespace
}  // namespace backend_test
