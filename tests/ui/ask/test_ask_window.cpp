// The Ask views in the real main window on a generated store, asked through
// the stand-in provider on loopback, which counts the requests.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "ai/ai_client.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "peers/fake_ai_provider.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "ui/ask/ask_home_model.h"
#include "ui/ask/ask_sheet_model.h"
#include "ui/ask/unread_summary_model.h"
#include "ui/list/main_window.h"
#include "ui/list/main_window_state.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace quirn;
using quirn::test::FakeAIProvider;

namespace {

// A word that only the six planted messages hold, so asking about it cites
// exactly them.
const QString kPlanted = QStringLiteral("quokkaparcel");

// The store, the provider and the trap server are made once and shared by the tests, while each
// test opens its own window on the process-wide AppState, MailEngine and Prefs. SetUp puts back
// the settings and the selection but not the store, so a change to the messages is seen by the
// tests after it.
class AskWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt Quick takes the graphics API only before the first window is made. The software renderer
    // lets the windows be drawn and grabbed without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    fixture::Options o;
    o.messages = 300;
    o.accounts = 1;
    const auto r = fixture::generate(appSupportDirectory(), o);
    ASSERT_TRUE(r.ok);
    // The accounts belong to the generated store, so the engine can be given them only after
    // generate has written it.
    MailEngine::shared().setAccounts(AccountStore::shared().accounts());
    fake_ = new FakeAIProvider;
    ASSERT_TRUE(fake_->running());
    // A loopback server that no view may ever reach (remote pictures).
    trap_ = new QTcpServer;
    // Listening without a port number takes a free one. plant() writes that port into a subject,
    // so the server has to listen before plant() runs.
    ASSERT_TRUE(trap_->listen(QHostAddress::LocalHost));
    // A connection alone counts as a hit; nothing is read or answered. The handler runs from the
    // event loop, so a test must let events run before it looks at the count.
    QObject::connect(trap_, &QTcpServer::newConnection, [] { ++trapHits_; });
    plant();
  }
  static void TearDownTestSuite() {
    delete fake_;
    delete trap_;
  }

  // Six messages with the planted word, newest first m-plant-6 .. m-plant-1;
  // the newest carries markup in its subject.
  static void plant() {
    // The single generated account owns the planted mail, which puts it in the same inbox as the
    // 300 generated messages.
    const QString account = AccountStore::shared().accounts().value(0).id;
    QList<MailMessage> all;
    for (int i = 1; i <= 6; ++i) {
      MailMessage m;
      m.id = QString("m-plant-%1").arg(i);
      m.account = account;
      m.folder = "INBOX";
      m.folderRole = FolderRole::inbox;
      m.uid = 900000 + i;
      m.messageID = "<" + m.id + "@example.com>";
      // Each message is a conversation of its own, so the six stay six separate sources.
      m.threadID = m.id;
      // If a view took this subject for rich text, the picture would be fetched from the trap
      // server and raise trapHits_. Shown as plain text, the tags stay readable and nothing
      // connects.
      m.subject = i == 6 ? QString("<b>Parcel</b> <img src=\"http://127.0.0.1:%1/s\">").arg(trap_->serverPort())
                         : QString("Parcel note %1").arg(i);
      m.from = Address{QString("Pat Planted"), QString("pat@example.com")};
      m.to = {Address{std::nullopt, QString("me@example.com")}};
      // The dates are an hour apart: message 6 is 1 hour old and message 1 is 6 hours old, so the
      // numbers rise with the dates.
      m.date = QDateTime::currentDateTimeUtc().addSecs(-3600 * (7 - i));
      m.bodyText = "The " + kPlanted + " arrives soon.";
      m.snippet = *m.bodyText;
      m.bodyLoaded = true;
      all << m;
    }
    ASSERT_TRUE(MailStore::shared().upsertMessages(all));
    // A body is stored by the id of its message, so the messages go in first and the bodies
    // follow.
    for (const MailMessage &m : all) {
      MailStore::LoadedBody body;
      body.text = *m.bodyText;
      body.fullText = *m.bodyText;
      ASSERT_TRUE(MailStore::shared().storeLoadedBody(m.id, body));
    }
  }

  void SetUp() override {
    // The Ask page stands in the reader only while no message is selected, so a selection left by
    // an earlier test would hide it from chat() and input().
    AppState::shared().setSelection({});
    AppState::shared().setMailbox(Mailbox::allInboxes());
    Prefs::shared().setLayout(MailLayout::panels);
    Prefs::shared().setAppearance(AppearanceMode::light);
    Prefs::shared().setTextScale(1.0);
    useFake();
    fake_->reset();
  }

  static void useFake() {
    Prefs::shared().setAiProvider(AIProvider::ollama);
    Prefs::shared().setAiModel({});
    Prefs::shared().setAiBaseURL(fake_->base().toString());
  }

  std::unique_ptr<MainWindow> open() {
    auto w = std::make_unique<MainWindow>(AppState::shared(), MailEngine::shared(), Prefs::shared());
    EXPECT_TRUE(w->open());
    QQuickWindow *win = w->window();
    // The window is handed back even when it failed to open, so that the caller can end its test
    // by asserting on window(); an assertion that returns from here would need a void function.
    if (!win) return w;
    // The fixed size keeps the pictures comparable and gives the scrolling rows a view of known
    // height to overflow.
    win->resize(1320, 840);
    win->show();
    // Keys, clicks and grabs need a window that is on show, so nothing goes on before it is
    // exposed.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
    QTest::qWait(100);
    return w;
  }

  // Goes depth first and gives the first visible item of that name. A null result therefore means
  // not shown, which includes items that exist but are hidden. A null root gives null, so lookups
  // can be nested without a check between them.
  static QQuickItem *findIn(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem *child : root->childItems())
      if (QQuickItem *hit = findIn(child, name)) return hit;
    return nullptr;
  }
  static QQuickItem *find(MainWindow &w, const QString &name) { return findIn(w.window()->contentItem(), name); }
  // Counts the visible items of that name, the root included. A hidden item ends its branch, since
  // its children cannot be visible either.
  static int countIn(QQuickItem *root, const QString &name) {
    if (!root || !root->isVisible()) return 0;
    int n = root->objectName() == name ? 1 : 0;
    for (QQuickItem *child : root->childItems()) n += countIn(child, name);
    return n;
  }

  // The condition is tried before the clock, so one that already holds returns at once, and it is
  // tried once more after the bound has passed. qWait runs the event loop between tries; without
  // it neither network replies nor bindings would move on.
  static bool waitFor(const std::function<bool()> &done, int boundMs = 60000) {
    QDeadlineTimer bound(boundMs);
    while (!done()) {
      if (bound.hasExpired()) return false;
      QTest::qWait(10);
    }
    return true;
  }

  // The model is reached through the page's chat property, and null means the page is not on show.
  // When the reader makes the page anew the old pointer is of no more use, and this has to be
  // called again.
  static AskHomeModel *chat(MainWindow &w) {
    QQuickItem *page = find(w, "askHome");
    return page ? qobject_cast<AskHomeModel *>(page->property("chat").value<QObject *>()) : nullptr;
  }
  static QQuickItem *input(MainWindow &w) { return find(w, "askInput"); }

  // Types into the page's field as the user does and presses Return.
  static void ask(MainWindow &w, const QString &text) {
    QQuickItem *field = input(w);
    ASSERT_NE(field, nullptr);
    // The text is set in one go and only Return goes through the key handling. The key is handled
    // before this returns, so callers can check busy() or the turn count straight after it. A
    // failed assertion leaves this helper only, not the calling test.
    field->forceActiveFocus();
    field->setProperty("text", text);
    QTest::keyClick(w.window(), Qt::Key_Return);
  }
  static void click(MainWindow &w, QQuickItem *item) {
    ASSERT_NE(item, nullptr);
    // The centre of the item is turned into window coordinates, so the item has to lie inside the
    // visible part of the window for the click to reach it.
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
  }
  // Saves the window's picture; a blank window shows as a handful of colours.
  static void snap(MainWindow &w, const QString &name) {
    const QImage img = w.window()->grabWindow();
    ASSERT_FALSE(img.isNull()) << name.toStdString();
    const QString dir = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(img.save(dir + "/" + name + ".png")) << name.toStdString();
    QSet<QRgb> colours;
    // Looking at every fourth pixel both ways is enough to tell a drawn view from a blank one:
    // 1320 × 840 pixels give 330 × 210 = 69,300 samples, and at least 13 different colours must be
    // among them.
    for (int y = 0; y < img.height(); y += 4)
      for (int x = 0; x < img.width(); x += 4) colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 12) << name.toStdString() << ": the window looks blank";
  }
  // Counts the requests since the last reset(), which the tables call before each row.
  static int requests() { return int(fake_->requests().size()); }
  static QString lastQuestion() {
    const QString text = fake_->lastBody()["messages"].toArray().last().toObject()["content"].toString();
    // The question stands at the end of the last message sent, after the mail put before it. The
    // last match is taken because that mail could hold the same word; 10 is the length of
    // "Question: ".
    return text.mid(text.lastIndexOf("Question: ") + 10);
  }
  static QString turnText(AskHomeModel &m, int row, AskHomeModel::Role role) {
    return m.data(m.index(row), role).toString();
  }

  static inline FakeAIProvider *fake_ = nullptr;
  static inline QTcpServer *trap_ = nullptr;
  // Not set back between tests, so an expectation of 0 also covers what the views did before it.
  static inline int trapHits_ = 0;
};

