// The clean-up and attachments views in a window over a real store and
// engine, driven by mouse and keys: boxes and the bulk bar, row actions,
// the empty texts, search, kinds, Open, Save As and Show Email.
#include "engine/mail_engine.h"
#include "peers/counting_server.h"
#include "platform/system_opener.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/engine_world.h"
#include "support/test_env.h"
#include "ui/dashboards/attachments_model.h"
#include "ui/dashboards/cleanup_model.h"
#include "ui/theme/theme_bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

#include <memory>


using namespace quirn;
using namespace quirn::test;

namespace {

// One view of the module in a window of its own.
struct ViewWindow {
  // Declared first and so destroyed last: the items made by this engine must not outlive it.
  QQmlEngine qml;
  std::unique_ptr<QQuickWindow> window;
  // Belongs to the window once the constructor is through; stays null when the view could not be
  // created.
  QQuickItem *root = nullptr;

  // Builds the view from a two-line QML document, so type must be the name of a type in the
  // module. A constructor cannot stop the test, so on a load error it records the failure and
  // leaves root null; check root before anything else.
  explicit ViewWindow(const char *type) {
    // Software rendering needs no graphics card. The choice must be made before the first window
    // starts its scene graph.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qml.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent c(&qml);
    c.setData(QByteArray("import QtQuick\nimport Quirn.Dashboards\n") + type + " {}\n", QUrl("qrc:/view-test.qml"));
    root = qobject_cast<QQuickItem *>(c.create());
    if (!root) {
      ADD_FAILURE() << c.errorString().toStdString();
      return;
    }
    window = std::make_unique<QQuickWindow>();
    // setParentItem puts the view into the picture and setParent hands its ownership to the
    // window. One does not imply the other.
    root->setParentItem(window->contentItem());
    root->setParent(window.get());
    window->resize(1100, 760);
    root->setSize(QSizeF(1100, 760));
    window->show();
    // Before it is exposed the window draws nothing, and clicks would come too early.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // The scene graph frees the textures of removed pictures at its next
  // frame: the view goes first, then one more frame, then the window.
  ~ViewWindow() {
    if (window && root) {
      delete root;
      // Cards the grid kept for reuse go later than the view itself.
      for (int i = 0; i < 2; ++i) {
        // Objects given to deleteLater are freed here by hand; the update and the wait then let a
        // frame run that can drop their textures.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window->update();
        QTest::qWait(100);
      }
    }
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Searches depth first and skips an invisible item with all its children, so null means "not
  // shown" as well as "not there". The tests rely on that for the bulk bar and the empty notes.
  // When rows share a name, the first one wins.
  static QQuickItem *findIn(QQuickItem *item, const QString &name) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem *child : item->childItems())
      if (QQuickItem *hit = findIn(child, name)) return hit;
    return nullptr;
  }
  QQuickItem *find(const char *name) { return findIn(window->contentItem(), QString::fromLatin1(name)); }
  // Keeps to the same rule on visibility but goes on below a hit, so nested items of one name are
  // all collected.
  static void allIn(QQuickItem *item, const QString &name, QList<QQuickItem *> &out) {
    if (!item || !item->isVisible()) return;
    if (item->objectName() == name) out << item;
    for (QQuickItem *child : item->childItems()) allIn(child, name, out);
  }
  QList<QQuickItem *> all(const char *name) {
    QList<QQuickItem *> out;
    allIn(window->contentItem(), QString::fromLatin1(name), out);
    return out;
  }
  QQuickItem *findPopup(const char *name) {
    // Menus and dialogs live in the window's overlay.
    return findIn(window->contentItem(), QString::fromLatin1(name));
  }
  // Clicks the middle of the item at its place in the scene, so the item must lie within the
  // window and be uncovered. On null the ASSERT leaves only this helper and the test runs on.
  void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_NE(item, nullptr);
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window.get(), button, Qt::NoModifier, p.toPoint());
    QTest::qWait(30);
  }
  void click(const char *name) { click(find(name)); }
  // Keys go to the window and from there to the item with focus, so click the field first. It
  // sends byte by byte and so takes ASCII only.
  void type(const char *text) {
    for (const char *c = text; *c; ++c) QTest::keyClick(window.get(), *c);
    QTest::qWait(30);
  }
  bool waitFor(const char *name) {
    return QTest::qWaitFor([&] { return find(name) != nullptr; }, 60'000);
  }
  // A missing item gives a marker text, so a comparison fails with a readable message where a null
  // pointer would crash.
  QString text(const char *name) {
    QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QString("<missing>");
  }
};

