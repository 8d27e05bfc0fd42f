// The compose model and the quick reply against real servers: sending goes
// through the engine's outbox to the SMTP server, drafts land in Dovecot's
// Drafts with \Draft \Seen, and the draft a new copy replaces goes only once
// that copy is on the server.
#include "ui/compose/compose_model.h"
#include "ui/compose/draft_builders.h"
#include "ui/compose/compose_windows.h"
#include "ui/compose/rich_editor_bridge.h"

#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"
#include "peers/dovecot_server.h"
#include "peers/python_peer.h"
#include "peers/smtp_server.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "sync/imap_client_session.h"
#include "sync/raw_message_cache.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QGuiApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTextCursor>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

using namespace quirn;
using namespace quirn::test;

namespace {

// Milliseconds. The waits end as soon as their condition holds; the limit leaves room for real
// servers on a slow machine.
constexpr int kWait = 60000;

// Returns a complete raw message with CR LF line ends, as the servers expect. The id must carry
// its own angle brackets. Both values go in through one arg call, so a %2 inside the subject would
// not be replaced in turn.
QByteArray mailFromCarol(const QString &subject, const QString &id) {
  return QString("From: Carol <carol@example.org>\r\nTo: Ann <ann@example.com>\r\nSubject: %1\r\n"
                 "Message-ID: %2\r\nDate: Thu, 14 Mar 2024 10:00:00 +0000\r\nContent-Type: text/plain\r\n\r\n"
                 "Original words\r\n")
      .arg(subject, id)
      .toUtf8();
}

// One Dovecot user and an SMTP server behind a started engine.
class ComposePeers : public ::testing::Test {
protected:
  // The order is fixed: servers first, then the mailboxes, then the engine's settings, and start()
  // last, so that the first sync already finds the folders, the credentials and the certificates.
  // A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(dovecot_.isRunning()) << dovecot_.error().toStdString();
    ASSERT_TRUE(smtp_->isRunning()) << smtp_->error().toStdString();
    ASSERT_TRUE(dovecot_.addUser("ann", password_));
    for (const char *box : {"Sent", "Drafts"}) ASSERT_TRUE(dovecot_.createMailbox("ann", box));
    account_.id = "dove-ann";
    account_.email = "ann@example.com";
    account_.displayName = "Ann Lee";
    account_.username = "ann";
    account_.signatureHTML = "<p>-- Ann &amp; co</p>";
    account_.imap = {dovecot_.host(), int(dovecot_.imapsPort()), ConnectionSecurity::tls};
    // SMTP uses the plain port and upgrades with STARTTLS, while IMAP is encrypted from the start,
    // so the two connections take different ways into TLS.
    account_.smtp = {smtp_->host(), smtp_->plainPort(), ConnectionSecurity::startTLS};

    engine_.setStore(&store_);
    engine_.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setAccounts({account_});
    host_ = std::make_shared<EngineSyncHost>(engine_, [this](const Account &) { return password_; });
    AccountSync::Environment env;
    env.store = &store_;
    IMAPClientOptions imapOptions;
    // The certificates of the test server's own authority are handed over, so its certificate can
    // be verified instead of switching the check off. The outbox transport below gets the same for
    // SMTP.
    imapOptions.extraCaCertificates = dovecot_.caCertificates();
    env.sessions = imapClientSessions(imapOptions);
    env.bodiesDirectory = bodies_;
    engine_.setSyncFactory(accountSyncFactory(host_, env));
    OutboxTransport t;
    t.credential = [this](const Account &) { return password_; };
    t.extraCaCertificates = smtp_->caCertificates();
    engine_.setOutboxTransport(t);
    // With no undo period a queued message leaves at once instead of being held back. Prefs is
    // shared by the process, so TearDown sets it back to 10.
    Prefs::shared().setUndoSendSeconds(0);
    engine_.start();
    // INBOX, Sent and Drafts make three. Tests that save drafts need the folders in the store, so
    // none begins before the first listing is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store_.folders(account_.id).size() >= 3; }, kWait));
  }
  void TearDown() override {
    // Sync is stopped while the engine, the store and the servers are all still alive, before the
    // fixture's members are destroyed.
    engine_.stopSync(account_.id);
    Prefs::shared().setUndoSendSeconds(10);
  }

