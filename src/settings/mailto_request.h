#pragma once

#include "model/mail_records.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quirn {

// One item of a URL query: a name and, when the item had "=", a value; both
// percent-decoded ("+" stays "+").
struct MailtoQueryItem {
  QString name;
  std::optional<QString> value;
  bool operator==(const MailtoQueryItem &) const = default;
};

// What a mailto: link asks for. Only the address part and the items "to",
// "cc", "bcc", "subject" and "body" are read; every other item (an
// attachment, a header of the link's choosing) is ignored.
struct MailtoRequest {
  QList<Address> to;
  QList<Address> cc;
  QList<Address> bcc;
  QString subject;
  QString body;
  bool operator==(const MailtoRequest &) const = default;
};

// Parsing of mailto: URLs from outside (the desktop, links in messages). No I/O.
namespace Mailto {

// The request of a mailto: URL; none for another scheme or a URL that is not
// valid. Text from the link never becomes a header line: an address value
// with a line break is refused, the subject is cut at its first line break,
// and each address must be one plain address.
std::optional<MailtoRequest> parse(const QUrl &url);

// A link as people and desktops write it: raw spaces, "|" and other
// characters a URL should encode are taken as they stand, and a "%" without
// two hexadecimal digits after it stands for itself (the link's other escapes
// still count).
QUrl urlFromText(const QString &text);

// The items of an encoded query, in order.
QList<MailtoQueryItem> queryItems(const QString &encodedQuery);

// The value of the first item whose name, lower-cased, is `name`; "" when it
// has no value or no item matches.
QString queryValue(const QString &name, const QList<MailtoQueryItem> &items);

// Percent-decoding that fails on a "%" without two hexadecimal digits after
// it, or on bytes that are not UTF-8.
std::optional<QString> percentDecode(const QString &text);

// One addr-spec: a local part and a domain without spaces, controls, quotes,
// brackets or separators.
bool isPlainAddress(const QString &email);

} // namespace Mailto
} // namespace quirn
