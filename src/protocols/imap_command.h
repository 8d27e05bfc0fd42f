#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace quirn {

// One IMAP command line, built so that no value can change what the command
// says: text from outside goes in through arg(), which writes it as a quoted
// string or, when it holds CR, LF, NUL or 8-bit bytes, as a literal. Protocol
// text that this client writes itself (UID sets, item lists) goes in through
// raw().
class IMAPCommand {
public:
  explicit IMAPCommand(QByteArrayView verb);

  // Protocol text written by this client; preceded by a blank.
  IMAPCommand &raw(QByteArrayView text);
  // A string value: quoted, or a literal when quoting cannot carry it.
  IMAPCommand &arg(QByteArrayView value);
  IMAPCommand &arg(const QString &value) { return arg(QByteArrayView(value.toUtf8())); }
  // A mailbox name with the server's own bytes (see mailboxNameToWire).
  IMAPCommand &mailbox(const QString &name);
  // A literal whatever its bytes (message uploads).
  IMAPCommand &literal(QByteArrayView bytes) { return literal(bytes.toByteArray()); }
  IMAPCommand &literal(const QByteArray &bytes);
  // "(" values ")" with each value as arg() writes it; prefix goes before "(".
  IMAPCommand &argList(QByteArrayView prefix, const QStringList &values);

  // The text of the command with each literal shown as its announcement; what
  // logs and error texts may show unless the caller masks it further.
  QString logText() const;

  // Pieces to send: text up to and including each literal's announcement and
  // CR LF, the literal's bytes, and so on; the last piece is the line's tail
  // without CR LF.
  struct Piece {
    QByteArray bytes;
    bool isLiteral = false;
  };
  const QList<Piece> &pieces() const { return pieces_; }
  bool hasLiterals() const { return pieces_.size() > 1; }

  // True when text cannot travel as a quoted string.
  static bool needsLiteral(QByteArrayView value);
  // value in double quotes, backslashes doubled and quotes escaped.
  static QByteArray quoted(QByteArrayView value);

private:
  void space();
  QByteArray &tail() { return pieces_.last().bytes; }
  QList<Piece> pieces_;
  QString log_;
  bool open_ = false;  // right after "(": no blank before the next value
};

} // namespace quirn