  ComposeContext context() {
    ComposeContext c;
    const Account a = account_;
    c.account = [a](const QString &id) { return id == a.id ? std::optional<Account>(a) : std::nullopt; };
    c.engine = &engine_;
    c.store = &store_;
    // The cache works on the same directory that the sync was given for bodies, bodies_.
    c.rawCache = &cache_;
    return c;
  }

  // The stored copy of a message, once the sync has it.
  std::optional<MailMessage> stored(const QString &folder, const QString &subject) {
    std::optional<MailMessage> found;
    QElapsedTimer asked;
    QTest::qWaitFor(
        [&] {
          // The timer is invalid at first, so the first poll asks for a refresh right away. After
          // that at most one refresh goes out every two seconds, however often qWaitFor runs the
          // condition.
          if (!asked.isValid() || asked.elapsed() > 2000) {
            engine_.refresh(false);
            asked.start();
          }
          for (const MailMessage &m : store_.messages("account=? AND folder=?", {account_.id, folder}, 50))
            if (m.subject == subject) found = m;
          return found.has_value();
        },
        kWait);
    return found;
  }

  // Asks Dovecot itself rather than the store, so the tests see what is really on the server and
  // not what the client believes. The value is a snapshot; callers that expect a change poll it.
  QStringList subjectsIn(const QString &folder) {
    QStringList out;
    for (const QJsonValue &v : dovecot_.peekFolders("ann", password_, {folder})[folder].toArray())
      out << v.toObject()["subject"].toString();
    return out;
  }

  // Makes the Drafts folder read-only to Dovecot's mail user: an APPEND
  // there fails. The number of folders changed.
  int lockDrafts() {
    int locked = 0;
    // The Hidden filter is needed because the folder's directory name starts with a dot and would
    // otherwise be skipped.
    QDirIterator it(dovecot_.dir(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // Matches the Drafts directory and also the directories inside it, since their paths contain
      // the same part.
      if (!path.contains("/.Drafts")) continue;
      // Leaves read and execute for all and takes away write. Execute has to stay, or the
      // directories could no longer be entered, neither by Dovecot nor by this iterator.
      if (QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther))
        ++locked;
    }
    return locked;
  }

  DovecotServer dovecot_;
  // smtp_ is initialised before password_, so it can't use that member and repeats the value. The
  // two must stay equal, or the server refuses the login.
  std::unique_ptr<SMTPServer> smtp_ = [] {
    SMTPServer::Options so;
    so.users = QJsonObject{{"ann", "s3cret"}};
    return std::make_unique<SMTPServer>(so);
  }();
  QString password_ = "s3cret";
  Account account_;
  // The order of these members matters: cache_ is built from bodies_, and the engine comes after
  // the store it points to, so it is destroyed first.
  QString bodies_ = freshDir("compose-bodies");
  RawMessageCache cache_{bodies_};
  MailStore store_{freshDir("compose-peers") + "/mail.sqlite"};
  MailEngine engine_;
  std::shared_ptr<EngineSyncHost> host_;
};

TEST_F(ComposePeers, SendReachesTheSMTPServerThroughTheOutbox) {
  ComposeDraft d;
  d.accountID = account_.id;
  d.to = {{QString("Bob"), "bob@example.net"}};
  d.subject = "From the model";
  ComposeModel model(d, context());
  QTextDocument doc;
  model.setTextDocument(&doc);
  model.loadInitialText();
  QTextCursor(&doc).insertText("Hello Bob");
  model.send();
  // This says only that the message was accepted into the outbox. Delivery happens later in the
  // event loop, so the server's list is polled next.
  ASSERT_TRUE(model.sent());
  ASSERT_TRUE(QTest::qWaitFor([&] { return smtp_->messages().size() == 1; }, kWait));
  const SMTPServer::Message m = smtp_->messages().first();
  // These are the recipients the server was given for delivery, not the To header in the message
  // data.
  EXPECT_EQ(m.to, QStringList{"bob@example.net"});
  EXPECT_TRUE(m.data.contains("Subject: From the model"));
}

