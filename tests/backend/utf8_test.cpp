// Text fields take well-formed UTF-8 only, the same on SQLite and PostgreSQL: a malformed
// sequence is refused with the invalid-text code and nothing is stored.
#include "backend_fixture.h"

namespace backend_test {
namespace {

using Code = account_protocol::RefusalCode;

class Utf8 : public BackendTest {};

TEST_P(Utf8, MalformedSequencesAreRefusedAndWellFormedOnesStored) {
  auto ann = CreateAccount("ann");
  const std::string refused = account_protocol::ErrorReply(Code::InvalidText);
  const std::pair<const char*, std::string> malformed[] = {
      {"overlong 2-byte", "\xC0\xAF"},          {"overlong 3-byte", "\xE0\x80\xAF"},
      {"overlong 4-byte", "\xF0\x80\x80\xAF"},  {"surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},    {"lead byte F5", "\xF5\x80\x80\x80"},
      {"lone continuation", "\x80"},            {"cut short", "ab\xE2\x82"},
      {"continuation missing", "\xE2\x28\xA1"},
  };
  for (const auto& [name, bytes] : malformed) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Reply(6, {{"name", "ann"}, {"nick", "x" + bytes}, {"session", ann.session}}), refused);
    EXPECT_EQ(Reply(20, {{"name", ann.nickName}, {"title", "t"}, {"content", bytes}, {"session", ann.session}}), refused);
  }
  EXPECT_EQ(Stored("ann").nickName, ann.nickName);
  EXPECT_NE(LogText().find("field has characters not allowed: nick"), std::string::npos);

  // The edges of each length and of the surrogate gap.
  const std::string edges[] = {"\xC2\x80\xDF\xBF", "\xE0\xA0\x80\xED\x9F\xBF", "\xEE\x80\x80\xEF\xBF\xBF",
                               "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"};
  for (const std::string& nick : edges) {
    EXPECT_EQ(Reply(6, {{"name", "ann"}, {"nick", nick}, {"session", ann.session}}).rfind("success", 0), 0u);
    EXPECT_EQ(Stored("ann").nickName, nick);
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, Utf8, testing::Values(StorageKind::Sqlite, StorageKind::Postgres), StorageName);

}  // namespace
}  // namespace backend_test
