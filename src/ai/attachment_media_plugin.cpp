// The PDF and picture readers as a library of their own, which quirn-extract
// loads when a message holds a PDF or a picture: the libraries below them
// cost more to load than most documents cost to read.

#include "ai/attachment_text.h"

extern "C" __attribute__((visibility("default"))) const quirn::AttachmentText::MediaReaders *quirn_extract_media() {
  static const quirn::AttachmentText::MediaReaders readers{&quirn::AttachmentText::pdfText,
                                                           &quirn::AttachmentText::thumbnail};
  return &readers;
}