TEST_F(ComposePeers, SavedDraftReplacesTheOldOneOnlyOnceOnTheServer) {
  ASSERT_TRUE(dovecot_.deliver("ann", "Drafts", mailFromCarol("Old draft", "<old-draft@example.com>")));
  // The message to replace has to be one the sync has brought in, as draftToReplace takes a stored
  // message and not just an id.
  const std::optional<MailMessage> old = stored("Drafts", "Old draft");
  ASSERT_TRUE(old);

  ComposeDraft d;
  d.accountID = account_.id;
  d.to = {{std::nullopt, "bob@example.net"}};
  d.subject = "New draft";
  d.draftToReplace = old;
  ComposeModel model(d, context());
  QTextDocument doc;
  model.setTextDocument(&doc);
  model.loadInitialText();
  bool saved = false;
  // Connected before saveDraft, so the signal can't be missed however early it comes.
  QObject::connect(&model, &ComposeModel::draftSaved, [&] { saved = true; });
  // nullopt means that the save has started. The upload itself is still to come.
  ASSERT_EQ(model.saveDraft(), std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return saved; }, kWait));
  // Waits for exactly one subject. Between the upload and the delete both drafts are on the
  // server, so the list may well hold two entries for a while.
  ASSERT_TRUE(QTest::qWaitFor([&] { return subjectsIn("Drafts") == QStringList{"New draft"}; }, kWait))
      << subjectsIn("Drafts").join(", ").toStdString();
  bool ok = false;
  // Fetches the flags from the server's own side, picking the message by its subject. The old
  // draft was delivered without flags by this test, so it could not stand in for the new one.
  const QByteArray flags =
      dovecot_.doveadm({"fetch", "-u", "ann", "flags", "mailbox", "Drafts", "HEADER", "Subject", "New draft"}, {}, &ok);
  ASSERT_TRUE(ok) << flags.toStdString();
  EXPECT_TRUE(flags.contains("\\Draft")) << flags.toStdString();
  EXPECT_TRUE(flags.contains("\\Seen")) << flags.toStdString();
}

TEST_F(ComposePeers, RefusedDraftUploadLeavesTheOldDraft) {
  // The old copy lives elsewhere; Drafts takes nothing: the server comes
  // back from a delete with a new one, so its folder is made read-only to
  // Dovecot's mail user instead.
  ASSERT_TRUE(dovecot_.deliver("ann", "INBOX", mailFromCarol("Kept draft", "<kept@example.com>")));
  // The old copy sits in INBOX, which stays writable. A wrong delete would succeed there and be
  // noticed, whereas in the locked Drafts it could fail along with the upload and hide the
  // mistake.
  const std::optional<MailMessage> old = stored("INBOX", "Kept draft");
  ASSERT_TRUE(old);
  ASSERT_GE(lockDrafts(), 1);

  ComposeDraft d;
  d.accountID = account_.id;
  d.subject = "Never stored";
  d.draftToReplace = old;
  ComposeModel model(d, context());
  bool saved = false;
  QObject::connect(&model, &ComposeModel::draftSaved, [&] { saved = true; });
  // Still nullopt: the refusal comes from the server later, so it can't be in the return value and
  // is shown as a toast instead.
  ASSERT_EQ(model.saveDraft(), std::nullopt);
  // Any toast other than the success text counts as the report of the failure. If the draft were
  // saved after all, this wait would run out and fail.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !engine_.toastText().isEmpty() && engine_.toastText() != "Draft saved"; },
                              kWait));
  EXPECT_FALSE(saved);
  // Give a wrong delete the time to reach the server.
  QTest::qWait(3000);
  // One more sync round, so that a delete still waiting on the client side would also be carried
  // out before the server is asked.
  engine_.refresh(false);
  QTest::qWait(2000);
  EXPECT_EQ(subjectsIn("INBOX"), QStringList{"Kept draft"});
}

