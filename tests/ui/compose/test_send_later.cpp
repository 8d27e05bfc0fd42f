// Send-later times in a zone with summer time, the reminder text and the
// files attached to a draft.
#include "ui/compose/attachment_files.h"
#include "ui/compose/compose_model.h"
#include "ui/compose/send_later.h"
#include "ui/theme/date_styles.h"

#include "engine/mail_engine.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace quirn;

namespace {

// Before the application object, so Qt's zone is Berlin's from the start.
const bool berlin = [] {
  // The last argument makes setenv replace a TZ that is already set, and tzset makes the C library
  // take up the new value.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return true;
}();

// Names the zone itself, so the starting times stay Berlin times whatever the system zone is.
QDateTime berlinTime(int y, int mo, int d, int h, int mi) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Berlin"));
}

QDateTime utc(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC); }

TEST(SendLater, CalendarDaysInTheSystemZone) {
  ASSERT_TRUE(berlin);
  // The expected times hold for Berlin, so any other zone stops the test before the rows run.
  ASSERT_EQ(QTimeZone::systemTimeZoneId(), "Europe/Berlin");
  struct Row {
    const char *name;
    std::function<QDateTime(const QDateTime &)> choose;
    QDateTime now;
    QDateTime expected;  // UTC
  };
  // With 0 as the second argument, 17:59 gives 18:00 on the same day and 18:00 gives the next day,
  // so a time equal to now counts as past. With 1 the result falls on the next calendar day: 23:30
  // on the 14th gives 08:00 on the 15th.
  auto evening = [](const QDateTime &now) { return sendLaterDate(18, 0, now); };
  auto morning = [](const QDateTime &now) { return sendLaterDate(8, 1, now); };
  // Monday itself is still a valid answer before 08:00: from 7:30 on the 18th the result is that
  // same morning, from 9:00 it is the 25th.
  auto monday = [](const QDateTime &now) { return nextMondayMorning(now); };
  // Days are counted on the calendar, not as spans of 24 hours. On 30 March 18:30 in Berlin is
  // 17:30 UTC, and 18:00 on the next day, now in summer time, is 16:00 UTC, just 22.5 hours later.
  // In October the offset goes back from two hours to one.
  const Row rows[] = {
      {"evening at 17:59: today 18:00", evening, berlinTime(2024, 3, 14, 17, 59), utc(2024, 3, 14, 17, 0)},
      {"evening at 18:00: tomorrow 18:00", evening, berlinTime(2024, 3, 14, 18, 0), utc(2024, 3, 15, 17, 0)},
      {"morning at 23:30: the next day 08:00", morning, berlinTime(2024, 3, 14, 23, 30), utc(2024, 3, 15, 7, 0)},
      {"Monday from Sunday evening: the next day", monday, berlinTime(2024, 3, 17, 20, 0), utc(2024, 3, 18, 7, 0)},
      {"Monday at 7:30: the same day", monday, berlinTime(2024, 3, 18, 7, 30), utc(2024, 3, 18, 7, 0)},
      {"Monday at 9:00: a week later", monday, berlinTime(2024, 3, 18, 9, 0), utc(2024, 3, 25, 7, 0)},
      {"morning across the spring change: 08:00 summer time", morning, berlinTime(2024, 3, 30, 23, 30),
       utc(2024, 3, 31, 6, 0)},
      {"evening after 18:00 on 30 March: 18:00 summer time", evening, berlinTime(2024, 3, 30, 18, 30),
       utc(2024, 3, 31, 16, 0)},
      {"Monday across the spring change", monday, berlinTime(2024, 3, 30, 12, 0), utc(2024, 4, 1, 6, 0)},
      {"morning across the autumn change: 08:00 winter time", morning, berlinTime(2024, 10, 26, 23, 30),
       utc(2024, 10, 27, 7, 0)},
      {"evening after 18:00 on 26 October", evening, berlinTime(2024, 10, 26, 19, 0), utc(2024, 10, 27, 17, 0)},
      {"Monday across the autumn change", monday, berlinTime(2024, 10, 27, 20, 0), utc(2024, 10, 28, 7, 0)},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // Comparing instants makes a right clock time with the wrong offset fail; the message prints
    // the local form.
    EXPECT_EQ(r.choose(r.now).toUTC(), r.expected) << r.choose(r.now).toString(Qt::ISODate).toStdString();
  }
}

TEST(SendLater, ReminderLabelHasNoSingular) {
  EXPECT_EQ(reminderLabel(1), "Remind me if no reply in 1 days");
  EXPECT_EQ(reminderLabel(3), "Remind me if no reply in 3 days");
}

