// The shared protocol: digest rule, error texts, request table and every reply layout's parsing.
#include <gtest/gtest.h>

#include <set>

#include "accounts/protocol/protocol.h"
#include "accounts/protocol/replies.h"

namespace ap = account_protocol;

// The digest is MD5 as 32 hexadecimal characters, taken over input and secret joined: "ab" and "c"
// give the well-known MD5 of "abc". The text is made ASCII after joining. In the last case the two
// bytes of one character lie on either side of the join, and converting each part alone would give
// two question marks instead of one.
TEST(RequestDigest, FollowsTheDigestRule) {
  struct Case {
    std::string input, secret, expected;
  };
  const std::vector<Case> cases = {
      {"", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"ab", "c", "9098b617171e5464c43a69093fed6963"},             // input first, secret last
      {"José", "secret", "fad3eb6b60c37a1a678d44e289b2dfdc"},      // a two-byte character becomes one '?'
      {"a\xE2\x82\xAC\xF0\x9F\x98\x80", "b", "5c04abb6b0cab26b9df5baa55e1a21d7"},  // three- and four-byte ones too
      {"player1", "test-secret", "3b1d170c132742bd8f330e7f03d5ca8d"},
      {"a\xC3", "\xA9" "b", "0119cb33d90a6f1ba45e21df5b12b68e"},  // a character split between input and secret is one '?'
  };
  for (const auto& c : cases) {
    std::string digest = ap::RequestDigest(c.input, c.secret);
    EXPECT_EQ(digest, c.expected) << c.input;
    EXPECT_EQ(digest.size(), 32u);
  }
  // The literal is split because a hexadecimal escape takes every hex digit that follows, so
  // "\xFFa" would be read as one oversized character.
  EXPECT_EQ(ap::ToAscii("\xFF" "a"), "?a");  // a byte that is not UTF-8 is one '?' as well
}

// Three outcomes are checked: a known code gives its message, a number without one is named in
// "Error code not define", and text that is no number is repeated after "Unknown error". White
// space around a code is ignored, as " 2\n" shows.
TEST(ErrorMessage, MapsCodesAndUnknownReplies) {
  EXPECT_EQ(ap::ErrorMessage("1"), "User with this name not exist");
  EXPECT_EQ(ap::ErrorMessage(" 2\n"), "Password is incorrect!");
  EXPECT_EQ(ap::ErrorMessage("7"), "Your account is not active yet, verify your email to active.");
  EXPECT_EQ(ap::ErrorMessage("9"), "User or email is not found, or they are not of the same account.");
  EXPECT_EQ(ap::ErrorMessage("10"), "Error code not define: 10");
  EXPECT_EQ(ap::ErrorMessage("0"), "Error code not define: 0");
  // The backend's own refusals, from 100 up, each with a message of its own.
  EXPECT_EQ(ap::ErrorMessage(ap::ErrorReply(ap::RefusalCode::BadRequest)), "The server refused the request; please update the game.");
  EXPECT_EQ(ap::ErrorMessage("102"), "Too many attempts, please wait a few minutes and try again.");
  EXPECT_EQ(ap::ErrorMessage("103"), "Your session has ended, please sign in again.");
  EXPECT_EQ(ap::ErrorMessage(ap::ErrorReply(ap::RefusalCode::TicketNotFound)), "This support ticket is not open any more.");
  EXPECT_EQ(ap::ErrorMessage("99"), "Error code not define: 99");
  EXPECT_EQ(ap::ErrorMessage("108"), "This account is banned from the game.");
  EXPECT_EQ(ap::ErrorMessage(ap::ErrorReply(ap::RefusalCode::CoinsNotEarned)),
            "The server keeps your coins: this balance was not earned in play and was not saved.");
  // 113 lies in the range of the backend's refusals but has no message, so it is reported like any
  // other undefined number. A new code with this number would need this line changed.
  EXPECT_EQ(ap::ErrorMessage("113"), "Error code not define: 113");
  EXPECT_EQ(ap::ErrorMessage("wrong digest"), "Unknown error: wrong digest");
  EXPECT_EQ(ap::ErrorMessage(""), "Unknown error: ");
  EXPECT_EQ(ap::ErrorReply(ap::LoginErrorCode::EmailExist), "5");
}

