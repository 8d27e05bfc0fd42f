#pragma once
// A backup file written by another computer into the backup folder of the
// settings (Prefs' backupFolder), as the restore alert reads it.

#include <QString>

namespace quirn::test {

// Writes it with one account whose address is `markup`@example.org, from a
// computer named "Desk " + `markup`; false when the file was not written.
bool writeForeignBackup(const QString &markup);

}  // namespace quirn::test