TEST_F(ComposePeers, QuickReplyArrivesEscapedWithTheSignature) {
  ASSERT_TRUE(dovecot_.deliver("ann", "INBOX", mailFromCarol("Question", "<question@example.org>")));
  const std::optional<MailMessage> m = stored("INBOX", "Question");
  ASSERT_TRUE(m);
  // The cached raw message is what the quote is made of.
  ASSERT_TRUE(cache_.write(m->id, mailFromCarol("Question", "<question@example.org>")));
  // The text holds an ampersand, angle brackets, quotes and a line feed, so each kind of escaping
  // shows in the result. nullopt means that the reply was queued.
  EXPECT_EQ(sendQuickReply(*m, "Fish & <chips>\n\"soon\"", false, context()), std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return smtp_->messages().size() == 1; }, kWait));
  const SMTPServer::Message sent = smtp_->messages().first();
  EXPECT_EQ(sent.to, QStringList{"carol@example.org"});
  // Python's email package reads the message, so the check doesn't rely on the program's own MIME
  // code to judge what that code has written. get_body picks the HTML and the plain part out of
  // the structure.
  const char *script = R"PY(
import email, email.policy, json, sys
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
print(json.dumps({'subject': msg['Subject'], 'inReplyTo': msg['In-Reply-To'],
  'html': msg.get_body(('html',)).get_content(), 'plain': msg.get_body(('plain',)).get_content()}))
)PY";
  const PythonResult py = runPython(script, {}, sent.data);
  ASSERT_TRUE(py.ok()) << py.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(py.out).object();
  EXPECT_EQ(o["subject"].toString(), "Re: Question");
  EXPECT_EQ(o["inReplyTo"].toString(), "<question@example.org>");
  // The typed text is escaped and its line feed becomes <br>. Two more <br> follow, then the
  // signature's HTML as it is: escaping that a second time would turn "&amp;" into "&amp;amp;".
  EXPECT_TRUE(o["html"].toString().contains("Fish &amp; &lt;chips&gt;<br>&quot;soon&quot;<br><br><p>-- Ann &amp; co</p>"))
      << o["html"].toString().toStdString();
  // Mail uses CR LF line ends; they are reduced to line feeds so that the comparison below can be
  // written plainly.
  const QString plain = o["plain"].toString().replace("\r\n", "\n");
  EXPECT_TRUE(plain.startsWith("Fish & <chips>\n\"soon\"\n\n-- Ann & co\n\n")) << plain.toStdString();
  EXPECT_TRUE(plain.contains("> Original words")) << plain.toStdString();

  // The user's own message sent only to Bcc has no one to answer.
  MailMessage own = *m;
  // With the account's own address as the sender, the reply can't go back to From, and the lists
  // cleared below leave nobody else.
  own.from = {std::nullopt, "ann@example.com"};
  own.to.clear();
  own.cc.clear();
  own.replyTo.clear();
  EXPECT_EQ(sendQuickReply(own, "hi", false, context()), "This message has no recipient to reply to.");
  // Gives a wrongly queued message time to reach the server. The count must still be the one from
  // the first reply.
  QTest::qWait(1500);
  EXPECT_EQ(smtp_->messages().size(), 1);
}

