// The files behind an attachment chip: names that cannot leave their folder,
// the size text, what counts as a program, and the bytes written for Open,
// a drag and Save As.
#include "support/test_env.h"
#include "ui/thread/attachment_strip_model.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

using namespace quirn;
using namespace quirn::attachment_files;

namespace {

// Two tables pin the pure functions for names and sizes, a third pins the check for programs, and
// the remaining tests drive AttachmentStripModel against real files below a fresh folder.
// FileCatcher takes the place of the desktop: once registered as the handler for "file" URLs, it
// records what the model hands on, so nothing is launched. The registration is process-wide, so
// each test that makes it also removes it before its catcher goes out of scope.
class FileCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl &url) { opened << url; }
};

Attachment file(const QString &name, const QByteArray &data) {
  Attachment a;
  a.filename = name;
  a.data = data;
  a.size = data.size();
  return a;
}

// The marker makes a file that cannot be opened differ from an empty one, and it shows up in the
// failure message.
QByteArray contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(AttachmentStrip, SafeFileNames) {
  // This letter is one QChar but two bytes in UTF-8, so the stem is 300 characters and 600 bytes.
  // With ".pdf" taking 4 of the 255 bytes, 251 are left; 125 letters fill 250, and a 126th would
  // be cut in half.
  const QString longStem = QString(300, QChar(u'é'));
  struct Row {
    const char *name;
    QString filename;
    QString expected;
  };
  // Blanks are trimmed before the dot names are refused, which is why "  .. " becomes
  // "attachment". Dots inside a longer name stay, since without a slash they cannot climb out. The
  // row with a NUL passes its length, 11, because a plain C string would end at the NUL.
  const Row rows[] = {
      {"plain", "report.pdf", "report.pdf"},
      {"slashes become hyphens", "../../etc/passwd", "..-..-etc-passwd"},
      {"absolute path", "/tmp/x.txt", "-tmp-x.txt"},
      {"empty", "", "attachment"},
      {"dot", ".", "attachment"},
      {"dot dot", "..", "attachment"},
      {"control characters only", QString("\x01\x1f\x7f"), "attachment"},
      {"NUL, LF and ESC dropped", QString::fromUtf8("a\0b\nc\x1b" "d.txt", 11), "abcd.txt"},
      {"blanks around a dot", "  .. ", "attachment"},
      {"hidden file kept", ".profile", ".profile"},
      {"long name cut to 255 bytes, extension kept", longStem + ".pdf", QString(125, QChar(u'é')) + ".pdf"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const QString safe = safeFileName(row.filename);
    EXPECT_EQ(safe, row.expected);
    EXPECT_LE(safe.toUtf8().size(), 255);
    EXPECT_FALSE(safe.contains('/'));
  }
}

TEST(AttachmentStrip, FileSizeText) {
  // Units step by 1000, and the unit is settled after rounding: 999499 gives 999 KB, but 999999
  // would round to 1000 KB and so becomes 1 MB. KB are whole numbers, while MB and GB keep
  // decimals only where they say something, as in 1.5 MB against 2 MB.
  const std::pair<qint64, const char *> rows[] = {
      {0, "Zero KB"},       {1, "1 byte"},        {2, "2 bytes"},           {999, "999 bytes"},
      {1000, "1 KB"},       {1499, "1 KB"},       {12345, "12 KB"},         {999499, "999 KB"},
      {999999, "1 MB"},     {1500000, "1.5 MB"},  {2000000, "2 MB"},        {2250000000, "2.25 GB"},
  };
  for (const auto &[bytes, text] : rows) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(fileSizeText(bytes), text);
  }
}

