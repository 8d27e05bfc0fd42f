#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quirn {

// The enumerations the settings hold. Each raw value is its case name, exact
// and case-sensitive; the JSON form (all but MailLayout) is that raw value as
// a JSON string.
namespace SettingsValues {
Q_NAMESPACE

enum class MailLayout { panels, wide, today };
Q_ENUM_NS(MailLayout)

enum class AIProvider { apple, claudePlan, chatgptPlan, openai, anthropic, gemini, ollama, lmstudio };
Q_ENUM_NS(AIProvider)

enum class SwipeAction { archive, trash, read, star, snooze, none };
Q_ENUM_NS(SwipeAction)

enum class AppearanceMode { system, light, dark };
Q_ENUM_NS(AppearanceMode)

enum class Density { compact, standard, roomy };
Q_ENUM_NS(Density)

enum class ShortcutPreset { gmail, superhuman, appleMail };
Q_ENUM_NS(ShortcutPreset)

template <typename E> QString toRaw(E value) {
  return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

// Every case in declaration order.
template <typename E> QList<E> allCases() {
  const QMetaEnum m = QMetaEnum::fromType<E>();
  QList<E> out;
  for (int i = 0; i < m.keyCount(); ++i) out.append(E(m.value(i)));
  return out;
}

// The case whose raw value is exactly `raw`; none for any other text.
template <typename E> std::optional<E> fromRaw(const QString &raw) {
  for (E e : allCases<E>())
    if (toRaw(e) == raw) return e;
  return std::nullopt;
}

} // namespace SettingsValues

using SettingsValues::AIProvider;
using SettingsValues::AppearanceMode;
using SettingsValues::Density;
using SettingsValues::MailLayout;
using SettingsValues::ShortcutPreset;
using SettingsValues::SwipeAction;

// Reached with the user's own API key.
bool needsAPIKey(AIProvider p);
// Answered by the vendor's command-line tool signed into the user's plan.
bool isPlan(AIProvider p);
// The model runs on this machine.
bool isLocal(AIProvider p);

// A message template; the placeholders in its body are filled when composing.
struct MailTemplate {
  Q_GADGET
  Q_PROPERTY(QUuid id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString subject MEMBER subject)
  Q_PROPERTY(QString body MEMBER body)
public:
  QUuid id;
  QString name;
  QString subject;
  QString body;

  bool operator==(const MailTemplate &) const = default;

  QJsonObject toJson() const;
  // All four members are required; others are ignored.
  static std::optional<MailTemplate> fromJson(const QJsonObject &o);

  // The list used when none is stored: one "Thanks" template with a new id
  // each time it is built.
  static QList<MailTemplate> builtInList();
};

// The name of an AI provider as the Ask views and the AI settings show it.
QString providerCaption(AIProvider provider);

} // namespace quirn
