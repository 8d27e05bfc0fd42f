// The extraction program as the application runs it: its own process, fed
// on standard input, limited in time, and nothing of it left behind.

#include "ai/attachment_text.h"
#include "ai/attachment_text_runner.h"
#include "ai/attachment_wire.h"

#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <memory>

using namespace quirn;

namespace {

QString extractor() { return test::binaryDir() + "/src/ai/quirn-extract"; }

QByteArray fixture(const QString &name) {
  QFile f(test::sourceDir() + "/tests/fixtures/attachments/" + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  return f.readAll();
}

Attachment attachment(const QString &name, const QString &type, const QByteArray &data) {
  Attachment a;
  a.filename = name;
  a.mimeType = type;
  a.data = data;
  a.size = data.size();
  return a;
}

// Processes whose parent is this test program.
QStringList children() {
  QStringList found;
  const QString me = QString::number(::getpid());
  for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString line = QString::fromLatin1(stat.readAll());
    const QStringList after = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (after.size() > 1 && after[1] == me) found << pid;
  }
  return found;
}

QStringList lines(const QString &text) {
  QStringList out;
  for (const QString &l : text.split('\n'))
    if (!l.trimmed().isEmpty()) out << l.trimmed();
  return out;
}

TEST(ExtractProgram, ThroughTheRunnerAsInProcess) {
  const QList<Attachment> message{attachment("report.docx", "application/octet-stream", fixture("report.docx")),
                                  attachment("minutes.odt", "", fixture("minutes.odt")),
                                  attachment("notes.txt", "text/plain", "The pilot boards at dawn")};
  const QString expected = AttachmentText::extract(message);
  ASSERT_TRUE(expected.contains("Quarterly harbour report"));
  EXPECT_EQ(AttachmentTextRunner(extractor())(message), expected);
  EXPECT_TRUE(children().isEmpty());
}

TEST(ExtractProgram, PrintsEachFilesPiece) {
  QProcess p;
  p.start(extractor(), {test::sourceDir() + "/tests/fixtures/attachments/report.docx",
                        test::sourceDir() + "/tests/fixtures/attachments/text.pdf"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0);
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(out.startsWith("\nreport.docx\nQuarterly harbour report Tide gauges: a < b > c & d")) << out.toStdString();
  EXPECT_TRUE(out.contains("\ntext.pdf\nMinutes of the harbour board The ferry leaves at noon"));
}

TEST(ExtractProgram, AKilledOrCrashedExtractorGivesNoTextAndLeavesNothing) {
  const QList<Attachment> scan{attachment("scan.pdf", "application/pdf", fixture("scan.pdf"))};
  struct Row {
    const char *name;
    AttachmentTextRunner runner;
  };
  AttachmentTextRunner::Limits quick;
  quick.wallMilliseconds = 100;
  const Row rows[] = {
      {"crashes", AttachmentTextRunner("/bin/sh", {"-c", "kill -SEGV $$"})},
      {"exits with an error", AttachmentTextRunner("/bin/sh", {"-c", "echo partial; exit 3"})},
      {"writes without end", AttachmentTextRunner("/bin/sh", {"-c", "yes words"})},
      {"the real one out of time", AttachmentTextRunner(extractor(), {}, quick)},
      {"no such program", AttachmentTextRunner(test::tempRoot() + "/missing-extractor")},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.runner(scan), QString());
    EXPECT_TRUE(children().isEmpty()) << children().join(' ').toStdString();
  }
  // The same scan with the ordinary limits is read.
  EXPECT_TRUE(AttachmentTextRunner(extractor())(scan).contains("Lighthouse keeper"));
}

// Quitting kills a running extraction at once, not after its time limit, and
// starts no other.
TEST(ExtractProgram, StopAllEndsARunningExtractionAndStartsNoOther) {
  const QList<Attachment> note{attachment("notes.txt", "text/plain", "The pilot boards at dawn")};
  AttachmentTextRunner::Limits patient;
  patient.wallMilliseconds = 600'000;
  const AttachmentTextRunner slow("/bin/sh", {"-c", "cat >/dev/null; sleep 600"}, patient);
  std::atomic<bool> started{false}, done{false};
  QString got = "unset";
  // A QThread: QProcess needs the event dispatcher it brings.
  std::unique_ptr<QThread> reader(QThread::create([&] {
    started = true;
    got = slow(note);
    done = true;
  }));
  reader->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return started.load() && !children().isEmpty(); }, 60'000));
  AttachmentTextRunner::stopAll();
  // Without the stop the reader would wait out its ten minutes.
  const bool ended = QTest::qWaitFor([&] { return done.load(); }, 120'000);
  if (!ended) ::kill(children().value(0).toInt(), SIGKILL);
  reader->wait();
  EXPECT_TRUE(ended);
  EXPECT_EQ(got, QString());
  EXPECT_TRUE(children().isEmpty());
  EXPECT_EQ(AttachmentTextRunner(extractor())(note), QString());  // none starts while stopped
  AttachmentTextRunner::allowAgain();
  EXPECT_EQ(AttachmentTextRunner(extractor())(note), AttachmentText::extract(note));
}

// Qt sets the user's locale; a comma-decimal one must not upset the recogniser.
TEST(ExtractProgram, RecognisesUnderACommaDecimalLocale) {
  const QString locales = test::freshDir("locales");
  QProcess make;
  make.start("localedef", {"-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"});
  ASSERT_TRUE(make.waitForFinished(120000));
  ASSERT_TRUE(QFile::exists(locales + "/de_DE.UTF-8")) << make.readAllStandardError().toStdString();

  const QString page = test::sourceDir() + "/tests/fixtures/attachments/page.png";
  QProcess oracle;
  // OpenMP threads that spin beside other work make the tesseract program
  // slower by minutes on a busy machine; its lines are the same on one.
  QProcessEnvironment oracleEnv = QProcessEnvironment::systemEnvironment();
  oracleEnv.insert("OMP_THREAD_LIMIT", "1");
  oracle.setProcessEnvironment(oracleEnv);
  oracle.start("tesseract", {page, "-"});
  ASSERT_TRUE(oracle.waitForFinished(120000));
  const QStringList expected = lines(QString::fromUtf8(oracle.readAllStandardOutput()));

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LOCPATH", locales);
  env.insert("LC_ALL", "de_DE.UTF-8");
  p.setProcessEnvironment(env);
  // Padded past the size below which pictures are passed over.
  const QString big = locales + "/page.png";
  QFile out(big);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  QByteArray bytes = fixture("page.png");
  out.write(bytes + QByteArray(qMax<qsizetype>(0, 40001 - bytes.size()), '\0'));
  out.close();
  p.start(extractor(), {big});
  ASSERT_TRUE(p.waitForFinished(120000));
  QStringList got = lines(QString::fromUtf8(p.readAllStandardOutput()));
  ASSERT_FALSE(got.isEmpty());
  EXPECT_EQ(got.takeFirst(), "page.png");
  EXPECT_EQ(got.join(' '), expected.join(' '));
}

// The attachment's name is never a path or a command: the Word bytes go to a
// file of the extractor's own naming, and the name shows only in the text.
TEST(ExtractProgram, AHostileFileNameIsOnlyText) {
  const QString tmp = test::freshDir("extract-tmp");
  const QString cwd = test::freshDir("extract-cwd");
  const QString name = "../../x;rm -rf ~.doc";
  const QByteArray before = qgetenv("TMPDIR");
  qputenv("TMPDIR", tmp.toUtf8());
  const QString oldCwd = QDir::currentPath();
  QDir::setCurrent(cwd);
  const QString text = AttachmentTextRunner(extractor())({attachment(name, "application/msword", fixture("minutes.doc"))});
  QDir::setCurrent(oldCwd);
  qputenv("TMPDIR", before);
  EXPECT_TRUE(text.startsWith("\n" + name + "\nMinutes of the harbour board")) << text.toStdString();
  EXPECT_TRUE(QDir(tmp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  EXPECT_TRUE(QDir(cwd).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  EXPECT_FALSE(QFile::exists(cwd + "/../../x;rm -rf ~.doc"));
  EXPECT_FALSE(QFile::exists(test::tempRoot() + "/x;rm -rf ~.doc"));
}

// The PDF and picture libraries cost more to load than most documents cost
// to read: the program loads them only for a message that holds a PDF or a
// picture, and reads it as the application would in its own process.
TEST(ExtractProgram, LoadsThePDFAndPictureReadersOnlyForThem) {
  struct Row {
    const char *name;
    QList<Attachment> message;
    bool loadsMedia;
  };
  const QByteArray page = fixture("page.png");
  const Row rows[] = {
      {"office and plain text",
       {attachment("report.docx", "", fixture("report.docx")), attachment("ledger.xlsx", "", fixture("ledger.xlsx")),
        attachment("minutes.rtf", "", fixture("minutes.rtf")), attachment("notes.txt", "text/plain", "The pilot")},
       false},
      {"a picture too small to read", {attachment("small.png", "image/png", page.left(39000))}, false},
      {"a PDF", {attachment("report.docx", "", fixture("report.docx")), attachment("text.pdf", "", fixture("text.pdf"))},
       true},
      {"a picture", {attachment("page.png", "image/png", page + QByteArray(qMax<qsizetype>(0, 40001 - page.size()), '\0'))},
       true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_DEBUG", "files");
    p.setProcessEnvironment(env);
    p.start(extractor(), {});
    ASSERT_TRUE(p.waitForStarted(60000));
    p.write(AttachmentWire::encode(row.message));
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), AttachmentText::extract(row.message));
    const QString loaded = QString::fromUtf8(p.readAllStandardError());
    for (const char *library : {"quirn-extract-media", "libQt6Pdf", "libQt6Gui", "libtesseract", "libheif"})
      EXPECT_EQ(loaded.contains(library), row.loadsMedia) << library;
  }
}

// Without its PDF and picture readers the program still reads office
// documents, but a message that needs them fails rather than passing for one
// without words.
TEST(ExtractProgram, MissingPDFAndPictureReadersAreAFailure) {
  const QString alone = test::freshDir("extract-alone") + "/quirn-extract";
  ASSERT_TRUE(QFile::copy(extractor(), alone));
  const QList<Attachment> office{attachment("report.docx", "", fixture("report.docx"))};
  const QList<Attachment> pdf{attachment("report.docx", "", fixture("report.docx")),
                              attachment("text.pdf", "application/pdf", fixture("text.pdf"))};
  EXPECT_EQ(AttachmentTextRunner(alone)(office), AttachmentText::extract(office));
  QStringList logged;
  AttachmentTextRunner runner(alone);
  runner.setLog([&](const QString &line) { logged << line; });
  EXPECT_EQ(runner(pdf), QString());
  EXPECT_EQ(logged, QStringList{"attachment text: the extractor failed"});
  QProcess p;
  p.start(alone, {test::sourceDir() + "/tests/fixtures/attachments/text.pdf"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_NE(p.exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("cannot load the PDF and picture readers"));
  EXPECT_TRUE(children().isEmpty());
}

// The recogniser runs on the program's one thread: its OpenMP threads spin
// while they wait, which on a busy machine multiplies the processor time the
// limit counts.
TEST(ExtractProgram, RecognisesOnOneThread) {
  QProcess p;
  p.start(extractor(), {test::sourceDir() + "/tests/fixtures/attachments/scan.pdf"});
  ASSERT_TRUE(p.waitForStarted(60000));
  const QString status = QString("/proc/%1/status").arg(p.processId());
  int most = 0;
  const QDeadlineTimer bound(600000);
  while (p.state() != QProcess::NotRunning && !bound.hasExpired()) {
    QFile f(status);
    if (f.open(QIODevice::ReadOnly))
      for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Threads:")) most = qMax(most, line.mid(8).trimmed().toInt());
    p.waitForFinished(5);
  }
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(60000);
    FAIL() << "the extractor did not end";
  }
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("Lighthouse keeper"));
  EXPECT_EQ(most, 1);
}

}  // namespace
