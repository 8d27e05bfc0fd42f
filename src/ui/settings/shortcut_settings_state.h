#pragma once
// The Shortcuts tab's own state: the style, one row per action with its key
// as the bindings give it, and the one action whose key is being recorded.
// GUI thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class ShortcutSettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QStringList styleTitles READ styleTitles CONSTANT)
  // Choosing another style drops every recorded key.
  Q_PROPERTY(int style READ style WRITE setStyle NOTIFY bindingsChanged)
  Q_PROPERTY(QString resetTitle READ resetTitle NOTIFY bindingsChanged)
  // [{raw, title, key}] for every action in order; key "—" when unbound.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY bindingsChanged)
  // The raw value of the action being recorded; empty when none.
  Q_PROPERTY(QString recording READ recording NOTIFY recordingChanged)
 public:
  explicit ShortcutSettingsState(QObject *parent = nullptr);

  static QStringList styleTitles();
  int style() const;
  void setStyle(int index);
  QString resetTitle() const;
  QVariantList rows() const;
  QString recording() const { return recording_; }

  // Another key cap takes the recording over; the first keeps its key.
  Q_INVOKABLE void startRecording(const QString &raw);
  // A key press while recording: Escape unbinds the action, a key with a
  // key text binds it; keys without one (a modifier alone, arrows, function
  // keys) leave the recording running. True when the recording ended.
  Q_INVOKABLE bool recordKey(int key, int modifiers, const QString &text);
  Q_INVOKABLE void resetToDefaults();

 signals:
  void bindingsChanged();
  void recordingChanged();

 private:
  void store(const QString &raw, const QString &keyText);
  QString recording_;
};

}  // namespace quirn