// Typed fields never become header lines of their own: a line break in the
// subject or in a recipient's text either stays inside its header or the
// window refuses the send and says why.
TEST_F(ComposePeers, LineBreaksInTheWindowsFieldsAddNoHeader) {
  // The software renderer lets the windows draw without a graphics card. Qt requires this choice
  // before the first QQuickWindow is created, so it comes ahead of everything else about windows.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQmlEngine qml;
  // Lets the engine find the QML modules that are compiled into the binary as resources.
  qml.addImportPath(QStringLiteral("qrc:/"));
  ComposeWindows windows(qml, context());
  const struct {
    const char *name;
    const char *subject;
    const char *to;
  } cases[] = {
      {"CR LF in the subject", "Hello\r\nBcc: evil@example.org", "bob@example.net"},
      {"LF in the subject", "Hello\nX-Evil: yes", "bob@example.net"},
      {"CR LF in a recipient's name", "Plain", "\"Bob\r\nBcc: evil@example.org\" <bob@example.net>"},
      {"CR LF after an address", "Plain", "bob@example.net\r\nBcc: evil@example.org"},
  };
  // Counts the messages actually sent. The server keeps its list over all rows, so its size is
  // compared with this running total and not with the row number.
  int delivered = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ComposeDraft d;
    d.accountID = account_.id;
    QQuickWindow *w = windows.open(d);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kWait));
    // A successful send closes the window and destroys the model with it. The QPointer turns null
    // then, which is what the check after the click relies on.
    QPointer<ComposeModel> model = w->property("model").value<ComposeModel *>();
    QPointer<QQuickWindow> window = w;
    // Set on the model and not typed into the window's fields, so that no text field can drop or
    // change the line breaks on the way.
    model->setSubject(QString::fromUtf8(c.subject));
    model->setPendingTo(QString::fromUtf8(c.to));
    QTextCursor(model->textDocument()).insertText("Body words");
    QObject *send = w->findChild<QObject *>("composeSend");
    ASSERT_NE(send, nullptr);
    // Emits the button's clicked signal by name, which runs the same handler as a real click
    // without needing the pointer's position.
    ASSERT_TRUE(QMetaObject::invokeMethod(send, "clicked"));
    // Runs the event loop briefly, so the window can close and be deleted before the model is
    // looked at.
    QTest::qWait(50);
    // A sent message closes (and so ends) its window.
    if (model && !model->sent()) {
      // Refused: the reason shows and the window keeps the message.
      EXPECT_FALSE(w->findChild<QObject *>("composeError")->property("text").toString().isEmpty());
      EXPECT_TRUE(w->isVisible());
      // The body has words in it, so closing would bring up the question about saving. Marking the
      // message as sent lets the window go without it.
      model->markSent();
      w->close();
      continue;
    }
    ++delivered;
    ASSERT_TRUE(QTest::qWaitFor([&] { return smtp_->messages().size() == delivered; }, kWait));
    const SMTPServer::Message m = smtp_->messages().last();
    // Checks the delivery addresses apart from the headers: an added recipient could get the
    // message without any trace in the header lines.
    for (const QString &r : m.to) EXPECT_FALSE(r.contains("evil")) << r.toStdString();
    // Lists the names of the headers as a mail reader would see them, in lower case because header
    // names don't depend on case. Text that stays folded inside the subject doesn't appear as a
    // name, but a "Bcc:" line of its own does.
    const char *script = R"PY(
import email, email.policy, json, sys
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
print(json.dumps({'names': [k.lower() for k in msg.keys()], 'bcc': str(msg['Bcc'])}))
)PY";
    const PythonResult py = runPython(script, {}, m.data);
    ASSERT_TRUE(py.ok()) << py.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(py.out).object();
    const QJsonArray names = o["names"].toArray();
    for (const QJsonValue &n : names) {
      EXPECT_NE(n.toString(), "bcc") << m.data.toStdString();
      EXPECT_NE(n.toString(), "x-evil") << m.data.toStdString();
    }
  }
}