struct Senders : EngineWorld {
  Senders() : EngineWorld("views-cleanup") {
    clock.set(QDateTime::currentDateTimeUtc());
    int uid = 0;
    auto mail = [&](const QString &addr, bool seen) {
      ++uid;
      return put("acct1", "INBOX", uid, QString("Mail %1").arg(uid), FolderRole::inbox, [&](MailMessage &m) {
        m.from = Address{std::nullopt, addr};
        m.seen = seen;
        m.date = QDateTime::currentDateTimeUtc().addSecs(-3600 * uid);
      });
    };
    // The first two of three are unread, which makes the 66% the view test expects. Three mails
    // against the shop's two also put this sender on top, where find looks first.
    for (int i = 0; i < 3; ++i) news << mail("news@example.org", i > 1);
    for (int i = 0; i < 2; ++i) other << mail("shop@example.org", true);
  }
  QList<MailMessage> news, other;
};

TEST(CleanupView, BoxesBringTheBulkBarAndItsActionsEmptyTheSelection) {
  Senders w;
  // Declared after the world, so the view and its model go first, while the engine they point to
  // still exists.
  ViewWindow v("CleanupView");
  ASSERT_NE(v.root, nullptr);
  auto *model = v.root->property("cleanup").value<CleanupModel *>();
  ASSERT_NE(model, nullptr);
  model->setEngine(w.engine.get());
  ASSERT_TRUE(v.waitFor("senderRow"));
  EXPECT_EQ(v.find("bulkBar"), nullptr);
  EXPECT_EQ(v.find("cleanupEmpty"), nullptr);
  EXPECT_EQ(v.text("senderUnread"), "66% unread");

  const int queries = model->queries();
  v.click("senderBox");
  ASSERT_TRUE(v.waitFor("bulkBar"));
  EXPECT_EQ(v.text("bulkCount"), "1 selected");
  EXPECT_EQ(model->queries(), queries) << "a box tick reads nothing";
  v.click("bulkClear");
  EXPECT_EQ(model->selectedCount(), 0);
  EXPECT_EQ(v.find("bulkBar"), nullptr);

  v.click("senderBox");
  ASSERT_TRUE(v.waitFor("bulkArchive"));
  v.click("bulkArchive");
  EXPECT_EQ(model->selectedCount(), 0);
  for (const MailMessage &m : w.news) EXPECT_TRUE(w.engine->hidden().contains(m.id));
  for (const MailMessage &m : w.other) EXPECT_FALSE(w.engine->hidden().contains(m.id));

  // The row's menu files the sender under Other.
  v.click("rowMore");
  QQuickItem *item = nullptr;
  // The menu's entries turn visible only once it has opened, so the pointer is fetched inside the
  // wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (item = v.find("rowMoveToOther")) != nullptr; }, 60'000));
  v.click(item);
  EXPECT_EQ(w.engine->toastText(), "Future mail from this sender goes to Other");
}

TEST(CleanupView, NoSendersShowsTheEmptyNote) {
  EngineWorld w("views-cleanup-empty");
  ViewWindow v("CleanupView");
  ASSERT_NE(v.root, nullptr);
  v.root->property("cleanup").value<CleanupModel *>()->setEngine(w.engine.get());
  ASSERT_TRUE(v.waitFor("cleanupEmpty"));
  EXPECT_EQ(v.text("cleanupEmpty"), "No senders with more than one email in this period.");
  EXPECT_EQ(v.find("senderRow"), nullptr);
  // The button must pass its period on to the model, even with nothing listed.
  v.click("period365");
  EXPECT_EQ(v.root->property("cleanup").value<CleanupModel *>()->days(), 365);
}

// A message whose one part is a small text file.
QByteArray rawWith(const QString &filename, const QByteArray &data) {
  // The file name goes between double quotes as it is, so it must not hold one itself. Base64
  // keeps line breaks in the data from being taken for MIME structure.
  return "From: Carol <carol@example.org>\r\nSubject: Files\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nHi\r\n"
         "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
         filename.toUtf8() + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + data.toBase64() +
         "\r\n--b--\r\n";
}

