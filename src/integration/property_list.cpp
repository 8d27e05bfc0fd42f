/*
 * Converts QVariant trees to and from property lists, in the binary "bplist00" layout and as XML.
 * Reading picks the form by the leading bytes, then a single-use reader descends recursively from
 * the root. Binary writing takes two passes, first numbering the whole tree into a flat node list
 * and then encoding it, because containers refer to children by index; XML is written in one
 * recursive pass. Both writers classify values through the same kind test, so they accept the same
 * types. A failure at any depth, such as an unsupported type, malformed input or too much nesting,
 * makes the whole call return nullopt, with no partial result.
 */
#include "integration/property_list.h"

#include <QStringList>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>
#include <limits>
#include <vector>

namespace quirn {

// Goes through milliseconds, so a fraction such as .250 s survives as a double.
PropertyListDate PropertyListDate::fromDateTime(const QDateTime &t) {
  return fromUnixSeconds(double(t.toMSecsSinceEpoch()) / 1000.0);
}

PropertyListDate PropertyListDate::now() { return fromDateTime(QDateTime::currentDateTimeUtc()); }

// Rounds to the nearest millisecond instead of truncating, so floating-point error just below a
// whole millisecond does not lose one.
QDateTime PropertyListDate::toDateTime() const {
  const double ms = std::round(unixSeconds() * 1000.0);
  // Far outside any real date: clamp, so the conversion stays defined.
  constexpr double kLimit = 8.64e15;
  // The finite test has to come first: NaN passes through std::clamp unchanged, and casting it to
  // qint64 is undefined. NaN and both infinities therefore become 0, which is
  // 1970-01-01T00:00:00Z, while finite values stop at the limit.
  const double bounded = std::isfinite(ms) ? std::clamp(ms, -kLimit, kLimit) : 0.0;
  return QDateTime::fromMSecsSinceEpoch(qint64(bounded), QTimeZone::utc());
}

namespace PropertyList {

namespace {

// Deep enough for any settings file; a deeper one is refused rather than
// risking the stack.
constexpr int kMaxDepth = 256;

// ---- binary reading -------------------------------------------------------

class BinaryReader {
public:
  // Keeps a bare pointer into `bytes`, so the array must outlive the reader and stay unmodified
  // while it is in use.
  explicit BinaryReader(const QByteArray &bytes)
      : data_(reinterpret_cast<const unsigned char *>(bytes.constData())), size_(quint64(bytes.size())) {}