TEST(RequestTable, NumbersScriptsAndSelectorsAreUnique) {
  // Script, selector field and selector value together tell requests apart. Several requests may
  // share a script as long as the triple differs; a repeated triple makes the insert fail.
  std::set<std::tuple<int, std::string, std::string>> selectors;
  // Numbers must run from 1 without gaps in table order, so a request added in the middle moves
  // those after it.
  int expected = 1;
  for (const auto& request : ap::Requests()) {
    EXPECT_EQ(request.number, expected++);
    EXPECT_TRUE(selectors.insert({static_cast<int>(request.script), std::string(request.selectorField),
                                  std::string(request.selectorValue)}).second)
        << request.number;
    // A digest is made from a field or from a constant. Either way the request must list "hash"
    // among its fields, and a request with neither must not list it.
    bool hasDigest = !request.digestOf.empty() || !request.digestConstant.empty();
    bool sendsHash = std::find(request.fields.begin(), request.fields.end(), "hash") != request.fields.end();
    EXPECT_EQ(hasDigest, sendsHash) << request.number;
  }
  EXPECT_EQ(ap::Requests().size(), 25u);
  EXPECT_EQ(ap::DefaultScriptName(ap::URLType::Creator), "vx_DatabaseCreator");
  // A value with no script of its own gives the text "None" instead of an error.
  EXPECT_EQ(ap::DefaultScriptName(static_cast<ap::URLType>(14)), "None");
  EXPECT_EQ(ap::ScriptSettingField(ap::URLType::Support), "SupportPhp");
}

TEST(IsSuccess, FindsMarkersAsSubstrings) {
  EXPECT_TRUE(ap::IsSuccess(*ap::FindRequest(4), "unsuccessful"));  // as the client judges it
  EXPECT_TRUE(ap::IsSuccess(*ap::FindRequest(5), "successpt"));
  // The marker of request 5 is longer than "success", so the plain word isn't enough.
  EXPECT_FALSE(ap::IsSuccess(*ap::FindRequest(5), "success"));
  EXPECT_TRUE(ap::IsSuccess(*ap::FindRequest(2), "success|a|b"));
  EXPECT_FALSE(ap::IsSuccess(*ap::FindRequest(2), "1|success"));  // only field 0 counts there
}

TEST(SignInReply, RoundTripsAndRefusesMalformedReplies) {
  ap::SignInReply reply;
  reply.loginName = "ann";
  reply.nickName = "Ann|X";  // a separator inside a field can't break the record
  reply.kills = 3;
  reply.id = 42;
  reply.friendLine = "bob/carl";
  reply.coins = 70;
  reply.session = "tok";
  reply.purchaseLine = "0,5-";
  auto parsed = ap::ParseSignInReply(ap::FormatSignInReply(reply));
  ASSERT_TRUE(parsed);
  // The separator became a space: the character is lost, but the fields after it keep their
  // places.
  EXPECT_EQ(parsed->nickName, "Ann X");
  EXPECT_EQ(parsed->kills, 3);
  EXPECT_EQ(parsed->id, 42);
  EXPECT_EQ(parsed->friendLine, "bob/carl");
  EXPECT_EQ(parsed->coins, 70);
  EXPECT_EQ(parsed->session, "tok");
  EXPECT_EQ(parsed->purchaseLine, "0,5-");

  // A full reply has 15 fields, and an empty last one counts: the first long entry lacks only its
  // final separator. The other long entries each spoil one thing in an otherwise good record. The
  // id 99999999999 is above 2147483647, the largest 32-bit signed integer.
  const std::vector<std::string> malformed = {
      "",
      "1",
      "success|a|b|1|2|3|4|0|5|f|6|ip|t|0",          // 14 fields
      "success|a|b|x|2|3|4|0|5|f|6|ip|t|0|",         // kills not a number
      "success|a|b|1|2|3|4|0|5|f|6.5|ip|t|0|",       // coins not an integer
      "success|a|b|1|2|3|4|0|99999999999|f|6|ip|t|0|",  // id out of range
      "fail|a|b|1|2|3|4|0|5|f|6|ip|t|0|",
  };
  for (const auto& text : malformed) EXPECT_FALSE(ap::ParseSignInReply(text)) << text;
  // Spaces around a number are accepted, and text fields may be empty, here the friend line and
  // the last three.
  EXPECT_TRUE(ap::ParseSignInReply("success|a|b| 1 |2|3|4|0|5||6|ip|||"));
}

