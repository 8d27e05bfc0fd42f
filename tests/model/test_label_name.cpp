// The one check of label names that the application and the MCP server share.
#include "model/label_name.h"

#include <gtest/gtest.h>

using namespace quirn;

// System names are compared without regard to case or leading blanks, and as a whole: "Trash" is
// refused, "Trash talk" is not. A leading backslash or a [Gmail] or [Google Mail] prefix is enough
// for a refusal. A lone carriage return is reported as a line break, not as a missing name, so
// that check has to come before the one for blank names.
TEST(LabelName, SeparatorsEmptyNamesAndSystemLabelsAreRefused) {
  const struct {
    const char *name;
    const char *label;
    const char *problem;  // a part of the refusal, or nullptr for a good name
  } cases[] = {
      {"plain", "Work", nullptr},
      {"unicode", "Ünïcödé 🏷️", nullptr},
      {"quote and percent", "it's 50%_off", nullptr},
      {"backslash inside", "Re\\Work", nullptr},
      {"a system word inside a longer name", "Trash talk", nullptr},
      {"a user's folder below a system name", "Inbox/Later", nullptr},
      {"comma", "a,b", "commas or line breaks"},
      {"line feed", "a\nb", "commas or line breaks"},
      {"carriage return", "\r", "commas or line breaks"},
      {"empty", "", "needs a name"},
      {"blank", "   ", "needs a name"},
      {"\\Trash", "\\Trash", "system label"},
      {"\\Spam", "\\Spam", "system label"},
      {"\\Important", "\\Important", "system label"},
      {"\\Draft", "\\Draft", "system label"},
      {"any backslash name", "\\Whatever", "system label"},
      {"leading blank before the backslash", " \\Inbox", "system label"},
      {"Trash by name", "Trash", "system label"},
      {"any case", "sPaM", "system label"},
      {"Sent Mail", "Sent Mail", "system label"},
      {"[Gmail] folder", "[Gmail]/All Mail", "system label"},
      {"[Google Mail] folder", "[Google Mail]/Bin", "system label"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The table is UTF-8, which matters for the accented letters and the emoji.
    const std::optional<QString> problem = labelNameProblem(QString::fromUtf8(c.label));
    if (!c.problem) {
      EXPECT_EQ(problem, std::nullopt);
    } else {
      // Stops the test here when no problem is reported, because the next line reads the optional.
      ASSERT_TRUE(problem);
      EXPECT_TRUE(problem->contains(QLatin1String(c.problem))) << problem->toStdString();
    }
  }
}
