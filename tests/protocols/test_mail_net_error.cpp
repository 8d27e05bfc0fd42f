// The one text for any failure, as the engine and the sync show it.
#include "protocols/mail_net_error.h"

#include <QList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quirn;

TEST(Describe, EachKindOfFailure) {
  struct Case {
    const char *name;
    // A null pointer stands for no failure and gives an empty text, not `unknown`.
    std::exception_ptr error;
    QString unknown;
    QString expected;
  };
  // `unknown` is used only for a thrown value that carries no text, such as the int 42. The `x` in
  // the other rows would show up in the result if the fallback were taken by mistake.
  const QList<Case> cases = {
      {"no failure", nullptr, "Unknown error", ""},
      {"a mail error's own description", std::make_exception_ptr(MailNetError::timeout()), "Unknown error",
       "The mail server didn't answer in time."},
      {"a server's text as it stands", std::make_exception_ptr(MailNetError::server("Mailbox is full")), "x",
       "Mailbox is full"},
      {"any other exception's text", std::make_exception_ptr(std::runtime_error("disk full")), "x", "disk full"},
      {"something that is no exception", std::make_exception_ptr(42), "Unknown error", "Unknown error"},
      {"the caller's wording for it", std::make_exception_ptr(42), "The action failed.", "The action failed."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(c.error, c.unknown), c.expected);
  }
  // Without a second argument the fallback wording is `Unknown error`.
  EXPECT_EQ(describe(std::make_exception_ptr(7)), "Unknown error");
}