TEST(ListReplies, ParseAsTheClientReadsThem) {
  // The blank line between the two rows is skipped and makes no empty entry. Unlike a sign-in
  // reply, a row with a bad number is kept.
  auto ranking = ap::ParseRanking("ann|Ann|1|2|3|1\n\nbob|Bob|x|0|9|0");
  ASSERT_EQ(ranking.size(), 2u);
  EXPECT_EQ(ranking[0].status, 1);
  EXPECT_EQ(ranking[1].kills, 0);  // a bad number reads as 0
  // "009" is how an empty ranking is sent, so it must be read as no rows and not as a row.
  EXPECT_TRUE(ap::ParseRanking("009").empty());
  EXPECT_EQ(ap::FormatRanking({}), "009");

  // A line without the fields of a ban is dropped, and the good line before it still counts.
  auto bans = ap::ParseBanList(ap::FormatBanList({{"ann", "cheating", "1.2.3.4", "Admin"}}) + "\nnoise line");
  ASSERT_EQ(bans.size(), 1u);
  EXPECT_EQ(bans[0].reason, "cheating");
  EXPECT_EQ(bans[0].bannedBy, "Admin");
  EXPECT_EQ(ap::FormatBanList({}), "empty");

  auto account = ap::ParseLookedUpAccount(ap::FormatLookedUpAccount({"ann", 1, 2, 3, "9.9.9.9", 2, 60, "Ann"}));
  ASSERT_TRUE(account);
  EXPECT_EQ(account->ip, "9.9.9.9");
  EXPECT_EQ(account->nickName, "Ann");
  EXPECT_FALSE(ap::ParseLookedUpAccount("1"));

  auto statistics = ap::ParseGameStatistics(ap::FormatGameStatistics({5, 2, 1, 3725}));
  ASSERT_TRUE(statistics);
  EXPECT_EQ(statistics->totalPlayTime, 3725);
  EXPECT_FALSE(ap::ParseGameStatistics("nothing"));

  auto ticket = ap::ParseOpenTicket(ap::FormatOpenTicket({"help\nme", "", 7}));
  ASSERT_TRUE(ticket);
  // The line break inside the message was turned into a space when the reply was written.
  EXPECT_EQ(ticket->message, "help me");
  EXPECT_EQ(ticket->id, 7);
  EXPECT_FALSE(ap::ParseOpenTicket("none"));

  // All three added lines are dropped: two have too few fields, and one has five but no number in
  // fourth place. A bad number costs a ticket its line, while in the ranking it reads as 0.
  auto tickets = ap::ParseTickets(ap::FormatTickets({{"t", "m", "", 3, "Ann"}}) + "\nab\nx|y|z|notnumber|w\nshort|line");
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_EQ(tickets[0].author, "Ann");

  // Two fields are required and further ones are ignored, so a longer start-up reply still parses.
  auto init = ap::ParseInitReply("1.2.3.4|1.0|extra");
  ASSERT_TRUE(init);
  EXPECT_EQ(init->gameVersion, "1.0");
  EXPECT_FALSE(ap::ParseInitReply("1.2.3.4"));
}
