/*
 * Builds a command as pieces that alternate between text and literal bytes, beside a log string
 * that leaves the literal bytes out. Text is appended to the last piece, so that piece must always
 * be text; the constructor starts with the verb, and literal() adds an empty text piece after its
 * bytes to keep this true. space() puts the blank between arguments, and argList() suppresses it
 * once after its parenthesis.
 */
#include "protocols/imap_command.h"

#include "protocols/imap_value.h"

namespace quirn {

IMAPCommand::IMAPCommand(QByteArrayView verb) {
  pieces_.append({verb.toByteArray(), false});
  log_ = QString::fromUtf8(verb);
}

bool IMAPCommand::needsLiteral(QByteArrayView v) {
  for (char c : v) {
    // Where char is signed, a byte such as 0xC3 is negative and would never pass the 0x80 test.
    const auto u = static_cast<unsigned char>(c);
    if (u == '\r' || u == '\n' || u == 0 || u >= 0x80) return true;
  }
  return false;
}

QByteArray IMAPCommand::quoted(QByteArrayView v) {
  QByteArray out;
  out.reserve(v.size() + 2);
  out.append('"');
  for (char c : v) {
    if (c == '\\' || c == '"') out.append('\\');
    out.append(c);
  }
  out.append('"');
  return out;
}

void IMAPCommand::space() {
  if (!open_) {
    tail().append(' ');
    log_ += ' ';
  }
  open_ = false;
}

IMAPCommand &IMAPCommand::raw(QByteArrayView text) {
  space();
  tail().append(text.data(), text.size());
  log_ += QString::fromUtf8(text);
  return *this;
}

IMAPCommand &IMAPCommand::arg(QByteArrayView value) {
  if (needsLiteral(value)) return literal(value);
  space();
  const QByteArray q = quoted(value);
  tail().append(q);
  log_ += QString::fromUtf8(q);
  return *this;
}

IMAPCommand &IMAPCommand::mailbox(const QString &name) { return arg(QByteArrayView(mailboxNameToWire(name))); }

IMAPCommand &IMAPCommand::literal(const QByteArray &bytes) {
  space();
  const QByteArray announce = '{' + QByteArray::number(bytes.size()) + '}';
  tail().append(announce).append("\r\n");
  log_ += QString::fromLatin1(announce);
  pieces_.append({bytes, true});
  pieces_.append({QByteArray(), false});
  return *this;
}

IMAPCommand &IMAPCommand::argList(QByteArrayView prefix, const QStringList &values) {
  space();
  tail().append(prefix.data(), prefix.size()).append('(');
  log_ += QString::fromUtf8(prefix) + '(';
  open_ = true;
  for (const auto &v : values) arg(v);
  // An empty list never reaches space(), so without this the argument after "()" would lose its
  // blank.
  open_ = false;
  tail().append(')');
  log_ += ')';
  return *this;
}

QString IMAPCommand::logText() const { return log_; }

} // namespace quirn
