/*
 * Parses an array of address objects in one forward pass. The scanner works on a view of the
 * caller's text, and a value is copied once it has been accepted. The parser asks for one token
 * after another, and the first that does not fit ends it with nullopt, so no partial list gets
 * out.
 */
#include "store/address_json.h"

namespace quirn {

namespace {

class Scanner {
 public:
  explicit Scanner(QStringView s) : s_(s) {}

  bool atEnd() const { return i_ == s_.size(); }

  bool take(char16_t c) {
    if (i_ < s_.size() && s_[i_] == QChar(c)) {
      ++i_;
      return true;
    }
    return false;
  }

  bool takeNull() {
    if (s_.sliced(i_).startsWith(u"null")) {
      i_ += 4;
      return true;
    }
    return false;
  }

  // A string without escapes, control characters or broken surrogate pairs:
  // those are left to the full parser, whose handling of them is the rule.
  bool string(QStringView *out) {
    // A failure further on leaves the position inside the string. That does no harm because the
    // parser gives up at once and never tries another token there.
    if (!take(u'"')) return false;
    const qsizetype start = i_;
    while (i_ < s_.size()) {
      const QChar c = s_[i_];
      if (c == u'"') {
        *out = s_.sliced(start, i_ - start);
        ++i_;
        return true;
      }
      if (c == u'\\' || c.unicode() < 0x20) return false;
      if (c.isSurrogate()) {
        if (!c.isHighSurrogate() || i_ + 1 >= s_.size() || !s_[i_ + 1].isLowSurrogate()) return false;
        // A surrogate pair moves on by two units, one here and one below.
        ++i_;
      }
      ++i_;
    }
    return false;
  }

 private:
  QStringView s_;
  qsizetype i_ = 0;
};

}  // namespace

std::optional<QList<Address>> parseCompactAddresses(QStringView json) {
  Scanner sc(json);
  QList<Address> out;
  if (!sc.take(u'[')) return std::nullopt;
  // "[]" is a valid empty list, while "[]x" is nullopt.
  if (sc.take(u']')) return sc.atEnd() ? std::optional(out) : std::nullopt;
  for (;;) {
    if (!sc.take(u'{')) return std::nullopt;
    Address a;
    bool haveEmail = false, haveName = false;
    for (;;) {
      QStringView key, value;
      if (!sc.string(&key) || !sc.take(u':')) return std::nullopt;
      if (key == u"email" && !haveEmail) {
        if (!sc.string(&value)) return std::nullopt;
        a.email = value.toString();
        haveEmail = true;
      } else if (key == u"name" && !haveName) {
        // A null name leaves a.name as it was made, the same as an object without the key.
        if (!sc.takeNull()) {
          if (!sc.string(&value)) return std::nullopt;
          a.name = value.toString();
        }
        haveName = true;
      } else {
        return std::nullopt;  // another key, or a repeated one
      }
      // After a comma the loop needs another key, so a trailing comma before "}" fails at the
      // opening quote.
      if (sc.take(u',')) continue;
      if (sc.take(u'}')) break;
      return std::nullopt;
    }
    if (!haveEmail) return std::nullopt;
    out.push_back(std::move(a));
    if (sc.take(u',')) continue;
    if (sc.take(u']')) break;
    return std::nullopt;
  }
  if (!sc.atEnd()) return std::nullopt;
  return out;
}

}  // namespace quirn
