#include "ai/attachment_text.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  (void)quirn::AttachmentText::rtfText(bytes);
  // Past the signature check, so that every input reaches the reader.
  (void)quirn::AttachmentText::rtfText("{\\rtf1 " + bytes);
  return 0;
}
