#pragma once
// The Appearance tab's own state: the pickers as numbers, the theme
// swatches, the four colour wells written as "#RRGGBB", and the two text
// sizes with their percentages. GUI thread.

#include "settings/app_icon_catalog.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class AppearanceSettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int appearance READ appearance WRITE setAppearance NOTIFY changed)
  Q_PROPERTY(int density READ density WRITE setDensity NOTIFY changed)
  Q_PROPERTY(QStringList appearanceTitles READ appearanceTitles CONSTANT)
  Q_PROPERTY(QStringList densityTitles READ densityTitles CONSTANT)
  // [{id, name, rail, canvas, accent, unread, railSet, canvasSet}] in order.
  Q_PROPERTY(QVariantList themes READ themes NOTIFY changed)
  Q_PROPERTY(QString currentTheme READ currentTheme NOTIFY changed)
  Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
  Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY changed)
  Q_PROPERTY(double emailTextScale READ emailTextScale WRITE setEmailTextScale NOTIFY changed)
  Q_PROPERTY(QString textScalePercent READ textScalePercent NOTIFY changed)
  Q_PROPERTY(QString emailTextScalePercent READ emailTextScalePercent NOTIFY changed)
  Q_PROPERTY(QObject *iconCatalog READ iconCatalog CONSTANT)
 public:
  explicit AppearanceSettingsState(QObject *parent = nullptr);

  static QStringList appearanceTitles();
  static QStringList densityTitles();
  int appearance() const;
  void setAppearance(int index);
  int density() const;
  void setDensity(int index);
  QVariantList themes() const;
  QString currentTheme() const;
  QColor accentColor() const;
  double textScale() const;
  void setTextScale(double scale);
  double emailTextScale() const;
  void setEmailTextScale(double scale);
  QString textScalePercent() const { return percent(textScale()); }
  QString emailTextScalePercent() const { return percent(emailTextScale()); }
  QObject *iconCatalog() { return &catalog_; }

  // The scale as a whole percent, rounded ("115%" for 1.15).
  static QString percent(double scale);
  // A slider's value stored to the hundredth, so 1.15 stays 1.15.
  static double storedScale(double value);

  Q_INVOKABLE void applyTheme(const QString &id);
  Q_INVOKABLE void resetToThemeColours();
  // The wells: "accent", "rail", "canvas" or "unread"; the opacity is dropped.
  Q_INVOKABLE void setColour(const QString &well, const QColor &colour);

 signals:
  void changed();

 private:
  AppIconCatalog catalog_;
};

}  // namespace quirn