// The close check against the server: Save Draft through the window's
// question stores a \Draft \Seen copy in Drafts and closes the window.
TEST_F(ComposePeers, SaveDraftFromTheCloseQuestionLandsInDrafts) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  ComposeWindows windows(qml, context());
  ComposeDraft d;
  d.accountID = account_.id;
  d.to = {{std::nullopt, "bob@example.net"}};
  d.subject = "Closed with words";
  QQuickWindow *w = windows.open(d);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kWait));
  auto *model = w->property("model").value<ComposeModel *>();
  // Without typed words the model would have no content beyond the signature, and the close
  // question checked below depends on there being some.
  QTextCursor(model->textDocument()).insertText("Words worth keeping");
  // This doesn't close the window yet: it stays open behind the question until one of the answers
  // is chosen.
  w->close();
  QTest::qWait(50);
  ASSERT_TRUE(w->findChild<QObject *>("composeCloseQuestion")->property("visible").toBool());
  ASSERT_TRUE(QMetaObject::invokeMethod(w->findChild<QObject *>("composeSaveDraft"), "clicked"));
  // The window goes as soon as the save has started, so an empty count says nothing about the
  // server yet. That is why Drafts is polled separately below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return windows.count() == 0; }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return subjectsIn("Drafts").contains("Closed with words"); }, kWait))
      << subjectsIn("Drafts").join(", ").toStdString();
  bool ok = false;
  const QByteArray flags = dovecot_.doveadm(
      {"fetch", "-u", "ann", "flags", "mailbox", "Drafts", "HEADER", "Subject", "Closed with words"}, {}, &ok);
  ASSERT_TRUE(ok) << flags.toStdString();
  EXPECT_TRUE(flags.contains("\\Draft")) << flags.toStdString();
  EXPECT_TRUE(flags.contains("\\Seen")) << flags.toStdString();
}

// Save Draft closes the window before the server answers; when the server
// then refuses the copy, the message comes back in a new window with its
// words, recipients and subject, and says why.
TEST_F(ComposePeers, DraftRefusedAfterTheWindowClosedComesBackInAWindow) {
  // Locked before the window opens, so that the upload started by Save Draft is certain to meet
  // the read-only folder.
  ASSERT_GE(lockDrafts(), 1);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  ComposeWindows windows(qml, context());
  ComposeDraft d;
  d.accountID = account_.id;
  d.to = {{std::nullopt, "bob@example.net"}};
  d.subject = "Kept through a refusal";
  // A QPointer, because the test has to notice when this window is really deleted. It turns null
  // then, and the wait below ends.
  QPointer<QQuickWindow> first = windows.open(d);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first, kWait));
  auto *model = first->property("model").value<ComposeModel *>();
  QTextCursor(model->textDocument()).insertText("Words worth keeping ");
  // Left as typed text that was never committed, to check that an address still in the field
  // survives the save and the way back.
  model->setPendingCc("carol@example.org");
  first->close();
  QTest::qWait(50);
  ASSERT_TRUE(first->findChild<QObject *>("composeCloseQuestion")->property("visible").toBool());
  ASSERT_TRUE(QMetaObject::invokeMethod(first->findChild<QObject *>("composeSaveDraft"), "clicked"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !first; }, kWait)) << "the first window stayed";

  QQuickWindow *again = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Nothing hands the test the new window, so it is looked for among the application's
        // top-level windows by its object name. Since the first one is already gone, a visible
        // match is the one that came back.
        for (QWindow *w : QGuiApplication::topLevelWindows())
          if (w->objectName() == "compose" && w->isVisible()) again = qobject_cast<QQuickWindow *>(w);
        return again != nullptr;
      },
      kWait))
      << "no window came back; toast: " << engine_.toastText().toStdString();
  // Exactly one: the message must not come back twice.
  EXPECT_EQ(windows.count(), 1);
  EXPECT_EQ(again->property("subject").toString(), "Kept through a refusal");
  EXPECT_EQ(again->property("recipients").toString(), "bob@example.net");
  EXPECT_EQ(again->property("cc").toString(), "carol@example.org");
  const QString body = again->property("body").toString();
  EXPECT_TRUE(body.startsWith("Words worth keeping")) << body.toStdString();
  // The body that comes back already contains the signature. If opening the window added it once
  // more, the count would be 2.
  EXPECT_EQ(body.count("-- Ann & co"), 1) << body.toStdString();
  const QString shown = again->findChild<QObject *>("composeError")->property("text").toString();
  EXPECT_TRUE(shown.startsWith("The draft wasn't saved: ")) << shown.toStdString();
  // A text longer than the fixed beginning means that a reason follows it. The wording isn't
  // compared, as it comes from the server.
  EXPECT_GT(shown.size(), QString("The draft wasn't saved: ").size()) << "the server's reason is missing";
  EXPECT_TRUE(subjectsIn("Drafts").isEmpty());
  // As with a refused send, this keeps the close question from coming up again, so the window can
  // close and the count can reach 0.
  again->property("model").value<ComposeModel *>()->markSent();
  again->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return windows.count() == 0; }, kWait));
}

