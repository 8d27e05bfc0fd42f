// Feeds arbitrary server bytes, in arbitrary pieces, to the IMAP response
// reader, and every framed response to the value parser and the helpers that
// read parsed values.
#include "protocols/imap_client.h"
#include "protocols/imap_response_reader.h"
#include "protocols/imap_value.h"

#include <cstddef>
#include <cstdint>

using namespace quirn;

// The client's own path: large literals kept apart and taken over by values.
static void exerciseParts(IMAPResponseReader::Parts &&parts) {
  if (parts.text.startsWith("* ")) {
    QList<qsizetype> at = parts.at;
    for (auto &a : at) a -= 2;
    QList<QList<IMAPValue>> untagged{
        IMAPValue::parseLine(QByteArrayView(parts.text).sliced(2), QList<QByteArray>(parts.literals), at)};
    (void)IMAPClient::parseFetched(untagged);
  }
  (void)IMAPResponseReader::join(std::move(parts));
}

static void exercise(const QByteArray &resp) {
  QList<QList<IMAPValue>> untagged;
  const bool star = resp.startsWith("* ");
  const auto values = IMAPValue::parseLine(QByteArrayView(resp).sliced(star ? 2 : 0));
  for (const auto &v : values) (void)v.description();
  untagged.append(values);
  (void)IMAPClient::parseFetched(untagged);
  (void)IMAPClient::parseCopyUID(QString::fromUtf8(resp.left(4096)), untagged);
  for (const auto &v : values) {
    if (auto t = v.text()) {
      (void)IMAPClient::decodeMailboxName(*t);
      (void)IMAPClient::expandUIDSet(t->left(64));
      (void)IMAPClient::parseInternalDate(*t);
    }
  }
  (void)imapLiteralSize(resp);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the size of the pieces the stream arrives in, and
  // whether literals are kept apart.
  const qsizetype step = 1 + data[0] % 64;
  const bool apart = data[0] & 0x80;
  const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
  IMAPResponseReader reader;
  reader.maxLineBytes = 64 * 1024;
  reader.maxLiteralBytes = 1 << 20;
  reader.maxResponseBytes = 2 << 20;
  if (apart) reader.literalApartBytes = 1 + data[0] % 8;
  qsizetype pos = 0;
  QByteArray piece;
  while (pos < stream.size() || !piece.isEmpty()) {
    if (piece.isEmpty()) {
      piece = stream.mid(pos, step);
      pos += piece.size();
    }
    piece.remove(0, reader.feed(piece));
    if (reader.hasError()) return 0;
    if (reader.isComplete()) {
      if (apart)
        exerciseParts(reader.takeParts());
      else
        exercise(reader.take());
    }
  }
  // What is left unfinished still parses.
  exercise(reader.pendingOutput());
  return 0;
}
