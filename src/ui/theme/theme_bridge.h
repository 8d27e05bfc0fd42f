#pragma once
// The theme as QML sees it (the singleton `Theme` of Quirn.Theme): fixed
// colours, the colours and appearance that follow the settings, scaled font
// sizes and the shared helpers. Every colour a view uses comes from here.

#include "settings/settings_values.h"
#include "ui/theme/color.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QQmlEngine>

#include <optional>


namespace quirn {

struct ColorTheme;
class Prefs;

class ThemeBridge : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY appearanceChanged)
  Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
  Q_PROPERTY(QColor accent READ accent CONSTANT)
  Q_PROPERTY(QColor accentLight READ accentLight CONSTANT)
  Q_PROPERTY(QColor amber READ amber CONSTANT)
  Q_PROPERTY(QColor purple READ purple CONSTANT)
  Q_PROPERTY(QColor teal READ teal CONSTANT)
  Q_PROPERTY(QColor orange READ orange CONSTANT)
  Q_PROPERTY(QColor violet READ violet CONSTANT)
  Q_PROPERTY(QColor green READ green CONSTANT)
  Q_PROPERTY(QColor cardFill READ cardFill NOTIFY appearanceChanged)
  Q_PROPERTY(QColor cardStroke READ cardStroke NOTIFY appearanceChanged)
  Q_PROPERTY(QColor primary READ primary NOTIFY appearanceChanged)
  Q_PROPERTY(QColor secondary READ secondary NOTIFY appearanceChanged)
  Q_PROPERTY(QColor tertiary READ tertiary NOTIFY appearanceChanged)
  Q_PROPERTY(QColor railColor READ railColor NOTIFY colorsChanged)
  Q_PROPERTY(QColor canvasColor READ canvasColor NOTIFY colorsChanged)
  Q_PROPERTY(QColor unreadColor READ unreadColor NOTIFY colorsChanged)
  Q_PROPERTY(QColor tint READ tint NOTIFY colorsChanged)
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
  // The colours a theme gives before the desktop's appearance picks one.
  static DynamicColor canvasColor(const Prefs &prefs);
  static DynamicColor railColor(const Prefs &prefs);
  static QColor unreadColor(const Prefs &prefs);
  // Makes `theme` current: its id and accent, with the custom colours cleared.
  static void applyTheme(Prefs &prefs, const ColorTheme &theme);

  // The one the views share, over Prefs::shared().
  static ThemeBridge &shared();
  explicit ThemeBridge(Prefs &prefs, QObject *parent = nullptr);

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
  QColor teal() const;
  QColor orange() const;
  QColor violet() const;
  QColor green() const;
  QColor cardFill() const;
  QColor cardStroke() const;
  QColor primary() const;
  QColor secondary() const;
  QColor tertiary() const;

  // Whether the window is drawn dark: the appearance setting, or the
  // desktop's palette when it follows the desktop.
  bool darkAppearance() const;
  QColor railColor() const;
  QColor canvasColor() const;
  QColor unreadColor() const;
  QColor tint() const;
  std::optional<bool> darkScheme() const;
  QVariant darkSchemeVariant() const;
  TypeSize typeSize() const;
  QString typeSizeName() const { return typeSizeName(typeSize()); }
  int typeSizePixels() const { return pixelsFor(typeSize()); }

  // (base × textScale) rounded, halves to even. A binding that calls it
  // follows the text scale.
  Q_INVOKABLE int font(double base) const;
  // The foreground colour of the appearance at an opacity. A binding that
  // calls it follows the look.
  Q_INVOKABLE QColor primaryAt(double opacity) const;
  Q_INVOKABLE QString initials(const QString &text) const;
  Q_INVOKABLE QColor avatarColor(const QString &email) const;
  Q_INVOKABLE QString glyph(const QString &symbol) const;
  Q_INVOKABLE QString dayLabel(const QDateTime &date) const;

 signals:
  void appearanceChanged();
  void textScaleChanged();
  // The window colours (rail, canvas, unread, tint) changed.
  void colorsChanged();
  // The tint, the colour scheme or the type size changed.
  void changed();

 private:
  friend struct ThemeForeign;
  QColor foreground(double opacity) const;
  // Makes the binding being evaluated (if any) in one of the engines that
  // use this theme depend on the property: QML tracks only the
  // properties a binding reads itself, not what a called method reads.
  void bindingReads(const QMetaProperty &property) const;

  Prefs &prefs_;
  QList<QPointer<QQmlEngine>> engines_;
  bool dark_ = false;
  double scale_ = 1.0;
};

// Registers the shared theme as the singleton `Theme`: a factory on the
// class itself would make a second one.
struct ThemeForeign {
  Q_GADGET
  QML_FOREIGN(quirn::ThemeBridge)
  QML_NAMED_ELEMENT(Theme)
  QML_SINGLETON
 public:
  static ThemeBridge *create(QQmlEngine *, QJSEngine *);
};

}  // namespace quirn
