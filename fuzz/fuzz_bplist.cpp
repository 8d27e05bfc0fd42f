// A property list from a shared folder that anyone's sync tool may have put
// there. Besides crashes, the target traps when a value the reader answered
// cannot be written back and read again: the reader must only ever answer
// values of the property-list form.
#include "integration/property_list.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  const auto value = quirn::PropertyList::read(bytes);
  if (!value) return 0;
  const auto binary = quirn::PropertyList::writeBinary(*value);
  if (!binary || !quirn::PropertyList::readBinary(*binary)) __builtin_trap();
  if (!quirn::PropertyList::writeXML(*value)) __builtin_trap();
  return 0;
}
