// Calendar text from mail: the invitation parse must never crash or hang.
#include "model/invitation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  (void)quirn::Invitation::parse(text);
  return 0;
}
