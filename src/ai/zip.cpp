/*
 * Reads ZIP archives held in memory. entries finds the end record, follows it to the central
 * directory and lists the members; extract takes one of those entries with the same archive and
 * unpacks its bytes. Field reads go through bounds-checked helpers, so damaged input ends a
 * listing early or yields nullopt.
 */
#include "ai/zip.h"

#include <QStringDecoder>

#include <zlib.h>

namespace quirn::Zip {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr qint64 kEndRecord = 22;
constexpr qint64 kLongestComment = 65535;
constexpr qint64 kCentralRecord = 46;
constexpr qint64 kLocalRecord = 30;

thread_local qint64 probes = 0;

// Offsets are 64-bit so that no 32-bit field read from the archive can wrap.
std::uint16_t read16(const QByteArray &d, qint64 at) {
  // Out of range reads as 0. The bytes are little-endian: 0x50 0x4B gives 0x4B50.
  if (at < 0 || at + 2 > d.size()) return 0;
  const auto *p = reinterpret_cast<const unsigned char *>(d.constData()) + at;
  return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t read32(const QByteArray &d, qint64 at) {
  return std::uint32_t(read16(d, at)) | (std::uint32_t(read16(d, at + 2)) << 16);
}

bool has32At(const QByteArray &d, qint64 at, std::uint32_t signature) {
  return at >= 0 && at + 4 <= d.size() && read32(d, at) == signature;
}

}  // namespace

qint64 lastEndRecordProbes() { return probes; }

QList<Entry> entries(const QByteArray &archive) {
  probes = 0;
  const qint64 length = archive.size();
  if (length < kEndRecord + 1) return {};
  // The end record is followed by a comment of up to 65535 bytes, so the search runs backwards
  // over that span only: for 100000 bytes it stops at 34443.
  const qint64 lowest = length > kEndRecord + kLongestComment - 1 ? length - kEndRecord - kLongestComment : 0;
  qint64 end = -1;
  for (qint64 at = length - kEndRecord; at >= lowest; --at) {
    ++probes;
    if (has32At(archive, at, kEndSignature)) {
      end = at;
      break;
    }
  }
  if (end < 0) return {};
  const std::uint16_t count = read16(archive, end + 10);
  qint64 position = read32(archive, end + 16);
  QList<Entry> found;
  for (int i = 0; i < count; ++i) {
    // The position comes from the archive and may lie past its end; the difference is then
    // negative and the listing stops, keeping the members found so far.
    if (length - position < kCentralRecord) break;
    if (!has32At(archive, position, kCentralSignature)) break;
    Entry e;
    e.method = read16(archive, position + 10);
    e.compressed = read32(archive, position + 20);
    e.size = read32(archive, position + 24);
    const qint64 nameLength = read16(archive, position + 28);
    const qint64 extraLength = read16(archive, position + 30);
    const qint64 commentLength = read16(archive, position + 32);
    e.offset = read32(archive, position + 42);
    if (position + kCentralRecord + nameLength > length) break;
    const QByteArray name = archive.mid(position + kCentralRecord, nameLength);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(name);
    e.name = utf8.hasError() ? QString() : decoded;
    found << e;
    position += kCentralRecord + nameLength + extraLength + commentLength;
  }
  return found;
}

std::optional<QByteArray> extract(const QByteArray &archive, const Entry &entry) {
  const qint64 length = archive.size();
  if (entry.offset < 0 || entry.offset > length || length - entry.offset < kLocalRecord) return std::nullopt;
  // The declared size is checked before it is used to allocate the output buffer.
  if (!has32At(archive, entry.offset, kLocalSignature) || entry.size >= kLargestMember || entry.size < 0)
    return std::nullopt;
  // The local header has name and extra lengths of its own, which may differ from the central
  // directory's, so the data's start is worked out from these.
  const qint64 start = entry.offset + kLocalRecord + read16(archive, entry.offset + 26) + read16(archive, entry.offset + 28);
  if (entry.compressed < 0 || start > length || entry.compressed > length - start) return std::nullopt;
  if (entry.method == 0) return archive.mid(start, entry.compressed);
  if (entry.method != 8 || entry.size == 0) return std::nullopt;

  z_stream z{};
  // Negative window bits mean raw deflate data, without a zlib header or checksum.
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  QByteArray out(entry.size, Qt::Uninitialized);
  // zlib counts in 32 bits; both lengths are below 2^32 here (32-bit fields).
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(archive.constData() + start));
  z.avail_in = uInt(entry.compressed);
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = uInt(entry.size);
  int status = Z_OK;
  while (status == Z_OK && z.avail_out > 0) {
    const uInt before = z.avail_in + z.avail_out;
    status = inflate(&z, Z_NO_FLUSH);
    // Stops when a call neither consumes nor produces anything, which would otherwise loop
    // forever.
    if (status == Z_BUF_ERROR || (status == Z_OK && z.avail_in + z.avail_out == before)) break;
  }
  const qint64 produced = qint64(entry.size) - z.avail_out;
  inflateEnd(&z);
  if (produced <= 0) return std::nullopt;
  // Cuts off the part of the uninitialised buffer that inflate never wrote when the data is
  // shorter than declared.
  out.truncate(produced);
  return out;
}

}  // namespace quirn::Zip
