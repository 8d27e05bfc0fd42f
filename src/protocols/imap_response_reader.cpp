/*
 * Finds where a response ends while its bytes arrive in pieces of any size. feed() switches
 * between gathering a line and copying the bytes of an announced literal; a line that announces
 * none completes the response. Text collects in out_, with lineStart_ marking the current line,
 * while large literals go to apart_. After completion or an error feed() takes nothing until
 * take(), takeParts() or reset() clears the state.
 */
#include "protocols/imap_response_reader.h"

#include "protocols/imap_value.h"

#include <algorithm>

namespace quirn {

// Clears the progress of one response only; the size limits and literalApartBytes keep their
// settings.
void IMAPResponseReader::reset() {
  out_ = QByteArray();
  apart_ = Parts();
  apartTotal_ = 0;
  apartOpen_ = false;
  lineStart_ = 0;
  literalLeft_ = 0;
  literalTotal_ = 0;
  lines_ = 0;
  complete_ = false;
  error_.clear();
}

QByteArray IMAPResponseReader::take() { return join(takeParts()); }

// Relies on ascending offsets. With text "A {3}\r\n B", literal "xyz" and offset 7, the result is
// "A {3}\r\nxyz B". Each literal is released once copied, which limits how much is held twice.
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
  Parts p = std::move(apart_);
  p.text = std::move(out_);
  reset();
  return p;
}

// Moving lineStart_ past the literal keeps its bytes out of the next line's checks; otherwise a
// literal ending in "{5}" could be read as announcing another one.
void IMAPResponseReader::literalReceived() {
  literalLeft_ = 0;
  apartOpen_ = false;
  lineStart_ = out_.size();
}

qsizetype IMAPResponseReader::feed(QByteArrayView in) {
  qsizetype pos = 0;
  const qsizetype n = in.size();
  while (pos < n && !complete_ && error_.isEmpty()) {
    if (literalLeft_ > 0) {
      const qsizetype k = qsizetype(std::min<qint64>(literalLeft_, n - pos));
      pendingOutput().append(in.data() + pos, k);
      pos += k;
      literalLeft_ -= k;
      if (literalLeft_ == 0) literalReceived();
      continue;
    }
    const qsizetype lf = in.indexOf('\n', pos);
    const qsizetype end = lf < 0 ? n : lf;
    // Checked before appending, so an endless line can't grow the buffer. The extra byte leaves
    // room for a CR that is dropped below.
    if (out_.size() - lineStart_ + (end - pos) > maxLineBytes + 1) {
      error_ = QStringLiteral("a line longer than %1 bytes").arg(maxLineBytes);
      break;
    }
    out_.append(in.data() + pos, end - pos);
    pos = end;
    if (lf < 0) break;
    ++pos;  // the LF
    // The CR may have come in an earlier call, so it is looked for in out_ and not in the input.
    // The comparison with lineStart_ protects a CR that ends a literal.
    if (out_.size() > lineStart_ && out_.back() == '\r') out_.chop(1);
    if (out_.size() - lineStart_ > maxLineBytes) {
      error_ = QStringLiteral("a line longer than %1 bytes").arg(maxLineBytes);
      break;
    }
    ++lines_;
    const auto literal = imapLiteralSize(QByteArrayView(out_).sliced(lineStart_));
    if (!literal) {
      // Digits between braces that do not fit in 64 bits are an oversized
      // literal, not the end of the response.
      const QByteArrayView line = QByteArrayView(out_).sliced(lineStart_);
      if (line.endsWith('}')) {
        qsizetype i = line.size() - 1;
        if (i > 0 && line[i - 1] == '+') --i;
        qsizetype j = i;
        while (j > 0 && line[j - 1] >= '0' && line[j - 1] <= '9') --j;
        if (j < i && j > 0 && line[j - 1] == '{') {
          error_ = QStringLiteral("a literal larger than %1 bytes").arg(maxLiteralBytes);
          break;
        }
      }
      complete_ = true;
      break;
    }
    if (*literal < 0 || *literal > maxLiteralBytes) {
      error_ = QStringLiteral("a literal larger than %1 bytes").arg(maxLiteralBytes);
      break;
    }
    if (out_.size() + apartTotal_ + 2 + *literal > maxResponseBytes) {
      error_ = QStringLiteral("a response larger than %1 bytes").arg(maxResponseBytes);
      break;
    }
    out_.append("\r\n", 2);
    literalLeft_ = *literal;
    literalTotal_ += *literal;
    if (literalApartBytes > 0 && literalLeft_ >= literalApartBytes) {
      // The offset is taken after the CR LF, the same position at which the value parser asks for
      // a kept literal.
      apart_.at << out_.size();
      apart_.literals << QByteArray();
      apart_.literals.last().reserve(qsizetype(literalLeft_));
      apartTotal_ += literalLeft_;
      apartOpen_ = true;
    } else if (literalLeft_ > 0) {
      out_.reserve(out_.size() + qsizetype(literalLeft_) + 256);
    }
    lineStart_ = out_.size();
  }
  return pos;
}

} // namespace quirn
