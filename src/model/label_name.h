#pragma once
// Which names a message label may have. Labels are stored joined by commas
// and, on Gmail, sent as X-GM-LABELS; there a name that begins with a
// backslash, or one of Gmail's own folder names, is a system label that moves
// or deletes the message instead of labelling it (`\Trash` trashes it). The
// application and the MCP server refuse the same names through this check.

#include <QString>

#include <optional>

namespace quirn {

// Why the name cannot be a label (a sentence to show as it is), or nullopt.
std::optional<QString> labelNameProblem(const QString &label);

}  // namespace quirn
