// The shared helpers that depend on the locale, the fonts and the event
// loop: day and month in the locale's own order, the glyphs the views name,
// and actions run after a delay.
#include "support/test_env.h"
#include "ui/theme/view_helpers.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLocale>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;

namespace {

bool waitFor(const std::function<bool()> &done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    QTest::qWait(10);
  }
  return done();
}

struct DefaultLocale {
  explicit DefaultLocale(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
};

TEST(DayAndMonth, InTheLocalesOrder) {
  struct Case {
    const char *locale;
    QString text;
  };
  const QList<Case> cases = {
      {"en_US", "Mar 14"},
      {"en_GB", "14 Mar"},
      {"de_DE", QStringLiteral("14. März")},
      {"fr_FR", QStringLiteral("14 mars")},
      {"ja_JP", QStringLiteral("3月14日")},
      {"C", "Mar 14"},
  };
  // Earlier this year, more than a week back: the row shows day and month.
  const QDateTime now(QDate(2025, 6, 20), QTime(12, 0));
  const QDateTime date(QDate(2025, 3, 14), QTime(9, 30));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.locale);
    DefaultLocale locale(c.locale);
    EXPECT_EQ(dayAndMonth(date.date()), c.text);
    EXPECT_EQ(relativeDayLabel(date, now), c.text);
  }
}

// Every glyph a view names by its literal, and every symbol the engine's
// toasts carry, exists and is drawn by DejaVu Sans, which the install lists
// bring: a glyph no installed font has shows as an empty box, and a symbol
// with no glyph leaves the toast without its sign.
TEST(SymbolGlyphs, EveryGlyphTheViewsNameIsInTheInstalledFont) {
  QSet<QString> symbols;
  int toastSymbols = 0;
  static const QRegularExpression literal(QStringLiteral(R"(glyph\(\s*"([^"]+)\"\s*\))"));
  // A toast's symbol is its one lower-case dotted literal; its text starts
  // with a capital or is a variable.
  static const QRegularExpression toast(QStringLiteral(R"(showToast\(([^;]*);)"));
  static const QRegularExpression symbolLiteral(QStringLiteral(R"re((?:QStringLiteral\()?"([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re"));
  for (QDirIterator it(test::sourceDir() + "/src", {"*.qml", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
       it.hasNext();) {
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    if (f.fileName().endsWith(".qml")) {
      for (auto m = literal.globalMatch(text); m.hasNext();) symbols.insert(m.next().captured(1));
      continue;
    }
    for (auto call = toast.globalMatch(text); call.hasNext();) {
      const QString arguments = call.next().captured(1);
      for (auto m = symbolLiteral.globalMatch(arguments); m.hasNext(); ++toastSymbols)
        symbols.insert(m.next().captured(1));
    }
  }
  EXPECT_GT(symbols.size(), 20);
  EXPECT_GT(toastSymbols, 10);
  const QRawFont font = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans")));
  ASSERT_EQ(font.familyName(), "DejaVu Sans");
  for (const QString &s : symbols) {
    SCOPED_TRACE(s.toStdString());
    const QString glyph = symbolGlyph(s);
    EXPECT_FALSE(glyph.isEmpty()) << "no glyph";
    for (char32_t c : glyph.toUcs4())
      EXPECT_TRUE(font.supportsCharacter(c)) << "U+" << QString::number(uint(c), 16).toUpper().toStdString();
  }
}

TEST(RunAfterDelay, RunsOnTheGuiThreadAfterTheDelayOrWhenCancelled) {
  struct Case {
    const char *name;
    double seconds;
    bool cancel;
    bool atOnce;      // ran before runAfterDelay returned
    int atLeastMs;    // waited at least this long before running
  };
  const QList<Case> cases = {
      {"zero", 0, false, true, 0},
      {"negative", -3, false, true, 0},
      {"not a number", std::nan(""), false, true, 0},
      {"short delay", 0.05, false, false, 45},
      {"cancelled during an hour's wait", 3600, true, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool ran = false;
    QThread *thread = nullptr;
    QElapsedTimer clock;
    clock.start();
    qint64 ranAfter = -1;
    QFuture<void> future = runAfterDelay(c.seconds, [&] {
      ran = true;
      thread = QThread::currentThread();
      ranAfter = clock.elapsed();
    });
    EXPECT_EQ(ran, c.atOnce);
    if (c.cancel) future.cancel();
    EXPECT_TRUE(waitFor([&] { return ran && future.isFinished(); }));
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    EXPECT_GE(ranAfter, c.atLeastMs);
  }
}

TEST(RunAfterDelay, FromAWorkerTheActionRunsOnTheGuiThread) {
  bool ran = false;
  QThread *thread = nullptr;
  QFuture<void> future;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    future = runAfterDelay(0, [&] {
      ran = true;
      thread = QThread::currentThread();
    });
  }));
  worker->start();
  ASSERT_TRUE(worker->wait(60000));
  EXPECT_TRUE(waitFor([&] { return ran && future.isFinished(); }));
  EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

}  // namespace
