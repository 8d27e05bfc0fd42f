#pragma once
// The AI tab's own state: the provider picker and which rows it shows, the
// API key field, the one-request test, the translation languages and the
// AI applications that start quirn-mcp. The model, server, voice and
// switches bind to Prefs directly. GUI thread.
//
// The key is read from the keyring without blocking, so its answer comes
// later: an answer is shown only while its provider is still the chosen
// one, the field stays read-only until then, and only the user's own edits
// are stored, always under the provider whose key the field shows.

#include "settings/settings_values.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quirn {

class AISettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QStringList providerTitles READ providerTitles CONSTANT)
  // The chosen provider as its place in AIProvider's order.
  Q_PROPERTY(int providerIndex READ providerIndex WRITE setProviderIndex NOTIFY providerChanged)
  // "onDevice", "plan", "key" or "server": which set-up rows apply.
  Q_PROPERTY(QString kind READ kind NOTIFY providerChanged)
  // Why the on-device model cannot run; empty for the other providers.
  Q_PROPERTY(QString unavailableMessage READ unavailableMessage NOTIFY providerChanged)
  Q_PROPERTY(QString modelPlaceholder READ modelPlaceholder NOTIFY providerChanged)
  Q_PROPERTY(QString serverPlaceholder READ serverPlaceholder NOTIFY providerChanged)
  Q_PROPERTY(QString whereMailGoes READ whereMailGoes NOTIFY providerChanged)
  Q_PROPERTY(QString key READ key NOTIFY keyChanged)
  // The key of the chosen provider has been read; until then the field
  // takes no edits.
  Q_PROPERTY(bool keyLoaded READ keyLoaded NOTIFY keyChanged)
  // A plan provider's tool: found (the line names its path) or not (the
  // line is the install hint).
  Q_PROPERTY(bool toolFound READ toolFound NOTIFY toolChanged)
  Q_PROPERTY(QString toolLine READ toolLine NOTIFY toolChanged)
  Q_PROPERTY(bool testing READ testing NOTIFY testChanged)
  // Empty until a test has ended (or was refused) for this provider.
  Q_PROPERTY(QString testResult READ testResult NOTIFY testChanged)
  Q_PROPERTY(QStringList languageCodes READ languageCodes CONSTANT)
  // The languages by the current locale's names, in the codes' order.
  Q_PROPERTY(QStringList languageTitles READ languageTitles CONSTANT)
  // Prefs.translateTo's place among the codes; -1 for another code.
  Q_PROPERTY(int languageIndex READ languageIndex WRITE setLanguageIndex NOTIFY languageChanged)
  // [{raw, name, connected, button}] in the order shown.
  Q_PROPERTY(QVariantList mcpRows READ mcpRows NOTIFY mcpChanged)
  Q_PROPERTY(QString mcpMessage READ mcpMessage NOTIFY mcpChanged)

 public:
  explicit AISettingsState(QObject *parent = nullptr);

  static QStringList providerTitles();
  static QString providerTitle(AIProvider provider);
  int providerIndex() const;
  void setProviderIndex(int index);
  QString kind() const;
  QString unavailableMessage() const;
  QString modelPlaceholder() const;
  QString serverPlaceholder() const;
  QString whereMailGoes() const;

  QString key() const { return key_; }
  bool keyLoaded() const { return keyLoaded_; }
  // The user changed the field: stores the text for the provider whose key
  // the field shows. Ignored until that key has been read.
  Q_INVOKABLE void editKey(const QString &text);

  bool toolFound() const { return toolPath_.has_value(); }
  QString toolLine() const;

  bool testing() const { return testing_; }
  QString testResult() const { return testResult_; }
  // One short request to the chosen provider, or its set-up hint when it
  // cannot answer yet (then nothing is sent).
  Q_INVOKABLE void runTest();

  static QStringList languageCodes();
  static QStringList languageTitles();
  int languageIndex() const;
  void setLanguageIndex(int index);

  QVariantList mcpRows() const;
  QString mcpMessage() const { return mcpMessage_; }
  // Registers quirn-mcp with the application (its raw name) and says how
  // that went.
  Q_INVOKABLE void connectMCP(const QString &raw);

 signals:
  void providerChanged();
  void keyChanged();
  void toolChanged();
  void testChanged();
  void languageChanged();
  void mcpChanged();

 private:
  void providerMoved();
  void loadKey();
  void refreshTool();

  // Counts key reads; an answer is taken only from the latest.
  quint64 keyRead_ = 0;
  AIProvider keyProvider_ = AIProvider::apple;
  QString key_;
  bool keyLoaded_ = false;
  std::optional<QString> toolPath_;
  quint64 test_ = 0;
  bool testing_ = false;
  QString testResult_;
  QString mcpMessage_;
};

}  // namespace quirn
