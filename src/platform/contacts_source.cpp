/*
 * Reports contact access as not granted, so a search returns no addresses.
 */
#include "platform/contacts_source.h"

namespace quirn {

bool ContactsSource::authorised() { return false; }

QList<Address> ContactsSource::search(const QString &, int) {
  if (!authorised()) return {};
  return {};
}

}  // namespace quirn