// The rows share one window and one model, and the loop at the end clears the conversation before
// each of them. m is caught by reference because one row has to replace it.
TEST_F(AskWindowTest, AskHomeInteractions) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  AskHomeModel *m = chat(*w);
  ASSERT_NE(m, nullptr);

  struct Row {
    const char *name;
    // A void function, because the ASSERT macros return without a value. They leave only the row;
    // the loop then goes on to the next one.
    std::function<void()> run;
  };
  const QList<Row> rows = {
      {"submit spaces",
       [&] {
         ask(*w, "   ");
         // Gives a wrongly accepted question time to make a turn or send a request before both are
         // checked to be absent.
         QTest::qWait(50);
         EXPECT_EQ(m->turnCount(), 0);
         EXPECT_EQ(requests(), 0);
       }},
      {"submit a word with spaces and a newline",
       [&] {
         // The question is trimmed at both ends before it becomes a turn, and the field is emptied
         // once it is accepted.
         ask(*w, " word \n");
         ASSERT_EQ(m->turnCount(), 1);
         EXPECT_EQ(turnText(*m, 0, AskHomeModel::QuestionRole), "word");
         EXPECT_EQ(input(*w)->property("text").toString(), "");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         EXPECT_EQ(turnText(*m, 0, AskHomeModel::AnswerRole), "fake answer");
         EXPECT_EQ(lastQuestion(), "word");
       }},
      {"Return while busy",
       [&] {
         // The delay holds the model busy long enough for the second Return. That one must be
         // refused without losing what was typed: no new turn, the text still in the field, and
         // one request in all.
         fake_->script(QJsonArray{QJsonObject{{"delay", 1.5}, {"answer", "slow"}}});
         ask(*w, "first");
         ASSERT_TRUE(m->busy());
         ask(*w, "second");
         EXPECT_EQ(m->turnCount(), 1);
         EXPECT_EQ(input(*w)->property("text").toString(), "second");
         EXPECT_NE(find(*w, "askSpinner"), nullptr);
         ASSERT_NE(findIn(find(*w, "turn:0"), "waitingMascot"), nullptr);
         EXPECT_EQ(findIn(find(*w, "turn:0"), "waitingMascot")->property("mood").toString(), "thinking");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         EXPECT_EQ(requests(), 1);
         EXPECT_EQ(turnText(*m, 0, AskHomeModel::AnswerRole), "slow") << turnText(*m, 0, AskHomeModel::ErrorRole).toStdString();
       }},
      {"not ready: openai without a key",
       [&] {
         // With no key the question still makes a turn, which carries the setup hint as its error.
         // This happens while Return is handled, so nothing is waited for and no request goes out.
         Prefs::shared().setAiProvider(AIProvider::openai);
         ask(*w, "anything");
         ASSERT_EQ(m->turnCount(), 1);
         EXPECT_EQ(turnText(*m, 0, AskHomeModel::ErrorRole), AIClient::shared().setupHint());
         EXPECT_FALSE(turnText(*m, 0, AskHomeModel::ErrorRole).isEmpty());
         EXPECT_FALSE(m->busy());
         EXPECT_EQ(requests(), 0);
         EXPECT_NE(find(*w, "turnError"), nullptr);
         useFake();
       }},
      {"the provider answers 500, then asking again works",
       [&] {
         // Scripted replies are used up in order, and a request beyond them gets "fake answer". So
         // the first question here fails and the second succeeds without another script.
         fake_->script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"boom"})"}}});
         ask(*w, "parcel");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         EXPECT_EQ(turnText(*m, 0, AskHomeModel::ErrorRole), "The AI service said: boom");
         ask(*w, "again");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         ASSERT_EQ(m->turnCount(), 2);
         EXPECT_EQ(turnText(*m, 1, AskHomeModel::AnswerRole), "fake answer");
       }},
      {"the provider drops the connection, then asking again works",
       [&] {
         // Twice: the network layer sends again once when a kept-alive
         // connection closes before answering.
         fake_->script(QJsonArray{QJsonObject{{"drop", true}}, QJsonObject{{"drop", true}}});
         ask(*w, "parcel");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         EXPECT_FALSE(turnText(*m, 0, AskHomeModel::ErrorRole).isEmpty());
         EXPECT_EQ(turnText(*m, 0, AskHomeModel::AnswerRole), "");
         ask(*w, "again");
         // The turn count is part of the condition so that the idle state left by the failed first
         // question cannot pass for the end of the second.
         ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == 2; }));
         EXPECT_EQ(turnText(*m, 1, AskHomeModel::AnswerRole), "fake answer");
       }},
      {"an answer with six sources lists four",
       [&] {
         fake_->script(QJsonArray{QJsonObject{{"answer", "See [1] and [6]."}}});
         ask(*w, "Where is my " + kPlanted + "?");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         // The turn keeps the four it lists, not the other two.
         ASSERT_EQ(m->turns().value(0).sources.size(), 4);
         QTest::qWait(100);
         QQuickItem *turn = find(*w, "turn:0");
         ASSERT_NE(turn, nullptr);
         // Items are numbered from 1 as the citations are, while the list of sources starts at 0:
         // "source:1" shows sources.value(0).
         for (int n = 1; n <= 4; ++n) EXPECT_NE(findIn(turn, QString("source:%1").arg(n)), nullptr) << n;
         EXPECT_EQ(findIn(turn, "source:5"), nullptr);
         EXPECT_EQ(countIn(turn, "sourceSubject"), 4);
         // "[n]" stays text; the subject with tags shows as typed.
         EXPECT_EQ(findIn(turn, "answer")->property("text").toString(), "See [1] and [6].");
         EXPECT_EQ(findIn(findIn(turn, "source:1"), "sourceSubject")->property("text").toString(),
                   m->turns().value(0).sources.value(0).subject);
       }},
      {"pressing a sample asks it verbatim",
       [&] {
         click(*w, find(*w, "sample:What needs my reply today?"));
         ASSERT_TRUE(waitFor([&] { return m->turnCount() == 1 && !m->busy(); }));
         // Checks what the provider received, so a sample that was reworded or trimmed on its way
         // would show here even if the turn looked right.
         EXPECT_EQ(lastQuestion(), "What needs my reply today?");
         EXPECT_EQ(turnText(*m, 0, AskHomeModel::QuestionRole), "What needs my reply today?");
       }},
      {"New chat while busy, then ask again",
       [&] {
         // The first reply comes a second late, so New chat is pressed while it is still out. The
         // model stays busy with no turns until that reply arrives, and the reply must then be
         // dropped rather than put into the new conversation.
         fake_->script(QJsonArray{QJsonObject{{"delay", 1.0}, {"answer", "old answer"}},
                                  QJsonObject{{"answer", "new answer"}}});
         ask(*w, "first");
         ASSERT_TRUE(m->busy());
         click(*w, find(*w, "newChatButton"));
         EXPECT_EQ(m->turnCount(), 0);
         // The empty page's mascot thinks while the old question is out.
         QTest::qWait(20);
         ASSERT_NE(find(*w, "homeMascot"), nullptr);
         EXPECT_EQ(find(*w, "homeMascot")->property("mood").toString(), "thinking");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         EXPECT_EQ(m->turnCount(), 0);  // the old answer found no turn
         QTest::qWait(20);
         EXPECT_EQ(find(*w, "homeMascot")->property("mood").toString(), "idle");
         ask(*w, "second");
         // All three parts are needed: an idle model alone could be the state before the question,
         // and a turn alone could still lack its answer.
         ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == 1 &&
                                          !turnText(*m, 0, AskHomeModel::AnswerRole).isEmpty(); }));
         EXPECT_EQ(turnText(*m, 0, AskHomeModel::QuestionRole), "second");
         EXPECT_EQ(turnText(*m, 0, AskHomeModel::AnswerRole), "new answer");
         EXPECT_FALSE(m->busy());
       }},
      {"only the newest answer's mascot talks",
       [&] {
         ask(*w, "one");
         ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == 1; }));
         ask(*w, "two");
         // Stops waiting as soon as the answer is in, because talking lasts only a short while and
         // the moods have to be read during it.
         ASSERT_TRUE(waitFor([&] { return m->turnCount() == 2 &&
                                          !turnText(*m, 1, AskHomeModel::AnswerRole).isEmpty(); }));
         ASSERT_TRUE(m->talking());
         QTest::qWait(20);
         EXPECT_EQ(findIn(find(*w, "turn:1"), "answerMascot")->property("mood").toString(), "talking");
         EXPECT_EQ(findIn(find(*w, "turn:0"), "answerMascot")->property("mood").toString(), "idle");
         ASSERT_TRUE(waitFor([&] { return !m->talking(); }));
         EXPECT_EQ(findIn(find(*w, "turn:1"), "answerMascot")->property("mood").toString(), "idle");
       }},
      {"clicking a source opens it in the main window",
       [&] {
         ask(*w, "Where is my " + kPlanted + "?");
         ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == 1; }));
         // The id is copied before the click, since opening the message takes the Ask page and its
         // model away. value(1) is the item named "source:2".
         const QString id = m->turns().value(0).sources.value(1).id;
         // A turn keeps no source's body or snippet; the opened message has its own.
         for (const MailMessage &source : m->turns().value(0).sources) {
           EXPECT_FALSE(source.bodyText.has_value()) << source.id.toStdString();
           EXPECT_EQ(source.snippet, "") << source.id.toStdString();
         }
         QTest::qWait(100);
         click(*w, findIn(find(*w, "turn:0"), "source:2"));
         ASSERT_TRUE(waitFor([&] { return AppState::shared().openedOutside().has_value(); }));
         EXPECT_EQ(AppState::shared().openedOutside()->id, id);
         EXPECT_TRUE(AppState::shared().openedOutside()->bodyLoaded);
         EXPECT_EQ(AppState::shared().openedOutside()->bodyText.value_or(QString()), "The " + kPlanted + " arrives soon.");
         EXPECT_EQ(AppState::shared().selectionList(), QStringList{id});
         // Emptying the selection brings the Ask page back. The new model has to go into the outer
         // m, which the loop and the later rows use.
         AppState::shared().setSelection({});
         ASSERT_TRUE(waitFor([&] { return find(*w, "askHome") != nullptr; }));
         m = chat(*w);  // the reader made the page anew
         ASSERT_NE(m, nullptr);
       }},
      {"askRequest changes focus the input",
       [&] {
         QQuickItem *field = input(*w);
         ASSERT_NE(field, nullptr);
         QQuickItem *list = find(*w, "messageListView");
         ASSERT_NE(list, nullptr);
         // The focus is moved to the message list first; ask() in an earlier row left it in the
         // field, and the check would then prove nothing.
         list->forceActiveFocus();
         ASSERT_FALSE(field->hasActiveFocus());
         // A fresh id is a changed value even when an earlier request is still set, so the change
         // signal is sure to have cause.
         AppState::shared().setAskRequest(QUuid::createUuid());
         ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus(); }));
       }},
      {"a new turn glides into view, its bottom at the list's",
       [&] {
         // Eight lines an answer over five turns make the conversation taller than the view, which
         // leaves the sixth turn a distance to glide.
         const QString lines = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight";
         for (int i = 0; i < 5; ++i) {
           fake_->script(QJsonArray{QJsonObject{{"answer", lines}}});
           ask(*w, QString("question %1").arg(i));
           ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == i + 1; }));
         }
         QQuickItem *list = find(*w, "askTurns");
         ASSERT_NE(list, nullptr);
         // The animation is not a visual item, so findIn cannot reach it and the object tree is
         // searched instead.
         QObject *glide = find(*w, "askHome")->findChild<QObject *>("turnGlide");
         auto gliding = [&] { return glide && glide->property("running").toBool(); };
         // The glide of the fifth turn must be over before the start position is read, or its last
         // steps would be counted as part of the new one.
         ASSERT_TRUE(waitFor([&] { return !gliding(); }));
         const qreal start = list->property("contentY").toReal();
         QList<qreal> seen;
         bool glided = false;
         QTimer sampler;
         // Runs every 5 ms while waitFor lets events through. It keeps each new scroll position
         // once and remembers whether the animation was running at any sample.
         QObject::connect(&sampler, &QTimer::timeout, [&] {
           const qreal y = list->property("contentY").toReal();
           if (seen.isEmpty() || seen.last() != y) seen << y;
           glided = glided || gliding();
         });
         sampler.start(5);
         fake_->script(QJsonArray{QJsonObject{{"answer", lines}}});
         ask(*w, "the last question");
         ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == 6 && !gliding(); }));
         QTest::qWait(100);
         sampler.stop();
         const qreal end = list->property("contentY").toReal();
         // Makes sure there is enough way to go for the count of places between to mean something.
         ASSERT_GT(end, start + 100);
         // Jumps (to the waiting row, then to the answer) pass one or two
         // places on the way; a glide many.
         const auto between = std::count_if(seen.begin(), seen.end(), [&](qreal y) {
           // Leaves out two pixels at each end, where the list rests. With a start of 400 and an
           // end of 600, only positions between 402 and 598 count.
           return y > start + 2 && y < end - 2;
         });
         EXPECT_TRUE(glided);
         EXPECT_GE(between, 5) << QDebug::toString(seen).toStdString();
         QQuickItem *last = findIn(list, "turn:5");
         ASSERT_NE(last, nullptr);
         // Mapped to the list itself and not to its scrolled content, so the value is a place in
         // the view. Equal to the list's height, the turn ends exactly at the lower edge.
         const qreal bottom = last->mapToItem(list, QPointF(0, last->height())).y();
         EXPECT_NEAR(bottom, list->height(), 2.0);
       }},
      {"a long conversation settles at its end",
       [&] {
         // Far taller than the list keeps made: the turns above are estimated.
         QStringList letters;
         // The letters a to t make an answer of 20 lines, and 24 turns of it make 480 lines of
         // answers.
         for (char c = 'a'; c <= 't'; ++c) letters << QString(QChar(c));
         const QString tall = letters.join('\n');
         QQuickItem *page = find(*w, "askHome");
         QObject *glide = page->findChild<QObject *>("turnGlide");
         ASSERT_NE(glide, nullptr);
         for (int i = 0; i < 24; ++i) {
           fake_->script(QJsonArray{QJsonObject{{"answer", tall}}});
           ask(*w, QString("question %1").arg(i));
           ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == i + 1; })) << i;
         }
         // Both must be over: the animation, and the page's own following of the end, which may
         // still move the list after the animation has stopped.
         ASSERT_TRUE(waitFor([&] { return !glide->property("running").toBool() && !page->property("following").toBool(); }))
             << "the list never came to rest";
         QQuickItem *list = find(*w, "askTurns");
         QQuickItem *last = findIn(list, "turn:23");
         ASSERT_NE(last, nullptr);
         EXPECT_NEAR(last->mapToItem(list, QPointF(0, last->height())).y(), list->height(), 2.0);
       }},
      {"turns scrolled away and back show the same outcome, text and sources",
       [&] {
         // The list keeps its current item, the first turn, at all times:
         // the turns checked come after it.
         for (int i = 0; i < 10; ++i) {
           // Only the second question fails. Turn 1 thus differs from its neighbours in outcome
           // and sources, so an item filled for the wrong turn is noticed.
           if (i == 1) fake_->script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"boom"})"}}});
           ask(*w, QString("Where is my %1, again %2?").arg(kPlanted).arg(i));
           ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == i + 1; })) << i;
         }
         QQuickItem *page = find(*w, "askHome");
         QObject *glide = page->findChild<QObject *>("turnGlide");
         ASSERT_NE(glide, nullptr);
         ASSERT_TRUE(waitFor([&] { return !glide->property("running").toBool() && !page->property("following").toBool(); }));
         QQuickItem *list = find(*w, "askTurns");
         ASSERT_NE(list, nullptr);
         // The texts selected in any turn on show (a turn the list keeps for
         // reuse goes by no turn's name).
         auto selected = [&] {
           QStringList out;
           QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
           for (QQuickItem *turn : content->childItems())
             for (const char *name : {"question", "answer", "turnError"})
               if (QQuickItem *text = turn->objectName().startsWith("turn:") ? findIn(turn, name) : nullptr)
                 if (!text->property("selectedText").toString().isEmpty()) out << turn->objectName() + "/" + name;
           out.sort();
           return out;
         };
         // The second turn's item goes at the list's end: made again, or
         // kept and filled for another turn, it must show its own turn's.
         // Selections made in the turns on show must not come along (but
         // the first's: the list's current item stays as it is).
         QMetaObject::invokeMethod(list, "positionViewAtBeginning");
         ASSERT_TRUE(waitFor([&] { return findIn(list, "turn:1") && findIn(list, "turn:2"); }));
         // The item may be destroyed or kept for another turn. The guarded pointer turns null in
         // the first case and shows another name in the second; the wait further down accepts
         // either.
         QPointer<QQuickItem> second = findIn(list, "turn:1");
         for (QQuickItem *turn : list->property("contentItem").value<QQuickItem *>()->childItems())
           for (const char *name : {"question", "answer", "turnError"})
             if (QQuickItem *text = turn->objectName().startsWith("turn:") && turn->objectName() != "turn:0" ? findIn(turn, name) : nullptr)
               QMetaObject::invokeMethod(text, "selectAll");
         // The selections made on purpose are the baseline; only a name not among them can have
         // been carried over from another turn.
         const QStringList made = selected();
         ASSERT_TRUE(made.contains("turn:2/answer")) << made.join(", ").toStdString();
         // Down a little at a time, as a wheel goes: turns leaving the view
         // may be taken up by those coming in (all answers read the same).
         QStringList carried;
         while (!list->property("atYEnd").toBool()) {
           // Moves 40 pixels and then lets the list make and release items. One jump to the end
           // would skip the turns between, where an item passes straight from one turn to another.
           list->setProperty("contentY", list->property("contentY").toDouble() + 40);
           QTest::qWait(10);
           for (const QString &s : selected())
             if (!made.contains(s) && !carried.contains(s)) carried << s;
         }
         EXPECT_EQ(carried, QStringList{});
         ASSERT_TRUE(waitFor([&] { return second.isNull() || second->objectName() != "turn:1"; }))
             << "the second turn was never released";
         // The turns selected above have left the view by now, and those on show were given no
         // selection.
         EXPECT_EQ(selected(), QStringList{});
         QMetaObject::invokeMethod(list, "positionViewAtBeginning");
         ASSERT_TRUE(waitFor([&] { return findIn(list, "turn:1") && findIn(list, "turn:2"); }));
         QTest::qWait(100);
         // Back at the top the same turns are on show again, and their selections must be gone
         // too: a returning turn starts without the state its item had.
         EXPECT_EQ(selected(), QStringList{});
         struct Shown {
           int row;
           const char *outcome;
           int sources;
         };
         for (const Shown &shown : {Shown{1, "error", 0}, Shown{2, "answer", 4}}) {
           SCOPED_TRACE(shown.row);
           QQuickItem *turn = findIn(list, QString("turn:%1").arg(shown.row));
           ASSERT_NE(turn, nullptr);
           EXPECT_EQ(findIn(turn, "question")->property("text").toString(),
                     turnText(*m, shown.row, AskHomeModel::QuestionRole));
           const bool answered = QString(shown.outcome) == "answer";
           // One outcome shows and the other kinds stay hidden. A reused item that kept parts of
           // its former turn would show a mascot or an error beside the answer.
           EXPECT_EQ(findIn(turn, "answer") != nullptr, answered);
           EXPECT_EQ(findIn(turn, "answerMascot") != nullptr, answered);
           EXPECT_EQ(findIn(turn, "turnError") != nullptr, !answered);
           EXPECT_EQ(findIn(turn, "waitingMascot"), nullptr);
           if (answered)
             EXPECT_EQ(findIn(turn, "answer")->property("text").toString(), "fake answer");
           else
             EXPECT_EQ(findIn(turn, "turnError")->property("text").toString(), "The AI service said: boom");
           EXPECT_EQ(countIn(turn, "sourceSubject"), shown.sources);
           // The subjects are compared with this turn's own sources, place by place, because every
           // answered turn here has the same number of them.
           for (int n = 1; n <= shown.sources; ++n)
             EXPECT_EQ(findIn(findIn(turn, QString("source:%1").arg(n)), "sourceSubject")->property("text").toString(),
                       m->turns().value(shown.row).sources.value(n - 1).subject) << n;
         }
       }},
      {"an answer with a remote picture loads nothing",
       [&] {
         const QString answer = QString("<img src=http://127.0.0.1:%1/x>").arg(trap_->serverPort());
         fake_->script(QJsonArray{QJsonObject{{"answer", answer}}});
         ask(*w, "Where is my " + kPlanted + "?");
         ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == 1; }));
         // Half a second gives a picture load time to reach the trap server; checked at once, the
         // count would be 0 in either case.
         QTest::qWait(500);
         EXPECT_EQ(findIn(find(*w, "turn:0"), "answer")->property("text").toString(), answer);
         EXPECT_EQ(trapHits_, 0);
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // Uses the m of the moment, which the source-clicking row replaces. reset() follows, so
    // scripts and request counts do not pass from row to row.
    m->newChat();
    fake_->reset();
    QTest::qWait(30);
    row.run();
    // A request still out would keep the model busy and make it refuse the next row's question.
    ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
  }
  // Covers the whole table, including the rows whose sources show the planted subject with its
  // picture tag.
  EXPECT_EQ(trapHits_, 0);
}

