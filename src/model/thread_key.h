#pragma once

#include "model/mail_records.h"

namespace quirn {

// The conversation key a message's own headers give: the first of its
// References, else the message it answers, else its own Message-ID.
inline QString headerThreadKey(const MailMessage &m) {
  if (!m.references.isEmpty()) return m.references.first();
  if (m.inReplyTo) return *m.inReplyTo;
  return m.messageID;
}

}  // namespace quirn
