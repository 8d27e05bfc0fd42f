#pragma once

#include <QException>
#include <QString>

#include <exception>
#include <string>

namespace quirn {

// A failure the AI client detected itself: a refusal of the service, a plan
// tool that is missing or not signed in, settings that make no request. Its
// description is exactly the text shown to the user.
class AIError : public QException {
public:
  explicit AIError(QString text);

  const QString &text() const { return text_; }
  QString errorDescription() const { return text_; }
  const char *what() const noexcept override { return what_.c_str(); }
  void raise() const override { throw *this; }
  AIError *clone() const override { return new AIError(*this); }

private:
  QString text_;
  std::string what_;
};

// The connection to an AI service failed: nothing answered, the answer took
// too long, the secure connection could not be made. The texts are our own
// and never hold the request's address (a Gemini key rides in its query).
class AIConnectionError : public QException {
public:
  enum class Kind { unreachable, timeout, insecure, other };

  AIConnectionError(Kind kind, QString text);

  Kind kind() const { return kind_; }
  const QString &text() const { return text_; }
  QString errorDescription() const { return text_; }
  const char *what() const noexcept override { return what_.c_str(); }
  void raise() const override { throw *this; }
  AIConnectionError *clone() const override { return new AIConnectionError(*this); }

private:
  Kind kind_;
  QString text_;
  std::string what_;
};

// The text a view shows for a failed AI future: the description of either
// error above, else `unknown`. Empty when `error` is null.
QString describeAIFailure(const std::exception_ptr &error,
                          const QString &unknown = QStringLiteral("The AI request failed."));

} // namespace quirn
