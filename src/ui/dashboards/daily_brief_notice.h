#pragma once
// The once-a-day notice "Your brief for today": due at the first call on or
// after the chosen hour of a day, decided once per day (a day with nothing
// to report gets none, even if mail comes later). The engine asks every
// 30 seconds. GUI thread.

#include <QDateTime>
#include <QString>

#include <optional>

namespace quirn {

class MailEngine;
class Prefs;

class DailyBriefNotice {
 public:
  struct Notice {
    QString title;
    QString body;
  };

  // The notice to post now, or nothing. Writes the day as decided under
  // `lastBrief` once the brief is on, there is an account and the hour has
  // come; the counts come from the engine's own list queries.
  static std::optional<Notice> due(MailEngine &engine, Prefs &prefs);

  // Up to three count phrases joined by " · ", those above zero.
  static QString body(qint64 replies, qint64 unread, qint64 waiting);
};

}  // namespace quirn