// Answers a request for a raw message at once from a map, with no server behind it. An id that was
// not added gives empty bytes.
class RawSync : public FakeSync {
 public:
  using FakeSync::FakeSync;
  QHash<QString, QByteArray> raw;
  QFuture<QByteArray> fetchRawMessage(const MailMessage &message) override {
    return QtFuture::makeReadyFuture(raw.value(message.id));
  }
};

TEST(AttachmentsView, SearchKindsOpenSaveAndShowEmail) {
  EngineWorld w("views-files");
  // Borrowed from the shared pointer the factory returns, so it is good only while the engine
  // keeps that sync.
  RawSync *sync = nullptr;
  w.engine->setSyncFactory([&](const Account &) {
    auto s = std::make_shared<RawSync>(w.store.get());
    sync = s.get();
    return s;
  });
  // Makes the engine call the factory; until then sync is null and withFile could not add its
  // bytes.
  w.engine->syncAccount(w.accounts[0]);
  ASSERT_NE(sync, nullptr);
  int uid = 0;
  // A row needs only the stored body with its attachment name, while Open and Save As need the raw
  // message. Both are set here, under the same message id.
  auto withFile = [&](const QString &name, const QString &subject) {
    const MailMessage m = w.put("acct1", "INBOX", ++uid, subject, FolderRole::inbox, [&](MailMessage &msg) {
      msg.date = w.clock.now().addSecs(-60 * uid);
    });
    MailStore::LoadedBody b;
    b.hasAttachments = true;
    b.attachNames = name;
    w.store->storeLoadedBody(m.id, b);
    sync->raw.insert(m.id, rawWith(name, "bytes of " + name.toUtf8()));
    return m;
  };
  const MailMessage photo = withFile("Photo.JPG", "Holiday");
  withFile("backup.tar.gz", "Backup");

  ViewWindow v("AttachmentsView");
  ASSERT_NE(v.root, nullptr);
  auto *model = v.root->property("files").value<AttachmentsModel *>();
  ASSERT_NE(model, nullptr);
  model->setEngine(w.engine.get());
  // A new folder, so a file left by an earlier run cannot stand in for a fetched one.
  model->setRoot(freshDir("views-files-root"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->count() == 2; }, 60'000));
  EXPECT_EQ(v.find("attachmentsEmpty"), nullptr);

  // Kinds, then a search typed into the field.
  v.click("kindArchives");
  EXPECT_EQ(model->kind(), "Archives");
  EXPECT_EQ(model->count(), 1);
  v.click("kindAll");
  v.click("attachmentSearch");
  // Matches only through the subject "Holiday", since "Photo.JPG" holds no such letters; the
  // capitals show that case is ignored.
  v.type("HOLI");
  EXPECT_EQ(model->search(), "HOLI");
  ASSERT_EQ(model->count(), 1);
  EXPECT_EQ(v.text("fileName"), "Photo.JPG");
  // Typed behind the text already there, so the search is now "HOLIzzz" and matches nothing.
  v.type("zzz");
  ASSERT_TRUE(v.waitFor("attachmentsEmpty"));
  EXPECT_EQ(v.text("attachmentsEmpty"), "No attachments yet. Files show up here as messages download.");
  model->setSearch("");

  // A click opens the file.
  ASSERT_TRUE(v.waitFor("fileCard"));
  // Must exist before the click, so that the file is recorded here and not opened on the desktop.
  SystemOpener::Recording recording;
  v.click("fileName");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.opened().isEmpty(); }, 60'000));
  EXPECT_EQ(QFileInfo(recording.opened().first().toLocalFile()).fileName(), "Photo.JPG");

  // The menu shows the email.
  v.click(v.find("fileName"), Qt::RightButton);
  QQuickItem *show = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (show = v.find("fileShowEmail")) != nullptr; }, 60'000));
  v.click(show);
  // The selection is shared by the whole process, and showing an email puts exactly this one
  // message into it.
  EXPECT_EQ(AppState::shared().selection(), QSet<QString>{photo.id});

  // The menu's Save As fetches the file and asks where to save it.
  v.click(v.find("fileName"), Qt::RightButton);
  QQuickItem *save = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (save = v.find("fileSaveAs")) != nullptr; }, 60'000));
  // Connected before the click: the fake sync answers at once, and a later spy could miss the
  // signal.
  QSignalSpy ready(model, &AttachmentsModel::saveReady);
  v.click(save);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 1; }, 60'000));
  const QString target = freshDir("views-files-save") + "/chosen.jpg";
  // Stands in for the answer of the file dialog.
  model->saveTo(QUrl::fromLocalFile(target));
  EXPECT_TRUE(model->opening().isEmpty());
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The bytes match only if the attachment was picked out of the message and its base64 decoded.
  EXPECT_EQ(f.readAll(), QByteArray("bytes of Photo.JPG"));
}

