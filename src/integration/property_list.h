#pragma once
// Property lists, the file format of the settings backup: a binary reader and
// writer ("bplist00") and an XML reader and writer, over QVariant values.
//
// Values: dictionary QVariantMap (string keys, written in sorted order),
// array QVariantList (a QStringList is written as an array too), string
// QString, integer qint64 (Int and UInt are taken as well; a value above the
// 64-bit signed range reads as quint64), real double, Boolean bool, data
// QByteArray and date PropertyListDate. Anything else cannot be written.
//
// The readers take outside files: every offset, count and reference is
// checked against the bytes at hand, an object that contains itself is
// refused, and nesting is bounded. A file that breaks any of this reads as
// nothing; no part of it is answered.

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QVariant>

#include <optional>

namespace quirn {

// A date as property lists keep it: seconds since 1 January 2001 UTC, with
// the whole precision of the double (QDateTime stops at milliseconds).
struct PropertyListDate {
  double seconds = 0;

  static constexpr double kUnixOffset = 978307200.0; // 2001-01-01 in Unix seconds
  static PropertyListDate fromUnixSeconds(double unix) { return {unix - kUnixOffset}; }
  static PropertyListDate fromDateTime(const QDateTime &t);
  static PropertyListDate now();
  double unixSeconds() const { return seconds + kUnixOffset; }
  QDateTime toDateTime() const;
  bool operator==(const PropertyListDate &) const = default;
};

namespace PropertyList {

// Binary when the bytes start with "bplist00", else XML.
std::optional<QVariant> read(const QByteArray &bytes);
std::optional<QVariant> readBinary(const QByteArray &bytes);
std::optional<QVariant> readXML(const QByteArray &bytes);

// Nothing when the value (or one inside it) has no property-list form.
std::optional<QByteArray> writeBinary(const QVariant &value);
// The same value always gives the same bytes (dictionaries sorted by key).
// Dates are written to the second, as the XML form has them.
std::optional<QByteArray> writeXML(const QVariant &value);

} // namespace PropertyList
} // namespace quirn

Q_DECLARE_METATYPE(quirn::PropertyListDate)
