#pragma once
// Addresses as the store compares them.

#include <QString>

namespace quirn {

// An address as the store's `lower(from_addr)` folds it: A–Z only. A key
// folded further (Unicode) would match no stored row of "BÜRO@…".
QString lowerASCII(const QString &address);

}  // namespace quirn
