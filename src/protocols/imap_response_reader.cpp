#include "protocols/imap_response_reader.h"

#include "protocols/imap_value.h"

#include <algorithm>

namespace quirn {

void IMAPResponseReader::reset() {
  m_out = QByteArray();
  m_apart = Parts();
  m_apartTotal = 0;
  m_apartOpen = false;
  m_lineStart = 0;
  m_literalLeft = 0;
  m_literalTotal = 0;
  m_lines = 0;
  m_complete = false;
  m_error.clear();
}

QByteArray IMAPResponseReader::take() { return join(takeParts()); }

QByteArray IMAPResponseReader::join(Parts &&p) {
  if (p.literals.isEmpty()) return std::move(p.text);
  qsizetype total = p.text.size();
  for (const auto &l : p.literals) total += l.size();
  QByteArray out;
  out.reserve(total);
  qsizetype from = 0;
  for (qsizetype i = 0; i < p.literals.size(); ++i) {
    out.append(p.text.constData() + from, p.at[i] - from);
    out.append(p.literals[i]);
    p.literals[i] = QByteArray();
    from = p.at[i];
  }
  out.append(p.text.constData() + from, p.text.size() - from);
  return out;
}

IMAPResponseReader::Parts IMAPResponseReader::takeParts() {
  Parts p = std::move(m_apart);
  p.text = std::move(m_out);
  reset();
  return p;
}

void IMAPResponseReader::literalReceived() {
  m_literalLeft = 0;
  m_apartOpen = false;
  m_lineStart = m_out.size();
}

qsizetype IMAPResponseReader::feed(QByteArrayView in) {
  qsizetype pos = 0;
  const qsizetype n = in.size();
  while (pos < n && !m_complete && m_error.isEmpty()) {
    if (m_literalLeft > 0) {
      const qsizetype k = qsizetype(std::min<qint64>(m_literalLeft, n - pos));
      pendingOutput().append(in.data() + pos, k);
      pos += k;
      m_literalLeft -= k;
      if (m_literalLeft == 0) literalReceived();
      continue;
    }
    const qsizetype lf = in.indexOf('\n', pos);
    const qsizetype end = lf < 0 ? n : lf;
    if (m_out.size() - m_lineStart + (end - pos) > maxLineBytes + 1) {
      m_error = QStringLiteral("a line longer than %1 bytes").arg(maxLineBytes);
      break;
    }
    m_out.append(in.data() + pos, end - pos);
    pos = end;
    if (lf < 0) break;
    ++pos;  // the LF
    if (m_out.size() > m_lineStart && m_out.back() == '\r') m_out.chop(1);
    if (m_out.size() - m_lineStart > maxLineBytes) {
      m_error = QStringLiteral("a line longer than %1 bytes").arg(maxLineBytes);
      break;
    }
    ++m_lines;
    const auto literal = imapLiteralSize(QByteArrayView(m_out).sliced(m_lineStart));
    if (!literal) {
      // Digits between braces that do not fit in 64 bits are an oversized
      // literal, not the end of the response.
      const QByteArrayView line = QByteArrayView(m_out).sliced(m_lineStart);
      if (line.endsWith('}')) {
        qsizetype i = line.size() - 1;
        if (i > 0 && line[i - 1] == '+') --i;
        qsizetype j = i;
        while (j > 0 && line[j - 1] >= '0' && line[j - 1] <= '9') --j;
        if (j < i && j > 0 && line[j - 1] == '{') {
          m_error = QStringLiteral("a literal larger than %1 bytes").arg(maxLiteralBytes);
          break;
        }
      }
      m_complete = true;
      break;
    }
    if (*literal < 0 || *literal > maxLiteralBytes) {
      m_error = QStringLiteral("a literal larger than %1 bytes").arg(maxLiteralBytes);
      break;
    }
    if (m_out.size() + m_apartTotal + 2 + *literal > maxResponseBytes) {
      m_error = QStringLiteral("a response larger than %1 bytes").arg(maxResponseBytes);
      break;
    }
    m_out.append("\r\n", 2);
    m_literalLeft = *literal;
    m_literalTotal += *literal;
    if (literalApartBytes > 0 && m_literalLeft >= literalApartBytes) {
      m_apart.at << m_out.size();
      m_apart.literals << QByteArray();
      m_apart.literals.last().reserve(qsizetype(m_literalLeft));
      m_apartTotal += m_literalLeft;
      m_apartOpen = true;
    } else if (m_literalLeft > 0) {
      m_out.reserve(m_out.size() + qsizetype(m_literalLeft) + 256);
    }
    m_lineStart = m_out.size();
  }
  return pos;
}

} // namespace quirn
