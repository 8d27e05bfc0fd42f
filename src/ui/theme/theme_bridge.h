#pragma once
// The theme as QML sees it: fixed colours, the appearance, scaled font sizes
// and the shared helpers. One per QML engine, set as the context property
// "theme".

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>

namespace quirn {

class ThemeBridge : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY appearanceChanged)
  Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
  Q_PROPERTY(QColor accent READ accent CONSTANT)
  Q_PROPERTY(QColor accentLight READ accentLight CONSTANT)
  Q_PROPERTY(QColor amber READ amber CONSTANT)
  Q_PROPERTY(QColor purple READ purple CONSTANT)
  Q_PROPERTY(QColor violet READ violet CONSTANT)
  Q_PROPERTY(QColor cardFill READ cardFill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor cardStroke READ cardStroke NOTIFY appearanceChanged)
  Q_PROPERTY(QColor primary READ primary NOTIFY appearanceChanged)
  Q_PROPERTY(QColor secondary READ secondary NOTIFY appearanceChanged)
  Q_PROPERTY(QColor tertiary READ tertiary NOTIFY appearanceChanged)

 public:
  explicit ThemeBridge(QObject *parent = nullptr);
  // Makes qrc:/quirn/theme/ available (the library is static).
  static void registerResources();

  // Whether the foreground colours are the light ones, for dark backgrounds.
  bool dark() const { return dark_; }
  void setDark(bool dark);
  // Takes the foreground that reads better on the canvas the text is drawn
  // on. A theme's canvas need not follow the appearance (a theme can be dark
  // in light appearance), so the appearance alone does not decide it.
  void followCanvas(const QColor &canvas);
  // Always a usable scale: 0, negative and non-finite values read as 1.
  double textScale() const { return scale_; }
  void setTextScale(double scale);

  QColor accent() const;
  QColor accentLight() const;
  QColor amber() const;
  QColor purple() const;
  QColor violet() const;
  QColor cardFill() const;
  QColor cardStroke() const;
  QColor primary() const;
  QColor secondary() const;
  QColor tertiary() const;

  // (base × textScale) rounded, halves to even.
  Q_INVOKABLE int font(double base) const;
  // The foreground colour of the appearance at an opacity.
  Q_INVOKABLE QColor primaryAt(double opacity) const;
  Q_INVOKABLE QString initials(const QString &text) const;
  Q_INVOKABLE QColor avatarColor(const QString &email) const;
  Q_INVOKABLE QString glyph(const QString &symbol) const;
  Q_INVOKABLE QString dayLabel(const QDateTime &date) const;

 signals:
  void appearanceChanged();
  void textScaleChanged();

 private:
  bool dark_ = false;
  double scale_ = 1.0;
};

}  // namespace quirn
