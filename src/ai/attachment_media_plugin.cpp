// The PDF and picture readers as a library of their own, which quirn-extract
// loads when a message holds a PDF or a picture: the libraries below them
// cost more to load than most documents cost to read.

#include "ai/attachment_text.h"

// From the OpenMP library the recogniser is built with (GNU's, whichever
// compiler builds this).
extern "C" void omp_set_max_active_levels(int levels);

extern "C" __attribute__((visibility("default"))) const quirn::AttachmentText::MediaReaders *quirn_extract_media() {
  // The recogniser's OpenMP threads spin while they wait for each other: on a
  // busy machine a page then costs ten times the wall time and twenty times
  // the processor time (which the limit counts), for no gain. No parallel
  // region of this program gets more than its one thread.
  omp_set_max_active_levels(0);
  static const quirn::AttachmentText::MediaReaders readers{&quirn::AttachmentText::pdfText,
                                                           &quirn::AttachmentText::thumbnail};
  return &readers;
}
