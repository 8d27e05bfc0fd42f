/*
 * Builds the two AI exceptions and turns a captured exception back into the text a view shows.
 */
#include "ai/ai_error.h"

namespace quirn {

// text_ must stay declared before what_, which is converted from it.
AIError::AIError(QString text) : text_(std::move(text)), what_(text_.toStdString()) {}

AIConnectionError::AIConnectionError(Kind kind, QString text)
    : kind_(kind), text_(std::move(text)), what_(text_.toStdString()) {}

QString describeAIFailure(const std::exception_ptr &error, const QString &unknown) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const AIError &e) {
    return e.text();
  } catch (const AIConnectionError &e) {
    return e.text();
  } catch (...) {
  }
  return unknown;
}

} // namespace quirn
