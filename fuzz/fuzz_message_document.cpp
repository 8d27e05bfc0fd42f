// The display document of a message body over arbitrary mail: it never
// crashes, and its second line is always our own policy, whatever the body
// holds.
#include "ui/thread/message_document.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the inputs beside the body.
  const uint8_t flags = data[0];
  const QString body = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
  const bool remote = flags & 1, dark = flags & 2, plain = flags & 4;
  const double scale = (flags & 8) ? 1.1 : 1.0;
  const QString html = plain ? quirn::message_document::plainToHTML(body) : body;
  const quirn::MessageDocument doc = quirn::message_document::document(html, remote, dark, scale);
  const QString expected = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                           quirn::message_document::contentSecurityPolicy(remote) + QStringLiteral("\">");
  if (doc.text.section(QLatin1Char('\n'), 1, 1) != expected) std::abort();
  (void)quirn::message_document::reloadKey(body, remote, dark, scale);
  return 0;
}
