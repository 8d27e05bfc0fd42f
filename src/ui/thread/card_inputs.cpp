/*
 * Parses on the global thread pool; the task holds its own QByteArray, so the caller's may go
 * away.
 */
#include "ui/thread/card_inputs.h"

#include <QtConcurrent/QtConcurrentRun>

namespace quirn {

QFuture<ParsedMessage> CardBody::parseLater(QByteArray raw) {
  return QtConcurrent::run([raw = std::move(raw)] { return MIMEParser::read(raw); });
}

}  // namespace quirn
