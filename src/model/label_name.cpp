/*
 * Tests a proposed label name against one rule after another and returns the sentence for the
 * first it breaks: separator characters, then emptiness, then names that Gmail treats as its own.
 */
#include "model/label_name.h"

#include <QStringList>

namespace quirn {

namespace {

// Gmail's system labels by the names its web pages and IMAP folders use
// (lower case), and the folder prefixes of its system folders.
bool isGmailSystemName(const QString &name) {
  // Entries must be lower case, since the name is lowered before the lookup; " Inbox " is trimmed
  // and found as well.
  static const QStringList names = {
      QStringLiteral("inbox"),  QStringLiteral("starred"),   QStringLiteral("snoozed"),  QStringLiteral("important"),
      QStringLiteral("sent"),   QStringLiteral("sent mail"), QStringLiteral("scheduled"), QStringLiteral("outbox"),
      QStringLiteral("drafts"), QStringLiteral("draft"),     QStringLiteral("all mail"), QStringLiteral("allmail"),
      QStringLiteral("spam"),   QStringLiteral("trash"),     QStringLiteral("bin"),      QStringLiteral("chats")};
  const QString lower = name.trimmed().toLower();
  if (names.contains(lower)) return true;
  // A prefix test, so anything below the folder, such as `[Gmail]/Receipts`, is refused too.
  return lower.startsWith(QLatin1String("[gmail]")) || lower.startsWith(QLatin1String("[google mail]"));
}

}  // namespace

std::optional<QString> labelNameProblem(const QString &label) {
  // Looks at the untrimmed name, so a line break at either end is refused and not silently trimmed
  // away.
  if (label.contains(QLatin1Char(',')) || label.contains(QLatin1Char('\r')) || label.contains(QLatin1Char('\n')))
    return QStringLiteral("Label names cannot contain commas or line breaks.");
  if (label.trimmed().isEmpty()) return QStringLiteral("A label needs a name.");
  if (label.trimmed().startsWith(QLatin1Char('\\')) || isGmailSystemName(label))
    return QStringLiteral("“") + label.trimmed() +
           QStringLiteral("” is a system label: it would move or delete the mail, so it can't be used as a label.");
  return std::nullopt;
}

}  // namespace quirn
