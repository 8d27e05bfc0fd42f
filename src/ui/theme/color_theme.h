#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quirn {

// A built-in colour theme: sidebar rail and canvas colours for light and dark
// appearance (absent: the system's colour), the unread marker and the accent.
struct ColorTheme {
  using HexPair = std::pair<QString, QString>; // (light, dark), "#RRGGBB"

  QString id;
  QString name;
  std::optional<HexPair> rail;
  std::optional<HexPair> canvas;
  QString unread;
  QString accent;

  // Identified by id alone.
  bool operator==(const ColorTheme &other) const { return id == other.id; }

  // The eight presets in the order the appearance settings list them.
  static const QList<ColorTheme> &presets();
  // The preset whose id is exactly `id` (case-sensitive), else "system".
  static ColorTheme preset(const QString &id);
};

} // namespace quirn