  // Checks the trailer before touching any object. The later code relies on what is established
  // here: both field widths are 1 to 8, the offset table lies wholly before the trailer, and the
  // object area runs from byte 8 to tableOffset_.
  std::optional<QVariant> read() {
    // 40 bytes is the 8-byte header plus the 32-byte trailer. Testing the size first keeps memcmp
    // and the trailer pointer inside the buffer for shorter input.
    if (size_ < 8 + 32 || std::memcmp(data_, "bplist00", 8) != 0) return std::nullopt;
    const unsigned char *t = data_ + size_ - 32;
    // The first six trailer bytes are ignored. Then come two one-byte widths and three 8-byte
    // big-endian numbers: object count, root index and table offset.
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = bigEndian(t + 8, 8);
    const quint64 top = bigEndian(t + 16, 8);
    tableOffset_ = bigEndian(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
    if (count_ == 0 || top >= count_) return std::nullopt;
    const quint64 trailer = size_ - 32;
    if (tableOffset_ < 8 || tableOffset_ > trailer) return std::nullopt;
    // Divides instead of multiplying, so a huge count cannot wrap around and pass.
    if (count_ > (trailer - tableOffset_) / offsetSize_) return std::nullopt; // offset table past the end
    // Every object takes at least one byte before the table.
    if (count_ > tableOffset_ - 8) return std::nullopt;
    // The count is by now bounded by the file's own length, so these two allocations stay
    // proportional to the input.
    state_.assign(size_t(count_), State::unread);
    values_.resize(size_t(count_));
    return object(top, 0);
  }

private:
  // `reading` marks an object whose parse() is still on the call stack, and meeting it again means
  // a cycle.
  enum class State : unsigned char { unread, reading, done };

  static quint64 bigEndian(const unsigned char *p, int n) {
    quint64 v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  }

  // Bytes [start, start + n) lie inside the object area.
  bool fits(quint64 start, quint64 n) const { return start <= tableOffset_ && n <= tableOffset_ - start; }

  // Reads an object index stored inside a container. A result is below count_, so object() can
  // index state_ and values_ without checking again.
  std::optional<quint64> ref(quint64 at) const {
    if (!fits(at, refSize_)) return std::nullopt;
    const quint64 r = bigEndian(data_ + at, refSize_);
    if (r >= count_) return std::nullopt;
    return r;
  }

  // The element count after a marker; `at` moves past it.
  std::optional<quint64> length(unsigned info, quint64 &at) const {
    if (info != 0xF) return info;
    if (!fits(at, 1)) return std::nullopt;
    const unsigned char m = data_[at];
    if ((m >> 4) != 0x1 || (m & 0xF) > 3) return std::nullopt;
    const int n = 1 << (m & 0xF);
    if (!fits(at + 1, quint64(n))) return std::nullopt;
    const quint64 v = bigEndian(data_ + at + 1, n);
    // Callers convert the count to qsizetype, where a value above the signed range would turn
    // negative.
    if (n == 8 && v > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
    at += 1 + quint64(n);
    return v;
  }

  // Resolves an index through the offset table and parses the object it points to. The root is
  // depth 0, so depth 256 is still accepted and 257 is refused.
  std::optional<QVariant> object(quint64 index, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    // Shared objects are read once: a file that refers to one object many
    // times over cannot make the reader do exponential work.
    switch (state_[index]) {
    case State::done: return values_[index];
    case State::reading: return std::nullopt; // an object that holds itself
    case State::unread: break;
    }
    const quint64 offsetAt = tableOffset_ + index * offsetSize_;
    const quint64 at = bigEndian(data_ + offsetAt, offsetSize_);
    // An offset below 8 would point into the header. One at or past tableOffset_ fails fits(), so
    // parse() can read its marker byte unchecked.
    if (at < 8 || !fits(at, 1)) return std::nullopt;
    // Must be set before parse() descends, or an array listing its own index would not be
    // recognised on the way down. After a failure the state stays at `reading`, which does no harm
    // because the nullopt ends the whole read.
    state_[index] = State::reading;
    std::optional<QVariant> v = parse(at, depth);
    if (!v) return std::nullopt;
    state_[index] = State::done;
    values_[index] = *v;
    return v;
  }

  // The marker's high four bits select the type and the low four carry a size or a detail. `p`
  // starts behind the marker, and length() moves it further when the count is stored separately.
  std::optional<QVariant> parse(quint64 at, int depth) {
    const unsigned char marker = data_[at];
    const unsigned kind = marker >> 4, info = marker & 0xF;
    quint64 p = at + 1;
    switch (kind) {
    case 0x0:
      if (info == 0x8) return QVariant(false);
      if (info == 0x9) return QVariant(true);
      return std::nullopt;
    case 0x1: {
      if (info <= 3) {
        const int n = 1 << info;
        if (!fits(p, quint64(n))) return std::nullopt;
        const quint64 v = bigEndian(data_ + p, n);
        // 1, 2 and 4 bytes are unsigned; 8 bytes are signed.
        return QVariant(qint64(v));
      }
      if (info == 4) { // 16 bytes: the unsigned values above the signed range
        if (!fits(p, 16)) return std::nullopt;
        // The high half must be a plain sign extension of the low half. Zero gives a non-negative
        // number, kept as quint64 only when it exceeds the qint64 range; all ones with the low
        // half's top bit set gives a negative one. Anything else does not fit 64 bits and is
        // refused.
        const quint64 high = bigEndian(data_ + p, 8), low = bigEndian(data_ + p + 8, 8);
        if (high == 0) return low > quint64(std::numeric_limits<qint64>::max()) ? QVariant(low) : QVariant(qint64(low));
        if (high == ~quint64(0) && (low >> 63)) return QVariant(qint64(low));
        return std::nullopt;
      }
      return std::nullopt;
    }
    case 0x2: {
      if (info == 2) {
        if (!fits(p, 4)) return std::nullopt;
        // Assembles the bits as an integer first, so the result does not depend on the host's byte
        // order; memcpy then reinterprets them without breaking the aliasing rules. The float is
        // widened, so writing it back produces the 8-byte form.
        const quint32 bits = quint32(bigEndian(data_ + p, 4));
        float f;
        std::memcpy(&f, &bits, 4);
        return QVariant(double(f));
      }
      if (info == 3) {
        if (!fits(p, 8)) return std::nullopt;
        const quint64 bits = bigEndian(data_ + p, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return QVariant(d);
      }
      return std::nullopt;
    }
    case 0x3: {
      if (info != 3 || !fits(p, 8)) return std::nullopt;
      const quint64 bits = bigEndian(data_ + p, 8);
      double d;
      std::memcpy(&d, &bits, 8);
      return QVariant::fromValue(PropertyListDate{d});
    }
    case 0x4: {
      const auto n = length(info, p);
      if (!n || !fits(p, *n)) return std::nullopt;
      return QVariant(QByteArray(reinterpret_cast<const char *>(data_ + p), qsizetype(*n)));
    }
    case 0x5: {
      const auto n = length(info, p);
      if (!n || !fits(p, *n)) return std::nullopt;
      return QVariant(QString::fromLatin1(reinterpret_cast<const char *>(data_ + p), qsizetype(*n)));
    }
    case 0x6: {
      const auto n = length(info, p);
      // The count is in UTF-16 units, not bytes, so a character outside the basic plane counts as
      // two.
      if (!n || *n > tableOffset_ / 2 || !fits(p, *n * 2)) return std::nullopt;
      QString s(qsizetype(*n), Qt::Uninitialized);
      for (quint64 i = 0; i < *n; ++i) s[qsizetype(i)] = QChar(char16_t(bigEndian(data_ + p + 2 * i, 2)));
      return QVariant(s);
    }
    case 0xA: {
      const auto n = length(info, p);
      // The division keeps the product from wrapping. A count of 2^61 with 8-byte references would
      // multiply to 2^64, which is 0 in quint64, and would then pass fits() and reach reserve().
      if (!n || *n > tableOffset_ / refSize_ || !fits(p, *n * refSize_)) return std::nullopt;
      QVariantList list;
      list.reserve(qsizetype(*n));
      for (quint64 i = 0; i < *n; ++i) {
        const auto r = ref(p + i * refSize_);
        if (!r) return std::nullopt;
        auto v = object(*r, depth + 1);
        if (!v) return std::nullopt;
        list.append(std::move(*v));
      }
      return QVariant(list);
    }
    case 0xD: {
      const auto n = length(info, p);
      if (!n || *n > tableOffset_ / (2 * refSize_) || !fits(p, *n * 2 * refSize_)) return std::nullopt;
      QVariantMap map;
      for (quint64 i = 0; i < *n; ++i) {
        // All key references come first, then all values in the same order. With two entries and
        // one-byte references, the keys are at p and p + 1 and their values at p + 2 and p + 3.
        const auto kr = ref(p + i * refSize_), vr = ref(p + (*n + i) * refSize_);
        if (!kr || !vr) return std::nullopt;
        const auto k = object(*kr, depth + 1);
        if (!k || k->typeId() != QMetaType::QString) return std::nullopt;
        auto v = object(*vr, depth + 1);
        if (!v) return std::nullopt;
        // A repeated key replaces the earlier entry, so the last one wins.
        map.insert(k->toString(), std::move(*v));
      }
      return QVariant(map);
    }
    default: return std::nullopt; // null, fill, UID, sets: not in our files
    }
  }

  const unsigned char *data_;
  quint64 size_;
  unsigned offsetSize_ = 0, refSize_ = 0;
  quint64 count_ = 0, tableOffset_ = 0;
  std::vector<State> state_;
  std::vector<QVariant> values_;
};

// ---- binary writing --------------------------------------------------------

enum class Kind { dict, array, string, integer, unsignedInteger, real, boolean, data, date, none };

// Decides what can be written at all: a type not named here, including an invalid QVariant, gives
// `none` and makes either writer fail. Some types are merged, so an int comes back from reading as
// qint64 and a QStringList as a QVariantList.
Kind kindOf(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::QVariantMap: return Kind::dict;
  case QMetaType::QVariantList:
  case QMetaType::QStringList: return Kind::array;
  case QMetaType::QString: return Kind::string;
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong: return Kind::integer;
  case QMetaType::ULongLong: return Kind::unsignedInteger;
  case QMetaType::Double: return Kind::real;
  case QMetaType::Bool: return Kind::boolean;
  case QMetaType::QByteArray: return Kind::data;
  default: break;
  }
  if (v.metaType() == QMetaType::fromType<PropertyListDate>()) return Kind::date;
  return Kind::none;
}

QVariantList elements(const QVariant &v) {
  if (v.typeId() == QMetaType::QStringList) {
    QVariantList out;
    for (const QString &s : v.toStringList()) out << s;
    return out;
  }
  return v.toList();
}

// Good for one write() only, since nodes_ is never cleared. Equal values are not shared; each
// occurrence gets its own node.
class BinaryWriter {
public:
  std::optional<QByteArray> write(const QVariant &root) {
    if (!flatten(root, 0)) return std::nullopt;
    const quint64 n = nodes_.size();
    // The width must be fixed before the first encode(), because containers write their references
    // with it. 255 nodes still use one byte each, 256 use two.
    refSize_ = n < 0x100 ? 1 : n < 0x10000 ? 2 : 4;
    out_ = QByteArray("bplist00");
    std::vector<quint64> offsets;
    offsets.reserve(nodes_.size());
    for (const Node &node : nodes_) {
      offsets.push_back(quint64(out_.size()));
      encode(node);
    }
    const quint64 tableOffset = quint64(out_.size());
    // Nodes are written in order, so the last offset is the largest and alone decides the width of
    // the table entries.
    const quint64 last = offsets.empty() ? 0 : offsets.back();
    const int offsetSize = last < 0x100 ? 1 : last < 0x10000 ? 2 : last < 0x100000000ULL ? 4 : 8;
    for (quint64 o : offsets) putBigEndian(o, offsetSize);
    // The trailer, in the layout BinaryReader::read() expects: padding, the two widths, the node
    // count, the root index and the table offset. The root index is 0 because flatten() stores the
    // root before anything else.
    out_.append(6, '\0');
    out_.append(char(offsetSize));
    out_.append(char(refSize_));
    putBigEndian(n, 8);
    putBigEndian(0, 8);
    putBigEndian(tableOffset, 8);
    return out_;
  }

private:
  struct Node {
    QVariant value;
    Kind kind;
    std::vector<quint64> children; // arrays: elements; dictionaries: keys, then values
  };

  // Depth first, so a parent's index comes before its children's.
  std::optional<quint64> flatten(const QVariant &v, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    const Kind kind = kindOf(v);
    if (kind == Kind::none) return std::nullopt;
    const quint64 index = nodes_.size();
    nodes_.push_back(Node{v, kind, {}});
    // Collected locally and stored by index at the end, because the recursive calls push onto
    // nodes_ and may reallocate it, which would leave a reference to this node dangling.
    std::vector<quint64> children;
    if (kind == Kind::array) {
      for (const QVariant &e : elements(v)) {
        const auto c = flatten(e, depth + 1);
        if (!c) return std::nullopt;
        children.push_back(*c);
      }
    } else if (kind == Kind::dict) {
      const QVariantMap map = v.toMap();
      std::vector<quint64> values;
      for (auto it = map.begin(); it != map.end(); ++it) {
        const auto k = flatten(it.key(), depth + 1);
        if (!k) return std::nullopt;
        children.push_back(*k);
        const auto c = flatten(it.value(), depth + 1);
        if (!c) return std::nullopt;
        values.push_back(*c);
      }
      children.insert(children.end(), values.begin(), values.end());
    }
    nodes_[index].children = std::move(children);
    return index;
  }

  void putBigEndian(quint64 v, int n) {
    for (int i = n - 1; i >= 0; --i) out_.append(char((v >> (8 * i)) & 0xFF));
  }

  // Uses the shortest width that reads back as the same number. Widths below 8 bytes are read as
  // unsigned, so a negative value needs all 8: 200 becomes 10 C8, but -1 becomes 13 and eight FF
  // bytes.
  void putInteger(qint64 v) {
    if (v < 0) {
      out_.append(char(0x13));
      putBigEndian(quint64(v), 8);
    } else if (v < 0x100) {
      out_.append(char(0x10));
      putBigEndian(quint64(v), 1);
    } else if (v < 0x10000) {
      out_.append(char(0x11));
      putBigEndian(quint64(v), 2);
    } else if (v < 0x100000000LL) {
      out_.append(char(0x12));
      putBigEndian(quint64(v), 4);
    } else {
      out_.append(char(0x13));
      putBigEndian(quint64(v), 8);
    }
  }

  // The counterpart of length(). 14 still fits in the marker; 15 does not, because 0xF announces a
  // separate integer. An ASCII string of 20 characters starts 5F 10 14.
  void putMarker(unsigned kind, quint64 count) {
    if (count < 15) {
      out_.append(char((kind << 4) | unsigned(count)));
    } else {
      out_.append(char((kind << 4) | 0xF));
      putInteger(qint64(count));
    }
  }

  void putDouble(unsigned char marker, double d) {
    out_.append(char(marker));
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    putBigEndian(bits, 8);
  }

  // Appends one node's bytes to out_. Containers write only their children's indexes, so refSize_
  // must already be set.
  void encode(const Node &node) {
    switch (node.kind) {
    case Kind::boolean: out_.append(char(node.value.toBool() ? 0x09 : 0x08)); break;
    case Kind::integer: putInteger(node.value.toLongLong()); break;
    case Kind::unsignedInteger: {
      const quint64 v = node.value.toULongLong();
      // Takes the ordinary integer form when the value fits qint64. Larger ones need the 16-byte
      // form with a zero high half, since 8 bytes would be read back as negative.
      if (v <= quint64(std::numeric_limits<qint64>::max())) {
        putInteger(qint64(v));
      } else {
        out_.append(char(0x14));
        putBigEndian(0, 8);
        putBigEndian(v, 8);
      }
      break;
    }
    case Kind::real: putDouble(0x23, node.value.toDouble()); break;
    // Writes the stored seconds unchanged, so the binary form keeps fractions that the XML form
    // drops.
    case Kind::date: putDouble(0x33, node.value.value<PropertyListDate>().seconds); break;
    case Kind::data: {
      const QByteArray d = node.value.toByteArray();
      putMarker(0x4, quint64(d.size()));
      out_.append(d);
      break;
    }
    case Kind::string: {
      const QString s = node.value.toString();
      // One non-ASCII character switches the whole string to two bytes per unit: "é" becomes 61 00
      // E9. An empty string counts as ASCII and is the single byte 50.
      const bool ascii = std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
      if (ascii) {
        putMarker(0x5, quint64(s.size()));
        out_.append(s.toLatin1());
      } else {
        putMarker(0x6, quint64(s.size()));
        for (QChar c : s) putBigEndian(c.unicode(), 2);
      }
      break;
    }
    case Kind::array:
      putMarker(0xA, node.children.size());
      for (quint64 c : node.children) putBigEndian(c, int(refSize_));
      break;
    case Kind::dict:
      // `children` holds keys and values together, and the marker counts pairs.
      putMarker(0xD, node.children.size() / 2);
      for (quint64 c : node.children) putBigEndian(c, int(refSize_));
      break;
    case Kind::none: break;
    }
  }

  std::vector<Node> nodes_;
  QByteArray out_;
  quint64 refSize_ = 1;
};

// ---- XML ---------------------------------------------------------------------

QString isoDate(const PropertyListDate &d) {
  const double unix = std::floor(d.unixSeconds());
  constexpr double kLimit = 8.64e12;
  const double bounded = std::isfinite(unix) ? std::clamp(unix, -kLimit, kLimit) : 0.0;
  return QDateTime::fromSecsSinceEpoch(qint64(bounded), QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

// The XML form is written into a std::string, whose appends are cheap: the
// fingerprint writes it for the whole payload at every pass of live sync.
void escapeInto(std::string &out, const QString &s) {
  const bool surrogates = std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.isSurrogate(); });
  for (qsizetype at = 0; at < s.size(); ++at) {
    const char16_t u = s.at(at).unicode();
    if (u == '&') out += "&amp;";
    else if (u == '<') out += "&lt;";
    else if (u == '>') out += "&gt;";
    // Controls have no XML form; a numeric reference keeps the bytes
    // distinct, which is all the fingerprint needs.
    else if (u < 0x20 && u != '\n' && u != '\t' && u != '\r') {
      char ref[16];
      const int n = std::snprintf(ref, sizeof ref, "&#x%x;", unsigned(u));
      out.append(ref, size_t(n));
    } else if (u < 0x80) out += char(u);
    else if (surrogates) {
      // Converted whole by Qt, so pairs stay one character and a lone half
      // is written as Qt writes it.
      QString rest;
      // This loop takes over the rest of the string and the function returns after it, so it has
      // to repeat the escapes of the outer loop. In "a😀&", the "a" is already written, and the
      // emoji and the escaped ampersand go through here.
      for (qsizetype i = at; i < s.size(); ++i) {
        const char16_t r = s.at(i).unicode();
        if (r == '&') rest += QLatin1String("&amp;");
        else if (r == '<') rest += QLatin1String("&lt;");
        else if (r == '>') rest += QLatin1String("&gt;");
        else if (r < 0x20 && r != '\n' && r != '\t' && r != '\r') rest += QStringLiteral("&#x%1;").arg(int(r), 0, 16);
        else rest += s.at(i);
      }
      const QByteArray utf8 = rest.toUtf8();
      out.append(utf8.constData(), size_t(utf8.size()));
      return;
    } else if (u < 0x800) {
      // Two-byte UTF-8: "é" (U+00E9) becomes C3 A9.
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      // Three-byte UTF-8: "€" (U+20AC) becomes E2 82 AC. Surrogates do not reach this branch.
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
}

void openLine(std::string &out, int depth, const char *tag) {
  out.append(size_t(depth), '\t');
  out += tag;
}

template <typename N> void putInteger(std::string &out, N n) {
  // The longest 64-bit numbers take 20 characters, sign included, so to_chars always has room. It
  // adds no terminator, hence the explicit length.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, size_t(end - digits));
}

// Writes one value at the given indentation. On false, `out` may already hold part of the tree,
// and the caller has to discard it.
bool writeXMLValue(std::string &out, const QVariant &v, int depth) {
  if (depth > kMaxDepth) return false;
  switch (kindOf(v)) {
  case Kind::dict: {
    // Reads the map in place instead of copying it. The cast is valid because kindOf() reports
    // `dict` for QVariantMap alone; accepting another type there would break it. Keys come out in
    // the map's sorted order, so equal maps give equal text.
    const QVariantMap &map = *static_cast<const QVariantMap *>(v.constData());
    if (map.isEmpty()) {
      openLine(out, depth, "<dict/>\n");
      return true;
    }
    openLine(out, depth, "<dict>\n");
    for (auto it = map.begin(); it != map.end(); ++it) {
      openLine(out, depth + 1, "<key>");
      escapeInto(out, it.key());
      out += "</key>\n";
      if (!writeXMLValue(out, it.value(), depth + 1)) return false;
    }
    openLine(out, depth, "</dict>\n");
    return true;
  }
  case Kind::array: {
    const QVariantList list = elements(v);
    if (list.isEmpty()) {
      openLine(out, depth, "<array/>\n");
      return true;
    }
    openLine(out, depth, "<array>\n");
    for (const QVariant &e : list)
      if (!writeXMLValue(out, e, depth + 1)) return false;
    openLine(out, depth, "</array>\n");
    return true;
  }
  case Kind::string:
    openLine(out, depth, "<string>");
    // The same in-place access, which relies on `string` standing for QString alone.
    escapeInto(out, *static_cast<const QString *>(v.constData()));
    out += "</string>\n";
    return true;
  case Kind::integer:
    openLine(out, depth, "<integer>");
    putInteger(out, v.toLongLong());
    out += "</integer>\n";
    return true;
  case Kind::unsignedInteger:
    openLine(out, depth, "<integer>");
    putInteger(out, v.toULongLong());
    out += "</integer>\n";
    return true;
  case Kind::real: {
    const double d = v.toDouble();
    openLine(out, depth, "<real>");
    if (std::isnan(d)) out += "nan";
    else if (std::isinf(d)) out += d > 0 ? "inf" : "-inf";
    else {
      // The shortest text that parses back to the same double. 1.0 is written as "1", and the
      // <real> tag is what keeps it a double on reading.
      const QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
      out.append(text.constData(), size_t(text.size()));
    }
    out += "</real>\n";
    return true;
  }
  case Kind::boolean: openLine(out, depth, v.toBool() ? "<true/>\n" : "<false/>\n"); return true;
  case Kind::data:
    openLine(out, depth, "<data>");
    {
      const QByteArray base64 = v.toByteArray().toBase64();
      out.append(base64.constData(), size_t(base64.size()));
    }
    out += "</data>\n";
    return true;
  case Kind::date:
    openLine(out, depth, "<date>");
    out += isoDate(v.value<PropertyListDate>()).toStdString();
    out += "</date>\n";
    return true;
  case Kind::none: break;
  }
  return false;
}

// Moves one stream reader forward through the document. value() expects it on a start element and
// leaves it on the matching end element, which is what lets the container loops simply continue.
class XMLReader {
public:
  explicit XMLReader(const QByteArray &bytes) : xml_(bytes) {}

  std::optional<QVariant> read() {
    if (!nextElement()) return std::nullopt;
    std::optional<QVariant> v;
    // The <plist> wrapper is optional; a bare value element as the root is read too.
    if (xml_.name() == QLatin1String("plist")) {
      if (!nextElement()) return std::nullopt;
      v = value(0);
    } else {
      v = value(0);
    }
    if (!v) return std::nullopt;
    // Nothing may follow but the end of the document.
    while (!xml_.atEnd()) {
      xml_.readNext();
      if (xml_.isStartElement()) return std::nullopt;
    }
    if (xml_.hasError()) return std::nullopt;
    return v;
  }

private:
  // To the next start element; false at an end element, the end or an error.
  bool nextElement() {
    while (!xml_.atEnd()) {
      xml_.readNext();
      if (xml_.isStartElement()) return true;
      if (xml_.isEndElement()) return false;
      // Whitespace between elements is skipped, but other text there stops the search and so fails
      // the enclosing container.
      if (xml_.isCharacters() && !xml_.isWhitespace()) return false;
    }
    return false;
  }

  std::optional<QString> text() {
    // A nested element raises a reader error, so <string><b/></string> is refused. An empty
    // element gives an empty string, which is still a value.
    const QString t = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml_.hasError()) return std::nullopt;
    return t;
  }

  // The current start element's value, leaving the reader at its end.
  std::optional<QVariant> value(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    const QStringView name = xml_.name();
    if (name == QLatin1String("dict")) {
      QVariantMap map;
      while (nextElement()) {
        if (xml_.name() != QLatin1String("key")) return std::nullopt;
        const auto key = text();
        // After text() the reader is on </key>, so the next start element must be the value; a key
        // without one meets </dict> and fails.
        if (!key || !nextElement()) return std::nullopt;
        auto v = value(depth + 1);
        if (!v) return std::nullopt;
        map.insert(*key, std::move(*v));
      }
      // nextElement() also returns false for stray text and errors. Only standing on an end
      // element means that the container closed properly.
      if (xml_.hasError() || !xml_.isEndElement()) return std::nullopt;
      return QVariant(map);
    }
    if (name == QLatin1String("array")) {
      QVariantList list;
      while (nextElement()) {
        auto v = value(depth + 1);
        if (!v) return std::nullopt;
        list.append(std::move(*v));
      }
      if (xml_.hasError() || !xml_.isEndElement()) return std::nullopt;
      return QVariant(list);
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
      const bool b = name == QLatin1String("true");
      // Tests whether reading succeeded, not whether there was text: <true/> gives an empty string
      // and passes. The call is also needed to move the reader to the end tag.
      if (!text()) return std::nullopt;
      return QVariant(b);
    }
    // Copied because `name` is a view into the reader's own storage, which text() invalidates by
    // advancing.
    const QString kind = name.toString();
    const auto t = text();
    if (!t) return std::nullopt;
    if (kind == QLatin1String("string")) return QVariant(*t);
    if (kind == QLatin1String("integer")) {
      bool ok = false;
      const QString s = t->trimmed();
      // Signed is tried first, so quint64 appears only above 9223372036854775807, matching what
      // the binary reader returns for the same number.
      const qint64 n = s.toLongLong(&ok);
      if (ok) return QVariant(n);
      const quint64 u = s.toULongLong(&ok);
      if (ok) return QVariant(u);
      return std::nullopt;
    }
    if (kind == QLatin1String("real")) {
      bool ok = false;
      const double d = t->trimmed().toDouble(&ok);
      if (!ok) return std::nullopt;
      return QVariant(d);
    }
    if (kind == QLatin1String("data")) {
      QByteArray raw = t->toLatin1();
      // Line breaks and indentation are ordinary in <data>, but the strict decoding below would
      // abort on them.
      raw.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
      const auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) return std::nullopt;
      return QVariant(decoded.decoded);
    }
    if (kind == QLatin1String("date")) {
      const QDateTime d = QDateTime::fromString(t->trimmed(), Qt::ISODate);
      if (!d.isValid()) return std::nullopt;
      return QVariant::fromValue(PropertyListDate::fromUnixSeconds(double(d.toSecsSinceEpoch())));
    }
    return std::nullopt;
  }

  QXmlStreamReader xml_;
};

} // namespace

std::optional<QVariant> readBinary(const QByteArray &bytes) { return BinaryReader(bytes).read(); }

std::optional<QVariant> readXML(const QByteArray &bytes) { return XMLReader(bytes).read(); }

// Anything without the binary signature is tried as XML, so empty or unrelated input fails there.
std::optional<QVariant> read(const QByteArray &bytes) {
  if (bytes.startsWith("bplist00")) return readBinary(bytes);
  return readXML(bytes);
}

std::optional<QByteArray> writeBinary(const QVariant &value) { return BinaryWriter().write(value); }

// Builds the text in a local string, so the partial output of a failed writeXMLValue() is dropped
// with it.
std::optional<QByteArray> writeXML(const QVariant &value) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  if (!writeXMLValue(out, value, 0)) return std::nullopt;
  out += "</plist>\n";
  return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace PropertyList
} // namespace quirn
