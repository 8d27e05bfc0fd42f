#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace quirn {

// Frames IMAP responses out of a byte stream without touching a socket. Feed
// it whatever bytes have arrived; it takes what belongs to the current
// response and says whether that response is complete. A literal "{n}" is
// framing: the line, then exactly n bytes, then the rest of the line. The
// gathered response is the first line, and for each literal CR LF, its bytes
// and the following line; line ends are dropped (LF and one CR before it).
class IMAPResponseReader {
public:
  // Outside input is bounded: an overlong line or an oversized literal is an
  // error, never an allocation of the announced size.
  qsizetype maxLineBytes = 1 << 20;
  qint64 maxLiteralBytes = 100ll << 20;
  qint64 maxResponseBytes = 110ll << 20;
  // Literals of at least this many bytes (0: none) are gathered apart from
  // the response's text, each in one allocation of its own size, so that the
  // parser can take them over instead of copying them out; see takeParts().
  qint64 literalApartBytes = 0;

  // A response whose large literals are kept apart: text holds everything
  // else (the announcements and their CR LF included), and literal i belongs
  // at offset at[i] of text, where its bytes would have stood.
  struct Parts {
    QByteArray text;
    QList<QByteArray> literals;
    QList<qsizetype> at;
  };

  // Takes bytes of the current response from input; returns how many it took.
  // It stops right after a complete response, leaving the rest of input.
  qsizetype feed(QByteArrayView input);

  bool isComplete() const { return complete_; }
  bool hasError() const { return !error_.isEmpty(); }
  const QString &error() const { return error_; }
  // True once the first line of the response is whole.
  bool hasFirstLine() const { return lines_ > 0; }
  // Bytes of a literal still to come; a caller may append them to
  // pendingOutput() directly and then call literalReceived().
  qint64 literalRemaining() const { return literalLeft_; }
  // Bytes of all literals announced so far in the current response.
  qint64 literalBytesAnnounced() const { return literalTotal_; }
  QByteArray &pendingOutput() { return apartOpen_ ? apart_.literals.last() : out_; }
  void literalReceived();

  // The complete response; the reader starts afresh. take() puts literals
  // kept apart back in place.
  QByteArray take();
  Parts takeParts();
  // The bytes of a response as take() gives them.
  static QByteArray join(Parts &&parts);
  void reset();

private:
  QByteArray out_;
  Parts apart_;  // text unused
  qint64 apartTotal_ = 0;
  bool apartOpen_ = false;
  qsizetype lineStart_ = 0;
  qint64 literalLeft_ = 0;
  qint64 literalTotal_ = 0;
  int lines_ = 0;
  bool complete_ = false;
  QString error_;
};

} // namespace quirn
