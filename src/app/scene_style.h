#pragma once
// What every window of the application derives from the settings: the tint,
// the colour scheme and (for the main window) the type size. Read again on
// every change, so a change in the settings restyles open windows at once.

#include "settings/settings_values.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

namespace quirn {

class Prefs;

class SceneStyle : public QObject {
  Q_OBJECT
  Q_PROPERTY(QColor tint READ tint NOTIFY changed)
  // Null: follow the desktop.
  Q_PROPERTY(QVariant darkScheme READ darkSchemeVariant NOTIFY changed)
  Q_PROPERTY(QString typeSize READ typeSizeName NOTIFY changed)
  Q_PROPERTY(int typeSizePixels READ typeSizePixels NOTIFY changed)

 public:
  enum class TypeSize { small, large, extraLarge };

  // Above 1.1: extra large; below 0.95: small; else large (the desktop's
  // default). Both bounds are exclusive.
  static TypeSize typeSizeFor(double textScale);
  static QString typeSizeName(TypeSize size);
  // The pixel size of the controls' own text at that size: large is the
  // desktop's 13, the others follow the body text step of a type ramp.
  static int pixelsFor(TypeSize size);
  // The accent colour parsed from the setting; the theme's accent when it
  // is not "#RRGGBB" or "RRGGBB".
  static QColor tintFor(const QString &accentHex);
  // Light or dark, or none to follow the desktop.
  static std::optional<bool> darkFor(AppearanceMode mode);

  explicit SceneStyle(Prefs &prefs, QObject *parent = nullptr);

  QColor tint() const;
  std::optional<bool> darkScheme() const;
  QVariant darkSchemeVariant() const;
  TypeSize typeSize() const;
  QString typeSizeName() const { return typeSizeName(typeSize()); }
  int typeSizePixels() const { return pixelsFor(typeSize()); }

 signals:
  void changed();

 private:
  Prefs &prefs_;
};

}  // namespace quirn