TEST(AttachmentFiles, TypesAndIndexes) {
  struct TypeRow {
    const char *name;
    QString file, type;
  };
  const TypeRow types[] = {
      {"txt", "notes.txt", "text/plain"},
      {"no extension", "blob", "application/octet-stream"},
      {"capitals", "PHOTO.JPG", "image/jpeg"},
      {"an unknown extension", "data.qqqzz", "application/octet-stream"},
  };
  for (const TypeRow &r : types) {
    SCOPED_TRACE(r.name);
    // No such files are created here, so the type has to follow from the name alone, with
    // application/octet-stream as the fallback.
    EXPECT_EQ(attachmentMIMEType(r.file), r.type);
  }
  // The entries share one filename, so they differ by index alone.
  auto withIndexes = [](std::initializer_list<int> indexes) {
    QList<Attachment> list;
    for (int i : indexes) {
      Attachment a;
      a.index = i;
      a.filename = "same.txt";
      list.append(a);
    }
    return list;
  };
  struct IndexRow {
    const char *name;
    QList<Attachment> list;
    int expected;
  };
  // A new index must not repeat one still in use, and counting the entries is not enough for that:
  // {1, 3} has two entries but 3 is taken, so 4 is expected, and {2} has one entry but 2 is taken,
  // so 3 is expected.
  const IndexRow indexes[] = {
      {"none yet", {}, 1},
      {"two", withIndexes({1, 2}), 3},
      {"the second of three removed: 3 is taken", withIndexes({1, 3}), 4},
      {"the first removed: count plus one is free", withIndexes({2}), 3},
  };
  for (const IndexRow &r : indexes) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(nextAttachmentIndex(r.list), r.expected);
  }
}

TEST(AttachmentFiles, TwoAfterTwoGetThreeAndFourAndUnreadableOnesAreNamed) {
  const QString dir = quirn::test::freshDir("attach");
  for (const char *name : {"a.txt", "b"}) {
    QFile f(dir + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("content of ") + name);
  }
  // A folder exists but cannot be read as a file, which is a different failure from the missing
  // path.
  QDir(dir).mkdir("folder");
  MailEngine engine;
  // No connection was ever opened under this name, so Qt hands back a disconnected one and the
  // test stays off the desktop's real buses.
  engine.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  engine.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  ComposeDraft draft;
  draft.accountID = "none";
  for (int i = 1; i <= 2; ++i) {
    Attachment a;
    a.index = i;
    a.filename = QString("old%1.pdf").arg(i);
    draft.attachments.append(a);
  }
  ComposeContext context;
  // The context holds a plain pointer, so the engine is declared before the model and outlives it.
  context.engine = &engine;
  ComposeModel model(draft, context);
  // Two of the four paths fail. They are expected to use up no index, so "b", the last path,
  // becomes 4 and not 6.
  QFuture<void> done = model.attachFiles({dir + "/a.txt", dir + "/missing.txt", dir + "/folder", dir + "/b"});
  // qWaitFor keeps the event loop running until the future is finished, where a blocking wait
  // would stop it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 60000));
  const QList<Attachment> &list = model.draft().attachments;
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list[2].index, 3);
  EXPECT_EQ(list[2].filename, "a.txt");
  EXPECT_EQ(list[2].mimeType, "text/plain");
  EXPECT_EQ(list[2].data, "content of a.txt");
  // "content of " is 11 bytes and "a.txt" is 5.
  EXPECT_EQ(list[2].size, 16);
  EXPECT_FALSE(list[2].inline_);
  EXPECT_FALSE(list[2].contentID);
  EXPECT_EQ(list[3].index, 4);
  EXPECT_EQ(list[3].filename, "b");
  EXPECT_EQ(list[3].mimeType, "application/octet-stream");
  // One toast has to name both failures, while the readable files are still attached.
  EXPECT_TRUE(engine.toastText().contains("“missing.txt”")) << engine.toastText().toStdString();
  EXPECT_TRUE(engine.toastText().contains("“folder”")) << engine.toastText().toStdString();

  // The same file twice is attached twice.
  done = model.attachFiles({dir + "/a.txt", dir + "/a.txt"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 60000));
  ASSERT_EQ(model.draft().attachments.size(), 6);
  // Two files from a single call get consecutive indexes, following on from 4.
  EXPECT_EQ(model.draft().attachments[4].index, 5);
  EXPECT_EQ(model.draft().attachments[5].index, 6);
}

}  // namespace

namespace {

TEST(FormatDateTime, UsesTheLocalesStylesInTheSystemZone) {
  // A default-constructed QLocale is the current default, kept here to be put back at the end. The
  // checks in between are EXPECTs, which do not leave the function, so that last step is reached.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QDateTime when(QDate(2024, 3, 14), QTime(13, 5), Qt::UTC);  // 14:05 in Berlin
  struct Row {
    const char *name;
    quirn::DateStyle date, time;
    QString pattern;
  };
  // The gap before PM may be an ordinary space, a narrow no-break space or nothing, depending on
  // the locale data; the Unicode option used below lets \s match the narrow one too. The long date
  // is joined to the time by "at", the abbreviated one by a comma.
  const Row rows[] = {
      {"abbreviated date, shortened time", quirn::DateStyle::abbreviated, quirn::DateStyle::shortened,
       "^Mar 14, 2024, 2:05\\s?PM$"},
      {"long date, shortened time", quirn::DateStyle::long_, quirn::DateStyle::shortened,
       "^March 14, 2024 at 2:05\\s?PM$"},
      {"complete date only", quirn::DateStyle::complete, quirn::DateStyle::none, "^Thursday, March 14, 2024$"},
      {"shortened date only", quirn::DateStyle::shortened, quirn::DateStyle::none, "^3/14/24$"},
      {"neither", quirn::DateStyle::none, quirn::DateStyle::none, "^$"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const QString text = quirn::formatDateTime(when, r.date, r.time);
    EXPECT_TRUE(QRegularExpression(r.pattern, QRegularExpression::UseUnicodePropertiesOption).match(text).hasMatch())
        << text.toStdString();
  }
  QLocale::setDefault(before);
}

}  // namespace
