// The attachments dashboard's list and actions over a real store and engine:
// the kinds, the search, and files of a message that Python's email built
// (RFC 2231 names, two parts of one name) opened, saved and refused.
#include "engine/mail_engine.h"
#include "platform/system_opener.h"
#include "protocols/mail_net_error.h"
#include "support/engine_world.h"
#include "support/test_env.h"
#include "ui/dashboards/attachments_model.h"
#include "ui/dashboards/file_icon_provider.h"

#include <gtest/gtest.h>
#include <functional>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPromise>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace quirn;
using namespace quirn::test;

namespace {

// The last dot after the last slash starts the extension: Photo.JPG gives jpg, backup.tar.gz gives
// gz and so counts as an archive and not a document, and v1.2/readme has none. A file without an
// extension fits no named kind but still shows under All, and a kind the table lacks filters
// nothing out.
TEST(AttachmentKinds, OnlyTheLastExtensionInLowerCaseCounts) {
  struct Case {
    const char *name;
    const char *file;
    const char *kind;
    bool listed;
  };
  const Case cases[] = {
      {"upper-case extension", "Photo.JPG", "Images", true},
      {"no extension", "photo", "Images", false},
      {"no extension under All", "photo", "All", true},
      {"last extension of two", "backup.tar.gz", "Archives", true},
      {"tar.gz is no document", "backup.tar.gz", "Documents", false},
      {"key is a slide", "deck.key", "Slides", true},
      {"calendar", "invite.ics", "Calendar", true},
      {"unlisted extension under All only", "song.mp3", "Documents", false},
      {"a dot in a folder part", "v1.2/readme", "Documents", false},
      {"an unknown kind lists all", "song.mp3", "Music", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AttachmentsModel::inKind(c.kind, c.file), c.listed);
  }
  EXPECT_EQ(AttachmentsModel::kindTable().size(), 7);
  EXPECT_EQ(AttachmentsModel::extensionOf("backup.tar.gz"), "gz");
  EXPECT_EQ(FileIconProvider::sourceFor("Photo.JPG"), "image://fileicons/jpg");
  // The extension becomes part of a URL, where a bare # would start the fragment and cut a#b down
  // to a, so it goes percent-encoded.
  EXPECT_EQ(FileIconProvider::sourceFor("x.a#b"), "image://fileicons/a%23b");
  // The dot sits in the folder part, so the extension is empty and the URL ends right after the
  // provider's name.
  EXPECT_EQ(FileIconProvider::sourceFor("v1.2/readme"), "image://fileicons/");
}

// drawn() counts pictures made, not requests: three requests for pdf at 34 by 34, one of them in
// upper case, leave it at 1, and zip makes it 2.
TEST(FileIcons, DrawnOncePerExtensionAndSize) {
  FileIconProvider icons;
  QSize size;
  const QImage a = icons.requestImage("pdf", &size, QSize(34, 34));
  EXPECT_FALSE(a.isNull());
  EXPECT_EQ(size, QSize(34, 34));
  icons.requestImage("pdf", &size, QSize(34, 34));
  icons.requestImage("PDF", &size, QSize(34, 34));
  EXPECT_EQ(icons.drawn(), 1);
  icons.requestImage("zip", &size, QSize(34, 34));
  EXPECT_EQ(icons.drawn(), 2);
}

// A synchroniser whose raw messages are the test's bytes, or a failure.
class RawSync : public FakeSync {
 public:
  using FakeSync::FakeSync;
  // Raw bytes by message id. An id without an entry makes the fetch fail, which is how a test
  // plays a message gone from the server.
  QHash<QString, QByteArray> raw;
  int fetches = 0;
  // The future is already finished when it is returned, with either bytes or an exception, so a
  // test needs no network and no thread of its own.
  QFuture<QByteArray> fetchRawMessage(const MailMessage &message) override {
    ++fetches;
    QPromise<QByteArray> p;
    QFuture<QByteArray> f = p.future();
    p.start();
    if (raw.contains(message.id))
      p.addResult(raw.value(message.id));
    else
      p.setException(std::make_exception_ptr(MailNetError::server("This message is no longer on the server.")));
    // Without finish() the promise's destructor would cancel the future, and the caller would see
    // a cancelled fetch instead of the result or the error.
    p.finish();
    return f;
  }
};

// A world whose messages list file names in the store while their bytes sit apart in rawSync->raw.
// A test that opens or saves a file needs both: withFiles() for the row, then raw.insert() under
// the returned id.
struct FilesWorld : EngineWorld {
  explicit FilesWorld(const QString &name) : EngineWorld(name) {
    // The factory has to be in place before syncAccount() below, as that call is what brings the
    // RawSync into being. The shared pointer kept in syncs owns it; rawSync is just a plain
    // pointer for the tests to fill.
    engine->setSyncFactory([this](const Account &a) {
      auto s = std::make_shared<RawSync>(store.get());
      rawSync = s.get();
      syncs[a.id] = s;
      return s;
    });
    engine->syncAccount(accounts[0]);
  }
  RawSync *rawSync = nullptr;
  // Numbers the messages and ages them too: the first is one minute old, the second two, so
  // messages put later are older and a newest-first list shows them in the order the test wrote
  // them.
  int uid = 0;
  // Puts a message, then stores a loaded body that names its files. minutesAgo adds to the age the
  // uid gives: uid 2 with 10 is 12 minutes old. A role other than inbox lands in the folder called
  // Trash, whatever that role is.
  MailMessage withFiles(const QStringList &names, const QString &subject, const Address &from,
                        FolderRole role = FolderRole::inbox, int minutesAgo = 0) {
    ++uid;
    MailMessage m = put("acct1", role == FolderRole::inbox ? "INBOX" : "Trash", uid, subject, role,
                        [&](MailMessage &msg) {
                          msg.from = from;
                          msg.date = clock.now().addSecs(-60 * (minutesAgo + uid));
                        });
    MailStore::LoadedBody b;
    b.hasAttachments = true;
    // The store takes the names as one string, a name per line, so a name given here must not hold
    // a line break itself.
    b.attachNames = names.join('\n');
    store->storeLoadedBody(m.id, b);
    return m;
  }
};

QStringList names(const AttachmentsModel &m) {
  QStringList out;
  for (const auto &f : m.files()) out << f.name;
  return out;
}

// Rows come newest first, and the files of one message keep their order. Equal name, sender and
// subject collapse into one row, while the same report.pdf under the subject Q2 keeps a row of its
// own; the file in the trash is left out.
TEST(AttachmentList, SearchKindsAndDuplicates) {
  FilesWorld w("files-list");
  w.withFiles({"invoice.pdf"}, "March", {QString("Shop"), "shop@example.org"});
  w.withFiles({"notes.txt"}, "Hello", {QString("Invoice Team"), "team@example.org"});
  w.withFiles({"Photo.JPG", "photo"}, "Your invoice", {std::nullopt, "pics@example.org"});
  w.withFiles({"report.pdf"}, "Q1", {std::nullopt, "a@example.org"});
  w.withFiles({"report.pdf"}, "Q1", {std::nullopt, "a@example.org"});  // older, same subject: left out
  w.withFiles({"report.pdf"}, "Q2", {std::nullopt, "a@example.org"});
  w.withFiles({"binned.pdf"}, "Gone", {std::nullopt, "a@example.org"}, FolderRole::trash);
  AttachmentsModel m;
  m.setEngine(w.engine.get());
  EXPECT_EQ(names(m), (QStringList{"invoice.pdf", "notes.txt", "Photo.JPG", "photo", "report.pdf", "report.pdf"}));

  struct Case {
    const char *name;
    QString search;
    QString kind;
    QStringList expected;
  };
  // INVOICE finds invoice.pdf by its name, notes.txt by its sender Invoice Team, and both photo
  // files by the subject "Your invoice". Under Images the bare "photo" drops out again, since it
  // has no extension to go by.
  const QList<Case> cases = {
      {"upper-case search finds name, sender and subject", "INVOICE", "All",
       {"invoice.pdf", "notes.txt", "Photo.JPG", "photo"}},
      {"blanks filter nothing", " \n ", "Documents", {"invoice.pdf", "notes.txt", "report.pdf", "report.pdf"}},
      {"images", "", "Images", {"Photo.JPG"}},
      {"nothing matches", "zzz", "All", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m.setSearch(c.search);
    m.setKind(c.kind);
    EXPECT_EQ(names(m), c.expected);
  }
  w.accounts[0].enabled = false;
  w.engine->setAccounts(w.accounts);
  // The table leaves the search at zzz, which would give an empty list by itself. Clearing search
  // and kind first makes the count of 0 speak for the account that was turned off.
  m.setSearch("");
  m.setKind("All");
  m.reload();
  EXPECT_EQ(m.count(), 0);
}

// Searches and kinds filter the files the model read for the accounts on; a
// file stored since, or an account turned off, shows at the store's next
// change as at once in a fresh model.
TEST(AttachmentList, SearchesFollowTheStoresChanges) {
  FilesWorld w("files-changes");
  w.withFiles({"invoice.pdf"}, "March", {QString("Shop"), "shop@example.org"});
  w.withFiles({"notes.txt"}, "Hello", {QString("Team"), "team@example.org"});
  AttachmentsModel m;
  m.setEngine(w.engine.get());
  m.setSearch("in");
  ASSERT_EQ(names(m), QStringList{"invoice.pdf"});
  QSignalSpy revisions(w.engine.get(), &MailEngine::revisionChanged);
  // Makes a change and then drives the engine until it tells of it. The count is taken before the
  // change runs, so a signal sent during the change itself is not missed.
  const auto changed = [&](const std::function<void()> &change) {
    const int before = revisions.count();
    change();
    w.engine->scheduleChange();
    // The world's clock moves 200 ms a round, and settle() lets due work run. The loop ends at the
    // first new revision and gives up after 100 rounds, 20 seconds of that clock.
    for (int i = 0; i < 100 && revisions.count() == before; ++i) {
      w.clock.advance(200);
      w.settle();
    }
    EXPECT_GT(revisions.count(), before) << "the engine told no change";
  };
  struct Step {
    const char *name;
    std::function<void()> change;
    QString search;
    QStringList expected;
  };
  // The steps build on each other: invite.ics stays stored for the second, which changes nothing
  // but the search. The last one clears the search, so its empty list comes from the account
  // alone.
  const QList<Step> steps = {
      {"a file stored since", [&] { w.withFiles({"invite.ics"}, "Lunch", {std::nullopt, "c@example.org"}); }, "in",
       {"invoice.pdf", "invite.ics"}},
      {"another search of the same files", [] {}, "note", {"notes.txt"}},
      {"the account turned off", [&] {
         w.accounts[0].enabled = false;
         w.engine->setAccounts(w.accounts);
       },
       "", {}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    changed(step.change);
    m.setSearch(step.search);
    EXPECT_EQ(names(m), step.expected);
    // A fresh model has nothing kept from before, so a difference between the two means that the
    // old one still shows files it read earlier.
    AttachmentsModel fresh;
    fresh.setEngine(w.engine.get());
    fresh.setSearch(step.search);
    EXPECT_EQ(names(m), names(fresh));
  }
}

// A new search or kind removes and inserts only the rows that differ, so the
// grid keeps the cards of the rest; a list kept by those signals alone ends
// equal to the model's own after every step.
TEST(AttachmentList, ASearchChangesOnlyTheRowsThatDiffer) {
  FilesWorld w("files-rows");
  w.withFiles({"invoice.pdf"}, "March", {QString("Shop"), "shop@example.org"});
  w.withFiles({"notes.txt", "plan.txt"}, "Hello", {QString("Invoice Team"), "team@example.org"});
  w.withFiles({"Photo.JPG"}, "Holiday", {std::nullopt, "pics@example.org"});
  w.withFiles({"report.pdf"}, "Q2 invoice", {std::nullopt, "a@example.org"});
  w.withFiles({"deck.pptx"}, "Deck", {std::nullopt, "b@example.org"});
  AttachmentsModel m;
  m.setEngine(w.engine.get());
  // Holds identities rather than names, because two messages can carry a file of the same name and
  // a mixed-up row would then go unnoticed.
  QStringList mirror;
  for (const auto &f : m.files()) mirror << f.identity();
  int resets = 0, removed = 0, inserted = 0;
  QObject::connect(&m, &QAbstractItemModel::modelReset, [&] {
    ++resets;
    mirror.clear();
    for (const auto &f : m.files()) mirror << f.identity();
  });
  QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int first, int last) {
    removed += last - first + 1;
    mirror.remove(first, last - first + 1);
  });
  // The slot reads the new rows back from the model, so they must be in place by the time the
  // signal fires. Going upward from first keeps every insert position within the mirror.
  QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
    inserted += last - first + 1;
    for (int i = first; i <= last; ++i)
      mirror.insert(i, m.data(m.index(i), AttachmentsModel::IdentityRole).toString());
  });

  struct Step {
    const char *name;
    QString search;
    QString kind;
    int removed, inserted, resets;
  };
  // Each step starts from the rows the one before left. Of six files, "i" drops deck.pptx and
  // "invoice" then drops Photo.JPG, leaving four. All four are documents, so the change of kind
  // moves nothing. A list that goes to or from empty is counted as one reset, with no rows removed
  // or inserted.
  const QList<Step> steps = {
      {"typing narrows", "i", "All", 1, 0, 0},  // deck.pptx has no "i" anywhere
      {"more typing narrows further", "invoice", "All", 1, 0, 0},
      {"a kind that keeps every row", "invoice", "Documents", 0, 0, 0},
      {"backspaces widen", "i", "All", 0, 1, 0},
      {"another kind swaps rows", "", "Slides", 5, 1, 0},
      {"all again", "", "All", 0, 5, 0},
      // No card to keep: the grid is laid out anew.
      {"nothing matches", "zzz", "All", 0, 0, 1},
      {"and back", "", "All", 0, 0, 1},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    removed = inserted = resets = 0;
    // Search before kind matters to the counts. In the Slides step, clearing the search first
    // inserts deck.pptx, and the kind then removes the other five. The other way round, Slides
    // with "i" would match nothing and empty the list in between.
    m.setSearch(s.search);
    m.setKind(s.kind);
    EXPECT_EQ(resets, s.resets) << "a reset remakes every card";
    EXPECT_EQ(removed, s.removed);
    EXPECT_EQ(inserted, s.inserted);
    QStringList now;
    for (const auto &f : m.files()) now << f.identity();
    EXPECT_EQ(mirror, now);
    AttachmentsModel fresh;
    fresh.setEngine(w.engine.get());
    fresh.setSearch(s.search);
    fresh.setKind(s.kind);
    EXPECT_EQ(names(m), names(fresh));
  }
}

