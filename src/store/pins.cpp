// Labels and pinned people, as the sidebar lists them.
#include "store/mail_store.h"

namespace quirn {

QList<MailLabel> MailStore::labels() { return queryLabels(QStringLiteral("SELECT * FROM labels ORDER BY name")); }

QList<QPair<std::optional<QString>, QString>> MailStore::pins() {
  return addressPairs(QStringLiteral("SELECT * FROM pins ORDER BY position"));
}

bool MailStore::unpin(const QString &address) {
  // Pins are written lower-cased, but one stored in another case (by an
  // older version or by hand) must go too.
  const QString lower = address.toLower();
  return run(QStringLiteral("DELETE FROM pins WHERE addr=? OR lower(addr)=?"), {Value::text(lower), Value::text(lower)});
}

}  // namespace quirn
