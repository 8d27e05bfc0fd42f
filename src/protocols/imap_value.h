#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace quirn {

// Decimal integer text to a signed 64-bit number: an optional sign and one or
// more digits; anything else, or a value out of range, gives nothing.
std::optional<qint64> parseInt64(QByteArrayView text);
inline std::optional<qint64> parseInt64(const QString &text) { return parseInt64(QByteArrayView(text.toUtf8())); }

// True when bytes begins with prefix (always for an empty prefix).
bool bytesHavePrefix(QByteArrayView bytes, QByteArrayView prefix);

// One value of an IMAP response. Quoted strings and literals stay raw bytes,
// so message bodies pass through without any text conversion; only atoms are
// decoded (UTF-8, invalid bytes replaced).
class IMAPValue {
public:
  enum class Kind { atom, string, list, none };

  IMAPValue() = default;
  static IMAPValue atom(const QString &text);
  static IMAPValue string(QByteArray bytes);
  static IMAPValue list(const QList<IMAPValue> &items);
  static IMAPValue none();

  Kind kind() const { return kind_; }
  bool isAtom() const { return kind_ == Kind::atom; }
  bool isString() const { return kind_ == Kind::string; }
  bool isList() const { return kind_ == Kind::list; }
  bool isNone() const { return kind_ == Kind::none; }

  const QString &atomText() const { return atom_; }
  const QByteArray &bytes() const { return bytes_; }
  const QList<IMAPValue> &items() const { return items_; }

  // An atom's text or a string's bytes as UTF-8; nothing for a list or NIL.
  std::optional<QString> text() const;
  // An atom's bytes as the server sent them or a string's bytes; empty
  // otherwise.
  QByteArray rawBytes() const;

  // Text form for logs: strings cut to their first 60 bytes.
  QString description() const;
  void describeInto(QString &out) const;

  bool operator==(const IMAPValue &o) const;

  // The next value of b from pos, moving pos behind it; nothing at the end.
  static std::optional<IMAPValue> parseNext(QByteArrayView b, qsizetype &pos);
  // Every value of one response (without its leading "* ").
  static QList<IMAPValue> parseLine(QByteArrayView b);
  // The same for a response whose large literals were kept apart: literal i
  // stands at offset at[i] of b, and its value takes it over without a copy.
  static QList<IMAPValue> parseLine(QByteArrayView b, QList<QByteArray> &&literals, const QList<qsizetype> &at);

  // Lists nested deeper than this are read over, not into, so hostile input
  // cannot exhaust the stack.
  static constexpr int kMaxDepth = 64;

private:
  struct Apart;
  static std::optional<IMAPValue> parseAt(QByteArrayView b, qsizetype &pos, int depth, Apart *apart);
  Kind kind_ = Kind::none;
  QString atom_;
  QByteArray bytes_;  // of an atom too, when they are not valid UTF-8
  QList<IMAPValue> items_;
};

// Mailbox names as the rest of the program holds them. A name keeps the
// server's bytes exactly, so that it can be sent back: a name that is not
// valid UTF-8 (servers that send 8-bit names exist), or that happens to hold
// one of the stand-in characters, carries each byte from 0x80 up as U+F700
// plus the byte, and every other name is its UTF-8 text.
QString mailboxNameFromWire(QByteArrayView bytes);
QByteArray mailboxNameToWire(const QString &name);
// True when the name carries bytes through stand-ins.
bool mailboxNameHoldsBytes(const QString &name);

// The size of the literal announced at the very end of bytes ("{12}" or the
// non-synchronising "{12+}"), or nothing.
std::optional<qint64> imapLiteralSize(QByteArrayView bytes);

} // namespace quirn