// Python's email builds the message and reports each part's SHA-256.
struct PythonMail {
  // Stays empty when Python fails, so the tests that need it assert on it first.
  QByteArray raw;
  QHash<QString, QString> sha;  // first part of each name
};

PythonMail pythonMail() {
  QProcess p;
  p.start(kPython, {"-c", R"(
import sys, json, hashlib, base64
from email.message import EmailMessage
from email import policy
m = EmailMessage()
m['From'] = 'Carol <carol@example.org>'
m['To'] = 'ann@example.org'
m['Subject'] = 'Files'
m.set_content('See attached.')
parts = [('Rapport d\u2019\u00e9t\u00e9 \u2014 final.pdf', b'%PDF-1.4 summer ' * 50, 'application', 'pdf'),
         ('report.pdf', b'first report', 'application', 'pdf'),
         ('report.pdf', b'second report', 'application', 'pdf'),
         ('a/b.txt', b'slash', 'text', 'plain'),
         ('run.desktop', b'[Desktop Entry]\nType=Application\nExec=sh -c true\n', 'application', 'octet-stream')]
sha = {}
for name, data, main, sub in parts:
    if main == 'text':
        m.add_attachment(data.decode(), subtype=sub, filename=name)
    else:
        m.add_attachment(data, maintype=main, subtype=sub, filename=name)
raw = m.as_bytes(policy=policy.SMTP)
# The bytes as Python reads each part back off the wire.
from email import message_from_bytes
for part in message_from_bytes(raw, policy=policy.default).iter_attachments():
    sha.setdefault(part.get_filename(), hashlib.sha256(part.get_payload(decode=True)).hexdigest())
assert b"filename*=" in raw, "the non-ASCII name goes as RFC 2231"
print(json.dumps({"raw": base64.b64encode(raw).decode(), "sha": sha}))
)"});
  PythonMail out;
  // A Python that can't start, takes over a minute or ends with an error, a failed assert in the
  // script included, ends here. ADD_FAILURE marks the test but doesn't stop it, hence the early
  // return.
  if (!p.waitForFinished(60'000) || p.exitCode() != 0) {
    ADD_FAILURE() << p.readAllStandardError().toStdString();
    return out;
  }
  const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  out.raw = QByteArray::fromBase64(o.value("raw").toString().toLatin1());
  const QJsonObject sha = o.value("sha").toObject();
  for (auto it = sha.begin(); it != sha.end(); ++it) out.sha.insert(it.key(), it.value().toString());
  return out;
}

// Lower-case hex, the same form as Python's hexdigest, so the two compare as plain strings. A file
// that can't be opened gives an empty string.
QString sha256Of(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// An empty opening() is the model's sign that it has nothing under way. qWaitFor runs the event
// loop meanwhile, which lets the fetched bytes reach the model; false means a minute passed first.
bool waitIdle(AttachmentsModel &m) {
  return QTest::qWaitFor([&] { return m.opening().isEmpty(); }, 60'000);
}

// The index in files() is also the model's row. With several files of one name the first counts,
// and -1 means none.
int rowNamed(const AttachmentsModel &m, const QString &name) {
  for (int i = 0; i < m.count(); ++i)
    if (m.files()[i].name == name) return i;
  return -1;
}

// Python runs once for the whole suite and the tests share its message, so they must only read it.
class AttachmentOpen : public ::testing::Test {
 protected:
  static inline PythonMail mail;
  static void SetUpTestSuite() { mail = pythonMail(); }
};

TEST_F(AttachmentOpen, EachOpenWritesAFreshPrivateCopyWithTheSameBytes) {
  ASSERT_FALSE(mail.raw.isEmpty());
  const QString summer = QString::fromUtf8("Rapport d\u2019\u00e9t\u00e9 \u2014 final.pdf");
  FilesWorld w("files-open");
  const MailMessage msg =
      w.withFiles({summer, "report.pdf", "a/b.txt"}, "Files", {QString("Carol"), "carol@example.org"});
  w.rawSync->raw.insert(msg.id, mail.raw);
  const QString root = freshDir("files-open-root");
  AttachmentsModel m;
  m.setEngine(w.engine.get());
  m.setRoot(root);
  SystemOpener::Recording recording;
  QSignalSpy opened(&m, &AttachmentsModel::opened);

  struct Case {
    const char *name;
    QString file;
    QString writtenAs;
    QString sha;
  };
  // The message holds two parts called report.pdf, and the hash kept for that name is the first
  // one's. Opening a/b.txt has to write a-b.txt, since a slash left in the name would point into
  // another folder.
  const QList<Case> cases = {
      {"RFC 2231 name", summer, summer, mail.sha.value(summer)},
      {"first of two parts of one name", "report.pdf", "report.pdf", mail.sha.value("report.pdf")},
      {"a slash cannot leave the folder", "a/b.txt", "a-b.txt", mail.sha.value("a/b.txt")},
      {"a second open: a second copy", "report.pdf", "report.pdf", mail.sha.value("report.pdf")},
  };
  QSet<QString> folders;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that a count of 1 below means this open and not an earlier one.
    opened.clear();
    m.open(rowNamed(m, c.file));
    // Checked before the event loop runs again: open() itself has to mark the file as busy, by
    // message id and file name.
    EXPECT_EQ(m.opening(), msg.id + "/" + c.file);
    ASSERT_TRUE(waitIdle(m));
    EXPECT_EQ(m.error(), "");
    ASSERT_EQ(opened.count(), 1);
    const QString path = opened.first().first().toString();
    const QFileInfo info(path);
    EXPECT_EQ(info.fileName(), c.writtenAs);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}$").match(info.dir().dirName()).hasMatch()) << info.dir().dirName().toStdString();
    EXPECT_EQ(info.dir().absolutePath(), QDir(root).absoluteFilePath(info.dir().dirName()));
    EXPECT_EQ(sha256Of(path), c.sha);
    // Owner, group and other bits (the "user" bits repeat the owner's).
    const int mask = 0x7077;
    // Just the owner may list, change or enter the folder, 0700 in octal; group and others get no
    // bits.
    EXPECT_EQ(int(QFileInfo(info.dir().absolutePath()).permissions()) & mask,
              int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The copy itself is 0600: the owner reads and writes it, and it is not executable.
    EXPECT_EQ(int(info.permissions()) & mask, int(QFile::ReadOwner | QFile::WriteOwner));
    folders.insert(info.dir().absolutePath());
    // An ASSERT, since last() on an empty list is undefined.
    ASSERT_FALSE(recording.opened().isEmpty());
    EXPECT_EQ(recording.opened().last(), QUrl::fromLocalFile(path));
  }
  // Four opens must give four folders, although two of them are of the same report.pdf.
  EXPECT_EQ(folders.size(), cases.size()) << "every open in a folder of its own";
}

TEST_F(AttachmentOpen, AProgramOpensOnlyAfterTheConfirm) {
  ASSERT_FALSE(mail.raw.isEmpty());
  FilesWorld w("files-confirm");
  const MailMessage msg = w.withFiles({"run.desktop"}, "Files", {QString("Carol"), "carol@example.org"});
  w.rawSync->raw.insert(msg.id, mail.raw);
  AttachmentsModel m;
  m.setEngine(w.engine.get());
  m.setRoot(freshDir("files-confirm-root"));
  SystemOpener::Recording recording;
  QSignalSpy confirm(&m, &AttachmentsModel::confirmOpen);
  // Cancel has to come first: the recording is never cleared, so after a confirmed open the check
  // that nothing was handed over yet would fail in the second round.
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "confirmed" : "cancelled");
    m.open(0);
    // Waits for the question rather than for idle, as the open isn't over until it gets its
    // answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirm.count() > 0; }, 60'000));
    confirm.clear();
    EXPECT_TRUE(recording.opened().isEmpty()) << "nothing handed over before the answer";
    if (accept)
      m.openAnyway();
    else
      m.cancelOpen();
    EXPECT_TRUE(m.opening().isEmpty());
    // No event loop runs between the answer and this check, so openAnyway() must hand the file
    // over within the call.
    EXPECT_EQ(recording.opened().size(), accept ? 1 : 0);
  }
}

TEST_F(AttachmentOpen, FailuresShowTheirTextAndWriteNothing) {
  ASSERT_FALSE(mail.raw.isEmpty());
  FilesWorld w("files-fail");
  // The store lists both names, but the message Python built has no part called vanished.pdf.
  const MailMessage listed = w.withFiles({"report.pdf", "vanished.pdf"}, "Files", {QString("C"), "c@example.org"});
  // Nothing is put into raw for this id, so its fetch ends in the exception of RawSync, whose text
  // the model has to show as it stands.
  const MailMessage offServer = w.withFiles({"lost.pdf"}, "Lost", {QString("C"), "c@example.org"}, FolderRole::inbox, 10);
  w.rawSync->raw.insert(listed.id, mail.raw);
  const QString root = freshDir("files-fail-root");
  AttachmentsModel m;
  m.setEngine(w.engine.get());
  m.setRoot(root);
  SystemOpener::Recording recording;

  // The file is listed but the message no longer carries it.
  m.open(rowNamed(m, "vanished.pdf"));
  ASSERT_TRUE(waitIdle(m));
  EXPECT_EQ(m.error(), "That file isn't in the message any more.");
  // The server no longer has the message.
  m.open(rowNamed(m, "lost.pdf"));
  EXPECT_EQ(m.error(), "") << "a new open clears the last error";
  ASSERT_TRUE(waitIdle(m));
  EXPECT_EQ(m.error(), "This message is no longer on the server.");
  // Not even an empty folder may remain from the two failed opens.
  EXPECT_TRUE(QDir(root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  EXPECT_TRUE(recording.opened().isEmpty());

  // Save As into a folder that does not exist: the text, no file.
  QSignalSpy ready(&m, &AttachmentsModel::saveReady);
  // Saving goes in two steps: saveAs() fetches the file and then sends saveReady with a name to
  // suggest, and saveTo() or cancelSave() ends it. Until one of them is called the model stays
  // busy.
  m.saveAs(rowNamed(m, "report.pdf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 1; }, 60'000));
  EXPECT_EQ(ready.first().first().toString(), "report.pdf");
  EXPECT_FALSE(m.opening().isEmpty()) << "busy while the dialog is up";
  const QString target = freshDir("files-save") + "/missing/report.pdf";
  m.saveTo(QUrl::fromLocalFile(target));
  EXPECT_TRUE(m.opening().isEmpty());
  EXPECT_EQ(m.error(), QString::fromUtf8("\u201Creport.pdf\u201D could not be saved."));
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_TRUE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden).isEmpty());

  // A cancelled dialog writes nothing and shows no error.
  m.saveAs(rowNamed(m, "report.pdf"));
  // The spy is never cleared in this test, so the count to wait for grows by one with each
  // saveAs().
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 2; }, 60'000));
  m.cancelSave();
  EXPECT_TRUE(m.opening().isEmpty());
  EXPECT_EQ(m.error(), "");

  // A good Save As writes the first part of that name.
  m.saveAs(rowNamed(m, "report.pdf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 3; }, 60'000));
  const QString good = freshDir("files-save-good") + "/copy.pdf";
  m.saveTo(QUrl::fromLocalFile(good));
  EXPECT_EQ(m.error(), "");
  // The second part called report.pdf has other bytes, so this hash also shows which of the two
  // was written.
  EXPECT_EQ(sha256Of(good), mail.sha.value("report.pdf"));

  // A message removed after the list was drawn: neither spinner nor error.
  const int row = rowNamed(m, "lost.pdf");
  // Deleted straight in the store, with no event loop run before open(), so the row is still
  // listed when its message is gone.
  w.store->deleteMessage(offServer.id);
  m.open(row);
  EXPECT_TRUE(m.opening().isEmpty());
  EXPECT_EQ(m.error(), "");
}

}  // namespace
