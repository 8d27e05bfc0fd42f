#pragma once

#include "model/mail_records.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace quirn {

// How the application hands a message's attachments to the extraction
// program on its standard input: per attachment a name, a type and the
// bytes, each behind a 32-bit little-endian length.
namespace AttachmentWire {

// The most one message may send in all.
constexpr qint64 kLargestInput = 256LL * 1024 * 1024;

QByteArray encode(const QList<Attachment> &attachments);
// Absent when the bytes are not a whole, well-formed list.
std::optional<QList<Attachment>> decode(const QByteArray &bytes);

}  // namespace AttachmentWire

}  // namespace quirn