TEST_F(AskWindowTest, AskSheetInteractions) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  // Set by the loop each time the sheet opens. A row that closes the sheet must not use it
  // afterwards.
  AskSheetModel *m = nullptr;
  // Looked up afresh at each call, since the field comes and goes with the sheet; null is how the
  // rows tell that the sheet is closed.
  auto field = [&] { return find(*w, "sheetQuestion"); };
  auto askInSheet = [&](const QString &text) {
    QQuickItem *f = field();
    ASSERT_NE(f, nullptr);
    f->forceActiveFocus();
    f->setProperty("text", text);
    QTest::keyClick(w->window(), Qt::Key_Return);
  };
  auto shownText = [&](const char *name) {
    QQuickItem *item = find(*w, name);
    // A marker for an item not on show, so that a hidden text is told from a visible one that is
    // empty.
    return item ? item->property("text").toString() : QString("<hidden>");
  };

  struct Row {
    const char *name;
    std::function<void()> run;
  };
  const QList<Row> rows = {
      {"submit spaces",
       [&] {
         askInSheet("  \n ");
         QTest::qWait(50);
         EXPECT_FALSE(m->busy());
         EXPECT_EQ(m->error(), "");
         EXPECT_EQ(requests(), 0);
       }},
      {"an answer with its sources, and Return while busy",
       [&] {
         // The delay covers the second Return, which must leave its text in the field and send
         // nothing.
         fake_->script(QJsonArray{QJsonObject{{"delay", 1.0}, {"answer", "It comes Friday [1]."}}});
         askInSheet("Where is my " + kPlanted + "?");
         ASSERT_TRUE(m->busy());
         EXPECT_EQ(m->mood(), "thinking");
         askInSheet("second");
         EXPECT_EQ(field()->property("text").toString(), "second");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         EXPECT_EQ(requests(), 1);
         EXPECT_EQ(shownText("sheetAnswer"), "It comes Friday [1].");
         // The sheet lists all six planted messages, where the page's turn stops at four.
         EXPECT_EQ(m->sources().size(), 6);
         EXPECT_NE(find(*w, "sheetSource:6"), nullptr);
         EXPECT_EQ(m->mood(), "talking");
         // The mood goes from thinking to talking to happy; the last step comes with time alone,
         // so it is waited for.
         ASSERT_TRUE(waitFor([&] { return !m->talking(); }));
         EXPECT_EQ(m->mood(), "happy");
       }},
      {"not ready: openai without a key",
       [&] {
         Prefs::shared().setAiProvider(AIProvider::openai);
         askInSheet("anything");
         EXPECT_EQ(shownText("sheetError"), AIClient::shared().setupHint());
         EXPECT_FALSE(m->busy());
         EXPECT_EQ(requests(), 0);
         EXPECT_EQ(shownText("sheetFooter"),
                   "Answers come from mail stored on this computer, sent to ChatGPT — API key with your key.");
         useFake();
       }},
      {"the provider answers 500, then asking again works",
       [&] {
         fake_->script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"boom"})"}}});
         askInSheet("parcel");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         EXPECT_EQ(shownText("sheetError"), "The AI service said: boom");
         EXPECT_EQ(find(*w, "sheetError")->property("color").value<QColor>(), QColor("orange"));
         EXPECT_FALSE(m->hasAnswer());
         askInSheet("again");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         EXPECT_EQ(shownText("sheetAnswer"), "fake answer");
         // A new answer takes the place of the old error line instead of standing beside it.
         EXPECT_EQ(shownText("sheetError"), "<hidden>");
         EXPECT_EQ(shownText("sheetFooter"), "Answers come from mail stored on this computer and never leave it.");
       }},
      {"clicking a source dismisses the sheet, then opens the message",
       [&] {
         askInSheet("Where is my " + kPlanted + "?");
         ASSERT_TRUE(waitFor([&] { return !m->busy(); }));
         const QString id = m->sources().value(2).id;
         QTest::qWait(100);
         bool dismissedFirst = false;
         // The handler looks at showAsk at the very moment the message is opened. Checked only
         // afterwards, both orders would look the same, as the sheet is closed by then.
         QMetaObject::Connection c = QObject::connect(&AppState::shared(), &AppState::openedOutsideChanged, [&] {
           dismissedFirst = !AppState::shared().showAsk();
         });
         click(*w, find(*w, "sheetSource:3"));
         ASSERT_TRUE(waitFor([&] { return AppState::shared().openedOutside().has_value(); }));
         // The handler writes to a local of this row, so it must be cut off before the row
         // returns.
         QObject::disconnect(c);
         EXPECT_TRUE(dismissedFirst);
         EXPECT_EQ(AppState::shared().openedOutside()->id, id);
         EXPECT_FALSE(AppState::shared().showAsk());
         AppState::shared().setSelection({});
       }},
      {"Escape closes the sheet",
       [&] {
         QTest::keyClick(w->window(), Qt::Key_Escape);
         ASSERT_TRUE(waitFor([&] { return !AppState::shared().showAsk(); }));
         EXPECT_EQ(field(), nullptr);
       }},
      {"closing mid-request, then opening again, starts empty",
       [&] {
         fake_->script(QJsonArray{QJsonObject{{"delay", 1.0}, {"answer", "late"}}});
         askInSheet("parcel");
         ASSERT_TRUE(m->busy());
         click(*w, find(*w, "sheetClose"));
         ASSERT_TRUE(waitFor([&] { return !AppState::shared().showAsk(); }));
         // Longer than the one second the reply is held back, so it arrives while the sheet is
         // closed.
         QTest::qWait(1500);  // the late answer arrives with no sheet
         AppState::shared().setShowAsk(true);
         ASSERT_TRUE(waitFor([&] { return field() != nullptr; }));
         QTest::qWait(50);
         // Goes by what is shown and not by m, which still points to the model of the sheet that
         // was closed.
         EXPECT_EQ(shownText("sheetAnswer"), "<hidden>");
         EXPECT_EQ(field()->property("text").toString(), "");
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    fake_->reset();
    AppState::shared().setShowAsk(true);
    ASSERT_TRUE(waitFor([&] { return field() != nullptr; }));
    QQuickItem *content = find(*w, "askViewContent");
    ASSERT_NE(content, nullptr);
    // Each opening is asked for its model anew, before the row runs.
    m = qobject_cast<AskSheetModel *>(content->property("ask").value<QObject *>());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(field()->hasActiveFocus());
    row.run();
    // Does nothing for a row that has closed the sheet itself; for the others it makes the next
    // row start from a new sheet.
    AppState::shared().setShowAsk(false);
    ASSERT_TRUE(waitFor([&] { return field() == nullptr; }));
  }
}

