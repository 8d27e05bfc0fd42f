#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace quirn {

// Links written out in free text or HTML source, in order of appearance:
// scheme URLs (http, https, ftp) and "www." addresses, which read as http.
// Trailing sentence punctuation and an unbalanced closing bracket are not
// part of a link. Only the URL is reported, never fetched.
QList<QUrl> detectLinks(const QString &text);

} // namespace quirn