// Searches that drop and bring back most rows hand cards that left the view
// to the rows that come into it: every card shown must show its own row,
// and no two cards one row.
TEST(AttachmentsView, EveryCardShowsItsOwnRowAsASearchNarrowsAndWidens) {
  EngineWorld w("views-files-cards");
  int uid = 0;
  for (int i = 0; i < 90; ++i) {
    // Every third file is a photo, from photo-00.jpg to photo-87.jpg; the other 60 are plans, such
    // as plan-01.pdf. Two digits throughout keep the search counts below easy to work out.
    const QString name = QString("%1-%2.%3").arg(i % 3 ? "plan" : "photo").arg(i, 2, 10, QChar('0')).arg(i % 3 ? "pdf" : "jpg");
    const MailMessage m = w.put("acct1", "INBOX", ++uid, "Files " + name, FolderRole::inbox, [&](MailMessage &msg) {
      msg.date = w.clock.now().addSecs(-60 * uid);
    });
    MailStore::LoadedBody b;
    b.hasAttachments = true;
    b.attachNames = name;
    ASSERT_TRUE(w.store->storeLoadedBody(m.id, b));
  }
  ViewWindow v("AttachmentsView");
  ASSERT_NE(v.root, nullptr);
  auto *model = v.root->property("files").value<AttachmentsModel *>();
  ASSERT_NE(model, nullptr);
  model->setEngine(w.engine.get());
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->count() == 90; }, 60'000));

  // What is wrong with the cards shown, or empty.
  const auto mismatch = [&] {
    QStringList wrong;
    QSet<int> rows;
    int shownCards = 0;
    for (QQuickItem *card : v.all("fileCard")) {
      // A card waiting in the grid's pool for a row has none, and is not drawn.
      const int row = card->property("index").toInt();
      if (row < 0) continue;
      ++shownCards;
      // What the model holds for the card's own index, compared next with the text the card draws.
      // A reused card that kept its old text differs here.
      const QString want = model->data(model->index(row), AttachmentsModel::NameRole).toString();
      const QString shown = ViewWindow::findIn(card, QStringLiteral("fileName"))->property("text").toString();
      if (shown != want) wrong << QString("row %1 shows %2, not %3").arg(row).arg(shown, want);
      // Two cards with the same index would each show the right name, so the check above would
      // miss them.
      if (rows.contains(row)) wrong << QString("row %1 twice").arg(row);
      rows.insert(row);
    }
    // Counts as a mismatch, since a grid that has not drawn yet would otherwise pass with nothing
    // checked.
    if (shownCards == 0) return QStringLiteral("no card shown");
    return wrong.join("; ");
  };
  struct Step {
    const char *search;
    int count;
  };
  // "8" finds 08 to 88 by the last digit, 9 files, and 80 to 89 by the first, 10 files; 88 is in
  // both, so 18. "plan-1" finds 10 to 19 without the photos 12, 15 and 18, so 7.
  const Step steps[] = {{"photo", 30}, {"", 90}, {"8", 18}, {"plan-1", 7}, {"", 90}, {"jpg", 30}, {"zz", 0}, {"", 90}};
  for (const Step &step : steps) {
    SCOPED_TRACE(step.search);
    model->setSearch(QString::fromLatin1(step.search));
    // The model's count follows the search at once, while the cards follow in later frames; that
    // is why only the cards are polled.
    ASSERT_EQ(model->count(), step.count);
    // With no match there is no card, and the wait for a clean result would run its full minute.
    if (step.count == 0) continue;
    QString wrong;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (wrong = mismatch()).isEmpty(); }, 60'000)) << qPrintable(wrong);
  }
}