// Pictures of the views for a person to look at, light and dark at two text
// scales, under the build folder's tests/ui/screenshots.
TEST_F(AskWindowTest, Screenshots) {
  struct Variant {
    const char *name;
    AppearanceMode appearance;
    double scale;
  };
  const Variant variants[] = {{"light-1.0", AppearanceMode::light, 1.0},
                              {"dark-1.0", AppearanceMode::dark, 1.0},
                              {"light-1.25", AppearanceMode::light, 1.25},
                              {"dark-1.25", AppearanceMode::dark, 1.25}};
  for (const Variant &v : variants) {
    SCOPED_TRACE(v.name);
    Prefs::shared().setAppearance(v.appearance);
    Prefs::shared().setTextScale(v.scale);
    fake_->reset();
    // Opened after the settings are in place, with a new window for each variant, so every first
    // picture shows an empty conversation.
    auto w = open();
    ASSERT_NE(w->window(), nullptr);
    AskHomeModel *m = chat(*w);
    ASSERT_NE(m, nullptr);
    snap(*w, QString("ask-home-empty-") + v.name);

    // Three replies for three questions: an answer, a failure and one held back for two seconds.
    // The picture taken 150 ms after the third question thus shows all three states of a turn at
    // once.
    fake_->script(QJsonArray{QJsonObject{{"answer", "Your parcel comes on Friday [1]; the note [2] confirms it."}},
                             QJsonObject{{"status", 500}, {"body", R"({"error":"overloaded"})"}},
                             QJsonObject{{"delay", 2.0}}});
    ask(*w, "When does my " + kPlanted + " arrive?");
    ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == 1; }));
    ask(*w, "And the other one?");
    ASSERT_TRUE(waitFor([&] { return !m->busy() && m->turnCount() == 2; }));
    ask(*w, "Anything else?");
    QTest::qWait(150);
    snap(*w, QString("ask-home-conversation-") + v.name);
    // The page's last question has to be done before the next script is set, so that the replies
    // meant for the sheet go to the sheet.
    ASSERT_TRUE(waitFor([&] { return !m->busy(); }));

    AppState::shared().setShowAsk(true);
    ASSERT_TRUE(waitFor([&] { return find(*w, "sheetQuestion") != nullptr; }));
    QQuickItem *content = find(*w, "askViewContent");
    AskSheetModel *sheet = qobject_cast<AskSheetModel *>(content->property("ask").value<QObject *>());
    ASSERT_NE(sheet, nullptr);
    fake_->script(QJsonArray{QJsonObject{{"answer", "It arrives on Friday [1]."}},
                             QJsonObject{{"status", 500}, {"body", R"({"error":"overloaded"})"}}});
    // Driven through the model here, since this test is after the look; the keys are covered by
    // the sheet's own test.
    sheet->setQuestion("When does my " + kPlanted + " arrive?");
    sheet->submit();
    ASSERT_TRUE(waitFor([&] { return !sheet->busy(); }));
    QTest::qWait(100);
    snap(*w, QString("ask-sheet-answered-") + v.name);
    sheet->setQuestion("And again?");
    sheet->submit();
    ASSERT_TRUE(waitFor([&] { return !sheet->busy(); }));
    QTest::qWait(100);
    snap(*w, QString("ask-sheet-failed-") + v.name);
    AppState::shared().setShowAsk(false);
    ASSERT_TRUE(waitFor([&] { return find(*w, "sheetQuestion") == nullptr; }));

    fake_->script(QJsonArray{QJsonObject{{"answer", "Three conversations wait: a parcel note, two bills and a party."}}});
    AppState::shared().setShowSummary(true);
    // Showing the summary sends the request by itself; no question is typed.
    ASSERT_TRUE(waitFor([&] { return find(*w, "summaryText") != nullptr; }));
    QTest::qWait(100);
    snap(*w, QString("summary-text-") + v.name);
    AppState::shared().setShowSummary(false);
    ASSERT_TRUE(waitFor([&] { return find(*w, "summaryDone") == nullptr; }));
  }
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setTextScale(1.0);
}

