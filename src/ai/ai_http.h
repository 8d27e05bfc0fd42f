#pragma once
// The HTTP providers' wire formats: requests built and answers read as pure
// functions, apart from sending (AIClient does that).

#include "settings/settings_values.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace quirn {

enum class AIWireFormat { chatCompletions, anthropic, gemini, ollama };

// One POST of a JSON object, answered by one JSON document.
struct AIHTTPRequest {
  QUrl url;
  // Besides "Content-Type: application/json", which every request carries.
  QList<QPair<QByteArray, QByteArray>> headers;
  QJsonObject body;
  int timeoutSeconds = 0;
  AIWireFormat format = AIWireFormat::chatCompletions;
};

namespace AIHTTP {

// The public API hosts of openai, anthropic and gemini as scheme, host and
// port (paths are added to them); empty for the other providers. Tests point
// them at a loopback server for the rest of the run.
QUrl publicHost(AIProvider provider);
void setPublicHost(AIProvider provider, const QUrl &host);

// A local server's address: `base` trimmed, without trailing "/", followed
// by `path`. Throws AIError unless the base is http or https with a host.
QUrl localAddress(const QString &base, const QString &path);

// The requests of the four formats. `model` and keys are used as given;
// AIClient trims them. Building throws AIError when no address can be formed.
AIHTTPRequest chatCompletionsRequest(const QUrl &address, const std::optional<QString> &key,
                                     const QString &model, const QString &system, const QString &text,
                                     int timeoutSeconds = 120);
AIHTTPRequest anthropicRequest(const QString &key, const QString &model, int maxTokens, const QString &system,
                               const QString &text);
AIHTTPRequest geminiRequest(const QString &key, const QString &model, const QString &system, const QString &text);
AIHTTPRequest ollamaRequest(const QString &base, const QString &model, const QString &system, const QString &text);

// The reply's JSON object when the status is 200 to 299; otherwise throws
// AIError "The AI service said: " and the service's message (or "error " and
// the status). A body that is not a JSON object counts as an empty object.
QJsonObject checkResponse(int status, const QByteArray &body);

// The answers, trimmed; a missing field gives the empty string.
QString parseChatCompletions(const QJsonObject &reply);
QString parseAnthropic(const QJsonObject &reply);
QString parseGemini(const QJsonObject &reply);
QString parseOllama(const QJsonObject &reply);
QString parse(AIWireFormat format, const QJsonObject &reply);

} // namespace AIHTTP

} // namespace quirn
