#pragma once
// `quirn --intent VERB ...`: asks the running copy (the bus starts one when
// none runs) and prints its answer. It never opens the store itself.
//   unread-count | summarize | search TEXT | new-message | send-email
//   with --to --subject --body (and --from for send-email).

#include <QString>
#include <QStringList>

namespace quirn {

// Whether the command line asks for an intent (an --intent before any "--").
bool isIntentCommand(int argc, char **argv);

// Runs the verb of `arguments` (the program's, its name first): 0 with the
// dialog on standard output, else 1 with the reason on standard error.
int runIntentCommand(const QStringList &arguments);

// Text fit for a terminal: control characters (ESC among them, C1 too)
// become U+FFFD; line feeds stay when `keepLines`.
QString terminalSafe(const QString &text, bool keepLines);

}  // namespace quirn