// Runs last: it marks the inboxes read.
TEST_F(AskWindowTest, UnreadSummary) {
  auto w = open();
  ASSERT_NE(w->window(), nullptr);
  auto shownText = [&](const char *name) {
    QQuickItem *item = find(*w, name);
    return item ? item->property("text").toString() : QString("<hidden>");
  };
  // The Done button stands for the whole sheet: it is there while the summary loads, with its text
  // and with an error, so the wait does not depend on the outcome.
  auto show = [&] {
    AppState::shared().setShowSummary(true);
    ASSERT_TRUE(waitFor([&] { return find(*w, "summaryDone") != nullptr; }));
  };
  auto hide = [&] {
    AppState::shared().setShowSummary(false);
    ASSERT_TRUE(waitFor([&] { return find(*w, "summaryDone") == nullptr; }));
  };

  struct Row {
    const char *name;
    std::function<void()> run;
  };
  const QList<Row> rows = {
      {"not ready: the hint, nothing sent",
       [&] {
         Prefs::shared().setAiProvider(AIProvider::openai);
         show();
         EXPECT_EQ(shownText("summaryError"), AIClient::shared().setupHint());
         EXPECT_EQ(requests(), 0);
         hide();
         useFake();
       }},
      {"unread mail: the briefing",
       [&] {
         // The half second keeps the loading sign up long enough to be found. The tags in the
         // answer must come out as typed.
         fake_->script(QJsonArray{QJsonObject{{"delay", 0.5}, {"answer", "Two bills and a <b>party</b>."}}});
         show();
         EXPECT_NE(find(*w, "summaryLoading"), nullptr);
         ASSERT_TRUE(waitFor([&] { return shownText("summaryText") != "<hidden>"; }));
         EXPECT_EQ(shownText("summaryText"), "Two bills and a <b>party</b>.");
         EXPECT_EQ(requests(), 1);
         EXPECT_EQ(find(*w, "summaryLoading"), nullptr);
         hide();
       }},
      {"the provider fails: the error line",
       [&] {
         fake_->script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"boom"})"}}});
         show();
         ASSERT_TRUE(waitFor([&] { return shownText("summaryError") != "<hidden>"; }));
         EXPECT_EQ(shownText("summaryError"), "The AI service said: boom");
         hide();
       }},
      {"closed mid-request, then shown again: a fresh load",
       [&] {
         // The first reply belongs to the sheet that is closed before it arrives, the second to
         // the one shown after. Reading "fresh" after two requests shows that the late answer was
         // not kept and the load was made again.
         fake_->script(QJsonArray{QJsonObject{{"delay", 1.0}, {"answer", "late"}},
                                  QJsonObject{{"answer", "fresh"}}});
         show();
         click(*w, find(*w, "summaryDone"));
         ASSERT_TRUE(waitFor([&] { return !AppState::shared().showSummary(); }));
         QTest::qWait(1500);
         show();
         ASSERT_TRUE(waitFor([&] { return shownText("summaryText") != "<hidden>"; }));
         EXPECT_EQ(shownText("summaryText"), "fresh");
         EXPECT_EQ(requests(), 2);
         hide();
       }},
      {"nothing unread: no request",
       [&] {
         // Has to be the last row, as the rows above need unread mail to have something to ask
         // about.
         MailEngine::shared().markRead(Mailbox::allInboxes());
         // The engine is asked until the change has reached its message list; shown earlier, the
         // summary could still find unread mail and send a request.
         ASSERT_TRUE(waitFor([&] {
           return UnreadSummaryModel::unreadOf(MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, 200))
               .isEmpty();
         }));
         show();
         EXPECT_EQ(shownText("summaryText"), "No unread mail. Nice.");
         QTest::qWait(100);
         snap(*w, "summary-none-light-1.0");
         EXPECT_EQ(requests(), 0);
         hide();
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    fake_->reset();
    row.run();
  }
}

} // namespace
