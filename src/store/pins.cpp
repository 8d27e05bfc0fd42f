// Pinned people, as the sidebar unpins them and the row menu pins them.
#include "store/mail_store.h"

namespace quirn {

bool MailStore::unpin(const QString &address) {
  // Pins are written lower-cased, but one stored in another case (by an
  // older version or by hand) must go too.
  const QString lower = address.toLower();
  return run(QStringLiteral("DELETE FROM pins WHERE addr=? OR lower(addr)=?"), {Value::text(lower), Value::text(lower)});
}

bool MailStore::pinSender(const QString &address, const std::optional<QString> &name) {
  const QString lower = address.toLower();
  Transaction tx(*this);
  // By the largest position, not the count: an unpin leaves a gap, and a
  // count would hand out a position already held.
  if (!run(QStringLiteral("DELETE FROM pins WHERE lower(addr)=?"), {Value::text(lower)}) ||
      !run(QStringLiteral("INSERT INTO pins(addr, name, position) VALUES(?, ?, "
                          "(SELECT COALESCE(MAX(position), -1) + 1 FROM pins))"),
           {Value::text(lower), Value::text(name)})) {
    tx.rollback();
    return false;
  }
  return tx.commit();
}

}  // namespace quirn
