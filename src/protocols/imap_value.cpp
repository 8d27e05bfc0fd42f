/*
 * Turns the bytes of a framed IMAP response into a tree of atoms, strings, lists and NIL, and
 * converts mailbox names to and from their wire bytes. Both parseLine() forms call parseAt() until
 * it finds no further value; it moves one shared position forward and calls itself for lists.
 * Malformed or cut-off input yields what could be read instead of an error. Bytes that aren't
 * UTF-8 survive beside an atom's text, so rawBytes() can return them and the mailbox functions can
 * carry them through a QString.
 */
#include "protocols/imap_value.h"

#include <algorithm>
#include <limits>

namespace quirn {

// Takes an optional sign and decimal digits, nothing else; empty input, a lone sign or a value
// outside 64 bits gives nullopt.
std::optional<qint64> parseInt64(QByteArrayView t) {
  if (t.isEmpty()) return std::nullopt;
  qsizetype i = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  if (i == t.size()) return std::nullopt;
  // Accumulate negatively so that the minimum value parses too.
  qint64 v = 0;
  constexpr qint64 lo = std::numeric_limits<qint64>::min();
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Tests whether v * 10 - d would drop below the minimum, without computing it. Division rounds
    // towards zero, so with v at -922337203685477580 a next digit of 8 passes and 9 is refused.
    if (v < (lo + d) / 10) return std::nullopt;
    v = v * 10 - d;
  }
  if (!neg) {
    // The minimum has no positive counterpart: "-9223372036854775808" parses, but the same digits
    // without the minus don't.
    if (v == lo) return std::nullopt;
    v = -v;
  }
  return v;
}

bool bytesHavePrefix(QByteArrayView bytes, QByteArrayView prefix) { return bytes.startsWith(prefix); }

IMAPValue IMAPValue::atom(const QString &text) {
  IMAPValue v;
  v.kind_ = Kind::atom;
  v.atom_ = text;
  return v;
}
IMAPValue IMAPValue::string(QByteArray bytes) {
  IMAPValue v;
  v.kind_ = Kind::string;
  v.bytes_ = std::move(bytes);
  return v;
}
IMAPValue IMAPValue::list(const QList<IMAPValue> &items) {
  IMAPValue v;
  v.kind_ = Kind::list;
  v.items_ = items;
  return v;
}
IMAPValue IMAPValue::none() { return {}; }

std::optional<QString> IMAPValue::text() const {
  if (kind_ == Kind::atom) return atom_;
  if (kind_ == Kind::string) return QString::fromUtf8(bytes_);
  return std::nullopt;
}

QByteArray IMAPValue::rawBytes() const {
  // parseAt() fills bytes_ for an atom only when its text couldn't hold the original bytes;
  // otherwise the text converts back exactly.
  if (kind_ == Kind::atom) return bytes_.isEmpty() ? atom_.toUtf8() : bytes_;
  if (kind_ == Kind::string) return bytes_;
  return {};
}

QString IMAPValue::description() const {
  QString out;
  describeInto(out);
  return out;
}

void IMAPValue::describeInto(QString &out) const {
  switch (kind_) {
  case Kind::atom:
    out += atom_;
    return;
  case Kind::string:
    out += '"';
    // At most 60 bytes are shown, so a large literal doesn't fill the description.
    out += QString::fromUtf8(bytes_.constData(), std::min<qsizetype>(bytes_.size(), 60));
    out += '"';
    return;
  case Kind::list:
    out += '(';
    for (qsizetype i = 0; i < items_.size(); ++i) {
      if (i) out += ' ';
      items_[i].describeInto(out);
    }
    out += ')';
    return;
  case Kind::none:
    out += QLatin1String("NIL");
    return;
  }
}

bool IMAPValue::operator==(const IMAPValue &o) const {
  // Kinds are compared first, so the atom ABC and the quoted string "ABC" differ although text()
  // is the same for both.
  if (kind_ != o.kind_) return false;
  switch (kind_) {
  case Kind::atom:
    return atom_ == o.atom_;
  case Kind::string:
    return bytes_ == o.bytes_;
  case Kind::list:
    return items_ == o.items_;
  case Kind::none:
    return true;
  }
  return false;
}

namespace {
inline bool isSkip(char c) { return c == ' ' || c == '\r' || c == '\n'; }
} // namespace

