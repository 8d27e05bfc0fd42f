// Decisions behind the actions on mail in the list, apart from any view: the
// multi-selection pile and count, and the scheduled view's state texts.
#include "ui/list/list_logic.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

TEST(MultiSelection, PileOfAtMostThreeCardsAndTheCountOfEveryRow) {
  struct Case {
    const char *name;
    qsizetype rows;
    QList<std::pair<double, double>> cards;  // rotation, lift
    QString text;
  };
  const QList<Case> cases = {
      {"none left", 0, {}, "0 conversations selected"},
      {"one left", 1, {{-4, 0}}, "1 conversations selected"},
      {"two", 2, {{-4, 0}, {0, 6}}, "2 conversations selected"},
      {"three", 3, {{-4, 0}, {0, 6}, {4, 12}}, "3 conversations selected"},
      {"twelve", 12, {{-4, 0}, {0, 6}, {4, 12}}, "12 conversations selected"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QList<ListLogic::FanCard> cards = ListLogic::fanCards(c.rows);
    ASSERT_EQ(cards.size(), c.cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
      EXPECT_EQ(cards[i].rotation, c.cards[i].first) << i;
      EXPECT_EQ(cards[i].lift, c.cards[i].second) << i;
    }
    EXPECT_EQ(ListLogic::selectionCountText(c.rows), c.text);
  }
}

TEST(ScheduledRows, FailedOrTheSendTimeInTheLocale) {
  OutboxItem item;
  item.sendAt = QDateTime(QDate(2026, 12, 31), QTime(9, 5), QTimeZone::systemTimeZone());
  struct Case {
    const char *name;
    QString status;
    QLocale locale;
    QString text;
  };
  const QList<Case> cases = {
      {"failed", "failed", QLocale(QLocale::English, QLocale::UnitedStates), "Failed"},
      {"pending, US", "pending", QLocale(QLocale::English, QLocale::UnitedStates), "Dec 31, 2026 9:05 AM"},
      {"pending, British: no seconds", "pending", QLocale(QLocale::English, QLocale::UnitedKingdom), "31 Dec 2026 09:05"},
      {"pending, German", "pending", QLocale(QLocale::German, QLocale::Germany), "31. Dez. 2026 09:05"},
      {"an unknown status waits", "held", QLocale(QLocale::English, QLocale::UnitedStates),
       "Dec 31, 2026 9:05 AM"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    item.status = c.status;
    EXPECT_EQ(ListLogic::outboxFailed(item), c.status == "failed");
    EXPECT_EQ(ListLogic::outboxStateText(item, c.locale).toStdString(), c.text.toStdString());
  }
}

}  // namespace
