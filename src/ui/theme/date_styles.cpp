/*
 * Writes a moment through ICU in the system's time zone, and through Qt's locale formats when ICU
 * cannot open a formatter, format the value or fit the text in the buffer.
 */
#include "ui/theme/date_styles.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/udat.h>

#include <iterator>

namespace quirn {

namespace {

UDateFormatStyle icuStyle(DateStyle style) {
  switch (style) {
    case DateStyle::none: return UDAT_NONE;
    case DateStyle::shortened: return UDAT_SHORT;
    case DateStyle::abbreviated: return UDAT_MEDIUM;
    case DateStyle::long_: return UDAT_LONG;
    case DateStyle::complete: return UDAT_FULL;
  }
  return UDAT_NONE;
}

// Coarser than ICU's styles: abbreviated and long_ both become the narrow format. A style of none
// would as well, so the caller leaves such a part out before asking.
QLocale::FormatType qtFormat(DateStyle style) {
  return style == DateStyle::shortened ? QLocale::ShortFormat
         : style == DateStyle::complete ? QLocale::LongFormat
                                        : QLocale::NarrowFormat;
}

}  // namespace

QString formatDateTime(const QDateTime &when, DateStyle date, DateStyle time) {
  if (date == DateStyle::none && time == DateStyle::none) return {};
  const QLocale locale;
  // Qt's "C" locale is ICU's POSIX English.
  const QByteArray icuLocale =
      locale.language() == QLocale::C ? QByteArrayLiteral("en_US_POSIX") : locale.name().toLatin1();
  const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  UErrorCode status = U_ZERO_ERROR;
  // udat_open takes the time style ahead of the date style, the reverse of this function's own
  // parameters.
  UDateFormat *format =
      udat_open(icuStyle(time), icuStyle(date), icuLocale.constData(), reinterpret_cast<const UChar *>(zone.utf16()),
                int32_t(zone.size()), nullptr, 0, &status);
  if (U_SUCCESS(status)) {
    UChar out[256];
    const int32_t length =
        udat_format(format, UDate(when.toMSecsSinceEpoch()), out, int32_t(std::size(out)), nullptr, &status);
    // Closed before the result is judged, so both the return below and the fallback leave no
    // formatter open.
    udat_close(format);
    // A text of exactly 256 units counts as a success with a warning in ICU; the length test sends
    // it to the fallback.
    if (U_SUCCESS(status) && length > 0 && length < int32_t(std::size(out)))
      return QString(reinterpret_cast<const QChar *>(out), length);
  }
  const QDateTime local = when.toLocalTime();
  if (time == DateStyle::none) return locale.toString(local.date(), qtFormat(date));
  if (date == DateStyle::none) return locale.toString(local.time(), qtFormat(time));
  return locale.toString(local.date(), qtFormat(date)) + QStringLiteral(", ") +
         locale.toString(local.time(), qtFormat(time));
}

}  // namespace quirn
