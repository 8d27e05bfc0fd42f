// The tray popover against real servers: its Archive and Read reach Dovecot
// (Python's imaplib reads the folders back), and its quick reply reaches the
// SMTP server once the undo delay has passed, with the headers, quote and
// text that Python's email reader finds; the answered message is read in the
// store (the sqlite3 program) and on the server.
#include "app/menu_bar_model.h"
#include "app/menu_bar_popover.h"
#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"
#include "peers/dovecot_server.h"
#include "peers/python_peer.h"
#include "peers/smtp_server.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "sync/imap_client_session.h"
#include "sync/raw_message_cache.h"
#include "ui/list/main_window.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quirn;
using namespace quirn::test;

namespace {

// An upper limit in milliseconds, not a delay: each wait ends as soon as its condition holds.
constexpr int kWait = 60000;

// Searches depth first through the visual children, since items made by a view need not be QObject
// children of the item that shows them. A null root gives null, so one search can be passed
// straight into another.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findItem(child, name)) return hit;
  return nullptr;
}

// Runs the event loop for at least 100 ms in five rounds, so that changes which trigger further
// changes, such as bindings and layout, can finish.
void settle() {
  for (int i = 0; i < 5; ++i) QTest::qWait(20);
}

// Mail from Carol, dated now so that the sync fetches its body at once.
QByteArray fromCarol(const QString &subject, const QString &body) {
  const QString id = QString(subject).replace(' ', '-').toLower();
  // The four values are filled in by one arg() call, so a percent sign inside a value is not taken
  // for a place marker. The empty line before %4 ends the headers.
  return QString("From: Carol Jones <carol@one.example>\r\nTo: Ann Lee <ann@example.com>\r\n"
                 "Subject: %1\r\nMessage-ID: <%2@one.example>\r\nReferences: <start-%2@one.example>\r\n"
                 "Date: %3\r\nContent-Type: text/plain\r\n\r\n%4\r\n")
      .arg(subject, id, QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date), body)
      .toUtf8();
}

