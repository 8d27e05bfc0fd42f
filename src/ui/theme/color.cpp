#include "ui/theme/color.h"

#include <QRgba64>

#include <algorithm>
#include <cmath>

namespace quirn::Color {

std::optional<QColor> fromHex(const QString &text) {
  QString s = text.trimmed();
  if (s.startsWith(u'#')) s.remove(0, 1);
  if (s.size() != 6) return std::nullopt;
  // An unsigned base-16 number that may carry one leading plus sign, so
  // "+ABCDE" is 0x0ABCDE; colours stored that way keep reading back.
  int start = 0;
  if (s.at(0) == u'+') start = 1;
  if (start == s.size()) return std::nullopt;
  quint32 value = 0;
  for (int i = start; i < s.size(); ++i) {
    const QChar c = s.at(i);
    int digit;
    if (c >= u'0' && c <= u'9') digit = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'f') digit = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c.unicode() - u'A' + 10;
    else return std::nullopt;
    value = value * 16 + quint32(digit);
  }
  return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QString hexString(const QColor &color) {
  int r = 0, g = 0, b = 0;
  if (!color.isValid()) {
    r = g = b = 127; // 0.5 * 255, truncated
  } else if (color.spec() == QColor::ExtendedRgb) {
    auto clampTrunc = [](float f) { return int(std::clamp(double(f), 0.0, 1.0) * 255.0); };
    r = clampTrunc(color.redF());
    g = clampTrunc(color.greenF());
    b = clampTrunc(color.blueF());
  } else {
    // Exact integer form of "component * 255, truncated" over Qt's 16-bit
    // channels, so that a colour parsed from hex formats back to the same digits.
    const QRgba64 c = color.toRgb().rgba64();
    r = int(quint32(c.red()) * 255 / 65535);
    g = int(quint32(c.green()) * 255 / 65535);
    b = int(quint32(c.blue()) * 255 / 65535);
  }
  return QString::asprintf("#%02X%02X%02X", r, g, b);
}

DynamicColor dynamic(const QString &lightHex, const QString &darkHex) {
  return DynamicColor(fromHex(lightHex).value_or(QColor(Qt::white)),
                      fromHex(darkHex).value_or(QColor(Qt::black)));
}

double relativeLuminance(const QColor &color) {
  const QColor c = color.toRgb();
  const auto linear = [](float f) {
    const double v = std::clamp(double(f), 0.0, 1.0);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor &a, const QColor &b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace quirn::Color
