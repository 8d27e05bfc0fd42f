/*
 * Treats the input as a ZIP archive: extracts each listed entry, then runs the four office-text
 * readers over the same bytes, whether or not entries were found.
 */
#include "ai/attachment_text.h"
#include "ai/zip.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  for (const quirn::Zip::Entry &e : quirn::Zip::entries(bytes)) (void)quirn::Zip::extract(bytes, e);
  (void)quirn::AttachmentText::docxText(bytes);
  (void)quirn::AttachmentText::xlsxText(bytes);
  (void)quirn::AttachmentText::pptxText(bytes);
  (void)quirn::AttachmentText::odtText(bytes);
  return 0;
}