// Each test gets a new fixture with its own servers, store and engine. Mail goes from Dovecot
// through the sync into store_ and the raw cache, and from there through model_ to the popover;
// clicks go the other way, through the engine to the IMAP or SMTP server. Only the preferences are
// shared with other tests.
class MenuBarPeers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Closing the popover or the main window must not make the application quit in the middle of a
    // test.
    QGuiApplication::setQuitOnLastWindowClosed(false);
  }

  void SetUp() override {
    ASSERT_TRUE(dovecot_.isRunning()) << dovecot_.error().toStdString();
    ASSERT_TRUE(smtp_->isRunning()) << smtp_->error().toStdString();
    ASSERT_TRUE(dovecot_.addUser("ann", password_));
    for (const char *box : {"Archive", "Sent", "Drafts", "Trash"}) ASSERT_TRUE(dovecot_.createMailbox("ann", box));
    // All three messages are delivered before the engine starts, one for each action: archive,
    // mark as read and reply.
    ASSERT_TRUE(dovecot_.deliver("ann", "INBOX", fromCarol("Archive me", "Old news.")));
    ASSERT_TRUE(dovecot_.deliver("ann", "INBOX", fromCarol("Read me", "Just so you know.")));
    ASSERT_TRUE(dovecot_.deliver("ann", "INBOX", fromCarol("Lunch", "Lunch at noon on Friday?")));
    account_.id = "dove-ann";
    account_.email = "ann@example.com";
    account_.displayName = "Ann Lee";
    account_.username = "ann";
    // IMAP uses TLS from the first byte, while SMTP starts on the plain port and upgrades with
    // STARTTLS. Both need the test servers' certificates, which are handed over below.
    account_.imap = {dovecot_.host(), int(dovecot_.imapsPort()), ConnectionSecurity::tls};
    account_.smtp = {smtp_->host(), smtp_->plainPort(), ConnectionSecurity::startTLS};

    // The store, buses, accounts, sync factory and outbox transport are all set before
    // engine_.start() at the end, so the first sync already runs with them.
    engine_.setStore(&store_);
    engine_.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine_.setAccounts({account_});
    host_ = std::make_shared<EngineSyncHost>(engine_, [this](const Account &) { return password_; });
    AccountSync::Environment env;
    env.store = &store_;
    IMAPClientOptions imapOptions;
    imapOptions.extraCaCertificates = dovecot_.caCertificates();
    env.sessions = imapClientSessions(imapOptions);
    // The sync writes to the same directory that cache_ reads, which is how the wait below can
    // tell that a body has been fetched.
    env.bodiesDirectory = bodies_;
    engine_.setSyncFactory(accountSyncFactory(host_, env));
    OutboxTransport t;
    t.credential = [this](const Account &) { return password_; };
    t.extraCaCertificates = smtp_->caCertificates();
    engine_.setOutboxTransport(t);
    // One second keeps the undo delay in play but short; TearDown sets it to 10 again.
    Prefs::shared().setUndoSendSeconds(1);
    // Every inbox: the test's mail is not sorted into the important view.
    Prefs::shared().setSmartInbox(false);

    app_ = std::make_unique<AppState>(Prefs::shared());
    main_ = std::make_unique<MainWindow>(*app_, engine_, Prefs::shared());
    ASSERT_TRUE(main_->open());
    model_ = std::make_unique<MenuBarModel>(engine_, store_, Prefs::shared(), *app_);
    model_->setComposeContext(context());
    // The popover is built on the main window's QML engine, so main_ must exist before it and
    // outlive it.
    popover_ = std::make_unique<MenuBarPopover>(main_->qml(), *model_);
    engine_.start();

    popover_->toggle(QRect(), QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover_->window(), kWait));
    // All three listed, their bodies fetched (the quote comes from them).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // Counts the listed entries whose raw message is already in the cache. The number
          // reaches 3 only when all the delivered mail is both listed and fetched.
          int loaded = 0;
          for (const MailMessage &m : model_->entries()) loaded += cache_.read(m.id).has_value() ? 1 : 0;
          return loaded == 3;
        },
        kWait))
        << model_->entries().size() << " listed";
    // Lets the new entries get their final place, because click() works out its position from the
    // layout.
    settle();
  }

  void TearDown() override {
    // The popover goes first because it uses both the model and the main window's QML engine. The
    // sync is stopped while the store and the servers still exist.
    popover_.reset();
    model_.reset();
    main_.reset();
    engine_.stopSync(account_.id);
    Prefs::shared().setUndoSendSeconds(10);
    Prefs::shared().setSmartInbox(true);
  }

  ComposeContext context() {
    ComposeContext c;
    // The lambda captures a copy of the account, so it does not depend on the fixture. The engine,
    // store and cache are passed as pointers and must outlive the model.
    const Account a = account_;
    c.account = [a](const QString &id) { return id == a.id ? std::optional<Account>(a) : std::nullopt; };
    c.engine = &engine_;
    c.store = &store_;
    c.rawCache = &cache_;
    return c;
  }

  MailMessage listed(const QString &subject) const {
    for (const MailMessage &m : model_->entries())
      if (m.subject == subject) return m;
    // This marks the test as failed but does not stop it; the caller goes on with an empty
    // message.
    ADD_FAILURE() << "not listed: " << subject.toStdString();
    return {};
  }
  // Entries repeat the same control names, so the entry is found first by its message id and the
  // control then only inside it. If either is missing the result is null, which click() reports.
  QQuickItem *entryItem(const MailMessage &m, const QString &name) const {
    return findItem(findItem(popover_->window()->contentItem(), "entry-" + m.id), name);
  }
  // A failed assertion here leaves only this function and the test body goes on. The click goes to
  // the middle of the item, converted from its own coordinates to those of the scene.
  void click(QQuickItem *target) {
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->isVisible());
    const QPointF c = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(popover_->window(), Qt::LeftButton, {}, c.toPoint());
    settle();
  }

  QJsonObject peek() const { return dovecot_.peekFolders("ann", password_, {"INBOX", "Archive"}); }
  // The subjects are sorted, so the order in which the server lists them does not matter. An
  // absent folder gives an empty list.
  static QStringList subjectsIn(const QJsonObject &view, const QString &folder) {
    QStringList out;
    for (const QJsonValue &v : view.value(folder).toArray()) out << v.toObject().value("subject").toString();
    out.sort();
    return out;
  }
  static QStringList flagsOf(const QJsonObject &view, const QString &folder, const QString &subject) {
    for (const QJsonValue &v : view.value(folder).toArray())
      if (v.toObject().value("subject").toString() == subject) {
        QStringList f;
        for (const QJsonValue &x : v.toObject().value("flags").toArray()) f << x.toString();
        return f;
      }
    // Tells a message that is not in the folder from one that is there without flags, which gives
    // an empty list.
    return {"<missing>"};
  }
  // Each round asks the server again, so the test function sees a fresh view and not the state
  // from when the wait began.
  bool serverShows(const std::function<bool(const QJsonObject &)> &test) const {
    return QTest::qWaitFor([&] { return test(peek()); }, kWait);
  }
  // One statement through the sqlite3 program, as another process reads the
  // store.
  QString sql(const QString &statement) const {
    QProcess p;
    // The engine has the same database open, so sqlite3 is told to wait up to five seconds for a
    // lock before it gives up.
    p.start("sqlite3", {"-cmd", ".timeout 5000", storePath_, statement});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }

  // The order of the members matters. They are built from top to bottom, so the paths come before
  // the cache and the store that use them, and destroyed from bottom to top, so the engine goes
  // before the store it points to.
  DovecotServer dovecot_;
  std::unique_ptr<SMTPServer> smtp_ = [] {
    SMTPServer::Options so;
    // The login must match the user name in account_ and password_ below, or the SMTP server would
    // not know the sender.
    so.users = QJsonObject{{"ann", "s3cret"}};
    return std::make_unique<SMTPServer>(so);
  }();
  QString password_ = "s3cret";
  Account account_;
  QString bodies_ = freshDir("menu-bar-bodies");
  RawMessageCache cache_{bodies_};
  QString storePath_ = freshDir("menu-bar-peers") + "/mail.sqlite";
  MailStore store_{storePath_};
  MailEngine engine_;
  std::shared_ptr<EngineSyncHost> host_;
  std::unique_ptr<AppState> app_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<MenuBarModel> model_;
  std::unique_ptr<MenuBarPopover> popover_;
};