TEST(AttachmentStrip, ProgramsAskBeforeOpening) {
  struct Row {
    const char *name;
    QString filename;
    QByteArray data;
    bool runs;
  };
  // Either the name or the bytes can be enough: "run.sh" holds no "#!" line, and "readme" has no
  // extension to go by. The ELF literal is split after \x7f because E is a hex digit and would be
  // read as part of the escape.
  const Row rows[] = {
      {"PDF", "a.pdf", "%PDF-1.4\n", false},
      {"picture", "a.png", "\x89PNG\r\n\x1a\n", false},
      {"text", "notes.txt", "hello", false},
      {"ELF program", "tool", QByteArray("\x7f" "ELF\x02\x01\x01", 7), true},
      {"shell script by name", "run.sh", "echo hi\n", true},
      {"script by its first line", "readme", "#!/bin/sh\nrm -rf ~\n", true},
      {"desktop entry", "open.desktop", "[Desktop Entry]\nExec=sh\n", true},
      {"Windows program", "setup.exe", "MZ\x90", true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(runsWhenOpened(row.filename, row.data), row.runs);
  }
}

TEST(AttachmentStrip, OpenWritesExactBytesIntoAFreshPrivateFolder) {
  const QString root = test::freshDir("attachments-open");
  FileCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  // The explicit length keeps the bytes after the NUL, and \xff is not valid UTF-8, so a detour
  // through text or C strings would change the content.
  const QByteArray bytes("exact\0bytes\xff", 12);
  AttachmentStripModel strip;
  strip.setRoot(root);
  strip.setAttachments({file("../a/b.pdf", bytes)});
  EXPECT_EQ(strip.open(0), "opened");
  EXPECT_EQ(strip.open(0), "opened");
  // Done ahead of the ASSERT below, which leaves the test at once when it fails.
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(catcher.opened.size(), 2);
  EXPECT_NE(catcher.opened[0], catcher.opened[1]);
  for (const QUrl &url : catcher.opened) {
    SCOPED_TRACE(url.toString().toStdString());
    const QFileInfo info(url.toLocalFile());
    EXPECT_EQ(info.fileName(), "..-a-b.pdf");
    // The parent of the file's folder is the root itself, so each file lies exactly one level
    // down.
    EXPECT_EQ(QFileInfo(info.absolutePath()).absolutePath(), QFileInfo(root).absoluteFilePath());
    EXPECT_EQ(contents(info.filePath()), bytes);
    // The mask keeps the owner, group and other bits and leaves out Qt's separate bits for the
    // current user, which would repeat the owner's. What remains must be 0600 here and 0700 for
    // the folder, which needs the execute bit to be entered.
    EXPECT_EQ(info.permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFileInfo(info.absolutePath()).permissions() & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
}

TEST(AttachmentStrip, ProgramsAreOpenedOnlyWhenConfirmed) {
  const QString root = test::freshDir("attachments-run");
  FileCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  AttachmentStripModel strip;
  strip.setRoot(root);
  strip.setAttachments({file("run.sh", "#!/bin/sh\n")});
  EXPECT_EQ(strip.open(0), "confirm");
  EXPECT_TRUE(catcher.opened.isEmpty());
  // The question comes before any writing, so declining leaves nothing on disk.
  EXPECT_TRUE(QDir(root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  EXPECT_TRUE(strip.openAnyway(0));
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(catcher.opened.size(), 1);
  // Even after confirmation the file is written without an execute bit.
  EXPECT_FALSE(QFileInfo(catcher.opened[0].toLocalFile()).isExecutable());
}

TEST(AttachmentStrip, AFileThatCannotBeWrittenIsReportedAndNotHandedOn) {
  const QString root = test::freshDir("attachments-blocked");
  // A file where the folder would go: nothing can be made below it.
  QFile blocker(root + "/blocked");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  FileCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  AttachmentStripModel strip;
  strip.setRoot(root + "/blocked");
  strip.setAttachments({file("a.pdf", "x")});
  QSignalSpy failed(&strip, &AttachmentStripModel::failed);
  EXPECT_EQ(strip.open(0), "failed");
  EXPECT_TRUE(strip.dragURL(0).isEmpty());
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_TRUE(catcher.opened.isEmpty());
  // One signal from open and one from dragURL, which also returns an empty URL.
  EXPECT_EQ(failed.size(), 2);
}

TEST(AttachmentStrip, SaveAsWritesTheExactBytesOrReports) {
  const QString dir = test::freshDir("attachments-save");
  const QByteArray bytes("saved\0bytes", 11);
  AttachmentStripModel strip;
  strip.setAttachments({file("a/b.pdf", bytes)});
  QSignalSpy failed(&strip, &AttachmentStripModel::failed);
  EXPECT_TRUE(strip.saveAs(0, QUrl::fromLocalFile(dir + "/chosen.pdf")));
  EXPECT_EQ(contents(dir + "/chosen.pdf"), bytes);
  // Replacing a file the user chose to replace.
  EXPECT_TRUE(strip.saveAs(0, QUrl::fromLocalFile(dir + "/chosen.pdf")));
  // The second save replaces the file: appending would leave 22 bytes instead of 11.
  EXPECT_EQ(contents(dir + "/chosen.pdf"), bytes);
  // Checked before the failing save, so the single signal counted below must come from that one.
  EXPECT_TRUE(failed.isEmpty());
  EXPECT_FALSE(strip.saveAs(0, QUrl::fromLocalFile(dir + "/no-such-folder/x.pdf")));
  EXPECT_EQ(failed.size(), 1);
  EXPECT_FALSE(QFile::exists(dir + "/no-such-folder/x.pdf"));
}

#include "test_attachment_strip.moc"
