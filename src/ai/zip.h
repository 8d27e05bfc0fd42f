#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quirn {

// The few zip features office documents use, read from memory: one disk, no
// ZIP64, members stored or deflated, no encryption. Nothing is written to disk
// and member names are only compared, never used as paths.
namespace Zip {

struct Entry {
  QString name;  // empty when the name is not UTF-8
  std::uint16_t method = 0;
  qint64 compressed = 0;
  qint64 size = 0;
  qint64 offset = 0;
  bool operator==(const Entry &) const = default;
};

// No member of this many unpacked bytes or more is unpacked.
constexpr qint64 kLargestMember = 40000000;

// The members in central-directory order; a damaged archive gives those read
// before the damage, data that is no archive gives none.
QList<Entry> entries(const QByteArray &archive);
// The unpacked bytes of a stored or deflated member, never more than its
// `size`; absent for anything that does not unpack.
std::optional<QByteArray> extract(const QByteArray &archive, const Entry &entry);

// How many offsets the last `entries` call on this thread looked at for the
// end record (for the benchmark).
qint64 lastEndRecordProbes();

}  // namespace Zip

}  // namespace quirn