// A picture inserted in the window's editor goes out as an inline part of a
// multipart/related body whose Content-ID the HTML names; a bolded word stays
// bold. Sent by Ctrl+Return in the window.
TEST_F(ComposePeers, PictureInTheEditorGoesOutAsARelatedPart) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  const QString picture = freshDir("compose-picture") + "/dot.png";
  {
    // A small real PNG on disk, since insertPicture takes the address of a file. The inner block
    // ends the image's life once it is saved.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
  }
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  ComposeWindows windows(qml, context());
  ComposeDraft d;
  d.accountID = account_.id;
  d.to = {{QString("Bob"), "bob@example.net"}};
  d.subject = "A picture";
  QQuickWindow *w = windows.open(d);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kWait));
  auto *model = w->property("model").value<ComposeModel *>();
  auto *bridge = w->findChild<RichEditorBridge *>();
  ASSERT_NE(bridge, nullptr);
  // These 13 characters fix the positions used next: 13 is the end of the typed text, and 9 to 12
  // enclose "dot".
  QTextCursor(model->textDocument()).insertText("See this dot ");
  ASSERT_TRUE(bridge->insertPicture(13, 13, QUrl::fromLocalFile(picture)));
  // The picture went in behind the word, so the positions 9 to 12 still mean "dot" after the
  // insertion.
  bridge->toggleBold(9, 12);
  // The shortcut works only in the active window, so the key press has to wait until the window
  // has become active.
  w->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w, kWait));
  QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return smtp_->messages().size() == 1; }, kWait)) << "Ctrl+Return sent nothing";
  // Takes the structure apart: how many multipart/related parts there are, and for each image its
  // Content-ID without angle brackets, its type, whether its data begins with the PNG signature,
  // and whether it sits directly inside a related part. An image placed elsewhere in the message
  // would give inRelated as false.
  const char *script = R"PY(
import email, email.policy, json, sys
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
html = msg.get_body(('html',))
related = [p for p in msg.walk() if p.get_content_type() == 'multipart/related']
images = [p for p in msg.walk() if p.get_content_maintype() == 'image']
out = {'html': html.get_content(), 'related': len(related), 'images': []}
for p in images:
    cid = (p['Content-ID'] or '').strip('<>')
    data = p.get_content()
    out['images'].append({'cid': cid, 'type': p.get_content_type(), 'png': data[:8] == b'\x89PNG\r\n\x1a\n',
                          'inRelated': any(p in r.iter_parts() for r in related)})
print(json.dumps(out))
)PY";
  const PythonResult py = runPython(script, {}, smtp_->messages().first().data);
  ASSERT_TRUE(py.ok()) << py.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(py.out).object();
  const QString html = o["html"].toString();
  EXPECT_TRUE(html.contains("<b>dot</b>")) << html.toStdString();
  EXPECT_EQ(o["related"].toInt(), 1) << py.out.toStdString();
  const QJsonArray images = o["images"].toArray();
  // An ASSERT, since the lines below read the first image and would make no sense with none. More
  // than one would mean that the picture was attached twice.
  ASSERT_EQ(images.size(), 1) << py.out.toStdString();
  const QJsonObject image = images[0].toObject();
  const QString cid = image["cid"].toString();
  EXPECT_TRUE(cid.startsWith("img1-") && cid.endsWith("@quirn")) << cid.toStdString();
  // The HTML must name the very id that the part carries. If the two differed, a reader could not
  // connect them and would show a missing picture in the text.
  EXPECT_TRUE(html.contains("cid:" + cid)) << html.toStdString();
  EXPECT_EQ(image["type"].toString(), "image/png");
  EXPECT_TRUE(image["png"].toBool());
  EXPECT_TRUE(image["inRelated"].toBool());
}

}  // namespace
