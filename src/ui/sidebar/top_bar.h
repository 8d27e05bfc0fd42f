#pragma once
// The top bar's rules: the search placeholder, the next meeting's countdown
// and the link that joins it.

#include "model/invitation.h"
#include "model/mailbox.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace quirn {

class TopBar {
 public:
  // "Search Inbox" over an inbox view, else "Search mail or run any command".
  static QString placeholder(const Mailbox &mailbox);
  // "" without a start, "now" from the start on, "in N min" (at least 1)
  // within the hour, else the start in the short time form.
  static QString countdownText(const std::optional<QDateTime> &start, const QDateTime &now);
  // The first link of the location or the unfolded calendar text whose host
  // is a known meeting service's (the host itself or below it, never a
  // lookalike in the path or a longer name).
  static std::optional<QUrl> findURLs(const Invitation &invitation);
  // Only web links are handed to the desktop.
  static bool isJoinable(const QUrl &url);
};

}  // namespace quirn