// Names and subjects come from outside: markup in them is shown as it
// stands and fetches nothing, in the list and in the open confirm's title.
// Slashes written as entities survive the safe file name's "/" to "-".
TEST(DashboardViews, MarkupInMailTextIsShownAsTextAndFetchesNothing) {
  // Each image link below points at this server, so one picture loaded from mail text shows up as
  // a connection.
  CountingServer trap;
  const QString img = QString("<img src=http://127.0.0.1:%1/x>").arg(trap.httpPort());
  // The .sh ending makes this file a program, which brings up the confirm on opening.
  const QString script = QString("<img src='http:&#47;&#47;127.0.0.1:%1&#47;y'>.sh").arg(trap.httpPort());
  EngineWorld w("views-markup");
  RawSync *sync = nullptr;
  w.engine->setSyncFactory([&](const Account &) {
    auto s = std::make_shared<RawSync>(w.store.get());
    sync = s.get();
    return s;
  });
  w.engine->syncAccount(w.accounts[0]);
  ASSERT_NE(sync, nullptr);
  w.clock.set(QDateTime::currentDateTimeUtc());
  // Two mails from one address, because the clean-up list shows no sender with fewer. The first
  // carries the image markup as its file name, the second the script.
  for (int uid = 1; uid <= 2; ++uid) {
    const MailMessage m = w.put("acct1", "INBOX", uid, img, FolderRole::inbox, [&](MailMessage &msg) {
      msg.from = Address{img, "markup@example.org"};
      msg.date = QDateTime::currentDateTimeUtc().addSecs(-600 * uid);
    });
    MailStore::LoadedBody b;
    b.hasAttachments = true;
    b.attachNames = uid == 1 ? img : script;
    w.store->storeLoadedBody(m.id, b);
    sync->raw.insert(m.id, rawWith(*b.attachNames, "#!/bin/sh\necho hi\n"));
  }
  struct Row {
    const char *name;
    const char *type;
    std::function<void(ViewWindow &)> run;
  };
  const QList<Row> rows = {
      {"a sender's name in the clean-up list", "CleanupView",
       [&](ViewWindow &v) {
         v.root->property("cleanup").value<CleanupModel *>()->setEngine(w.engine.get());
         ASSERT_TRUE(v.waitFor("senderTitle"));
         EXPECT_EQ(v.text("senderTitle"), img);
       }},
      {"a file's name and its sender in the attachments grid", "AttachmentsView",
       [&](ViewWindow &v) {
         auto *files = v.root->property("files").value<AttachmentsModel *>();
         files->setEngine(w.engine.get());
         ASSERT_TRUE(QTest::qWaitFor([&] { return files->count() == 2; }, 60'000));
         QStringList names;
         for (QQuickItem *card : v.all("fileName"))
           names << card->property("text").toString();
         // Sorted because the cards' order is not the point. The script comes first: the names
         // differ after "src=", and a quote sorts before "h".
         names.sort();
         EXPECT_EQ(names, QStringList({script, img}));
       }},
      {"a program's name in the open confirm's title, and its answers", "AttachmentsView",
       [&](ViewWindow &v) {
         auto *files = v.root->property("files").value<AttachmentsModel *>();
         files->setEngine(w.engine.get());
         files->setRoot(freshDir("views-markup-root"));
         ASSERT_TRUE(QTest::qWaitFor([&] { return files->count() == 2; }, 60'000));
         SystemOpener::Recording recording;
         QQuickItem *card = nullptr;
         for (QQuickItem *c : v.all("fileName"))
           if (c->property("text").toString() == script) card = c;
         v.click(card);
         // A popup is no QQuickItem, so it is looked up among the view's QObject children and not
         // with find.
         QObject *confirm = v.root->findChild<QObject *>("openConfirm");
         ASSERT_NE(confirm, nullptr);
         // opened turns true only when the opening animation has ended, after which its buttons
         // stay put for a click.
         ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 60'000));
         QQuickItem *title = v.findPopup("openConfirmTitle");
         ASSERT_NE(title, nullptr);
         // 0 is Qt's plain text format. With automatic detection the markup would be read as rich
         // text and its entities turned back into slashes.
         EXPECT_EQ(title->property("textFormat").toInt(), 0) << "plain text";
         EXPECT_TRUE(title->property("text").toString().contains("&#47;")) << title->property("text").toString().toStdString();
         QTest::qWait(300);
         // Its own buttons answer: Cancel hands nothing on, Open the file.
         v.click(v.findPopup("openConfirmCancel"));
         // Waits until the popup is fully gone, so the next click lands on the card and not on the
         // closing popup.
         ASSERT_TRUE(QTest::qWaitFor([&] { return !confirm->property("visible").toBool(); }, 60'000));
         EXPECT_TRUE(recording.opened().isEmpty());
         v.click(card);
         ASSERT_TRUE(QTest::qWaitFor([&] { return confirm->property("opened").toBool(); }, 60'000));
         v.click(v.findPopup("openConfirmOpen"));
         ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.opened().isEmpty(); }, 60'000));
         // The card was clicked twice, but only the confirmed click may hand the file on.
         EXPECT_EQ(recording.opened().size(), 1);
       }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    ViewWindow v(r.type);
    ASSERT_NE(v.root, nullptr);
    r.run(v);
    // Leaves a late picture request time to arrive; a count read at once could be 0 too early.
    QTest::qWait(300);
    EXPECT_EQ(trap.connections(), 0);
  }
}

// Pictures for a person to look at, in the build folder's
// tests/ui/screenshots: both views full and empty, the clean-up list with
// its bulk bar, light and dark, at text scales 1.0 and 1.25.
TEST(DashboardPictures, BothViewsFullAndEmptyInLightAndDark) {
  Senders w;
  EngineWorld empty("views-pictures-empty");
  // The base world already uses 1 to 5 in the same INBOX, so these mails start at 101.
  int uid = 100;
  for (const char *name : {"Quarterly report.pdf", "Photo.JPG", "backup.tar.gz", "budget.xlsx", "invite.ics"}) {
    const MailMessage m = w.put("acct1", "INBOX", ++uid, QString("About ") + name, FolderRole::inbox,
                                [&](MailMessage &msg) { msg.date = w.clock.now().addSecs(-3600 * uid); });
    MailStore::LoadedBody b;
    b.hasAttachments = true;
    b.attachNames = QString::fromUtf8(name);
    w.store->storeLoadedBody(m.id, b);
  }
  const QString dir = QString::fromUtf8(QUIRN_SHOTS_DIR);
  QDir().mkpath(dir);
  // Two themes, two scales, two views, full and empty: 16 pictures, with names like
  // dashboards-cleanup-full-light-1.0.png.
  for (const bool dark : {false, true})
    for (const double scale : {1.0, 1.25})
      for (const char *type : {"CleanupView", "AttachmentsView"})
        for (const bool full : {true, false}) {
          const QString name = QString("dashboards-%1-%2-%3-%4")
                                   .arg(QString(type).remove("View").toLower(), full ? "full" : "empty",
                                        dark ? "dark" : "light", scale == 1.0 ? "1.0" : "1.25");
          SCOPED_TRACE(name.toStdString());
          // Both settings are shared by the process and set before the view is built, so it starts
          // with them. The last lines of the test put back light and 1.0 for whatever runs next.
          Prefs::shared().setAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
          Prefs::shared().setTextScale(scale);
          ViewWindow v(type);
          ASSERT_NE(v.root, nullptr);
          // The window's own colour shows wherever the view paints no background. It must be read
          // after the appearance is set, or the dark pictures would get the light canvas.
          v.window->setColor(ThemeBridge::shared().canvasColor());
          MailEngine *engine = full ? w.engine.get() : empty.engine.get();
          if (QString(type) == "CleanupView") {
            auto *m = v.root->property("cleanup").value<CleanupModel *>();
            m->setEngine(engine);
            // Brings the bulk bar into the picture.
            if (full) m->setSelected("news@example.org", true);
          } else {
            v.root->property("files").value<AttachmentsModel *>()->setEngine(engine);
          }
          QTest::qWait(200);
          const QImage img = v.window->grabWindow();
          ASSERT_FALSE(img.isNull());
          QSet<QRgb> colours;
          // Looks at every third pixel in both directions, about a ninth of the image. A window
          // that drew nothing has a single colour, while text with smoothed edges gives many, even
          // in an empty view.
          for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
          EXPECT_GT(colours.size(), 20) << "a blank window";
          EXPECT_TRUE(img.save(dir + "/" + name + ".png"));
        }
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setTextScale(1.0);
}

}  // namespace
