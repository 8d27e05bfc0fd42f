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

  bool isComplete() const { return m_complete; }
  bool hasError() const { return !m_error.isEmpty(); }
  const QString &error() const { return m_error; }
  // True once the first line of the response is whole.
  bool hasFirstLine() const { return m_lines > 0; }
  // Bytes of a literal still to come; a caller may append them to
  // pendingOutput() directly and then call literalReceived().
  qint64 literalRemaining() const { return m_literalLeft; }
  // Bytes of all literals announced so far in the current response.
  qint64 literalBytesAnnounced() const { return m_literalTotal; }
  QByteArray &pendingOutput() { return m_apartOpen ? m_apart.literals.last() : m_out; }
  void literalReceived();

  // The complete response; the reader starts afresh. take() puts literals
  // kept apart back in place.
  QByteArray take();
  Parts takeParts();
  // The bytes of a response as take() gives them.
  static QByteArray join(Parts &&parts);
  void reset();

private:
  QByteArray m_out;
  Parts m_apart;  // text unused
  qint64 m_apartTotal = 0;
  bool m_apartOpen = false;
  qsizetype m_lineStart = 0;
  qint64 m_literalLeft = 0;
  qint64 m_literalTotal = 0;
  int m_lines = 0;
  bool m_complete = false;
  QString m_error;
};

} // namespace quirn
