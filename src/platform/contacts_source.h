#pragma once
// The desktop's address book for recipient completion. The desktops this runs
// on offer no contacts service the program may read, so the layer reports
// itself not authorised and answers every search with nothing.

#include "model/mail_records.h"

#include <QList>
#include <QString>

namespace quirn {

class ContactsSource {
public:
  static bool authorised();
  // At most `limit` contacts' addresses matching the name `query`; empty when
  // not authorised.
  static QList<Address> search(const QString &query, int limit = 5);
};

}  // namespace quirn
