/*
 * Turns capitals A to Z into small letters, so "BÜRO" becomes "bÜro".
 */
#include "model/address_key.h"

namespace quirn {

QString lowerASCII(const QString &address) {
  QString out = address;
  for (QChar &c : out)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(char16_t(c.unicode() + ('a' - 'A')));
  return out;
}

}  // namespace quirn
