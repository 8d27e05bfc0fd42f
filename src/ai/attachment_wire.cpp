/*
 * Packs attachments into one run of bytes and unpacks them again. There is no count and no end
 * mark: the list ends where the bytes end, so encode() and decode() have to agree on the order of
 * name, type and data.
 */
#include "ai/attachment_wire.h"

#include <QtEndian>

namespace quirn::AttachmentWire {

namespace {

void put(QByteArray &out, const QByteArray &field) {
  char length[4];
  qToLittleEndian<quint32>(quint32(field.size()), length);
  out.append(length, 4);
  out.append(field);
}

std::optional<QByteArray> take(const QByteArray &in, qsizetype &at) {
  if (in.size() - at < 4) return std::nullopt;
  // Held in 64 bits, so that even the largest 32-bit length stays positive in the comparison with
  // the bytes left.
  const qint64 length = qFromLittleEndian<quint32>(in.constData() + at);
  at += 4;
  if (length > in.size() - at) return std::nullopt;
  QByteArray field = in.mid(at, qsizetype(length));
  at += qsizetype(length);
  return field;
}

}  // namespace

QByteArray encode(const QList<Attachment> &attachments) {
  QByteArray out;
  for (const Attachment &a : attachments) {
    if (out.size() + a.data.size() > kLargestInput) break;
    put(out, a.filename.toUtf8());
    put(out, a.mimeType.toUtf8());
    put(out, a.data);
  }
  return out;
}

std::optional<QList<Attachment>> decode(const QByteArray &bytes) {
  QList<Attachment> list;
  qsizetype at = 0;
  while (at < bytes.size()) {
    const std::optional<QByteArray> name = take(bytes, at);
    const std::optional<QByteArray> type = name ? take(bytes, at) : std::nullopt;
    const std::optional<QByteArray> data = type ? take(bytes, at) : std::nullopt;
    // A list that breaks off inside an attachment is refused whole; empty input is an empty list.
    if (!data) return std::nullopt;
    Attachment a;
    a.index = int(list.size());
    a.filename = QString::fromUtf8(*name);
    a.mimeType = QString::fromUtf8(*type);
    a.data = *data;
    a.size = data->size();
    list << a;
  }
  return list;
}

}  // namespace quirn::AttachmentWire
