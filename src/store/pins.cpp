// Pinned people, as the sidebar unpins them.
#include "store/mail_store.h"

namespace quirn {

bool MailStore::unpin(const QString &address) {
  // Pins are written lower-cased, but one stored in another case (by an
  // older version or by hand) must go too.
  const QString lower = address.toLower();
  return run(QStringLiteral("DELETE FROM pins WHERE addr=? OR lower(addr)=?"), {Value::text(lower), Value::text(lower)});
}

}  // namespace quirn
