/*
 * Checks which addresses count as absolute and how form fields are encoded for a request body.
 */
#include <gtest/gtest.h>

#include "platform/web/uri.h"
#include "platform/web/web_form.h"

namespace {

TEST(Uri, WellFormedAbsoluteUris) {
  struct Case {
    const char* text;
    bool wellFormed;
  };
  // The relative names and the empty text lack a scheme and host; the last case fails only for its
  // space.
  for (const Case& c : {Case{"http://127.0.0.1:8080/vx_Login.php", true},
                        Case{"https://example.org/game/vx_Init.php", true},
                        Case{"vx_Login.php", false},
                        Case{"", false},
                        Case{"/game/vx_Login.php", false},
                        Case{"http://exa mple.org/vx_Login.php", false}})
    EXPECT_EQ(web::IsWellFormedAbsoluteUri(c.text), c.wellFormed) << c.text;
}

TEST(WWWForm, EncodesFieldsInOrderWithPercentEscapes) {
  web::WWWForm form;
  form.AddField("name", "ann & bob").AddField("kills", 12).AddField("note", "a=b|c\nd").AddField("empty", "");
  // A space becomes %20 and not a plus sign, and an empty field keeps its name.
  EXPECT_EQ(form.Encode(), "name=ann%20%26%20bob&kills=12&note=a%3Db%7Cc%0Ad&empty=");
  EXPECT_EQ(form.Value("kills"), "12");
  // A missing field reads the same as an empty one.
  EXPECT_EQ(form.Value("missing"), "");
}

}  // namespace