TEST_F(MenuBarPeers, ArchiveAndReadReachTheServer) {
  // Both messages are copied before the first click, since an archived entry leaves the list and
  // could not be looked up afterwards.
  const MailMessage archived = listed("Archive me");
  const MailMessage read = listed("Read me");
  click(entryItem(archived, "linkArchive"));
  click(entryItem(read, "linkRead"));
  // Of the three entries two go, one archived and one read, which leaves Lunch.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model_->rowCount() == 1; }, kWait)) << "both leave the list";
  EXPECT_EQ(listed("Lunch").subject, "Lunch");

  // The move is held back for undo, then made on the server.
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return subjectsIn(v, "Archive") == QStringList{"Archive me"}; }))
      << QJsonDocument(peek()).toJson().toStdString();
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return flagsOf(v, "INBOX", "Read me").contains("\\Seen"); }))
      << QJsonDocument(peek()).toJson().toStdString();
  const QJsonObject view = peek();
  // Read mail leaves the popover but stays in the inbox, while the archived message must be gone
  // from there and not merely copied.
  EXPECT_EQ(subjectsIn(view, "INBOX"), (QStringList{"Lunch", "Read me"}));
  EXPECT_FALSE(flagsOf(view, "INBOX", "Lunch").contains("\\Seen"));
}

TEST_F(MenuBarPeers, QuickReplyReachesTheSMTPServer) {
  const MailMessage lunch = listed("Lunch");
  click(entryItem(lunch, "linkReply"));
  QQuickItem *field = entryItem(lunch, "replyField");
  ASSERT_TRUE(field);
  // The keys are sent to the window, and Qt passes them to the item with the focus, so the field
  // needs it before any typing.
  field->forceActiveFocus();
  // The ampersand is there to show that the text is not escaped on its way: the plain part must
  // hold "&" as typed.
  for (const char c : std::string("Friday works & suits me.")) QTest::keyClick(popover_->window(), c);
  click(entryItem(lunch, "sendButton"));
  // Both are checked right after the click, before any mail has reached the server: the reply was
  // accepted and the reply field is closed.
  EXPECT_EQ(model_->replyFailure(), "");
  EXPECT_EQ(model_->replyingTo(), "");

  ASSERT_TRUE(QTest::qWaitFor([&] { return smtp_->messages().size() == 1; }, kWait));
  const SMTPServer::Message sent = smtp_->messages().first();
  // These are the addresses of the SMTP envelope; the ones in the headers are read separately by
  // the script below.
  EXPECT_EQ(sent.from, "ann@example.com");
  EXPECT_EQ(sent.to, QStringList{"carol@one.example"});
  // The script gets the raw message on stdin and prints one JSON object. The default policy of
  // Python's email package parses the address headers, so the bare addresses can be compared.
  const char *script = R"PY(
import email, email.policy, json, sys
msg = email.message_from_bytes(sys.stdin.buffer.read(), policy=email.policy.default)
print(json.dumps({'to': msg['To'].addresses[0].addr_spec, 'from': msg['From'].addresses[0].addr_spec,
  'subject': str(msg['Subject']), 'inReplyTo': msg['In-Reply-To'], 'references': msg['References'],
  'plain': msg.get_body(('plain',)).get_content()}))
)PY";
  const PythonResult py = runPython(script, {}, sent.data);
  ASSERT_TRUE(py.ok()) << py.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(py.out).object();
  EXPECT_EQ(o["to"].toString(), "carol@one.example");
  EXPECT_EQ(o["from"].toString(), "ann@example.com");
  EXPECT_EQ(o["subject"].toString(), "Re: Lunch");
  EXPECT_EQ(o["inReplyTo"].toString(), "<lunch@one.example>");
  // The chain is the References of the answered message followed by its own Message-ID.
  EXPECT_EQ(o["references"].toString(), "<start-lunch@one.example> <lunch@one.example>");
  // Line ends are made uniform first. The typed text has to come at the start, with the original
  // quoted after it.
  const QString plain = o["plain"].toString().replace("\r\n", "\n");
  EXPECT_TRUE(plain.startsWith("Friday works & suits me.")) << plain.toStdString();
  EXPECT_TRUE(plain.contains("> Lunch at noon on Friday?")) << plain.toStdString();

  // The answered message is read, in the store and on the server.
  EXPECT_EQ(sql(QString("SELECT seen FROM messages WHERE id='%1'").arg(lunch.id)), "1");
  ASSERT_TRUE(serverShows([&](const QJsonObject &v) { return flagsOf(v, "INBOX", "Lunch").contains("\\Seen"); }))
      << QJsonDocument(peek()).toJson().toStdString();
}

}  // namespace
