/*
 * Pins two decisions about incoming mail with tables of examples: whether an address looks
 * automated, and which tab a message belongs to. Both functions work from their arguments alone,
 * so a new rule is covered by adding a row.
 */
#include "model/classification.h"

#include <gtest/gtest.h>

using namespace quirn;

// Matching ignores case and looks at the part before the @. Some words count anywhere in it,
// others only as a whole piece between separators, so "team" matches but "teamlead" does not. An
// empty part before the @ is not automated.
TEST(Classification, NoReplyAddress) {
  struct Case {
    const char *address;
    bool automated;
  } cases[] = {
      {"no-reply.billing@shop.example", true},  // prefix followed by "."
      {"jane.noreplybot@x.example", true},      // contains "noreply"
      {"info@x.example", true},                 // equals a prefix
      {"INFO@X.example", true},
      {"info-de@x.example", true},
      {"information@x.example", false},         // prefix without separator
      {"jane@x.example", false},
      {"jane.alerts@x.example", true},          // token is a no-reply word
      {"statement@bank.example", true},
      {"bob+digest@x.example", true},
      {"team@x.example", true},
      {"teamlead@x.example", false},
      {"", false},
      {"@x.example", false},
      {"do_not_reply@x.example", true},
      {"xdonotreplyx@x.example", true},
  };
  for (const auto &c : cases) EXPECT_EQ(isNoReplyAddress(c.address), c.automated) << c.address;
}

// The social domains match at a dot boundary, so mail.linkedin.com counts and notlinkedin.com does
// not, and they win over an unsubscribe header. A single promotional phrase such as "Exclusive"
// needs that header to reach promotions.
TEST(Classification, TabChoice) {
  struct Case {
    const char *address;
    const char *subject;
    const char *listID;  // nullptr: none
    bool unsubscribe;
    MailTab tab;
  } cases[] = {
      {"notify@facebookmail.com", "New login", nullptr, false, MailTab::social},
      {"x@mail.linkedin.com", "You appeared", nullptr, true, MailTab::social},
      {"x@notlinkedin.com", "You appeared", nullptr, false, MailTab::updates},
      {"bot@example.org", "Weekly", "<dev.lists.example.org>", false, MailTab::forums},
      {"bot@example.org", "Weekly", "<team.example.org>", false, MailTab::updates},
      {"deals@shop.example", "Hi", nullptr, false, MailTab::promotions},
      {"spring.sale@shop.example", "Hi", nullptr, false, MailTab::promotions},
      {"hello@shop.example", "Exclusive preview", nullptr, true, MailTab::promotions},
      {"hello@shop.example", "Exclusive preview", nullptr, false, MailTab::updates},
      {"hello@shop.example", "Exclusive flash preview", nullptr, false, MailTab::promotions},
      {"hello@shop.example", "Get 5% cashback", nullptr, false, MailTab::promotions},  // overlapping phrases
      {"hello@shop.example", "sale sale sale", nullptr, false, MailTab::updates},      // one phrase counts once
      {"billing@utility.example", "Your statement", nullptr, false, MailTab::updates},
  };
  for (const auto &c : cases) {
    // A QString built from nullptr would still be a present value, so a missing list ID has to
    // become nullopt explicitly.
    const std::optional<QString> list = c.listID ? std::optional<QString>(c.listID) : std::nullopt;
    EXPECT_EQ(isListDomain(c.address, c.subject, list, c.unsubscribe), c.tab) << c.address << " / " << c.subject;
  }
}
