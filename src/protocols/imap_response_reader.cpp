#include "protocols/imap_response_reader.h"

#include "protocols/imap_value.h"

#include <algorithm>

namespace quirn {

void IMAPResponseReader::reset() {
  m_out = QByteArray();
  m_lineStart = 0;
  m_literalLeft = 0;
  m_literalTotal = 0;
  m_lines = 0;
  m_complete = false;
  m_error.clear();
}

QByteArray IMAPResponseReader::take() {
  QByteArray out = std::move(m_out);
  reset();
  return out;
}

void IMAPResponseReader::literalReceived() {
  m_literalLeft = 0;
  m_lineStart = m_out.size();
}

qsizetype IMAPResponseReader::feed(QByteArrayView in) {
  qsizetype pos = 0;
  const qsizetype n = in.size();
  while (pos < n && !m_complete && m_error.isEmpty()) {
    if (m_literalLeft > 0) {
      const qsizetype k = qsizetype(std::min<qint64>(m_literalLeft, n - pos));
      m_out.append(in.data() + pos, k);
      pos += k;
      m_literalLeft -= k;
      if (m_literalLeft == 0) m_lineStart = m_out.size();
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
    if (m_out.size() + 2 + *literal > maxResponseBytes) {
      m_error = QStringLiteral("a response larger than %1 bytes").arg(maxResponseBytes);
      break;
    }
    m_out.append("\r\n", 2);
    m_literalLeft = *literal;
    m_literalTotal += *literal;
    if (m_literalLeft > 0) m_out.reserve(m_out.size() + qsizetype(m_literalLeft) + 256);
    m_lineStart = m_out.size();
  }
  return pos;
}

} // namespace quirn