// Hands kept literals to the parser in order. next only moves forward, which suits a parser that
// never goes back, and offsets already passed are skipped. Each literal is moved out once. at is a
// reference, so the caller's list must outlive this object.
struct IMAPValue::Apart {
  QList<QByteArray> literals;
  const QList<qsizetype> &at;
  qsizetype next = 0;

  // The literal whose bytes belong at pos, if one was kept apart there.
  std::optional<QByteArray> takeAt(qsizetype pos) {
    while (next < at.size() && at[next] < pos) ++next;
    if (next >= at.size() || next >= literals.size() || at[next] != pos) return std::nullopt;
    return std::move(literals[next++]);
  }
};

std::optional<IMAPValue> IMAPValue::parseNext(QByteArrayView b, qsizetype &pos) { return parseAt(b, pos, 0, nullptr); }

// Reads one value starting at pos and leaves pos just behind it. nullopt means only separators or
// stray closers were left.
std::optional<IMAPValue> IMAPValue::parseAt(QByteArrayView b, qsizetype &pos, int depth, Apart *apart) {
  const qsizetype n = b.size();
  for (;;) {
    while (pos < n && isSkip(b[pos])) ++pos;
    if (pos >= n) return std::nullopt;
    if (b[pos] != ')') break;
    ++pos;  // a stray closer outside a list
  }
  const char c = b[pos];
  if (c == '"') {
    ++pos;
    // Most strings have no escapes: take them in one piece.
    qsizetype end = pos;
    while (end < n && b[end] != '"' && b[end] != '\\') ++end;
    if (end < n && b[end] == '"') {
      QByteArray whole(b.data() + pos, end - pos);
      pos = end + 1;
      return string(whole);
    }
    // Reached for an escape or a missing closing quote. A backslash yields the character after it,
    // so "a\"b" gives a"b; without a closing quote the string runs to the end of the input.
    QByteArray out(b.data() + pos, end - pos);
    pos = end;
    while (pos < n) {
      const char ch = b[pos];
      if (ch == '"') {
        ++pos;
        break;
      }
      if (ch == '\\' && pos + 1 < n) {
        out.append(b[pos + 1]);
        pos += 2;
        continue;
      }
      out.append(ch);
      ++pos;
    }
    return string(out);
  }
  if (c == '(') {
    ++pos;
    // Each nested list costs one level of recursion, so this limit bounds the stack that input can
    // use. A list opened at the limit comes back empty.
    if (depth >= kMaxDepth) {
      // Read over the rest of this list without building it.
      int open = 1;
      while (pos < n && open > 0) {
        if (b[pos] == '(') ++open;
        else if (b[pos] == ')') --open;
        ++pos;
      }
      return list({});
    }
    QList<IMAPValue> items;
    for (;;) {
      while (pos < n && isSkip(b[pos])) ++pos;
      if (pos >= n) break;
      // The closer has to be taken here, before the recursive call, which would pass over it as a
      // stray one and pull later values into this list.
      if (b[pos] == ')') {
        ++pos;
        break;
      }
      auto v = parseAt(b, pos, depth + 1, apart);
      if (!v) break;
      items.append(std::move(*v));
    }
    return list(items);
  }
  if (c == '{') {
    ++pos;
    const qsizetype digitsStart = pos;
    while (pos < n && b[pos] >= '0' && b[pos] <= '9') ++pos;
    const auto count = parseInt64(b.sliced(digitsStart, pos - digitsStart));
    if (pos < n && b[pos] == '+') ++pos;
    if (pos < n) ++pos;  // the closing brace
    if (pos < n && b[pos] == '\r') ++pos;
    if (pos < n && b[pos] == '\n') ++pos;
    // Asked once pos is past the CR LF, where the offset was recorded. The kept bytes aren't in b,
    // so pos stays and the rest of the line follows directly.
    if (apart)
      if (auto kept = apart->takeAt(pos)) return string(std::move(*kept));
    const qint64 left = n - pos;
    // Never reads past the input: an announced 10 with 4 bytes left takes 4. A count too large for
    // 64 bits takes all that is left, and no digits at all takes nothing.
    const qint64 take = count ? std::min<qint64>(*count, left) : (pos - digitsStart > 0 ? left : 0);
    QByteArray out(b.data() + pos, qsizetype(take));
    pos += qsizetype(take);
    return string(out);
  }
  const qsizetype start = pos;
  // Spaces and parentheses inside square brackets belong to the atom, so BODY[HEADER.FIELDS (FROM
  // TO)] stays one value. An unmatched ']' doesn't push the count below zero.
  int bracket = 0;
  while (pos < n) {
    const char ch = b[pos];
    if (ch == '[') ++bracket;
    else if (ch == ']') {
      if (bracket > 0) --bracket;
    } else if (bracket == 0 && (ch == ' ' || ch == '\r' || ch == '\n' || ch == '(' || ch == ')'))
      break;
    ++pos;
  }
  const QByteArrayView bytes = b.sliced(start, pos - start);
  const QString text = QString::fromUtf8(bytes);
  // Only a bare NIL means none; a quoted "NIL" has already been returned as a string.
  if (text.size() == 3 && text.compare(QLatin1String("NIL"), Qt::CaseInsensitive) == 0) return none();
  IMAPValue v = atom(text);
  if (!bytes.isValidUtf8()) v.bytes_ = bytes.toByteArray();
  return v;
}

