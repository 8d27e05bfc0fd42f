/*
 * Works out the wording, timing and row data that the Ask views display. The footer text depends
 * on whether the provider is local and, if so, on whether its address is a loopback one.
 */
#include "ui/ask/ask_texts.h"

#include "ui/theme/view_helpers.h"

#include <QHostAddress>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quirn {

int graphemeCount(const QString &text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

int talkingMs(const QString &answer) {
  // 240 characters give 3 s; from 360 on the cap of 4 s holds, and an empty answer still gives 1
  // s.
  const double seconds = std::min(graphemeCount(answer) / 120.0 + 1.0, 4.0);
  return int(std::lround(seconds * 1000.0));
}

bool isLoopbackAddress(const QString &baseURL) {
  const QString host = QUrl(baseURL.trimmed()).host();
  // An address with no readable host counts as not loopback, so the footer does not promise that
  // mail stays here.
  if (host.isEmpty()) return false;
  // QHostAddress parses numeric addresses only and looks up no names, so localhost is compared as
  // text.
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

QString askFooterText(AIProvider provider, const QString &effectiveBaseURL) {
  const QString stored = QStringLiteral("Answers come from mail stored on this computer");
  if (provider == AIProvider::apple) return stored + QStringLiteral(" and never leave it.");
  if (isLocal(provider)) {
    // A "local" server may well run on another machine on the network.
    if (isLoopbackAddress(effectiveBaseURL)) return stored + QStringLiteral(" and never leave it.");
    const QString host = QUrl(effectiveBaseURL.trimmed()).host();
    // Without a readable host the trimmed address itself is shown, so the destination is still
    // named.
    return stored + QStringLiteral(", sent to ") + (host.isEmpty() ? effectiveBaseURL.trimmed() : host) +
           QStringLiteral(".");
  }
  return stored + QStringLiteral(", sent to ") + providerCaption(provider) + QStringLiteral(" with your key.");
}

QVariantMap sourceRow(const MailMessage &message, int number) {
  // A missing name and an empty one are treated alike: the sender falls back to the address while
  // "name" stays empty.
  const QString name = message.from.name.value_or(QString());
  return {
      {QStringLiteral("number"), number},
      {QStringLiteral("subject"), message.subject.isEmpty() ? QStringLiteral("(No subject)") : message.subject},
      {QStringLiteral("sender"), name.isEmpty() ? message.from.email : name},
      {QStringLiteral("name"), name},
      {QStringLiteral("email"), message.from.email},
      {QStringLiteral("day"), relativeDayLabel(message.date)},
      {QStringLiteral("messageID"), message.id},
  };
}

} // namespace quirn
