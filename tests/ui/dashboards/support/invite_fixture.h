#pragma once
// An invitation as calendars send one, and the stored message carrying it.

#include "model/invitation.h"
#include "model/mail_records.h"

#include <QString>

namespace quirn::test {

// A REQUEST for "Team sync" from Carol; `eventLines` replace the summary and
// organizer lines when given.
QString inviteText(const QStringList &eventLines = {"SUMMARY:Team sync", "ORGANIZER;CN=Carol:mailto:carol@example.org"});

}  // namespace quirn::test
