/*
 * Sorts the AI providers into kinds, names them for display, and turns mail templates into JSON
 * and back. The three provider tests split the enumeration without overlap: three by API key, two
 * by plan, three local. A new provider therefore needs a place in one of them and a caption.
 */
#include "settings/settings_values.h"

#include <QJsonValue>

namespace quirn {

bool needsAPIKey(AIProvider p) {
  return p == AIProvider::openai || p == AIProvider::anthropic || p == AIProvider::gemini;
}

bool isPlan(AIProvider p) { return p == AIProvider::claudePlan || p == AIProvider::chatgptPlan; }

bool isLocal(AIProvider p) {
  return p == AIProvider::apple || p == AIProvider::ollama || p == AIProvider::lmstudio;
}

QJsonObject MailTemplate::toJson() const {
  // Without braces the id is 36 characters long, the length fromJson insists on.
  return QJsonObject{{"id", id.toString(QUuid::WithoutBraces).toUpper()},
                     {"name", name},
                     {"subject", subject},
                     {"body", body}};
}

std::optional<MailTemplate> MailTemplate::fromJson(const QJsonObject &o) {
  const QJsonValue id = o.value("id"), name = o.value("name"), subject = o.value("subject"),
                   body = o.value("body");
  // A missing key fails here too: value() gives Undefined for it, which is not a string.
  if (!id.isString() || !name.isString() || !subject.isString() || !body.isString()) return std::nullopt;
  // The canonical 36-character form only, as the stored lists have always used.
  const QString idText = id.toString();
  // fromString would also take the braced form, 38 characters long; the length test turns that
  // away.
  if (idText.size() != 36) return std::nullopt;
  const QUuid uuid = QUuid::fromString(idText);
  // A null id is also how fromString reports text it cannot parse, so the text itself tells the
  // nil UUID from a failure.
  if (uuid.isNull() && idText != QLatin1String("00000000-0000-0000-0000-000000000000")) return std::nullopt;
  return MailTemplate{uuid, name.toString(), subject.toString(), body.toString()};
}

QList<MailTemplate> MailTemplate::builtInList() {
  // operator== compares ids too, so lists built by separate calls differ.
  return {MailTemplate{QUuid::createUuid(), QStringLiteral("Thanks"), QString(),
                       QStringLiteral("Hi {first_name},\n\nThanks for getting in touch \u2014 I'll get back to "
                                      "you shortly.\n\nBest,\n{my_name}")}};
}

QString providerCaption(AIProvider provider) {
  switch (provider) {
  case AIProvider::apple: return QStringLiteral("Quirn (on this computer, private)");
  case AIProvider::claudePlan: return QStringLiteral("Claude — my Pro or Max plan");
  case AIProvider::chatgptPlan: return QStringLiteral("ChatGPT — my Plus or Pro plan");
  case AIProvider::openai: return QStringLiteral("ChatGPT — API key");
  case AIProvider::anthropic: return QStringLiteral("Claude — API key");
  case AIProvider::gemini: return QStringLiteral("Gemini — API key");
  case AIProvider::ollama: return QStringLiteral("Ollama (on this computer)");
  case AIProvider::lmstudio: return QStringLiteral("LM Studio (on this computer)");
  }
  // Reached for a value outside the enumeration. With no default label, the compiler can warn
  // about a provider that lacks a caption.
  return {};
}

} // namespace quirn
