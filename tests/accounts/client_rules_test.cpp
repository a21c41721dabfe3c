// The client's side of the protocol without a backend: the digest rule and the form of every
// request, URLs, the word filter, the helpers, and the parsing of every reply layout the client
// reads, malformed replies included.
#include <gtest/gtest.h>

#include "accounts/backend_request.h"
#include "accounts/database_utils.h"
#include "accounts/login_user_info.h"
#include "accounts/protocol/replies.h"
#include "platform/engine/device.h"
#include "platform/engine/resources.h"

namespace {

// The member order matters: scope refers to device, so device must be declared, and therefore
// built, first. Both exist before SetUp runs, so the settings lookup and the log checks in the
// tests work against this fixture's own device.
class ClientRules : public testing::Test {
 protected:
  void SetUp() override {
    // The secret has to be set before Instance is called, because without one Instance returns
    // null, as TheSecretNeverComesFromTheDataFile shows. The fatal assertion then keeps test
    // bodies from dereferencing a null pointer.
    vx_LoginProDataBase::UseSecret("s3cret");
    settings = vx_LoginProDataBase::Instance();
    ASSERT_TRUE(settings);
  }
  engine::Device device;
  engine::DeviceScope scope{device};
  vx_LoginProDataBase* settings = nullptr;
};

// The expected digest has no separator between input and secret: for "annpw" it hashes
// "annpws3cret".
std::string Hash(const std::string& input) { return account_protocol::Md5Sum(input + "s3cret"); }

TEST_F(ClientRules, DigestOfEveryRequestKind) {
  // One set of values serves all the requests, so the digest shows which fields a request number
  // picks: 3 joins name and password, 15 takes the email and 17 the id. The "dev" of 23 and 24 is
  // not among these values.
  BackendFields values{{"name", "ann"}, {"password", "pw"}, {"email", "a@b.c"}, {"id", "42"}};
  struct Case {
    int number;
    std::string digestInput;
  };
  for (const Case& c : {Case{3, "annpw"}, Case{4, "ann"}, Case{5, "ann"}, Case{6, "ann"}, Case{7, "ann"}, Case{8, "ann"},
                        Case{12, "ann"}, Case{13, "ann"}, Case{14, "ann"}, Case{15, "a@b.c"}, Case{16, "ann"},
                        Case{17, "42"}, Case{20, "ann"}, Case{23, "dev"}, Case{24, "dev"}, Case{25, "ann"}}) {
    web::WWWForm form = BackendForm(*settings, c.number, values);
    EXPECT_EQ(form.Value("hash"), Hash(c.digestInput)) << "request " << c.number;
    EXPECT_EQ(form.Value("hash").size(), 32u);
  }
  for (int number : {1, 2, 9, 10, 11, 18, 19})
    EXPECT_EQ(BackendForm(*settings, number, values).Value("hash"), "") << "request " << number << " has no digest";
  // Known MD5 values: lower-case hex, and '?' for a character outside ASCII.
  EXPECT_EQ(account_protocol::Md5Sum(""), "d41d8cd98f00b204e9800998ecf8427e");
  // The two UTF-8 bytes of the o-umlaut must become a single '?', not two. The escape \xb6 ends by
  // itself, since 'r' is not a hex digit.
  EXPECT_EQ(account_protocol::Md5Sum("j\xc3\xb6rg"), account_protocol::Md5Sum("j?rg"));
  EXPECT_EQ(vx_DataBaseUtils::Md5Sum("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(ClientRules, FormsKeepTheTableOrderThenTheSessionAndStaffFields) {
  BackendAuth auth{"tok", 7, "boss", "pw"};
  // Joins the field names in form order with a comma after each, so an extra, missing or moved
  // field changes the string.
  auto names = [](const web::WWWForm& form) {
    std::string joined;
    for (const auto& [name, value] : form.fields()) joined += name + ",";
    return joined;
  };
  BackendFields stats{{"kills", "1"}, {"deaths", "2"}, {"score", "3"}, {"name", "ann"}};
  web::WWWForm save = BackendForm(*settings, 4, stats, auth);
  EXPECT_EQ(names(save), "kills,deaths,score,name,typ,hash,session,counter,");
  EXPECT_EQ(save.Value("typ"), "1");
  EXPECT_EQ(save.Value("counter"), "7");
  // Request 13 names its type field "type" where request 4 uses "typ", and it adds the staff pair
  // after the session fields. Request 4 got the same auth but sends no staff fields.
  EXPECT_EQ(names(BackendForm(*settings, 13, {{"name", "x"}, {"mBy", "Admin"}}, auth)),
            "name,mBy,type,hash,session,counter,staff,staffpassword,");
  // Even with a full auth, request 2 carries just its own values: no type, digest, session or
  // staff field.
  EXPECT_EQ(names(BackendForm(*settings, 2, {{"name", "x"}, {"password", "y"}}, auth)), "name,password,");
  EXPECT_EQ(BackendForm(*settings, 10, {}).Value("typ"), "0");
  EXPECT_EQ(names(BackendForm(*settings, 4, stats)), "kills,deaths,score,name,typ,hash,") << "no token, no field";
}

TEST_F(ClientRules, UrlsAreBuiltFromTheHostPathAndTheScriptName) {
  settings->PhpHostPath = "http://example.org/game/";
  EXPECT_EQ(settings->GetUrl(vx_LoginProDataBase::URLType::Init), "http://example.org/game/vx_Init.php");
  EXPECT_EQ(settings->GetUrl(vx_LoginProDataBase::URLType::Shop), "http://example.org/game/vx_Shop.php");
  // The log keeps its entries, so this check must come before the empty host path below, which
  // writes the warning.
  EXPECT_FALSE(device.log().Contains("URL is not well formed"));
  settings->PhpHostPath = "";
  EXPECT_EQ(settings->GetUrl(vx_LoginProDataBase::URLType::Login), "vx_Login.php");
  EXPECT_TRUE(device.log().Contains("URL is not well formed", engine::LogLevel::Warning));
  // 99 matches no URL type and falls back to the name "None". The host path is still empty here,
  // so nothing precedes it.
  EXPECT_EQ(settings->GetUrl(static_cast<vx_LoginProDataBase::URLType>(99)), "None.php");
}

TEST_F(ClientRules, TheSecretNeverComesFromTheDataFile) {
  engine::Device other;
  // The inner scope replaces the fixture's device, and the secret given in SetUp does not carry
  // over to the new one. Instance must then return null and log an error that names the variable
  // to set.
  engine::DeviceScope inner(other);
  if (std::getenv("VXFPS_BACKEND_SECRET") || std::getenv("VXFPS_BACKEND_SECRET_FILE"))
    GTEST_SKIP() << "the environment gives a secret";
  EXPECT_EQ(vx_LoginProDataBase::Instance(), nullptr);
  EXPECT_TRUE(other.log().Contains("VXFPS_BACKEND_SECRET", engine::LogLevel::Error));
}

TEST_F(ClientRules, WordFilterHoldsTheWholeListOfTheSettingsFile) {
  // 19 words; entries 4 and 5 (two spellings of a slur) are checked without being spelt here.
  const std::vector<std::string>& words = settings->UserNameFilters;
  // Fatal, because the iterator arithmetic below needs at least five entries.
  ASSERT_EQ(words.size(), 19u);
  // Leaves out indexes 3 and 4, so 3 + 14 = 17 of the 19 words are compared by text.
  std::vector<std::string> named(words.begin(), words.begin() + 3);
  named.insert(named.end(), words.begin() + 5, words.end());
  EXPECT_EQ(named, (std::vector<std::string>{"fuck", "fucker", "motherfucker", "porn", "pussy", "cock", "anus",
                                             "racist", "vih", "puto", "faggot", "fagot", "shit", "bullshit", "gay",
                                             "sex", "nazi"}));
  for (const std::string& word : words) {
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper-casing the word and wrapping it in other letters tests case and substring matching at
    // once. The address difference gives a 1-based entry number, which works because word is a
    // reference into the vector, and a failure names the entry without printing the word.
    EXPECT_TRUE(settings->FilterName("x" + upper + "y")) << "entry " << &word - words.data() + 1;
  }
  EXPECT_NE(words[3], words[4]);
  EXPECT_GE(words[3].size(), 4u);
}

TEST_F(ClientRules, WordFilterIgnoresCaseAndMatchesInsideWords) {
  EXPECT_TRUE(settings->FilterName("SuperSEXy"));
  // Plain substring matching also rejects harmless names: "Essex" ends in "sex".
  EXPECT_TRUE(settings->FilterName("Essex"));
  EXPECT_FALSE(settings->FilterName("Ann"));
  EXPECT_FALSE(settings->FilterName(""));
}

TEST_F(ClientRules, Helpers) {
  EXPECT_EQ(vx_DataBaseUtils::TimeFormat(0), "00h:00m");
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds; the seconds are dropped. Whole days are
  // dropped too, so 86400 shows as zero and 90000, a day and an hour, as 01h.
  EXPECT_EQ(vx_DataBaseUtils::TimeFormat(3725), "01h:02m");
  EXPECT_EQ(vx_DataBaseUtils::TimeFormat(86400), "00h:00m");
  EXPECT_EQ(vx_DataBaseUtils::TimeFormat(90000), "01h:00m");
  EXPECT_EQ(vx_DataBaseUtils::ToInt(" 12 "), 12);
  // Surrounding spaces are accepted, but trailing text makes the whole string invalid: the result
  // is 0 with a warning, not 12.
  EXPECT_EQ(vx_DataBaseUtils::ToInt("12a"), 0);
  EXPECT_TRUE(device.log().Contains("Can't parse this string: 12a", engine::LogLevel::Warning));
  EXPECT_EQ(vx_DataBaseUtils::GenerateKey(0), "");
  std::string key = vx_DataBaseUtils::GenerateKey(64);
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_of("ijk"), std::string::npos);
  EXPECT_TRUE(vx_DataBaseUtils::ContainsAny("hello", {"x", "ll"}));
  EXPECT_FALSE(vx_DataBaseUtils::ContainsAny("hello", {"L"}));

  LoginUserInfo info;
  info.SetFriends("a//b");
  EXPECT_EQ(info.FriendList, (std::vector<std::string>{"a", "", "b"}));
  // An empty line leaves the earlier list in place instead of clearing it, hence still three
  // entries.
  info.SetFriends("");
  EXPECT_EQ(info.FriendList.size(), 3u);
  // SetNewData takes score, kills, deaths and adds to the totals: 10 + 5 = 15, 2 + 1 = 3 and 1 + 0
  // = 1. AddData writes them in another order, with the score last.
  info.SetNewData(10, 2, 1);
  info.SetNewData(5, 1, 0);
  EXPECT_EQ(info.Score, 15);
  EXPECT_EQ(info.Kills, 3);
  web::WWWForm form;
  EXPECT_EQ(info.AddData(form).Encode(), "kills=3&deaths=1&score=15");
}

TEST_F(ClientRules, SignInReplyLayout) {
  // A valid reply has 15 fields separated by '|'. Friends are split at '/', and the last field
  // holds purchases as "type,id" pairs, each closed by '-'.
  std::string good = "success|ann|Ann|1|2|3|4|1|42|bob/cy|500|10.0.0.1|tok|3600|0,5-0,12-";
  auto reply = account_protocol::ParseSignInReply(good);
  ASSERT_TRUE(reply);
  LoginUserInfo info = LoginUserInfo::FromSignInReply(*reply);
  EXPECT_EQ(info.LoginName, "ann");
  EXPECT_EQ(info.NickName, "Ann");
  EXPECT_EQ(info.Kills, 1);
  EXPECT_EQ(info.Deaths, 2);
  EXPECT_EQ(info.Score, 3);
  EXPECT_EQ(info.PlayTime, 4);
  EXPECT_EQ(info.UserStatus, LoginUserInfo::Status::Admin);
  EXPECT_EQ(info.ID, 42);
  EXPECT_EQ(info.FriendList, (std::vector<std::string>{"bob", "cy"}));
  EXPECT_EQ(info.Coins, 500);
  EXPECT_EQ(info.SavedIP, "10.0.0.1");
  EXPECT_EQ(info.Session, "tok");
  EXPECT_TRUE(info.ShopData.isItemPurchase(ShopItemType::Weapon, 12));
  // Type and id must match together: "0,5" is weapon 5, so camo 5 is not owned.
  EXPECT_FALSE(info.ShopData.isItemPurchase(ShopItemType::Camo, 5));
  EXPECT_EQ(CompilePurchases(info.ShopData.ShopPurchases), "0,5-0,12-");

  // The trailing '|' of the second and third lines supplies an empty fifteenth field, so the bad
  // number alone is what makes them fail.
  for (const char* malformed : {"success|ann|Ann|1|2|3|4|1|42|f|500|ip|tok|3600",       // 14 fields
                                "success|ann|Ann|x|2|3|4|1|42|f|500|ip|tok|3600|",      // kills not a number
                                "success|ann|Ann|1|2|3|4|1|42|f|many|ip|tok|3600|",     // coins not a number
                                "2", ""})
    EXPECT_FALSE(account_protocol::ParseSignInReply(malformed)) << malformed;
}

TEST_F(ClientRules, ListAndRecordLayouts) {
  EXPECT_TRUE(account_protocol::ParseRanking("ann|Ann|1|2|3|0\n009").empty()) << "009 anywhere is an empty ranking";
  // The blank line is skipped, and the row with the bad score is kept, unlike a sign-in reply,
  // which is rejected as a whole.
  auto ranking = account_protocol::ParseRanking("ann|Ann|1|2|x|0\n\nbob|Bob|4|5|6|1\n");
  ASSERT_EQ(ranking.size(), 2u);
  EXPECT_EQ(ranking[0].score, 0) << "a bad number reads as 0";
  EXPECT_EQ(ranking[1].nickName, "Bob");

  // The line without separators is dropped and does not end the list, so "yo" becomes entry 1.
  auto bans = account_protocol::ParseBanList("zed|cheat|1.2.3.4|Admin|result\nnoise\nyo|spam|5.6.7.8|Mod|result");
  ASSERT_EQ(bans.size(), 2u);
  EXPECT_EQ(bans[1].bannedBy, "Mod");
  EXPECT_TRUE(account_protocol::ParseBanList("empty").empty());

  auto init = account_protocol::ParseInitReply("127.0.0.1|1.0|extra");
  ASSERT_TRUE(init);
  EXPECT_EQ(init->gameVersion, "1.0");

  EXPECT_TRUE(IsBackendSuccess(4, "unsuccessful")) << "markers are substrings";
  EXPECT_TRUE(IsBackendSuccess(5, "successpt"));
  EXPECT_FALSE(IsBackendSuccess(5, "success"));
  EXPECT_TRUE(IsBackendSuccess(2, "success|ann"));
  // Request 2 is stricter than request 4: its marker has to stand at the front of the reply.
  EXPECT_FALSE(IsBackendSuccess(2, "1|success"));

  EXPECT_EQ(account_protocol::ErrorMessage(" 7 "), "Your account is not active yet, verify your email to active.");
  // A number without a message and a text that is no number get different fallbacks, both quoting
  // the reply.
  EXPECT_EQ(account_protocol::ErrorMessage("10"), "Error code not define: 10");
  EXPECT_EQ(account_protocol::ErrorMessage("oops"), "Unknown error: oops");
}

}  // namespace
