// A mailto: link as the desktop or a message hands it over. Besides crashes,
// the target traps when a link gets text past the guards: a line break in the
// subject or an address field, or an address that is not one plain address.
#include "settings/mailto_request.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

void check(const QList<quirn::Address> &addresses) {
  for (const quirn::Address &a : addresses) {
    if (!quirn::Mailto::isPlainAddress(a.email)) __builtin_trap();
    if (a.name && (a.name->contains(u'\r') || a.name->contains(u'\n'))) __builtin_trap();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  for (QUrl::ParsingMode mode : {QUrl::StrictMode, QUrl::TolerantMode}) {
    const auto request = quirn::Mailto::parse(QUrl(text, mode));
    if (!request) continue;
    if (request->subject.contains(u'\r') || request->subject.contains(u'\n')) __builtin_trap();
    check(request->to);
    check(request->cc);
    check(request->bcc);
  }
  return 0;
}
