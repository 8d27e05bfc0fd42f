#include "protocols/imap_command.h"

#include "protocols/imap_value.h"

namespace quirn {

IMAPCommand::IMAPCommand(QByteArrayView verb) {
  m_pieces.append({verb.toByteArray(), false});
  m_log = QString::fromUtf8(verb);
}

bool IMAPCommand::needsLiteral(QByteArrayView v) {
  for (char c : v) {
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
  if (!m_open) {
    tail().append(' ');
    m_log += ' ';
  }
  m_open = false;
}

IMAPCommand &IMAPCommand::raw(QByteArrayView text) {
  space();
  tail().append(text.data(), text.size());
  m_log += QString::fromUtf8(text);
  return *this;
}

IMAPCommand &IMAPCommand::arg(QByteArrayView value) {
  if (needsLiteral(value)) return literal(value);
  space();
  const QByteArray q = quoted(value);
  tail().append(q);
  m_log += QString::fromUtf8(q);
  return *this;
}

IMAPCommand &IMAPCommand::mailbox(const QString &name) { return arg(QByteArrayView(mailboxNameToWire(name))); }

IMAPCommand &IMAPCommand::literal(const QByteArray &bytes) {
  space();
  const QByteArray announce = '{' + QByteArray::number(bytes.size()) + '}';
  tail().append(announce).append("\r\n");
  m_log += QString::fromLatin1(announce);
  m_pieces.append({bytes, true});
  m_pieces.append({QByteArray(), false});
  return *this;
}

IMAPCommand &IMAPCommand::argList(QByteArrayView prefix, const QStringList &values) {
  space();
  tail().append(prefix.data(), prefix.size()).append('(');
  m_log += QString::fromUtf8(prefix) + '(';
  m_open = true;
  for (const auto &v : values) arg(v);
  m_open = false;
  tail().append(')');
  m_log += ')';
  return *this;
}

QString IMAPCommand::logText() const { return m_log; }

} // namespace quirn