QList<IMAPValue> IMAPValue::parseLine(QByteArrayView b) {
  QList<IMAPValue> out;
  qsizetype pos = 0;
  while (auto v = parseNext(b, pos)) out.append(std::move(*v));
  return out;
}

// For text whose large literals were kept apart. Takes over the literals, and at must give their
// offsets in b in ascending order.
QList<IMAPValue> IMAPValue::parseLine(QByteArrayView b, QList<QByteArray> &&literals, const QList<qsizetype> &at) {
  Apart apart{std::move(literals), at};
  QList<IMAPValue> out;
  qsizetype pos = 0;
  while (auto v = parseAt(b, pos, 0, &apart)) out.append(std::move(*v));
  return out;
}

// Reads the size announced at the end of a line: "BODY[] {12}" and "{12+}" both give 12. nullopt
// covers a line without an announcement and also digits that overflow; the response reader tells
// these apart itself.
std::optional<qint64> imapLiteralSize(QByteArrayView bytes) {
  if (bytes.isEmpty() || bytes.back() != '}') return std::nullopt;
  qsizetype end = bytes.size() - 1;
  if (end > 0 && bytes[end - 1] == '+') --end;
  qsizetype i = end;
  while (i > 0 && bytes[i - 1] >= '0' && bytes[i - 1] <= '9') --i;
  if (i == end || i == 0 || bytes[i - 1] != '{') return std::nullopt;
  return parseInt64(bytes.sliced(i, end - i));
}

namespace {
constexpr char16_t kByteStandIn = 0xF700;  // + a byte from 0x80 to 0xFF
bool isByteStandIn(QChar c) { return c.unicode() >= kByteStandIn + 0x80 && c.unicode() <= kByteStandIn + 0xFF; }
} // namespace

// Valid UTF-8 is decoded normally; otherwise each byte from 0x80 up becomes one private-use
// character, e.g. 0xE9 becomes U+F7E9. A valid name that already contains such a character also
// goes byte by byte, since mailboxNameToWire() would otherwise turn it into a single byte.
QString mailboxNameFromWire(QByteArrayView bytes) {
  if (bytes.isValidUtf8()) {
    QString text = QString::fromUtf8(bytes);
    if (std::none_of(text.cbegin(), text.cend(), isByteStandIn)) return text;
  }
  QString out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto u = static_cast<unsigned char>(ch);
    out += u < 0x80 ? QChar(u) : QChar(char16_t(kByteStandIn + u));
  }
  return out;
}

bool mailboxNameHoldsBytes(const QString &name) { return std::any_of(name.cbegin(), name.cend(), isByteStandIn); }

QByteArray mailboxNameToWire(const QString &name) {
  if (!mailboxNameHoldsBytes(name)) return name.toUtf8();
  QByteArray out;
  out.reserve(name.size());
  for (QChar c : name) {
    if (isByteStandIn(c))
      out += char(c.unicode() - kByteStandIn);
    else if (c.unicode() < 0x80)
      out += char(c.unicode());
    else
      out += QString(c).toUtf8();  // not written by mailboxNameFromWire
  }
  return out;
}

} // namespace quirn
